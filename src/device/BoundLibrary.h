#pragma once

// Safe calls into a library bound by name: an operation that is not bound
// (its library or symbol is missing) returns kStatusNotBound, or a text
// saying so, instead of calling through a null pointer.

#include <cstdint>

namespace ardyn {

// Status of an operation whose library or symbol is missing: "Some functions
// of libardyn is not loaded" in the library error texts.
inline constexpr std::int32_t kStatusNotBound = -142;

template <typename R> R notBoundResult();

template <> inline std::int32_t notBoundResult<std::int32_t>() {
    return kStatusNotBound;
}

template <> inline const char* notBoundResult<const char*>() {
    return "The board library operation is not available (library or symbol missing).";
}

} // namespace ardyn
