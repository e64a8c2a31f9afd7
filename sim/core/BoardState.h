#pragma once

// What a simulated board holds: its configuration, the driver's view
// (open, registers) and the decoder library's state per board.

#include "SimConfig.h"
#include "device/abi/libquarn.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace ardyn::sim {

inline constexpr int kSimChannels = 8;
inline constexpr int kRegisterCount = 4096;

// Registers with a meaning; all others are plain read-write storage.
enum Register : std::uint32_t {
    regVersion = 0,     // FPGA version, read-only
    regTemperature = 1, // FPGA temperature in 1/16 degree Celsius, read-only
    regScratch = 2,     // read-write
    regCounter = 3, // hardware time counter, microseconds since its start (low 32 bits), read-only
};

// Mode codes of loadTdmaMode.
enum ModeCode : int {
    modeMch = 0,
    modeSwStd = 1,
    modeSw7000 = 2,
    modeDw = 3,
    modeEvo = 4,
    modeInf = 5,
    modeAtdma = 6
};

// Decoder parameter message size of a mode (loadDecParameters).
int decoderMessageSize(int mode);
// Correlator block size of a mode (loadCorrelator).
int correlatorBlockSize(int mode);

struct ChannelState {
    double carrierKHz = 0; // 0: never tuned
    double clockKHz = 0;
    std::uint8_t filter = 0;
    TPLLRecord pll{};
    TGC2Record gc2{};
    std::vector<std::uint8_t> correlator; // the block last loaded
    TDataChannelRecord dmdRoute{};
    std::uint64_t dmdEpoch = 0; // advances when the channel's decoder output is switched on
};

struct DecoderState {
    bool created = false;
    bool initialised = false;
    std::string firmwareFolder;
    int mode = -1;
    bool fpgaLoaded = false;
    bool ramLoaded = false;
    std::vector<std::uint8_t> parameters; // the last decoder message
    std::uint8_t spectrumInversion = 0;
    double centralKHz = 1000000;
    TGC1Record gc1{};
    ChannelState ch[kSimChannels];
    std::uint32_t channelMask = 0;
    TDataChannelRecord iqRoute{};
    std::uint8_t iqChannel = 0;
    bool counterRunning = false;
    std::chrono::steady_clock::time_point counterStart{};
    // The last failure, for getErrorDescription.
    std::string lastError;
    std::string lastErrorCall;
    std::int32_t lastErrorCode = 0;
};

// One decoder message entry's code rate for the decoder-output rate.
double channelCodeRate(const DecoderState& dec, int channel);
// Bits per symbol of a channel's modulation as the decoder sees it.
int channelBitsPerSymbol(const DecoderState& dec, int channel);
// True when the loaded mode gives each channel a demodulated-data DMA channel.
bool multiChannelOutput(const DecoderState& dec, const BoardConfig& board);

} // namespace ardyn::sim
