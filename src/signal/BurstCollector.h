#pragma once

// The burst list's rows from a channel's IQ 16-bit stream: the whole
// bursts the framing (BurstFramer.h) finds, at least a unique word of
// symbols long, numbered by the stream, placed in the stream and timed from
// their place. A burst a gap cut is not listed (it is counted); nor is one
// the list's start or end cut.
//
// Places count the board's samples since the list began, the samples of
// buffers the reader did not get included (gap), so they match the stream's
// time and not only the data seen. Start times come from the place and one
// reference (the time the list's first words came), so they never go back.
// Numbers count the stream's bursts: every burst the framing reported
// (whole or cut) and, across a gap, the bursts the missing data held, which
// are estimated from the stream's burst period (the median distance of the
// latest neighbouring bursts seen without a gap between them).

#include "signal/BurstFramer.h"

#include <complex>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

namespace ardyn {

struct TBurstRow {
    std::uint64_t number = 0;   // its place among the stream's bursts: 1, 2, ... since the list started
    std::int64_t utcMs = 0;     // when its first sample came (UTC), from its position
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
    // The next words of the stream; arrivedUtcMs: when its last word came
    // (the first call sets the list's time reference).
    void feed(const std::uint32_t* words, std::size_t count, std::int64_t arrivedUtcMs, const Found& found);
    // The stream's samples since the list started, seen or not.
    std::uint64_t samples() const { return framer_.samples() + missed_; }
    // Words went by unseen (a buffer the stream's reader did not get): the
    // open burst is dropped, never listed with a wrong length, and counted;
    // the list's positions move on by the samples missed.
    void gap(std::uint64_t samples);
    // Bursts the framing reported cut by a gap (at either end).
    std::uint64_t cutByGaps() const { return framer_.cutByGaps(); }
    // Bursts the missing data held whole, estimated from the burst period.
    std::uint64_t hiddenByGaps() const { return hidden_; }
    // Gaps that came before the burst period was known: what they held is
    // not in the numbers.
    std::uint64_t gapsNotEstimated() const { return notEstimated_; }
    // The stream's burst period in samples (none before two neighbouring bursts).
    std::optional<double> period() const;

private:
    // Every burst the framing reports, listed or not: it takes its number.
    void counted(const TBurstRecord& r);

    Setup setup_;
    TBurstFramer framer_;
    std::uint64_t number_ = 0;
    std::uint64_t missed_ = 0; // samples that went by unseen
    std::optional<double> utcAtZeroMs_; // the time of the list's sample 0
    std::optional<std::uint64_t> lastStart_; // the latest burst whose first sample is known
    std::uint64_t countedSince_ = 0; // bursts counted after it (their start unknown: cut by a gap)
    bool gapSince_ = false;          // a gap came after it
    std::deque<std::uint64_t> distances_; // of the latest neighbouring bursts
    std::uint64_t hidden_ = 0;
    std::uint64_t notEstimated_ = 0;
};

} // namespace ardyn
