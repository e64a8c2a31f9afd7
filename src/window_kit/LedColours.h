#pragma once

// The colours of the main window's LEDs (0xBBGGRR).

#include <cstdint>

namespace ardyn::led {

inline constexpr std::uint32_t kLime = 0x00FF00;      // on
inline constexpr std::uint32_t kDarkGreen = 0x005500; // off
inline constexpr std::uint32_t kRed = 0x0000FF;       // the ADC overload LED's "overloaded"
inline constexpr std::uint32_t kGrey = 0x808080;      // unknown, or a channel not in use

} // namespace ardyn::led
