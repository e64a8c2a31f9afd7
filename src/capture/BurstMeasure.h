#pragma once

// Bursts of a channel's demodulated IQ stream as the board delivers it,
// framed by the board's marks and measured from their symbol-timed samples:
// length, mean power, MER and EVM against the channel's modulation, and the
// carrier offset the demodulator left. The burst list shows the rows; a
// recording's SigMF sidecar carries the same measures in its annotations.

#include "app/Defines.h"

#include <chrono>
#include <cmath>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace ardyn {

// One burst's measurements; NaN where the modulation gives no decisions
// (MER, EVM) or no way to take the modulation off (offset).
struct TBurstMeasures {
    double powerDbfs = NAN;  // mean power of its symbols, dB relative to a magnitude of 32768
    double merDb = NAN;      // modulation error ratio against the nearest ideal points
    double evmPercent = NAN; // RMS error vector relative to the mean ideal point
    double offsetHz = NAN;   // residual carrier offset
};

// The symbols of one burst (I, Q in sample units) measured for a modulation
// at a symbol rate (Hz). The gain is fitted to the decisions (least squares),
// so noise does not bias the error; the offset is the turn between
// consecutive symbols raised to the modulation's order.
TBurstMeasures measureBurst(const std::complex<float>* symbols, std::size_t count, TSignalType modulation,
                            double symbolRateHz);

struct TBurstRow {
    std::uint64_t number = 0;   // 1, 2, ... since the list started
    std::int64_t utcMs = 0;     // when its first sample came (UTC)
    std::uint64_t position = 0; // its first sample's index in the stream since the list started
    std::uint32_t symbols = 0;  // its length
    TBurstMeasures measures;
    bool endMarked = false; // its end came with the board's end mark (else: where its power fell)
};

// How the board marks bursts in the IQ words (I in the low half-word, Q in
// the high one, their five low bits carrying marks; bit 0 of I flags the
// symbol-timed sample of each pair).
enum class TBurstMarks : std::uint8_t {
    CorrelatorStart, // bit 4 of I at each start
    DirectWay,       // start bit 4, end bit 0 of Q
    DirectWayE3,     // start bit 1, end bit 2 of I
};

class TBurstCollector {
public:
    struct Setup {
        TBurstMarks marks = TBurstMarks::CorrelatorStart;
        TSignalType modulation = stQPSK;
        double symbolRateHz = 1e6;
        double sampleRateHz = 2e6; // the IQ stream's: twice the channel's clock
        // The share of the time the error vector and the offset may take
        // (1: every burst is measured whole); beyond it a burst gets its
        // length and power only, until the next second.
        double measureShare = 1.0;
    };
    // A burst longer than this is cut (a lost end mark must not grow it for ever).
    static constexpr std::size_t kMaxSymbols = 1 << 20;
    // Without end marks, a burst ends after this many quiet symbols in a row
    // (or at the next start mark); its end is then where its power fell.
    static constexpr std::size_t kQuietSymbols = 32;

    using Found = std::function<void(TBurstRow row, std::vector<std::complex<float>> symbols)>;

    explicit TBurstCollector(Setup setup);
    const Setup& setup() const { return setup_; }
    // The next words of the stream; arrivedUtcMs: when its last word came.
    void feed(const std::uint32_t* words, std::size_t count, std::int64_t arrivedUtcMs, const Found& found);
    std::uint64_t samples() const { return sample_; }
    // Words went by unseen (a buffer the stream's reader did not get): the
    // open burst is dropped, never listed with a wrong length, and counted.
    void gap();
    std::uint64_t cutByGaps() const { return cutByGaps_; }

private:
    void close(bool endMarked, const Found& found);

    Setup setup_;
    std::uint32_t startMask_ = 0;
    std::uint32_t endMask_ = 0;
    std::uint64_t sample_ = 0;
    std::uint64_t number_ = 0;
    bool open_ = false;
    TBurstRow current_;
    std::vector<std::complex<float>> symbols_;
    double uniquePower_ = 0; // mean power of the first symbols, the quiet threshold's base
    std::size_t quiet_ = 0;
    std::uint64_t cutByGaps_ = 0;
    // The time the measurements took in the current second.
    std::chrono::steady_clock::time_point budgetStart_{};
    std::chrono::steady_clock::duration spent_{};
    std::uint64_t powerOnly_ = 0;

public:
    // Bursts that got their length and power only (the share was spent).
    std::uint64_t measuredPowerOnly() const { return powerOnly_; }
};

// Where a burst without an end mark ends: the count of symbols that
// maximises the sum of (power - threshold), the threshold half the mean
// power of its first 32 symbols (its unique word).
std::size_t burstEndByPower(const std::complex<float>* symbols, std::size_t count);

} // namespace ardyn
