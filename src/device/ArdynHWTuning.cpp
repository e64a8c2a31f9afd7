// The hardware controller's tuning, filter, PLL, gain-control and correlator
// operations, the FPGA temperature and the decoder library's error details.

#include "app/AppContext.h"
#include "app/MessageRouting.h"
#include "app/NumberText.h"
#include "device/ArdynHWClass.h"
#include "device/BoardLibraries.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ardyn {

// The frequency fields are in kHz (the clock limit of 6000 means 6 MHz), and the factor 1000 turns
// them into Hz for the decoder. Only the argument is sent: CentralFreq is not written here, so a
// caller must keep that field in step, because SetCarrierFreq measures its band from it.
void TArdynHWClass::SetCentralFreq(double Frequency) {
    if (noBoard())
        return;
    libError(libs_.decoder().setCentralFrequency(&DeviceNum, Frequency * 1000),
             "libquarn_setCentralFrequency");
}

// Half of IfBandwidth is allowed on either side of the centre. With a centre of 1000000 and a
// bandwidth of 36000, a carrier of 1020000 lies 20000 away, more than 18000, and becomes 1000000;
// 1018000 is exactly on the edge and stays. The field itself is overwritten, so later readers see
// the replaced value.
void TArdynHWClass::SetCarrierFreq(std::uint8_t CHNum) {
    if (noBoard() || CHNum >= kMaxChannels)
        return;
    // A carrier outside the receive band falls back to the band centre.
    if (std::fabs(CarrFreq[CHNum] - CentralFreq) > ctx_.dev.IfBandwidth / 2)
        CarrFreq[CHNum] = CentralFreq;
    libError(libs_.decoder().setCarrierFrequency(&DeviceNum, CHNum, CarrFreq[CHNum] * 1000),
             "libquarn_setCarrierFrequency");
}

// Sends one channel's clock as it stands. The channel restrictions and the maximum are applied
// only in SetClockFreq, which changes the fields before it comes here.
void TArdynHWClass::SetClockFreq_(std::uint8_t CHNum) {
    if (noBoard() || CHNum >= kMaxChannels)
        return;
    libError(libs_.decoder().setClockFrequency(&DeviceNum, CHNum, ClockFreq[CHNum] * 1000),
             "lib_setClockFrequency");
    // The filter is loaded again after the clock, also when the clock call returned an error
    // status.
    LoadFilter(CHNum);
}

void TArdynHWClass::LoadFilter(std::uint8_t CHNum) {
    if (noBoard() || CHNum >= kMaxChannels)
        return;
    libs_.decoder().loadFilter(&DeviceNum, CHNum, Filter[CHNum]); // status ignored
}

// Works on the ClockFreq fields first and on the board last: forbidden clocks are replaced,
// channels are restricted, values are cut to the maximum, and only then is each channel sent.
// Callers fill ClockFreq beforehand and should read it again afterwards, since it may have
// changed.
void TArdynHWClass::SetClockFreq() {
    if (noBoard())
        return;
    const TDeviceState& dev = ctx_.dev;
    const int count = std::min<int>(dev.ChannelCount, kMaxChannels);
    const auto at = [](int i) { return static_cast<std::size_t>(i); };

    if (dev.HighClockMode) {
        // Clocks above 6 MHz only on channels 1, 3, 5, 7 (shown 1-based), above
        // the threshold only on channels 1, 2, 3, 5, 6, 7.
        QString marked;
        // Odd indexes are the channels shown as 2, 4, 6 and 8. A clock of 7000 at index 1 becomes
        // 1000 and adds "2 ," to the list; exactly 6000 is left to the next pass.
        for (int i = 0; i < count; ++i) {
            if (ClockFreq[at(i)] > 6000 && (i % 2 == 1)) {
                marked += QString::number(i + 1) + QStringLiteral(" ,");
                ClockFreq[at(i)] = 1000;
            }
        }
        for (int i = 0; i < count; ++i) {
            if (dev.ClockFreqThreshold < ClockFreq[at(i)] && ClockFreq[at(i)] <= 6000 &&
                (i == 3 || i == 7)) {
                marked += QString::number(i + 1) + QStringLiteral(" ,");
                ClockFreq[at(i)] = 1000;
            }
        }
        if (!marked.isEmpty()) {
            // Drops the separator after the last number, so "2 ,4 ," becomes "2 ,4".
            marked.chop(2);
            showError(ctx_.messages(), ctx_.Strings.GetStringByNum(211) + marked +
                                           QStringLiteral(". ") + ctx_.Strings.GetStringByNum(217) +
                                           shortestDecimal(dev.ClockFreqThreshold / 1000) +
                                           ctx_.Strings.GetStringByNum(212));
        }

        // Judged on the clocks left by the two passes above, so a value that was just reset to
        // 1000 no longer counts as above 6 MHz.
        int available = dev.ChannelCount;
        bool above6 = false, aboveThreshold = false;
        for (int i = 0; i < count; ++i) {
            above6 = above6 || ClockFreq[at(i)] > 6000;
            aboveThreshold = aboveThreshold || (ClockFreq[at(i)] > dev.ClockFreqThreshold &&
                                                ClockFreq[at(i)] <= 6000);
        }
        // A clock above 6 MHz takes precedence: with 7000 on channel 1 and another clock between
        // the threshold and 6000, four channels remain, not six.
        if (above6)
            available = 4;
        else if (dev.ChannelCount == 8 && aboveThreshold)
            available = 6;

        // Old marks are cleared first, so a channel that is no longer restricted loses its mark.
        // Its recording switch is not turned on again here.
        ChRestrict.fill(false);
        QString listText;
        // The hook runs once, after all listed channels have their new values, so its handler sees
        // a finished state. The board has not received these clocks yet; the loop at the end sends
        // them.
        const auto restrict = [&](std::initializer_list<int> channels) {
            for (const int i : channels) {
                ClockFreq[at(i)] = dev.ClockFreqMin;
                ChRestrict[at(i)] = true;
                RecordEnabled[at(i)] = false;
            }
            if (hooks.channelsRestricted)
                hooks.channelsRestricted();
        };
        if (available == 6) {
            restrict({3, 7});
            listText = QStringLiteral("4, 8");
        } else if (available == 4) {
            restrict({1, 3, 5, 7});
            listText = QStringLiteral("2, 4, 6, 8");
        }
        // ShowClkWarnings silences only the message; the restriction above is applied either way.
        if (!listText.isEmpty() && ctx_.ShowClkWarnings) {
            MessageRequest warning;
            warning.kind = MsgKind::Warning;
            warning.text =
                ctx_.Strings.GetStringByNum(213) + listText + ctx_.Strings.GetStringByNum(214) +
                shortestDecimal(dev.ClockFreqThreshold / 1000) + ctx_.Strings.GetStringByNum(216);
            warning.checkBoxText = ctx_.Strings.GetStringByNum(215);
            warning.height = 156;
            const MessageResult result = ctx_.messages().show(warning);
            // The check box counts only together with Ok; closing the message another way keeps
            // the warning on.
            if (result.answer == MsgAnswer::Ok && result.checkBoxChecked)
                ctx_.ShowClkWarnings = false;
        }
    }

    bool limited = false;
    // Runs in both clock modes and sends restricted channels too, which now carry ClockFreqMin.
    // The flag gathers the cut values so that one warning covers all channels.
    for (int i = 0; i < count; ++i) {
        if (ClockFreq[at(i)] > dev.ClockFreqMax) {
            ClockFreq[at(i)] = dev.ClockFreqMax;
            limited = true;
        }
        SetClockFreq_(static_cast<std::uint8_t>(i));
    }
    // The clocks took the maximum, not a default: the warning says so.
    if (limited) {
        showWarning(ctx_.messages(), ctx_.Strings.GetStringByNum(132) + QLatin1Char(' ') +
                                         ctx_.Strings.ownText(TOwnText::LimitTaken));
    }
}

// Reads only stored settings, so it also works without a board. CHNum is not checked here and must
// be below kMaxChannels; SetPLL checks it before calling.
TPLLRecord TArdynHWClass::pllRecord(std::uint8_t CHNum) const {
    TPLLRecord r{};
    const TChannelParam& p = ChannelParam[CHNum];
    switch (ctx_.dev.CurrentTdmaMode) {
    // Fixed values: the stored band and modulation of the channel play no part in this mode.
    case tmDirectWay:
        r.band = 0;
        r.preambleLength = 27;
        r.modulation = 0;
        break;
    case tmIDirect:
        r.band = PLLBand[CHNum];
        // The record holds 16 bits, so only the low half is kept: 65537 would be sent as 1.
        r.preambleLength = static_cast<std::uint16_t>(p.iDir.preambleLength & 0xFFFF);
        r.modulation = ModKind[CHNum];
        break;
    case tmATdma:
        r.band = PLLBand[CHNum];
        r.preambleLength = 2;
        r.modulation = ModKind[CHNum];
        break;
    default: // MCH, SkyWAN
        r.band = PLLBand[CHNum];
        r.preambleLength = static_cast<std::uint16_t>(p.UWord.PreambleLength);
        r.modulation = 0;
        break;
    }
    r.carrierTracking = CarrierTracking[CHNum];
    r.clockTracking = ClockTracking[CHNum];
    return r;
}

void TArdynHWClass::SetPLL(std::uint8_t CHNum, bool /*forceIDirModulation*/) {
    if (noBoard() || CHNum >= kMaxChannels)
        return;
    const TPLLRecord record = pllRecord(CHNum);
    libError(libs_.decoder().setPLL(&DeviceNum, CHNum, &record), "_SetPLL");
}

void TArdynHWClass::setModulation(TSignalType modType) {
    if (noBoard() || !ctx_.dev.ModulationSelectable)
        return;
    // The field must be written before SetPLL, because pllRecord reads it from there. It reaches
    // the decoder only in the iDirect and ATDMA modes; the other modes send 0. The hook comes
    // last, after the new record has been sent.
    ModKind[m_currentChannel] = modType;
    SetPLL(m_currentChannel, true);
    if (hooks.modulationChanged)
        hooks.modulationChanged();
}

void TArdynHWClass::SetARU1() {
    if (noBoard())
        return;
    // With LCType above 2 the gain goes out as 0 while ARU1.Gain keeps its value; the manual
    // setting and attenuation are sent for either kind. ReadARU divides its readings at the same
    // limit.
    const TGC1Record record{static_cast<std::uint16_t>(LCType <= 2 ? ARU1.Gain : 0), ARU1.Manual,
                            ARU1.Att};
    libError(libs_.decoder().setGC1(&DeviceNum, &record), "libquarn_setGC1");
}

// TimeHigh and TimeLow are shared by all channels, so this must run for the channel just before
// its record is built. The meaning of Kind depends on the mode: 1 is custom in iDirect but pulse
// elsewhere, where custom is 2. The fixed regimes can overwrite the stored ARUCoef; custom leaves
// it as set.
void TArdynHWClass::applyRegime(std::uint8_t CHNum) {
    TRegARU2& reg = RegARU2Arr[CHNum];
    const bool type16 = ctx_.dev.DeviceTypeCode == 16;
    if (ctx_.dev.CurrentTdmaMode == tmIDirect) {
        switch (reg.Kind) {
        case 0: // normal
            ARU2.TimeHigh = 4;
            ARU2.TimeLow = 5;
            reg.ARUCoef = 1.2;
            break;
        case 1: // custom
            ARU2.TimeHigh = reg.T_hi;
            ARU2.TimeLow = reg.T_lo;
            break;
        default:
            break;
        }
        return;
    }
    switch (reg.Kind) {
    case 0: // normal
        ARU2.TimeHigh = 1;
        ARU2.TimeLow = 1;
        // Board type 16 keeps its coefficient because SetARU2 does not scale the threshold for it.
        if (!type16)
            reg.ARUCoef = 1.0;
        break;
    case 1: // pulse
        ARU2.TimeHigh = 0;
        ARU2.TimeLow = type16 ? 3 : 5;
        if (!type16)
            reg.ARUCoef = 1.8;
        break;
    case 2: // custom
        ARU2.TimeHigh = reg.T_hi;
        ARU2.TimeLow = reg.T_lo;
        break;
    default:
        break;
    }
}

void TArdynHWClass::SetARU2(std::uint8_t CHNum) {
    if (noBoard() || CHNum >= kMaxChannels)
        return;
    // Set afresh on each call, because the scaling below writes back into the same field. In the
    // pulse regime 14000 * 1.8 gives 25200; without the reset the next call would scale that again
    // to 45360.
    ARU2.Threshold = 14000;
    // In automatic mode the stored manual gain is cleared, and the spectrum setting starts from
    // half the threshold.
    if (ARU2.Manual[CHNum] == 0) {
        ARU2.Gain[CHNum] = 0;
        if (ARU2Spectr)
            ARU2.Threshold = 7000;
    }
    applyRegime(CHNum);
    if (ctx_.dev.DeviceTypeCode != 16) {
        // Rounded to the nearest integer, halves to the even neighbour.
        const double scaled = std::nearbyint(ARU2.Threshold * RegARU2Arr[CHNum].ARUCoef);
        // The clamp comes before the cast, since converting a double outside the 16-bit range is
        // undefined. A coefficient of 5 would give 70000 and is sent as 65535.
        ARU2.Threshold = static_cast<std::uint16_t>(std::clamp(scaled, 0.0, 65535.0));
    }
    const TGC2Record record{ARU2.Threshold,     ARU2.Limit,    ARU2.Gain[CHNum],
                            ARU2.Manual[CHNum], ARU2.TimeHigh, ARU2.TimeLow};
    libError(libs_.decoder().setGC2(&DeviceNum, CHNum, &record), "_SetGC2");
}

// Reads into a local record first, so a failed call cannot leave ARUStatus half updated. A result
// of 0 also covers a missing board or a bad channel, where no reading was taken.
std::int32_t TArdynHWClass::ReadARU(std::uint8_t CHNum) {
    if (noBoard() || CHNum >= kMaxChannels)
        return 0;
    TGCValuesRecord record{};
    const std::int32_t status = libs_.decoder().getValuesGC(&DeviceNum, CHNum, &record);
    if (status != 0)
        return status; // the old readings stay
    // Negative values become 0 before the unsigned cast; in the default rounding mode 12.5 gives
    // 12 and 13.5 gives 14.
    const auto rounded = [](double v) {
        return static_cast<std::uint32_t>(std::max(0.0, std::nearbyint(v)));
    };
    ARUStatus.GC1Overload = record.stage1Overload != 0;
    // Only the set of fields that fits LCType is refreshed; the other set keeps its earlier
    // values.
    if (LCType <= 2) {
        ARUStatus.ARU1Hard = rounded(record.hard);
        ARUStatus.ARU1Soft = rounded(record.soft);
    } else {
        ARUStatus.ARU1Hard_NewLConv = record.hard;
        ARUStatus.ARU1Soft_NewLConv = record.soft;
        ARUStatus.ARU1NewLConv_YE = record.converterAttenuation;
    }
    ARUStatus.ARU2_YE[CHNum] = record.stage2Code;
    ARUStatus.ARU2[CHNum] = record.stage2Gain;
    return 0;
}

// Without a board ber keeps the caller's value, so it should be initialised before the call.
std::int32_t TArdynHWClass::readBER(std::uint8_t CHNum, double& ber) {
    if (noBoard())
        return 0;
    return libs_.decoder().readBER(&DeviceNum, CHNum, &ber);
}

std::int32_t TArdynHWClass::readSyncStatus(std::array<TSyncStatusRecord, kMaxChannels>& records) {
    // Cleared before the board check, so a caller without a board gets empty records rather than
    // those of the last read.
    records = {};
    if (noBoard())
        return 0;
    return libs_.decoder().readSyncStatus(&DeviceNum, records.data());
}

// The type of block handed to the decoder follows the current mode, so the mode and the channel's
// parameters must be set first. DECSpeed is used only in the default case.
void TArdynHWClass::LoadCorrelator(std::uint8_t CHNum, std::uint8_t DECSpeed) {
    if (noBoard() || CHNum >= kMaxChannels)
        return;
    TChannelParam& p = ChannelParam[CHNum];
    const DecoderLibrary& q = libs_.decoder();
    switch (ctx_.dev.CurrentTdmaMode) {
    case tmIDirect:
        if (ctx_.dev.CurrentIDirMode == idirInfin) {
            libError(q.loadCorrelator(&DeviceNum, CHNum, p.iDir.infDemBlock()),
                     "libquarn_loadCorrelator_inf");
            // Asked for after the load, so that it reflects the new block. If the query fails, the
            // stored length stays and no message is shown.
            std::uint32_t length = 0;
            if (q.getCurrentPacketLength(&DeviceNum, CHNum, &length) == 0)
                p.UWord.PacketLength = length;
        } else {
            libError(q.loadCorrelator(&DeviceNum, CHNum, p.iDir.evoDemBlock()),
                     "libquarn_loadCorrelator_evo");
        }
        break;
    case tmDirectWay: {
        // This mode passes the address of a single double instead of a correlator record.
        const double dt = p.dt;
        libError(q.loadCorrelator(&DeviceNum, CHNum, &dt), "libquarn_loadCorrelator_dw");
        break;
    }
    case tmATdma: {
        const TCorrelatorRecord record{0,
                                       0,
                                       0,
                                       0,
                                       static_cast<std::uint32_t>(p.ATdma.correlatorPacketLength),
                                       static_cast<std::uint32_t>(p.ATdma.correlatorThreshold)};
        libError(q.loadCorrelator(&DeviceNum, CHNum, &record), "libquarn_loadCorrelator_std");
        // Copied so that UWord.PacketLength also holds the length in this mode; it is stored even
        // if the load reported an error.
        p.UWord.PacketLength = static_cast<std::uint32_t>(p.ATdma.correlatorPacketLength);
        break;
    }
    default: { // MCH, SkyWAN
        const TCorrelatorRecord record{p.UWord.IWord[0],     p.UWord.QWord[0],
                                       p.UWord.Mask,         DECSpeed,
                                       p.UWord.PacketLength, p.UWord.CorrelTreshold};
        libError(q.loadCorrelator(&DeviceNum, CHNum, &record), "libquarn_loadCorrelator_std");
        break;
    }
    }
}

// The result is false without a board or when the call threw. A driver error status is shown by
// driverStatus but still gives true, so true does not prove a new reading in FPGATemp.
bool TArdynHWClass::GetFPGATemp() {
    if (noBoard())
        return false;
    return guarded("GetFPGATemp",
                   [&] { driverStatus(libs_.driver().GetFPGATemperature(&DeviceNum, &FPGATemp)); });
}

std::int32_t TArdynHWClass::readFPGATemp(float& celsius) {
    if (noBoard())
        return 0;
    // Starts from the last stored reading, which the caller keeps if the driver fails without
    // writing. The FPGATemp field itself is not updated.
    celsius = FPGATemp;
    return libs_.driver().GetFPGATemperature(&DeviceNum, &celsius);
}

std::int32_t TArdynHWClass::ReadDECTemperature(std::int32_t& celsius) {
    if (noBoard())
        return 0;
    // The call needs a place for this flag; only the temperature is passed on.
    std::uint8_t overheated = 0;
    return libs_.decoder().readDECTemperature(&DeviceNum, &celsius, &overheated);
}

void TArdynHWClass::showAdditionalLibErrInfo() {
    if (noBoard())
        return;
    // The buffers start zeroed and the library is told one byte less than their size, which keeps
    // the last byte as terminator; strnlen below bounds the length as well.
    char text1[QUARN_ERROR_TEXT_SIZE] = {}, text2[QUARN_ERROR_TEXT_SIZE] = {},
         text3[QUARN_ERROR_TEXT_SIZE] = {};
    libs_.decoder().getErrorDescription(&DeviceNum, text1, text2, text3, QUARN_ERROR_TEXT_SIZE - 1);
    RoutedMessageDlg(ctx_.RemoteControl, ctx_.messages(),
                     QString::fromLocal8Bit(
                         text1, static_cast<qsizetype>(strnlen(text1, QUARN_ERROR_TEXT_SIZE))),
                     MsgKind::Error, MsgButtons::Ok);
}

} // namespace ardyn
