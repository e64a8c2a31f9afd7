#pragma once

// Enumerations and small records of the hardware controller's data model,
// shared by every layer of the console. Records that the board libraries
// read or write are declared with the library interfaces (device/abi/).

#include <cstddef>
#include <cstdint>

namespace ardyn {

// One-byte enumerations; the values count from 0 in the order given.

enum TmTDMA : std::uint8_t { tmMCH, tmSkyWan, tmDirectWay, tmIDirect, tmATdma, tmUndefined };

enum TiDirMode : std::uint8_t { idirEvo, idirInfin, idirUndef };

enum TSWMode : std::uint8_t { swStd, sw7000, swUndef };

enum TSignalType : std::uint8_t {
    stBPSK,
    stQPSK,
    stOQPSK,
    st8PSK,
    stQAM8,
    stQAM16,
    stQAM32,
    stQAM64,
    stPI2BPSK,
    stPI4QPSK,
    stDEC,
    stPRS,
    stIQ,
    stBPSK135,
    stAPSK16,
    stAPSK32,
    stQAM128,
    stQAM256,
    st8QAM_DS,
    st8QAM_PD,
    stDVBS2,
    stDVBS2X,
    stCount
};

enum TDecVersion : std::uint8_t {
    DECODER_M1,
    DECODER_M2,
    DECODER_M3,
    DECODER_E4,
    DECODER_M,
    DECODER_UNDEFINED
};

static_assert(sizeof(TmTDMA) == 1 && sizeof(TiDirMode) == 1 && sizeof(TSWMode) == 1);
static_assert(sizeof(TSignalType) == 1 && sizeof(TDecVersion) == 1);
static_assert(tmUndefined == 5 && idirUndef == 2 && swUndef == 2);
static_assert(stDVBS2X == 21 && stCount == 22 && DECODER_UNDEFINED == 5);

// Number of receive channels a board can have; per-channel arrays use it.
inline constexpr int kMaxChannels = 8;

// A channel's occupied band per unit of its symbol rate: the clock's width
// with the roll-off of 0.35 the board's filters and the scene's carriers
// have. The panorama draws each channel over this band, and a recording's
// SigMF annotations give it as each burst's edges.
inline constexpr double kOccupiedBandPerSymbolRate = 1.35;

// First gain stage, common to all channels. Only Gain, Manual and Att are used.
struct TARU1 {
    std::uint16_t Level = 0;
    std::uint16_t Gain = 0;
    std::uint8_t LHSwitch = 0;
    std::uint8_t Converter = 0;
    std::uint8_t Manual = 0;
    std::uint8_t Att = 0;
    std::uint8_t Threshold = 0;
};

// Second gain stage, per channel (Manual 0 means automatic).
struct TARU2 {
    std::uint16_t Gain[kMaxChannels] = {};
    std::uint8_t Manual[kMaxChannels] = {};
    std::uint16_t Threshold = 0;
    std::uint16_t Limit = 0;
    std::uint8_t TimeHigh = 0;
    std::uint8_t TimeLow = 0;
};

// Gain readings filled by the controller's ReadARU.
struct TARUStatus {
    std::uint32_t ARU1Soft = 0;
    std::uint32_t ARU1Hard = 0; // dB, rounded
    double ARU1Soft_NewLConv = 0;
    double ARU1Hard_NewLConv = 0;             // dB
    std::uint32_t ARU1NewLConv_YE = 0;        // converter attenuation code
    std::uint32_t ARU2_YE[kMaxChannels] = {}; // second-stage code
    double ARU2[kMaxChannels] = {};           // second-stage gain, dB
    bool GC1Overload = false;
};

// IQ capture routing.
struct TIQChannel {
    std::uint8_t Master = 0;
    std::uint8_t StartStop = 0;
    std::uint8_t Reset = 0;
    std::uint8_t ChNumber = 0;
    std::uint8_t Format = 0;
};

// Demodulated-data routing.
struct TDMDChannel {
    std::uint8_t Format = 0;
    std::uint8_t Master = 0;
    std::uint8_t Slave = 0;
};

// Reference packet selection; stored in the configuration only.
struct TRefPacket {
    std::uint8_t Channel = 0;
    std::uint8_t Num = 0;
    std::uint8_t NumOnDec = 0;
};

// iDirect demodulated-data control.
struct TIDirDMDCtrl {
    std::uint8_t signalType = 0;
    std::uint8_t format = 0;
    std::uint8_t transferEnable = 0;
    std::uint8_t reverseBits = 0;
};
static_assert(sizeof(TIDirDMDCtrl) == 4);
static_assert(offsetof(TIDirDMDCtrl, format) == 1 && offsetof(TIDirDMDCtrl, transferEnable) == 2 &&
              offsetof(TIDirDMDCtrl, reverseBits) == 3);

// Second-stage gain regime of one channel.
struct TRegARU2 {
    std::uint8_t Kind = 0;
    std::uint8_t T_hi = 0;
    std::uint8_t T_lo = 0;
    double ARUCoef = 0;
};

} // namespace ardyn
