#pragma once

// The burst marks in an IQ 16-bit stream as the board delivers it: each
// 32-bit word is one sample, I in the low half-word and Q in the high one,
// whose low bits carry marks. A correlator detection marks a burst's start
// (bit 4 of I); DirectWay marks start and end (bits 4 and 0 of Q; bits 1 and
// 2 of I on ARDYN-E3 boards), the end on the first sample after the burst.
// The scanner finds every burst in the stream, buffer after buffer, with its
// place in samples and its peak and mean power (estimated from an eighth of
// its samples: the first eight words of every sixty-four).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

namespace ardyn {

struct TMarkedBurst {
    std::uint64_t start = 0; // sample index in the stream (0 the first)
    std::uint64_t count = 0; // samples: to its end mark, else to the next start or the end
    double peakDbfs = 0;     // the strongest sample looked at, dB relative to a magnitude of 32768
    double meanDbfs = 0;     // the mean power of the samples looked at, the same reference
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
    // How blocks are looked at: the widest vectors the processor has, or
    // (for tests and comparisons) 128-bit vectors or plain words. The
    // results are the same.
    enum class Kernel { Best, Vector128, Scalar };
    static void useKernel(Kernel kernel);

    explicit TBurstMarkScanner(Marks marks);

    // A burst holds at least its unique word (32 symbols, two samples each):
    // marks closer together are not reported as bursts.
    static constexpr std::uint64_t kMinBurstSamples = 64;

    // Scans the next bytes of the stream (any length: a word cut between
    // two calls is completed by the next); found() gets each burst as it
    // closes, in the order of their starts.
    void scan(const std::uint8_t* data, std::size_t bytes, const Found& found);
    // The stream ended: the burst still open, cut at the end.
    std::optional<TMarkedBurst> finish();
    std::uint64_t samples() const { return sample_; }

private:
    // n words of a block (at most 64); bit i of where set: word i is marked.
    void markedBlock(const std::uint8_t* words, std::uint64_t where, std::size_t n, const Found& found);
    void word(std::uint32_t w, bool sampled, const Found& found);
    void take(std::uint64_t sum, std::uint32_t peak, std::uint64_t samples);
    // Words [from, to) of a block, none marked.
    void unmarked(const std::uint8_t* words, std::size_t from, std::size_t to);
    void close(std::uint64_t end, bool ended, const Found& found);
    TMarkedBurst current(std::uint64_t end, bool ended) const;

    std::uint32_t startMask_ = 0;
    std::uint32_t endMask_ = 0;
    std::uint64_t sample_ = 0;
    bool open_ = false;
    std::uint64_t start_ = 0;
    std::uint64_t sum_ = 0;  // the open burst's sampled powers (units of 32²)
    std::uint32_t peak_ = 0;
    std::uint64_t sampledCount_ = 0;
    std::uint8_t carry_[4]{};
    std::size_t carried_ = 0;
};

} // namespace ardyn
