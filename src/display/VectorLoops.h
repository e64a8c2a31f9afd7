#pragma once

// What the display computations' heavy loops share: a second build for AVX2
// chosen when the process starts (not under the sanitizers, which do not
// take target clones), and the constants of the level scale.

#if defined(__x86_64__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define ARDYN_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define ARDYN_VECTOR_CLONES
#endif

namespace ardyn {

// The IQ samples' full scale: 16-bit values divided by it.
inline constexpr float kIqFullScale = 16384.0f;
// A zero magnitude enters the logarithm as this (-300 dB).
inline constexpr float kTinyMagnitude = 1e-15f;

} // namespace ardyn
