#pragma once

// What the display computations' heavy loops share: builds for AVX-512 and
// AVX2 beside the plain one, chosen when the process starts (not under the
// sanitizers, which do not take target clones), the constants of the level
// scale and the fast logarithm of what is drawn.

// GCC says a sanitizer is on by a macro, clang by __has_feature.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ARDYN_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define ARDYN_SANITIZED 1
#endif
#endif

#if defined(__x86_64__) && !defined(ARDYN_SANITIZED)
#define ARDYN_VECTOR_CLONES __attribute__((target_clones("avx512f", "avx2", "default")))
#else
#define ARDYN_VECTOR_CLONES
#endif

#include <bit>
#include <cstdint>

namespace ardyn {

// The IQ samples' full scale: 16-bit values divided by it.
inline constexpr float kIqFullScale = 16384.0f;
// A zero magnitude enters the logarithm as this (-300 dB).
inline constexpr float kTinyMagnitude = 1e-15f;

// 10 log10(p) of a power (p >= 0, a sum of squares), for the levels that
// are drawn and searched: the exponent and the mantissa m in [1, 2) taken
// apart, log2 m by a degree-5 polynomial of m - 1 fitted for the least
// largest error (1.5e-5 in log2, below 1e-4 dB with float rounding).
// Integer selects, five multiply-adds, no division and no table, so that a
// loop of it vectorises and fuses with its neighbours. A power at or below
// (1e-15)^2, zero among them, gives -300 dB exactly, as a zero magnitude
// does in the exact sequence.
inline float powerToDbFast(float p) {
    constexpr std::uint32_t kFloorBits = std::bit_cast<std::uint32_t>(kTinyMagnitude * kTinyMagnitude);
    const auto raw = std::bit_cast<std::uint32_t>(p);
    const std::uint32_t bits = raw > kFloorBits ? raw : kFloorBits;
    const std::uint32_t atFloor = 0u - static_cast<std::uint32_t>(bits == kFloorBits);
    const float e = static_cast<float>(static_cast<std::int32_t>(bits >> 23) - 127);
    const float x = std::bit_cast<float>((bits & 0x7FFFFFu) | 0x3F800000u) - 1.0f;
    const float log2m =
        x * (1.441965464f + x * (-0.7096613345f + x * (0.4175912451f + x * (-0.1962641647f + x * 0.04638308471f))));
    const float db = 3.0102999566f * (e + log2m); // 10 log10(2) per octave
    return std::bit_cast<float>((std::bit_cast<std::uint32_t>(db) & ~atFloor) |
                                (std::bit_cast<std::uint32_t>(-300.0f) & atFloor));
}

} // namespace ardyn
