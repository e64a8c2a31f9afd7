#pragma once

// An IQ 16-bit stream as the board delivers it, made to order: 32-bit
// words, I in the low half and Q in the high one, two samples a symbol with
// bit 0 of I on the symbol-timed one, QPSK bursts of known place and length
// with the start and end marks of a scheme (the end mark on the first sample
// after the burst), silence between them.

#include <cmath>
#include <complex>
#include <cstdint>
#include <vector>

namespace ardyn::test {

struct IqBurst {
    std::size_t start = 0;    // sample
    std::size_t symbols = 0;  // two samples each
    double turnPerSymbol = 0; // radians: a carrier offset left in it
};

struct IqMarks {
    std::uint32_t start = 0x10u << 16; // DirectWay: bit 4 of Q
    std::uint32_t end = 0x1u << 16;    // bit 0 of Q (0: the scheme marks no end)
};

inline std::vector<std::uint32_t> qpskStream(std::size_t samples, const std::vector<IqBurst>& bursts,
                                             IqMarks marks = {}, double amplitude = 16000) {
    std::vector<std::uint32_t> words(samples, 0);
    std::uint32_t bits = 0x2545F491u;
    const auto half = [](double v) { return static_cast<std::uint32_t>(static_cast<std::uint16_t>(std::lround(v))) & 0xFFE0u; };
    for (const IqBurst& b : bursts) {
        for (std::size_t k = 0; k < b.symbols; ++k) {
            bits ^= bits << 13;
            bits ^= bits >> 17;
            bits ^= bits << 5;
            const std::complex<double> z =
                std::complex<double>((bits & 1) ? amplitude : -amplitude, (bits & 2) ? amplitude : -amplitude) *
                std::polar(1.0, b.turnPerSymbol * static_cast<double>(k));
            const std::size_t at = b.start + 2 * k;
            if (at + 1 >= samples)
                break;
            words[at] = half(z.real()) | (half(z.imag()) << 16) | 0x1u;
            words[at + 1] = words[at] & ~0x1u; // half-way to the next symbol: near enough for the marks
        }
        words[b.start] |= marks.start;
        if (marks.end != 0 && b.start + 2 * b.symbols < samples)
            words[b.start + 2 * b.symbols] |= marks.end;
    }
    return words;
}

} // namespace ardyn::test
