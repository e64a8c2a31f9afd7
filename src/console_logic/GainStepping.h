#pragma once

// One step of the manual gain control of either stage, from the last
// readings; the caller applies the result (SetARU1, SetARU2).

#include "app/Defines.h"

#include <cstdint>

namespace ardyn {

// First stage: with the new converter (type above 2) one attenuation code
// step (up: less attenuation); otherwise the selected reading, hard (0, the
// attenuator in 2 dB steps) or soft (1, the gain in 1 dB steps).
void stepFirstStage(TARU1& aru1, const TARUStatus& status, std::uint8_t lcType, std::uint8_t hardSoft, bool up);

// Second stage of a channel: 0.5 dB from the last reading, between 1 and 50 dB.
void stepSecondStage(TARU2& aru2, const TARUStatus& status, std::uint8_t channel, bool up);

} // namespace ardyn
