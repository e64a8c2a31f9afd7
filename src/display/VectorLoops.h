#pragma once

// What the display computations' heavy loops share: a second build for AVX2
// chosen when the process starts (not under the sanitizers, which do not
// take target clones), and the constants of the level scale.

// GCC says a sanitizer is on by a macro, clang by __has_feature.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ARDYN_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define ARDYN_SANITIZED 1
#endif
#endif

#if defined(__x86_64__) && !defined(ARDYN_SANITIZED)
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
