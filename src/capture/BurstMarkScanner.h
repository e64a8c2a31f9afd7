#pragma once

// The burst marks in an IQ 16-bit stream as the board delivers it: each
// 32-bit word is one sample, I in the low half-word and Q in the high one,
// whose low bits carry marks. A correlator detection marks a burst's start
// (bit 4 of I); DirectWay marks start and end (bits 4 and 0 of Q; bits 1 and
// 2 of I on ARDYN-E3 boards), the end on the first sample after the burst.
// The scanner finds every burst in the stream, buffer after buffer, with its
// place in samples and its peak and mean power.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

namespace ardyn {

struct TMarkedBurst {
    std::uint64_t start = 0; // sample index in the stream (0 the first)
    std::uint64_t count = 0; // samples: to its end mark, else to the next start or the end
    double peakDbfs = 0;     // the strongest sample, dB relative to a magnitude of 32768
    double meanDbfs = 0;     // the mean sample power, the same reference
    bool ended = false;      // its end mark was seen (DirectWay)
};

class TBurstMarkScanner {
public:
    enum class Marks {
        CorrelatorStart, // start marks only (bit 4 of I)
        DirectWay,       // start bit 4, end bit 0 of Q
        DirectWayE3,     // start bit 1, end bit 2 of I
    };
    using Found = std::function<void(const TMarkedBurst&)>;

    explicit TBurstMarkScanner(Marks marks);

    // Scans the next bytes of the stream (any length: a word cut between
    // two calls is completed by the next); found() gets each burst as it
    // closes, in the order of their starts.
    void scan(const std::uint8_t* data, std::size_t bytes, const Found& found);
    // The stream ended: the burst still open, cut at the end.
    std::optional<TMarkedBurst> finish();
    std::uint64_t samples() const { return sample_; }

private:
    void scanWords(const std::uint32_t* words, std::size_t n, const Found& found);
    void word(std::uint32_t w, const Found& found);
    void close(std::uint64_t end, bool ended, const Found& found);

    std::uint32_t startMask_ = 0;
    std::uint32_t endMask_ = 0;
    std::uint64_t sample_ = 0;
    bool open_ = false;
    std::uint64_t start_ = 0;
    std::uint64_t sum_ = 0;  // the open burst's sample powers
    std::uint32_t peak_ = 0;
    std::uint8_t carry_[4]{};
    std::size_t carried_ = 0;
};

} // namespace ardyn
