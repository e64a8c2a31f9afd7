/*
 * Pushes the channels' stored burst settings to the hardware through the controller, finishing
 * with the decoder registers when the mode is tmSkyWan.
 */
#include "console/BurstLoading.h"

#include "app/AppContext.h"
#include "device/ArdynHWClass.h"
#include "device/DECUnit.h"

namespace ardyn {

void LoadMCHSWParam(AppContext& ctx, TArdynHWClass& hw, TDECClass& decoder) {
    // Both bounds are needed: ChannelCount limits the loop to the device's channels, and size()
    // keeps the index inside ChannelParam.
    for (std::uint8_t ch = 0; ch < ctx.dev.ChannelCount && ch < hw.ChannelParam.size(); ++ch) {
        hw.LoadCorrelator(ch, hw.ChannelParam[ch].Speed);
        hw.SetPLL(ch, false);
    }
    if (ctx.dev.CurrentTdmaMode == tmSkyWan)
        decoder.LoadReg();
}

} // namespace ardyn
