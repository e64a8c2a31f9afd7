#pragma once

// The unique-word format of a channel (MCH, SkyWAN, DirectWay): its words,
// mask, lengths, threshold, code rate and SkyWAN 7000 decoder values, the
// limits a value is checked against, and the apply that stores the formats
// of every channel with the SkyWAN sub-mode and loads them to the board.

#include "app/Defines.h"
#include "device/ChannelParam.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>

namespace ardyn {

class AppContext;
class TArdynHWClass;
class TDECClass;

struct TUWFormat {
    TUWordParam uword;
    std::uint8_t speed = 0; // index into uwCodeRates()
    TSW7000Param sw7000;
};

using TUWFormats = std::array<TUWFormat, kChannelParamCount>;

// The limits of the decimal values (each within its record field's width:
// a number beyond is refused, never cut).
inline constexpr std::int32_t kUWPreambleLengthMax = INT16_MAX;
inline constexpr std::int32_t kUWThresholdMax = INT32_MAX;
inline constexpr std::int32_t kUWPacketLengthMax = INT32_MAX;
inline constexpr std::int32_t kSW7000PilotsMax = UINT8_MAX;
inline constexpr std::int32_t kSW7000CodeWordsMax = UINT8_MAX;

// The lists by index, as the window shows them.
QStringList uwCodeRates();      // "1/2", "3/4"
QStringList sw7000InfSizes();   // the 30 information sizes
QStringList sw7000CodeRates();  // "1/3" ... "6/7"

TUWFormat uwFormatOf(const TChannelParam& p);
void storeUWFormat(TChannelParam& p, const TUWFormat& f);
TUWFormats uwFormatsOf(const TArdynHWClass& hw);

// The apply: every channel's format stored, the SkyWAN sub-mode set, then
// DirectWay gathers its unique-word table (no board operation takes it) and
// MCH and SkyWAN load the formats (loadMCHSWFormats: the board set up again
// when the sub-mode changed).
void applyUWFormats(AppContext& ctx, TArdynHWClass& hw, TDECClass& decoder, const TUWFormats& formats, TSWMode swMode,
                    const std::function<void()>& setupDecTab);

} // namespace ardyn
