#pragma once

// The burst list's rows from a channel's IQ 16-bit stream: the whole
// bursts the framing (BurstFramer.h) finds, at least a unique word of
// symbols long, numbered, with the time their first sample came and their
// symbols. A burst a gap cut is not listed (it is counted); nor is one the
// list's start or end cut.

#include "capture/BurstFramer.h"

#include <complex>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace ardyn {

struct TBurstRow {
    std::uint64_t number = 0;   // 1, 2, ... since the list started
    std::int64_t utcMs = 0;     // when its first sample came (UTC)
    std::uint64_t position = 0; // its first sample's index in the stream since the list started
    std::uint32_t symbols = 0;  // its length
    TBurstMeasures measures;
    bool endMarked = false; // its end came with the board's end mark (else: where its power fell)
};

class TBurstCollector {
public:
    struct Setup {
        TBurstMarks marks = TBurstMarks::CorrelatorStart;
        TSignalType modulation = stQPSK;
        double symbolRateHz = 1e6;
        double sampleRateHz = 2e6; // the IQ stream's: twice the channel's clock
    };
    static constexpr std::size_t kMaxSymbols = TBurstFramer::kMaxSymbols;

    using Found = std::function<void(TBurstRow row, std::vector<std::complex<float>> symbols)>;

    explicit TBurstCollector(Setup setup);
    const Setup& setup() const { return setup_; }
    // The next words of the stream; arrivedUtcMs: when its last word came.
    void feed(const std::uint32_t* words, std::size_t count, std::int64_t arrivedUtcMs, const Found& found);
    std::uint64_t samples() const { return framer_.samples(); }
    // Words went by unseen (a buffer the stream's reader did not get): the
    // open burst is dropped, never listed with a wrong length, and counted;
    // the list's positions move on by the samples missed.
    void gap(std::uint64_t samples);
    std::uint64_t cutByGaps() const { return framer_.cutByGaps(); }

private:
    Setup setup_;
    TBurstFramer framer_;
    std::uint64_t number_ = 0;
    std::uint64_t missed_ = 0; // samples that went by unseen
};

} // namespace ardyn
