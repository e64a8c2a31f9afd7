#pragma once

// One sample of the board's IQ 16-bit stream: a little-endian 32-bit word,
// I in the low half-word and Q in the high one. The five low bits of each
// half carry marks, so a value is known to a step of 32: the board's value
// lies somewhere in [v & ~31, (v & ~31) + 32). Reading it as the middle of
// its step (+16) leaves no bias; reading it as the step's floor would move
// every I and Q by -16 on average, which weak bursts notice (a burst at
// -45 dBFS has values of a few hundred).
//
// The marks of those bits are read by BurstMarks.h.

#include "signal/BurstMarks.h"

#include <cstdint>

namespace ardyn {

// The step of a half-word in units of 32 with its middle: 2k + 1 for the
// value 32 k + 16 (k from -1024 to 1023), so the value is 16 times it.
constexpr std::int32_t iqHalfSteps(std::uint16_t half) {
    return 2 * (static_cast<std::int16_t>(half) >> 5) + 1;
}

// I and Q of a word without their marks, each in the middle of its step.
constexpr std::int32_t iqI(std::uint32_t word) {
    return 16 * iqHalfSteps(static_cast<std::uint16_t>(word));
}
constexpr std::int32_t iqQ(std::uint32_t word) {
    return 16 * iqHalfSteps(static_cast<std::uint16_t>(word >> 16));
}

static_assert(iqI(0x0000u) == 16 && iqI(0x001Fu) == 16 && iqI(0xFFE0u) == -16 && iqI(0x8000u) == -32752 &&
              iqI(0x7FFFu) == 32752 && iqQ(0x00200000u) == 48);

} // namespace ardyn
