/*
 * Brings the board in line with the channel records and the sub-mode held in the context. The
 * MCH/SkyWAN and iDirect loads compare that sub-mode with the one the decoder holds and choose
 * between a light reload of correlators, PLLs and registers and a full setup. Callers therefore
 * store the records and the sub-mode first.
 */
#include "burst/BurstLoading.h"

#include "app/AppContext.h"
#include "device/ArdynHWClass.h"
#include "device/DECUnit.h"

#include <algorithm>

namespace ardyn {

namespace {

// Capped at the size of ChannelParam, so that a larger ChannelCount cannot index past the records.
std::uint8_t loadedChannels(const AppContext& ctx, const TArdynHWClass& hw) {
    return static_cast<std::uint8_t>(std::min<std::size_t>(ctx.dev.ChannelCount, hw.ChannelParam.size()));
}

} // namespace

void LoadMCHSWParam(AppContext& ctx, TArdynHWClass& hw, TDECClass& decoder) {
    for (std::uint8_t ch = 0; ch < loadedChannels(ctx, hw); ++ch) {
        hw.LoadCorrelator(ch, hw.ChannelParam[ch].Speed);
        hw.SetPLL(ch, false);
    }
    if (ctx.dev.CurrentTdmaMode == tmSkyWan)
        decoder.LoadReg();
}

void loadMCHSWFormats(AppContext& ctx, TArdynHWClass& hw, TDECClass& decoder,
                      const std::function<void()>& setupDecTab) {
    // An unchanged sub-mode takes the light path, with no reset and no new layout of the decoder
    // page.
    if (ctx.dev.CurrentSWMode == decoder.curSWMode) {
        LoadMCHSWParam(ctx, hw, decoder);
        return;
    }
    hw.InitializeDevice();
    decoder.LoadDEC();
    if (ctx.dev.DeviceTypeCode != 16)
        hw.ResetDemDec();
    // An empty std::function would throw when called, so callers without a decoder page may pass
    // none.
    if (setupDecTab)
        setupDecTab();
}

std::array<TDirectWayUWRow, 8> LoadTiaParam(const TArdynHWClass& hw) {
    std::array<TDirectWayUWRow, 8> table{};
    for (std::size_t ch = 0; ch < table.size(); ++ch) {
        const TUWordParam& uw = hw.ChannelParam[ch].UWord;
        for (std::size_t k = 0; k < 4; ++k) {
            table[ch].i[k] = uw.IWord[k];
            table[ch].q[k] = uw.QWord[k];
        }
        table[ch].mask = uw.Mask;
    }
    return table;
}

void loadIdrParameters(AppContext& ctx, TArdynHWClass& hw, TDECClass& decoder) {
    if (decoder.curIdirMode == ctx.dev.CurrentIDirMode) {
        for (std::uint8_t ch = 0; ch < loadedChannels(ctx, hw); ++ch) {
            hw.LoadCorrelator(ch, 0);
            hw.SetPLL(ch, false);
        }
    } else {
        hw.InitializeDevice();
    }
    // Compared again after the board step instead of remembered, so the choice follows curIdirMode
    // as it stands at this point.
    if (decoder.curIdirMode == ctx.dev.CurrentIDirMode)
        decoder.LoadReg();
    else
        decoder.LoadDEC();
    hw.ResetDemDec();
}

void loadAtdmaParameters(AppContext& ctx, TArdynHWClass& hw, TDECClass& decoder) {
    for (std::uint8_t ch = 0; ch < loadedChannels(ctx, hw); ++ch) {
        hw.LoadCorrelator(ch, hw.ChannelParam[ch].Speed);
        hw.SetPLL(ch, false);
    }
    // One register load after the loop serves all channels, and the reset comes last, once the new
    // values are in place.
    decoder.LoadReg();
    hw.ResetDemDec();
}

} // namespace ardyn
