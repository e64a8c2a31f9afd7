#pragma once

// The A-TDMA burst format of a channel (the record's TATdmaParam): the
// lists and limits of its values, the defaults an empty field falls back
// to, and the load that stores every channel's format and loads them.

#include "device/ChannelParam.h"

#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace ardyn {

class AppContext;
class TArdynHWClass;
class TDECClass;

using TATdmaFormats = std::array<TATdmaParam, 8>;

QStringList aTdmaInfLengths();  // "100", "170", "438"
QStringList aTdmaCodeRates();   // "1/2", "2/3", "3/4", "4/5", "6/7"
QStringList aTdmaPilotSizes();  // "2", "3", "4"

// The pilot period is one byte: beyond it a value is refused, not cut.
inline constexpr std::int32_t kATdmaPilotPeriodMax = 255;
// What a field that holds no number stands for.
inline constexpr std::int32_t kATdmaPilotPeriodDefault = 30;
inline constexpr std::int32_t kATdmaThresholdDefault = 1000;
inline constexpr std::int32_t kATdmaPacketLengthDefault = 0;

// The window's refusal of a pilot period beyond its byte (the field's name
// as the window labels it); empty when the text is no number or within it.
QString aTdmaPilotPeriodRefusal(const AppContext& ctx, const QString& field, const QString& text);

TATdmaFormats aTdmaFormatsOf(const TArdynHWClass& hw);
void storeATdmaFormats(TArdynHWClass& hw, const TATdmaFormats& formats);

// The Load: every channel's format stored, then loadAtdmaParameters.
void applyATdmaFormats(AppContext& ctx, TArdynHWClass& hw, TDECClass& decoder, const TATdmaFormats& formats);

} // namespace ardyn
