#pragma once

#include "app/Defines.h"

#include <QString>

#include <array>
#include <cstdint>

namespace ardyn {

// Program-wide device state: set by the start window and the board opening,
// read everywhere.
struct TDeviceState {
    std::uint8_t DeviceTypeCode = 0; // 16, 18, 19, 28, 29, 30; 255 demo
    TmTDMA CurrentTdmaMode = tmMCH;
    TiDirMode CurrentIDirMode = idirEvo;
    TSWMode CurrentSWMode = swStd;
    std::uint8_t ChannelCount = 0;    // receive channels in use: 3, 4 or 8
    std::uint8_t DmdChannelCount = 1; // demodulated-data DMA channels: 1 or 8
    bool MultiChannelDmd = false;     // one demodulated-data DMA channel per receive channel
    bool ModulationSelectable = false;
    TDecVersion DecoderVersion = DECODER_M1;
    double SampleRateKHz = 0;
    double PanoramaViewBand = 0;
    double IfBandwidth = 0;
    double ClockFreqMax = 0; // kHz
    double ClockFreqMin = 0;
    double ClockFreqThreshold = 0;
    bool HighClockMode = false;
    bool LSynthInited = false; // local synthesizer initialised in this run
    std::int32_t DrvCHCount = 0;
    std::int32_t DrvBufsPerChannel = 0;
    std::array<std::int32_t, 256> DrvBuffSizes{};
    bool DrvBuffSizesKnown = false;
    QString ProgramFolder; // folder of the executable, with a trailing '/'
};

} // namespace ardyn
