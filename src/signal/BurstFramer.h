#pragma once

// The bursts of a channel's IQ 16-bit stream as the board delivers it,
// framed in one pass: the marks found block by block in vector kernels
// (BurstMarkScanner.h), the words of each burst taken as they pass, and at
// its end its own length, its sample power and - for a whole burst - the
// measures of its symbol-timed samples (BurstMeasure.h). A recording's
// SigMF sidecar and the burst list both frame their bursts here.
//
// A burst runs from its start mark to its end mark (the first sample after
// it). Where the scheme marks no end (the correlator's start marks) or an
// end mark was lost, it is closed at the next start, after a block of 32
// quiet symbols (their mean power below a quarter of the unique word's) or
// at kMaxSymbols, and ends where its power falls (burstEndByPower, then
// looked at again with the decisions of its measurement:
// burstEndByDecisions), after the pair of samples of its last symbol.
//
// Bursts a stream's reader did not see whole are reported as cut, never
// measured: one the stream began inside (its start came before the first
// sample, or before a gap), found by its end mark, or - without end marks -
// by its power falling before the first start mark; one the stream's end
// or a gap cut (a burst without end marks whose power had already fallen
// there is whole); one longer than kMaxSymbols. No burst spans a gap.

#include "app/Defines.h"
#include "signal/BurstMeasure.h"
#include "signal/IqWord.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace ardyn {

// One burst as the framing found it. Sample indices count the samples fed
// to the framer (a gap moves them on by nothing: they are the places in
// the data as it was taken).
struct TBurstRecord {
    std::uint64_t start = 0;    // its first sample
    std::uint64_t count = 0;    // its samples (start + count: the first sample after it)
    double peakDbfs = -200;     // its strongest sample, dB relative to a magnitude of 32768
    double meanDbfs = -200;     // the mean power of its samples, the same reference
    std::uint32_t symbols = 0;  // its symbol-timed samples
    TBurstMeasures measures;    // of its symbols (power, MER, EVM, offset); all NaN unless whole and measured
    bool endMarked = false;     // its end came with the board's end mark (else: where its power fell, or the cut)
    bool cutAtStart = false;    // the stream began inside it, or a gap came before it
    bool cutAtEnd = false;      // the stream ended or a gap came before its end, or it ran past kMaxSymbols
    bool whole() const { return !cutAtStart && !cutAtEnd; }
};

// A burst's symbol-timed samples (I, Q in sample units), valid during the
// call that reports it.
struct TBurstSymbols {
    const float* i = nullptr;
    const float* q = nullptr;
    std::size_t count = 0;
};

class TBurstFramer {
public:
    struct Setup {
        TBurstMarks marks = TBurstMarks::CorrelatorStart;
        TSignalType modulation = stQPSK; // where the power falls, and the measures
        double symbolRateHz = 1e6;
        bool measure = true; // whole bursts get their measures
    };
    // A burst longer than this is cut (a lost end mark must not grow it for ever).
    static constexpr std::size_t kMaxSymbols = 1 << 20;
    // A whole burst holds at least its unique word (32 symbols, two samples
    // each): marks closer than this are no burst (data that is not the
    // board's IQ has them every few words).
    static constexpr std::size_t kMinSymbols = 32;
    static constexpr std::size_t kMinSamples = 2 * kMinSymbols;
    // Without end marks, quiet is a block of this many symbols.
    static constexpr std::size_t kQuietSymbols = 32;

    using Found = std::function<void(const TBurstRecord&, const TBurstSymbols&)>;

    explicit TBurstFramer(Setup setup);
    const Setup& setup() const { return setup_; }

    // The next bytes of the stream (any length: a word cut between two
    // calls is completed by the next); found() gets each burst as it ends,
    // in the order of their starts.
    void feed(const std::uint8_t* bytes, std::size_t length, const Found& found);
    // Samples went by unseen (a buffer the stream's reader did not get, or
    // a file that missed some): the open burst ends there, cut, and the
    // next samples may begin inside a burst.
    void gap(const Found& found);
    // The stream ended: the open burst ends, cut unless its power fell.
    void finish(const Found& found);

    std::uint64_t samples() const { return sample_; }
    // Bursts reported cut by a gap (at either end).
    std::uint64_t cutByGaps() const { return cutByGaps_; }

private:
    enum class State {
        Idle,     // between bursts
        Open,     // from a start mark on
        Headless, // from the stream's first sample or a gap on, before any mark
    };
    enum class Close { EndMark, NextStart, Quiet, TooLong, Gap, Finish };

    void words(const std::uint8_t* bytes, std::size_t n, const Found& found);
    void open(State state);
    // Takes words into the open burst; false when a quiet block closed it
    // (*taken: the words it took).
    bool take(const std::uint8_t* bytes, std::size_t n, std::size_t* taken, const Found& found);
    void close(Close why, const Found& found);
    // False when it is no burst (a whole one shorter than a unique word).
    // endByPower: its end is where its power fell, looked at again once it
    // is measured (burstEndByDecisions).
    bool report(std::size_t samples, std::size_t symbols, bool endMarked, bool cutAtStart, bool cutAtEnd,
                const Found& found, bool endByPower = false);
    // Whether the open burst's power fell before the cut: its symbols from
    // end on are quiet against its first ones.
    bool quietAfter(std::size_t end) const;
    // The measurement of the open burst's first count symbols (padded as
    // the measurement reads).
    TBurstMeasures measureFirst(std::size_t count, TBurstFit* fit);
    // A whole burst measured; with endByPower its end looked at again with
    // its fit, samples and symbols moved to the end found.
    TBurstMeasures measureWhole(std::size_t& samples, std::size_t& symbols, bool endByPower);

    Setup setup_;
    TMarkBits bits_;
    std::uint32_t anyMark_ = 0;
    std::uint64_t sample_ = 0;
    State state_ = State::Headless;
    bool afterGap_ = false;    // the headless stretch follows a gap (not the stream's start)
    std::uint64_t start_ = 0;  // the open burst's first sample
    // The open burst's words, and its symbol-timed samples as they came
    // (I, Q, power, place among its words), zero past the last to a whole
    // block of the measurement.
    std::vector<std::uint8_t> wordBytes_;
    std::vector<float> i_, q_, power_;
    std::vector<std::uint32_t> at_;
    std::size_t symbols_ = 0;
    double headPower_ = 0;       // the mean power of its first 32 symbols
    std::size_t quietFrom_ = 0;  // the next block of symbols the quiet test looks at
    std::uint8_t carry_[4]{};
    std::size_t carried_ = 0;
    std::uint64_t cutByGaps_ = 0;
};

} // namespace ardyn
