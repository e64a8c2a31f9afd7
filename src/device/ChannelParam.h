#pragma once

// The burst format of one receive channel for every TDMA mode at once. Which
// group is in force depends on the current TDMA mode (and the iDirect and
// SkyWAN sub-modes). Field names are the configuration keys without the
// channel number.
//
// Two blocks are handed to the decoder library by address, so their layout
// binds: the Evolution demodulator block (153 bytes from iDir.uw) and the
// Infinity demodulator block (5 bytes from iDir.infinityMode). The iDir group
// is packed so that both blocks lie in it exactly as the library reads them.

#include <array>
#include <cstddef>
#include <cstdint>

namespace ardyn {

// Unique-word burst format of the MCH, SkyWAN and DirectWay modes.
struct TUWordParam {
    std::uint32_t IWord[4] = {}; // UW1..UW4, element 0 loaded into the correlator
    std::uint32_t QWord[4] = {};
    std::int16_t PreambleLength = 0;
    std::uint32_t Mask = 0;
    std::uint32_t CorrelTreshold = 0;
    std::uint32_t PacketLength = 0;
};

#pragma pack(push, 1)
// iDirect parameters: Evolution demodulator block, Infinity demodulator
// block, Evolution decoder block, then the "Calc UW by IQ" switch.
struct TIDirParam {
    // Evolution demodulator block (153 bytes).
    char uw[128] = {}; // hexadecimal digits, zero-terminated when shorter than 128
    std::int32_t uwLength = 0;
    std::uint32_t uwI = 0;
    std::uint32_t uwQ = 0;
    std::uint8_t useIQUW = 0; // 0 text form, 1 I/Q form
    std::int32_t preambleLength = 0;
    std::int32_t burstLength = 0;
    std::int32_t correlatorThreshold = 0;
    // Infinity demodulator block (5 bytes).
    std::uint8_t infinityMode = 0;
    std::int32_t infinityCorrelatorThreshold = 0;
    // Evolution decoder block (14 x 32-bit).
    std::int32_t payloadLength = 0;
    std::int32_t yPuncturePediod = 0;
    std::int32_t yPuncturePattern = 0;
    std::int32_t p = 0;
    std::int32_t q0 = 0;
    std::int32_t q1 = 0;
    std::int32_t q2 = 0;
    std::int32_t q3 = 0;
    std::int32_t pilotPeriod = 0;
    std::int32_t pilotBlock = 0;
    std::int32_t infPilot1 = 0;
    std::int32_t infPilot2 = 0;
    std::int32_t infPilot3 = 0;
    std::int32_t infPilot4 = 0;
    std::uint8_t calkUW = 0;

    static constexpr std::size_t kEvoDemBlockSize = 153;
    static constexpr std::size_t kInfDemBlockSize = 5;
    static constexpr std::size_t kEvoDecBlockWords = 14;

    // The blocks as the decoder library takes them.
    const void* evoDemBlock() const { return this; }
    void* evoDemBlock() { return this; }
    const void* infDemBlock() const {
        return reinterpret_cast<const std::uint8_t*>(this) + kEvoDemBlockSize;
    }
};
#pragma pack(pop)

static_assert(offsetof(TIDirParam, uw) == 0);
static_assert(offsetof(TIDirParam, uwLength) == 128);
static_assert(offsetof(TIDirParam, uwI) == 132);
static_assert(offsetof(TIDirParam, uwQ) == 136);
static_assert(offsetof(TIDirParam, useIQUW) == 140);
static_assert(offsetof(TIDirParam, preambleLength) == 141);
static_assert(offsetof(TIDirParam, burstLength) == 145);
static_assert(offsetof(TIDirParam, correlatorThreshold) == 149);
static_assert(offsetof(TIDirParam, infinityMode) == TIDirParam::kEvoDemBlockSize);
static_assert(offsetof(TIDirParam, infinityCorrelatorThreshold) -
                  offsetof(TIDirParam, infinityMode) ==
              1);
static_assert(offsetof(TIDirParam, payloadLength) - offsetof(TIDirParam, infinityMode) ==
              TIDirParam::kInfDemBlockSize);
static_assert(offsetof(TIDirParam, infPilot4) - offsetof(TIDirParam, payloadLength) ==
              4 * (TIDirParam::kEvoDecBlockWords - 1));
static_assert(sizeof(TIDirParam) == 153 + 5 + 56 + 1);

// A-TDMA parameters (12 bytes); the first four bytes are the burst
// description that the packet-length calculation and the decoder take.
struct TATdmaParam {
    std::uint8_t infLen = 0;      // 0 = 100, 1 = 170, 2 = 438
    std::uint8_t speed = 0;       // 0 = 1/2, 1 = 2/3, 2 = 3/4, 3 = 4/5, 4 = 6/7
    std::uint8_t pilotSize = 0;   // 0 = 2, 1 = 3, 2 = 4
    std::uint8_t pilotPeriod = 0; // a value, default 30
    std::int32_t correlatorThreshold = 0;
    std::int32_t correlatorPacketLength = 0;

    const std::uint8_t* burstDescription() const { return &infLen; }
};
static_assert(sizeof(TATdmaParam) == 12);
static_assert(offsetof(TATdmaParam, speed) == 1 && offsetof(TATdmaParam, pilotSize) == 2 &&
              offsetof(TATdmaParam, pilotPeriod) == 3);

// SkyWAN 7000 decoder parameters.
struct TSW7000Param {
    std::uint8_t infSize = 0;       // index into the 30 information sizes
    std::uint8_t speed = 0;         // 0 = 1/3 ... 6 = 6/7
    std::uint8_t pilotCount = 0;    // default 4
    std::uint8_t codeWordCount = 0; // default 1
};

struct TChannelParam {
    TUWordParam UWord;
    std::uint8_t Speed = 0; // decoder code rate index: 0 = 1/2, 1 = 3/4
    TIDirParam iDir;
    double dt = 0; // DirectWay correlator parameter, 0.0001 .. 999.0
    TATdmaParam ATdma;
    TSW7000Param SW7000;
};

// Channels 0..7 use one record each; element 8 is only copied along.
inline constexpr int kChannelParamCount = 9;
using TChannelParamArray = std::array<TChannelParam, kChannelParamCount>;

} // namespace ardyn
