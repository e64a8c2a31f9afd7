#pragma once

// The word-level passes of the burst framing over an IQ 16-bit stream
// (words as IqWord.h describes them), each in vector kernels: where the
// next burst mark is (blocks without one are passed in one step, so data
// without bursts costs next to nothing), the sample power of a burst's
// words, and its symbol-timed samples in split form. Words are read
// unaligned from bytes. Every kernel gives the same results, bit for bit.

#include "signal/IqWord.h"

#include <cstddef>
#include <cstdint>

namespace ardyn {

// I² + Q² of samples (each value in the middle of its step, IqWord.h) in
// units of 16²: at most 2 × 2047² a sample.
struct TSamplePower {
    std::uint64_t sum = 0;
    std::uint32_t peak = 0;
};

// The power of full scale (a magnitude of 32768) in those units.
inline constexpr double kSampleFullScale = 2048.0 * 2048.0;

class TBurstMarkScanner {
public:
    // How words are looked at: the widest vectors the processor has, or
    // (for tests and comparisons) 128-bit vectors or plain words.
    enum class Kernel { Best, Vector128, Scalar };
    static void useKernel(Kernel kernel);

    // The first of n words holding any bit of mask; n when none does.
    static std::size_t nextMarked(const std::uint8_t* words, std::size_t n, std::uint32_t mask);
    // The sum and the largest of the samples' powers.
    static TSamplePower samplePower(const std::uint8_t* words, std::size_t n);
    // The symbol-timed words among n (bit 0 of I set): their I and Q (in the
    // middle of their steps), power and place (first + their index) are
    // appended at i, q, power, at, which have room for n; returns how many.
    static std::size_t symbols(const std::uint8_t* words, std::size_t n, std::uint32_t first, float* i, float* q,
                               float* power, std::uint32_t* at);
};

} // namespace ardyn
