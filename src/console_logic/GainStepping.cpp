/*
 * Computes the next gain setting from the measured status, one step up or down, and writes it to
 * the settings structure without sending it.
 */
#include "console_logic/GainStepping.h"

#include <algorithm>
#include <cmath>

namespace ardyn {

void stepFirstStage(TARU1& aru1, const TARUStatus& status, std::uint8_t lcType, std::uint8_t hardSoft, bool up) {
    if (lcType > 2) {
        // This code runs opposite to the gain, so a step up lowers it.
        const double code = static_cast<double>(status.ARU1NewLConv_YE) + (up ? -1 : 1);
        aru1.Att = static_cast<std::uint8_t>(std::ceil(std::clamp(code, 0.0, 127.0)));
    } else if (hardSoft == 0) {
        const double hard = static_cast<double>(status.ARU1Hard);
        const double att = up ? std::clamp((hard + 2) / 2, 0.0, 25.0) : std::clamp((hard - 2) / 2, 0.0, 50.0);
        aru1.Att = static_cast<std::uint8_t>(std::ceil(att));
    } else {
        double x = static_cast<double>(status.ARU1Soft) + (up ? 1 : -1);
        if (x < 1)
            x = 0;
        x = std::min(x, 31.0);
        // One step is 128 units, so the cap of 31 gives 3968.
        aru1.Gain = static_cast<std::uint16_t>(std::ceil(x * 128));
    }
}

void stepSecondStage(TARU2& aru2, const TARUStatus& status, std::uint8_t channel, bool up) {
    if (channel >= kMaxChannels)
        return;
    // For example 19.5 stepped up is 20; as attenuation in decibels that gives 409.6, rounded up
    // to 410 and stored as 3280.
    const double x = std::clamp(status.ARU2[channel] + (up ? 0.5 : -0.5), 1.0, 50.0);
    aru2.Gain[channel] = static_cast<std::uint16_t>(std::ceil(std::pow(10.0, -x / 20) * 4096) * 8);
}

} // namespace ardyn
