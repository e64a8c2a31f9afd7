#pragma once

// Deterministic random numbers of the simulator: every sequence is a pure
// function of its seed, so runs repeat exactly.

#include <cstdint>

namespace ardyn::sim {

// SplitMix64: a 64-bit hash of x, used both as a counter-based generator
// (value of element k of a stream = splitmix64(seed + k)) and to derive seeds.
constexpr std::uint64_t splitmix64(std::uint64_t x) {
    x += 0x9E3779B97F4A7C15ULL;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
    return x ^ (x >> 31);
}

// Uniform value in [0, 1) from 53 bits of a hash.
inline double unitFromHash(std::uint64_t h) {
    return static_cast<double>(h >> 11) * (1.0 / 9007199254740992.0);
}

// PRBS-31 (x^31 + x^28 + 1, as in ITU-T O.150) producing bytes, most
// significant bit first. The demodulated-data streams use it.
class Prbs31 {
public:
    explicit Prbs31(std::uint32_t seed)
        : state_((seed & 0x7FFFFFFFu) ? (seed & 0x7FFFFFFFu) : 1u) {}

    std::uint8_t nextByte() {
        std::uint8_t out = 0;
        for (int i = 0; i < 8; ++i) {
            const std::uint32_t bit = ((state_ >> 30) ^ (state_ >> 27)) & 1u;
            state_ = ((state_ << 1) | bit) & 0x7FFFFFFFu;
            out = static_cast<std::uint8_t>((out << 1) | bit);
        }
        return out;
    }
    std::uint32_t state() const { return state_; }

private:
    std::uint32_t state_;
};

// Seed of the PRBS-31 stream of demodulated-data channel ch (0..7).
constexpr std::uint32_t dmdSeedOfChannel(int ch) {
    return 0x5A5A5A5Au ^ (0x01010101u * static_cast<std::uint32_t>(ch + 1));
}

} // namespace ardyn::sim
