/*
 * Brings a board from its number to a working controller and decoder control, and takes it down
 * again. countChannels() must run before open(), because it resets the demodulator channel count
 * that open() may raise. open() goes from driver to decoder library to DMA check, and creates the
 * two objects only once those have passed; demo mode leaves early with objects that have no board
 * behind them. Results go into ctx_.dev, which later steps and the decoder control read.
 * initialise() then loads the hardware, and close() undoes whatever open() reached, guided by
 * opened_.
 */
#include "device/BoardOpening.h"

#include "app/AppContext.h"
#include "app/NumberText.h"
#include "device/BoardLibraries.h"
#include "device/DriverRegistry.h"
#include "device/SupportedConfigurations.h"
#include "platform/SystemActions.h"
#include "platform/Paths.h"

#include <vector>

namespace ardyn {

TBoardOpening::TBoardOpening(AppContext& ctx, TBoardLibraries& libs, ISystemActions& system)
    : ctx_(ctx), libs_(libs), system_(system) {}

// After an explicit close(), opened_ is false and both pointers are empty, so the driver's release
// is not called a second time.
TBoardOpening::~TBoardOpening() {
    close();
}

void TBoardOpening::driverError() {
    showError(ctx_.messages(), QString::fromLocal8Bit(libs_.driver().GetErrorMessage()));
}

// Releases nothing itself: if the board is already open, opened_ stays true and close() releases
// it.
BoardOpenResult TBoardOpening::exitWith(const QString& text) {
    showError(ctx_.messages(), text);
    return BoardOpenResult::Exit;
}

// Sets the counts from mode and board type alone. In tmDirectWay type 18 gets 3 receive channels
// and type 30 gets 8; in tmMCH they get 4 and 8. DmdChannelCount starts at 1 because the converter
// type, which can raise it to 8, is read only in open().
void TBoardOpening::countChannels() {
    TDeviceState& dev = ctx_.dev;
    dev.DmdChannelCount = 1;
    dev.MultiChannelDmd = false;
    const bool newBoard =
        dev.DeviceTypeCode == 28 || dev.DeviceTypeCode == 29 || dev.DeviceTypeCode == 30;
    switch (dev.CurrentTdmaMode) {
    case tmDirectWay:
        dev.ChannelCount = newBoard ? 8 : 3;
        break;
    case tmIDirect:
    case tmATdma:
        dev.ChannelCount = 8;
        break;
    default:
        dev.ChannelCount = newBoard ? 8 : 4;
        break;
    }
}

// The hook is handed over here, before the first loadTdmaMode(), so that load is reported too.
// tdmaModeLoaded must therefore be set before open() is called.
void TBoardOpening::createController(std::uint8_t deviceNumber) {
    ArdynHW = std::make_unique<TArdynHWClass>(ctx_, libs_, deviceNumber);
    ArdynHW->hooks.tdmaModeLoaded = tdmaModeLoaded;
}

BoardOpenResult TBoardOpening::open(std::uint8_t deviceNumber) {
    TDeviceState& dev = ctx_.dev;
    const TLaunchState& launch = ctx_.launch;
    const TStringsClass& s = ctx_.Strings;
    device_ = deviceNumber;

    // Binding comes first because each libs_.driver() call below goes to the library bound here.
    if (!launch.DemoMode)
        libs_.RunUnitHWFunctions(dev.DeviceTypeCode);

    // Limits by device type (kHz); type 30 takes its sample rate when its
    // converter is known.
    struct Limits {
        std::uint8_t type;
        double sampleRate, clockMax, clockMin, clockThreshold;
    };
    // A sample rate of 0 means "leave SampleRateKHz alone". A type without a row keeps the limits
    // it had. On a real board the rate is set again below, once the converter type is known.
    static const Limits kLimits[] = {
        {18, 186666.667, 4400, 21.0, 4400}, {28, 186666.667, 4400, 21.0, 4400},
        {29, 186666.667, 4400, 21.0, 4400}, {30, 0, 4400, 21.0, 4400},
        {19, 186666.667, 5000, 61.0, 5000}, {16, 186666.667, 2900, 22.9, 2900},
    };
    for (const Limits& l : kLimits) {
        if (l.type != dev.DeviceTypeCode)
            continue;
        if (l.sampleRate > 0)
            dev.SampleRateKHz = l.sampleRate;
        dev.ClockFreqMax = l.clockMax;
        dev.ClockFreqMin = l.clockMin;
        dev.ClockFreqThreshold = l.clockThreshold;
    }

    // Demo mode replaces the clock limits just chosen from the table. Number 255 is the value by
    // which the decoder control recognises that there is no board, so its load methods return at
    // once. opened_ stays false.
    if (launch.DemoMode) {
        dev.ClockFreqMax = 5000;
        dev.ClockFreqMin = 21.0;
        dev.ClockFreqThreshold = 4400;
        createController(255);
        DecControl = std::make_unique<TDECClass>(ctx_, libs_, *ArdynHW);
        if (createStore)
            createStore(*ArdynHW, *DecControl);
        ArdynHW->InitializeDevice(); // nothing without a board
        return BoardOpenResult::Demo;
    }

    // The count comes from the enumerator library whatever the board type; zero and negative
    // results both end the start.
    if (libs_.enumerator().DeviceSupportedCount() <= 0)
        return exitWith(s.GetStringByNum(179));

    std::uint8_t dn = deviceNumber;
    try {
        // On a refusal opened_ is still false, so close() will not release a board that was never
        // obtained.
        if (libs_.driver().CreateDeviceInstance(&dn) != 0) {
            // The caller says it: an operator chooses another board, a start by launch parameters ends.
            refusal_ = s.GetStringByNum(180) + QStringLiteral(": ") +
                       QString::fromLocal8Bit(libs_.driver().GetErrorMessage());
            return BoardOpenResult::Refused;
        }
    } catch (...) {
        return exitWith(s.GetStringByNum(61) + QStringLiteral(" (CreateDeviceInstance)"));
    }
    // From here on, even the paths that return Exit leave a board that close() has to release.
    opened_ = true;

    if (dev.DeviceTypeCode == 28 || dev.DeviceTypeCode == 29 || dev.DeviceTypeCode == 30) {
        std::uint8_t flag = 0;
        try {
            // A failed synthesizer load is shown, but the opening goes on.
            const std::int32_t status = libs_.driver().rSynthLoad(&dn, &flag);
            if (status != 0) {
                showError(ctx_.messages(),
                          QStringLiteral("LIBARDYN:rSynthLoad:Error=") + QString::number(status));
                driverError();
            }
        } catch (...) {
            showError(ctx_.messages(), QStringLiteral("LIBARDYN:rSynthLoad:Exception"));
            driverError();
        }
    }

    libs_.decoder().createInstance(&dn); // status not examined
    // The named byte array keeps the path's characters alive while initLibrary() reads them
    // through the pointer.
    const QByteArray firmware = assetPath(dev.ProgramFolder, QStringLiteral("Firmware")).toLocal8Bit();
    // The status is kept and judged only after the DMA check, so a driver with too few channels is
    // dealt with first.
    const std::int32_t initStatus = libs_.decoder().initLibrary(&dn, firmware.constData());

    // Starting at 0 keeps a converter that could not be read out of the "5 or higher" cases,
    // unless the call wrote a value.
    std::uint8_t converterType = 0;
    if (libs_.driver().GetLConvertorType(&dn, &converterType) != 0)
        driverError();

    const TmTDMA mode = dev.CurrentTdmaMode;
    const std::uint8_t type = dev.DeviceTypeCode;
    // Decides which set-ups demodulate eight channels. In tmDirectWay a type 30 board with
    // converter 5 gets 8, while converter 4 stays at the single channel from countChannels().
    // tmIDirect and tmATdma get 8 on any type.
    if (mode == tmIDirect || mode == tmATdma ||
        (mode == tmDirectWay && type == 30 && converterType >= 5) ||
        ((mode == tmMCH || mode == tmSkyWan) && type == 30)) {
        dev.DmdChannelCount = 8;
        dev.MultiChannelDmd = true;
    }
    dev.ModulationSelectable =
        mode == tmIDirect || mode == tmATdma || (mode == tmMCH && type == 30);
    if (modulationKnown)
        modulationKnown();

    // The driver's DMA parameters.
    const TDriverRegistry registry;
    // Each value is taken over only when its getter returns true; otherwise dev keeps what it
    // held.
    std::int32_t value = 0;
    if (registry.getCHCount(value))
        dev.DrvCHCount = value;
    if (registry.getBufsPerChannel(value))
        dev.DrvBufsPerChannel = value;
    // A negative result means the sizes must not be read. The array's own size is passed in as the
    // limit.
    const std::int64_t sizes = TDriverRegistry::describedBuffers(
        dev.DrvCHCount, dev.DrvBufsPerChannel, static_cast<std::int64_t>(dev.DrvBuffSizes.size()));
    if (sizes >= 0 &&
        registry.getBuffSize(dev.DrvBuffSizes.data(), static_cast<std::int32_t>(sizes)))
        dev.DrvBuffSizesKnown = true;

    // Each demodulator channel needs two driver channels, so 8 need 16. With DrvCHCount at 8 the
    // question appears.
    if (dev.MultiChannelDmd && dev.DrvCHCount < 2 * dev.DmdChannelCount) {
        const int need = 2 * dev.DmdChannelCount;
        const QString question = s.GetStringByNum(191) + s.GetStringByNum(192) +
                                 QString::number(need) + s.GetStringByNum(193) +
                                 QString::number(dev.DrvCHCount) + s.GetStringByNum(194);
        if (askYesNo(ctx_.messages(), MsgKind::Error, question)) {
            TDriverRegistry writer;
            // Four buffers for each of the needed channels: 8 * 8 = 64 entries, equal to 16 * 4.
            // The two factors must change together with the 4 passed below.
            std::vector<std::int32_t> bufferSizes(static_cast<std::size_t>(8 * dev.DmdChannelCount),
                                                  1048576);
            QString error;
            if (!writer.setChannelParameters(need, 4, bufferSizes.data()))
                showError(ctx_.messages(),
                          QStringLiteral("Cannot write the driver parameter file ") +
                              writer.path());
            else if (!system_.restartComputer(error))
                showError(ctx_.messages(),
                          QStringLiteral("The computer could not be restarted: ") + error);
        }
        // Either answer ends the program, since this run cannot continue with the driver's present
        // channel count.
        return BoardOpenResult::Exit;
    }

    if (initStatus != 0) {
        ReportLibError(ctx_, initStatus, QStringLiteral("_InitLibrary"));
        driverError();
        return BoardOpenResult::Exit;
    }

    // The order matters: the decoder control keeps a reference to the controller, and the store is
    // given both.
    createController(deviceNumber);
    ArdynHW->loadTdmaMode(dev.CurrentTdmaMode, dev.CurrentIDirMode, dev.CurrentSWMode, true);
    DecControl = std::make_unique<TDECClass>(ctx_, libs_, *ArdynHW);
    if (createStore)
        createStore(*ArdynHW, *DecControl);

    ArdynHW->LCType = converterType;
    ArdynHW->SlotNum = static_cast<std::uint8_t>(libs_.driver().GetDeviceSlotID(&dn));
    dev.DecoderVersion = ArdynHW->getDecVersion();

    const bool knownType =
        type == 16 || type == 18 || type == 19 || type == 28 || type == 29 || type == 30;
    const bool knownDecoder = dev.DecoderVersion == DECODER_M1 ||
                              dev.DecoderVersion == DECODER_M2 || dev.DecoderVersion == DECODER_M3;
    // Type 16 is exempt from the decoder version test. This is only a message; the
    // supported-configuration check below decides whether the start ends.
    if (!knownType || (type != 16 && !knownDecoder))
        showError(ctx_.messages(), s.GetStringByNum(207));

    // Text that is not a decimal number gives version 0 and message 181, and the opening
    // continues.
    if (const auto version = parseDecimalInt32(ArdynHW->GetConverterVer())) {
        ArdynHW->LCVer = static_cast<std::uint8_t>(*version);
    } else {
        ArdynHW->LCVer = 0;
        showError(ctx_.messages(), s.GetStringByNum(181));
    }
    // The panorama's widest view is the board's IF band, all that reaches the ADC.
    if (type == 30 && ArdynHW->LCType >= 5) {
        // The view band and the IF bandwidth state the same width in units a factor of 1000 apart
        // (110 and 110000, 72 and 72000), so change them together.
        dev.SampleRateKHz = 280000;
        dev.PanoramaViewBand = 110;
        dev.IfBandwidth = 110000;
    } else {
        dev.SampleRateKHz = 186666.667;
        dev.PanoramaViewBand = 72;
        dev.IfBandwidth = 72000;
    }

    // Can run only now, because it needs the decoder version read through the controller.
    if (!isSupportedConfiguration(mode, type, dev.DecoderVersion))
        return exitWith(s.GetStringByNum(182));

    dev.HighClockMode = false;
    // Raises the upper clock limit from the table's 4400 to 7600 and leaves the minimum at 21.0.
    // tmDirectWay is left out even with converter 5.
    if ((mode == tmMCH || mode == tmSkyWan || mode == tmIDirect || mode == tmATdma) && type == 30 &&
        ArdynHW->LCType >= 5) {
        dev.HighClockMode = true;
        dev.ClockFreqMax = 7600;
        dev.ClockFreqThreshold = 4400;
    }
    return BoardOpenResult::Opened;
}

// Does nothing when open() ended before creating both objects.
void TBoardOpening::initialise() {
    if (!ArdynHW || !DecControl)
        return;
    ArdynHW->InitializeDevice();
    DecControl->LoadDEC();
    if (ctx_.dev.DeviceTypeCode != 16)
        ArdynHW->ResetDemDec();
}

void TBoardOpening::close() {
    // The decoder control goes first because it refers to the controller. The controller must be
    // gone before the driver releases the board, as its destruction stops the transfer.
    DecControl.reset();
    ArdynHW.reset(); // stops the master transfer
    if (ctx_.DebugLogOn)
        ctx_.AppLog.Disable();
    if (opened_ && !ctx_.launch.DemoMode) {
        std::uint8_t dn = device_;
        libs_.driver().ReleaseDeviceInstance(&dn);
    }
    opened_ = false;
}

} // namespace ardyn
