/*
 * Takes one edit at a time through check, store and apply: the text is checked, the accepted value
 * goes into the controller or decoder object, and a call on that object passes it on. Numeric
 * fields note the warning count before the check, and refusedSince compares it afterwards to
 * decide whether to stop. Channel settings go to the channel current() names, which target() can
 * redirect for one call. Decoder settings have no channel index, so the target doesn't matter to
 * them.
 */
#include "console_logic/ChannelEditing.h"

#include "app/AppContext.h"
#include "app/NumberText.h"
#include "console_logic/CheckClass.h"
#include "app/ModulationList.h"
#include "device/ArdynHWClass.h"
#include "device/DECUnit.h"

#include <algorithm>
#include <cmath>

namespace ardyn {

TChannelEditing::TChannelEditing(AppContext& ctx, TArdynHWClass& hw, TDECClass& decoder, TCheckClass& check)
    : ctx_(ctx), hw_(hw), dec_(decoder), check_(check) {}

// A warning alone doesn't stop an edit. With RefuseReplacements off, the checked value is stored
// even after a warning. The count must be taken before the check, or its warning goes unnoticed.
bool TChannelEditing::refusedSince(int warningsBefore) const {
    return check_.RefuseReplacements && check_.warnings() != warningsBefore;
}

// A target_ of -1 means no redirection, so the controller's current channel is used.
std::uint8_t TChannelEditing::current() const {
    return target_ >= 0 ? static_cast<std::uint8_t>(target_) : hw_.currentChannel();
}

// When it returns false, low and high are left untouched, so callers must test the result before
// using them.
bool TChannelEditing::inputRange(std::uint8_t demMode, double& low, double& high) {
    switch (demMode) {
    case 0: // L band
        low = 950000;
        high = 2150000;
        return true;
    case 1: // IF 140 MHz
        low = 104000;
        high = 176000;
        return true;
    case 2: // IF 70 MHz
        low = 47000;
        high = 93000;
        return true;
    default:
        return false;
    }
}

void TChannelEditing::centralFreq(const QString& text) {
    const int before = check_.warnings();
    const double mhz = check_.CheckRangeDouble(true, text, 1000, 950, 2150);
    if (refusedSince(before))
        return;
    // Whole tens of MHz; a half goes to the even ten.
    hw_.CentralFreq = std::nearbyint(mhz / 10) * 10000;
    // CentralFreq is in kHz by now: 1234 MHz gives nearbyint(123.4) = 123, stored as 1230000. The
    // carriers are applied again after it, because the centre they are set against has moved.
    hw_.SetCentralFreq(hw_.CentralFreq);
    for (std::uint8_t ch = 0; ch < ctx_.dev.ChannelCount; ++ch)
        hw_.SetCarrierFreq(ch);
}

void TChannelEditing::carrierFreq(const QString& text) {
    const std::uint8_t c = current();
    if (hw_.DemMode == 0) {
        const int before = check_.warnings();
        const double carrier = check_.CheckRangeDouble(true, text, 1000000, 950000, 2150000);
        if (refusedSince(before))
            return;
        // The carrier may lie up to half the bandwidth from the centre, edge included. With
        // IfBandwidth 80000 and a centre of 1200000, 1240000 is accepted and 1240001 is outside.
        const double halfBand = ctx_.dev.IfBandwidth / 2;
        const bool outside = std::fabs(carrier - hw_.CentralFreq) > halfBand;
        if (!outside || !check_.RefuseReplacements)
            hw_.CarrFreq[c] = carrier;
        // Outside the band, refusing leaves the stored carrier alone and makes no board call.
        // Otherwise the centre frequency replaces the carrier after the warning and is applied
        // below. The warning gives the half band in MHz: 80000 / 2000 = 40.
        if (outside) {
            const TStringsClass& s = ctx_.Strings;
            showWarning(ctx_.messages(), s.GetStringByNum(183) +
                                             QString::number(std::nearbyint(ctx_.dev.IfBandwidth / 2000)) +
                                             s.GetStringByNum(190));
            if (check_.RefuseReplacements)
                return;
            hw_.CarrFreq[c] = hw_.CentralFreq;
        }
    }
    // In the IF input modes the typed text is not read: the stored carrier is applied again.
    hw_.SetCarrierFreq(c);
}

void TChannelEditing::clockFreq(const QString& text) {
    const TDeviceState& dev = ctx_.dev;
    const int before = check_.warnings();
    // The limits come from the device state, not from constants, so the accepted range can differ
    // from one board or mode to another.
    const double clock = check_.CheckRangeDouble(true, text, 1000, dev.ClockFreqMin, dev.ClockFreqMax);
    if (refusedSince(before))
        return;
    hw_.ClockFreq[current()] = clock;
    hw_.SetClockFreq();
}

// Only stored, with no board call: stepCarrier reads the step when the carrier is next moved.
void TChannelEditing::tuneStep(const QString& text) {
    const int before = check_.warnings();
    const double step = check_.CheckRangeDouble(true, text, 0.1, 0.00001, 1000);
    if (!refusedSince(before))
        hw_.TuneStep[current()] = step;
}

void TChannelEditing::agc2Coefficient(const QString& text) {
    const std::uint8_t c = current();
    // Type code 16 has the lower ceiling: 1.5 is in range on other boards but not there.
    const double high = ctx_.dev.DeviceTypeCode == 16 ? 1.3 : 2.0;
    const int before = check_.warnings();
    const double coefficient = check_.CheckRangeDouble(true, text, 1, 0.7, high);
    if (refusedSince(before))
        return;
    hw_.RegARU2Arr[c].ARUCoef = coefficient;
    hw_.SetARU2(c);
}

// The first time constant goes to T_hi and the second to T_lo. Both are whole numbers from 0 to 5,
// and SetARU2 is called for the channel after either one changes.
void TChannelEditing::agc2TimeConstant1(const QString& text) {
    const std::uint8_t c = current();
    const int before = check_.warnings();
    const auto value = static_cast<std::uint8_t>(check_.CheckRangeInt(true, text, 1, 0, 5));
    if (refusedSince(before))
        return;
    hw_.RegARU2Arr[c].T_hi = value;
    hw_.SetARU2(c);
}

void TChannelEditing::agc2TimeConstant2(const QString& text) {
    const std::uint8_t c = current();
    const int before = check_.warnings();
    const auto value = static_cast<std::uint8_t>(check_.CheckRangeInt(true, text, 1, 0, 5));
    if (refusedSince(before))
        return;
    hw_.RegARU2Arr[c].T_lo = value;
    hw_.SetARU2(c);
}

void TChannelEditing::scrambler(const QString& text) {
    if (!check_.CheckRangeEmpty(text)) {
        if (!check_.RefuseReplacements)
            dec_.Scr = 0;
        return;
    }
    // The key filter lets "." through; such a text is refused and nothing is stored.
    const auto value = parseHex64(text);
    // The upper bound keeps the cast below from cutting digits off: FFFFFFFF passes, 100000000 is
    // refused.
    if (!value || *value > 0xFFFFFFFFu) {
        check_.WarnInvalidValue();
        return;
    }
    dec_.Scr = static_cast<std::uint32_t>(*value);
    dec_.LoadReg();
}

void TChannelEditing::packetLength(const QString& text) {
    if (!check_.CheckRangeEmpty(text)) {
        if (!check_.RefuseReplacements)
            dec_.AllPacketLength = 0;
        return;
    }
    // The length is kept as a signed 32-bit value in the configuration files:
    // a larger one is refused rather than stored as something else.
    const auto value = parseDecimalInt64(text);
    // Text that isn't a number and a negative number get the same warning. A number that is merely
    // too large, such as 2147483648, gets the next one, which names the limit.
    if (!value || *value < 0) {
        check_.WarnInvalidValue();
        return;
    }
    if (*value > kMaxPacketLength) {
        check_.WarnAboveRefused(QString::number(kMaxPacketLength));
        return;
    }
    dec_.AllPacketLength = static_cast<std::uint32_t>(*value);
    dec_.LoadReg();
}

// Clamping keeps a step from leaving the input range: 2149999.95 kHz plus a step of 0.1 stops at
// 2150000 in L band. A carrier already outside moves to the nearer edge, and a mode without a
// range isn't limited.
void TChannelEditing::stepCarrier(bool up) {
    const std::uint8_t c = current();
    double carrier = hw_.CarrFreq[c] + (up ? hw_.TuneStep[c] : -hw_.TuneStep[c]);
    double low = 0, high = 0;
    if (inputRange(hw_.DemMode, low, high))
        carrier = std::clamp(carrier, low, high);
    hw_.CarrFreq[c] = carrier;
    hw_.SetCarrierFreq(c);
}

// A negative index, as a list with nothing selected gives, is stored as entry 0; cast directly, -1
// would become 255. pllBand and agc2Mode do the same.
void TChannelEditing::filter(int index) {
    const std::uint8_t c = current();
    hw_.Filter[c] = static_cast<std::uint8_t>(std::max(index, 0));
    hw_.LoadFilter(c);
}

void TChannelEditing::pllBand(int index) {
    const std::uint8_t c = current();
    hw_.PLLBand[c] = static_cast<std::uint8_t>(std::max(index, 0));
    hw_.SetPLL(c, false);
}

// The PLL band and both tracking switches are separate fields but share SetPLL, so each stores its
// own field first and then calls it for the channel.
void TChannelEditing::carrierTracking(bool on) {
    const std::uint8_t c = current();
    hw_.CarrierTracking[c] = on ? 1 : 0;
    hw_.SetPLL(c, false);
}

void TChannelEditing::clockTracking(bool on) {
    const std::uint8_t c = current();
    hw_.ClockTracking[c] = on ? 1 : 0;
    hw_.SetPLL(c, false);
}

// What the index means depends on the TDMA mode, because the list of gain-stage modes does: "user"
// is 1 in iDirect and 2 where the list also has "normal".
void TChannelEditing::agc2Mode(int index) {
    const std::uint8_t c = current();
    hw_.RegARU2Arr[c].Kind = static_cast<std::uint8_t>(std::max(index, 0));
    hw_.SetARU2(c);
}

// No channel is passed to setModulation and the target isn't used, so a caller that means a
// particular channel must make it current first.
int TChannelEditing::modulation(int index) {
    const bool aTdma = ctx_.dev.CurrentTdmaMode == tmATdma;
    if (!aTdma && !ctx_.dev.ModulationSelectable)
        return -1;
    const TSignalType type = modulationOfIndex(aTdma, index);
    hw_.setModulation(type);
    return indexOfModulation(aTdma, type);
}

void TChannelEditing::spectrumInversion(bool on) {
    dec_.SpectrInv = on ? 1 : 0;
    dec_.ChangeChannelOrdSpInv();
}

void TChannelEditing::channelOrder(bool on) {
    dec_.ChannelOrder = on ? 1 : 0;
    dec_.ChangeChannelOrdSpInv();
}

void TChannelEditing::scramblerEnable(bool on) {
    dec_.ScrEn = on;
    dec_.LoadReg();
}

void TChannelEditing::header(bool on) {
    dec_.header = on;
    dec_.LoadReg();
}

void TChannelEditing::applyToAll(ToAll item) {
    const std::uint8_t c = current();
    const std::uint8_t count = ctx_.dev.ChannelCount;
    // Generic because the arrays differ in element type. It only changes stored values; each case
    // below must apply them afterwards.
    const auto copy = [&](auto& values) {
        for (std::uint8_t ch = 0; ch < count; ++ch) {
            if (ch != c)
                values[ch] = values[c];
        }
    };
    switch (item) {
    case ToAll::CarrierFreq:
        copy(hw_.CarrFreq);
        for (std::uint8_t ch = 0; ch < count; ++ch)
            hw_.SetCarrierFreq(ch);
        break;
    case ToAll::ClockFreq:
        copy(hw_.ClockFreq);
        hw_.SetClockFreq();
        break;
    case ToAll::Filter:
        copy(hw_.Filter);
        for (std::uint8_t ch = 0; ch < count; ++ch)
            hw_.LoadFilter(ch);
        break;
    // These three differ only in the array copied. SetPLL then runs for every channel in use, the
    // source channel included.
    case ToAll::PllBand:
    case ToAll::ClockTracking:
    case ToAll::CarrierTracking:
        if (item == ToAll::PllBand)
            copy(hw_.PLLBand);
        else if (item == ToAll::ClockTracking)
            copy(hw_.ClockTracking);
        else
            copy(hw_.CarrierTracking);
        for (std::uint8_t ch = 0; ch < count; ++ch)
            hw_.SetPLL(ch, false);
        break;
    case ToAll::TuneStep:
        copy(hw_.TuneStep);
        break;
    }
}

// Fills the whole array, not just the first ChannelCount entries, and then updates the channel
// mask once.
void TChannelEditing::recordAll(bool on) {
    hw_.RecordEnabled.fill(on);
    hw_.setChannelMask();
}

} // namespace ardyn
