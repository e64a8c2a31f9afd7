// The controller's rules: clock restriction, gain regimes, DMA buffers,
// channel selection and its observers, fallbacks, driver errors.

#include "DeviceFixture.h"
#include "support/QtPrinters.h"

using namespace ardyn;
using namespace ardyn::test;

namespace {

class ControllerRules : public DeviceFixture {};

// The controller's message is compared as a whole, \r\n breaks included, so its wording there and
// here must change together. %1 takes the channel numbers counted from 1, while the tests index
// channels from 0.
const QString kLimiting = QStringLiteral(
    "Clock frequency limiting. Channels %1 disabled. \r\nFor clock over 4.4 MHz "
    "only 6 channels available.\r\nFor clocks over 6 MHz only 4 channels available.");
const QString kNotSupported = QStringLiteral(
    "Clock frequency not supported in channels: %1. \r\nChannels 4, 8 support up to 4.4 MHz.\r\n"
    "Channels 2, 6 support up to 6 MHz.\r\nChannels 1, 3, 5, 7 support support up to 7.6 MHz.");

// Each row runs SetClockFreq on the same open controller, so it also shows that restrictions are
// worked out afresh: the first row restricts indexes 1, 3, 5 and 7, and the second expects none of
// them restricted.
TEST_F(ControllerRules, ClockRestrictionOnTheWidebandBoard) {
    openAndInitialise(0, 30, tmMCH); // type 30, converter 5: HighClockMode, 8 channels
    ASSERT_TRUE(ctx->dev.HighClockMode);
    int restrictedCalls = 0;
    hw().hooks.channelsRestricted = [&] { ++restrictedCalls; };
    struct Row {
        const char* what;
        // Zero-based, unlike the messages: index 3 is reported as channel 4.
        std::map<int, double> clocks; // index -> clock; others 3000
        QString error;                // empty: none
        QString warning;              // empty: none
        std::vector<int> restricted;
        // Just the listed indexes are compared. A restricted channel drops to 21, and one whose
        // own clock is refused goes to 1000.
        std::map<int, double> after;
    };
    // Two outcomes are kept apart. A clock the channel itself can't run is an error and restricts
    // nothing: 5000 on index 3 is channel 4, which stops at 4400. A clock the channel can run but
    // that costs others is a warning: 6500 on index 2 is channel 3, allowed up to 7600, but above
    // 6000 it takes away channels 2, 4, 6 and 8.
    const Row rows[] = {
        {"6500 on index 2: four channels",
         {{2, 6500}},
         {},
         kLimiting.arg(QStringLiteral("2, 4, 6, 8")),
         {1, 3, 5, 7},
         {{1, 21}, {2, 6500}, {3, 21}}},
        {"5000 on index 3: marked, reported as channel 4",
         {{3, 5000}},
         kNotSupported.arg(QStringLiteral("4")),
         {},
         {},
         {{3, 1000}}},
        {"5000 on index 2: six channels",
         {{2, 5000}},
         {},
         kLimiting.arg(QStringLiteral("4, 8")),
         {3, 7},
         {{2, 5000}, {3, 21}, {7, 21}}},
        {"7000 on indexes 1 and 3",
         {{1, 7000}, {3, 7000}},
         kNotSupported.arg(QStringLiteral("2 ,4")),
         {},
         {},
         {{1, 1000}, {3, 1000}}},
        {"all at 3000: nothing", {}, {}, {}, {}, {{0, 3000}}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        box.clear();
        restrictedCalls = 0;
        // Restricted channels lose both their clock and their recording flag, so both are set
        // again for each row. Without this a row would start from the 21s and cleared flags of the
        // row before.
        for (int i = 0; i < 8; ++i) {
            hw().ClockFreq[static_cast<std::size_t>(i)] = r.clocks.count(i) ? r.clocks.at(i) : 3000;
            hw().RecordEnabled[static_cast<std::size_t>(i)] = true;
        }
        hw().SetClockFreq();
        // At most one message of each kind is expected however many channels are involved: 7000 on
        // indexes 1 and 3 gives a single error that names both.
        QStringList expected;
        if (!r.error.isEmpty())
            expected << r.error;
        if (!r.warning.isEmpty())
            expected << r.warning;
        EXPECT_EQ(box.texts(), expected);
        for (const auto& m : box.shown()) {
            if (m.kind == MsgKind::Warning) {
                EXPECT_EQ(m.checkBoxText, QStringLiteral("Do not show again"));
                EXPECT_EQ(m.height, 156);
            } else {
                EXPECT_EQ(m.kind, MsgKind::Error);
            }
        }
        for (int i = 0; i < 8; ++i) {
            // All eight channels are checked, so a restriction too many fails just as one too few
            // does.
            const bool restricted = std::count(r.restricted.begin(), r.restricted.end(), i) > 0;
            EXPECT_EQ(hw().ChRestrict[static_cast<std::size_t>(i)], restricted) << i;
            EXPECT_EQ(hw().RecordEnabled[static_cast<std::size_t>(i)], !restricted) << i;
        }
        // The hook reports the change as a whole, not by channel: the first row restricts four
        // channels and still expects one call.
        EXPECT_EQ(restrictedCalls, r.restricted.empty() ? 0 : 1);
        for (const auto& [i, clock] : r.after)
            EXPECT_EQ(hw().ClockFreq[static_cast<std::size_t>(i)], clock) << i;
    }

    // "Do not show again" ticked: the warning stays away from then on.
    box.clear();
    box.script(MsgAnswer::Ok, true);
    // The call before it lowered the restricted clocks, so the full starting state is set again to
    // trigger the same restriction a second time.
    hw().ClockFreq.fill(3000);
    hw().ClockFreq[2] = 6500;
    hw().SetClockFreq();
    EXPECT_FALSE(ctx->ShowClkWarnings);
    box.clear();
    hw().ClockFreq.fill(3000);
    hw().ClockFreq[2] = 6500;
    hw().SetClockFreq();
    EXPECT_TRUE(box.shown().empty());
    // Only the message is silenced. The restriction itself must still be applied.
    EXPECT_TRUE(hw().ChRestrict[1]);
}

// Two channels exceed the limit, 5000 and 9000, and both are cut to 4400, yet the user sees one
// message.
TEST_F(ControllerRules, ClockAboveTheMaximumIsLimitedWithOneWarning) {
    openAndInitialise(1, 18, tmMCH); // clock limit 4400
    box.clear();
    hw().ClockFreq = {5000, 1000, 9000, 1000};
    hw().SetClockFreq();
    EXPECT_EQ(hw().ClockFreq[0], 4400);
    EXPECT_EQ(hw().ClockFreq[2], 4400);
    EXPECT_EQ(box.texts(),
              QStringList{QStringLiteral("E132 Clock frequency is out of range. The limit is set.")});
    EXPECT_EQ(box.shown()[0].kind, MsgKind::Warning);
    EXPECT_EQ(lastRecord(QStringLiteral("setClockFrequency"), 2, "hz"), QString());
    const auto clocks = calls(QStringLiteral("setClockFrequency"));
    // The controller holds clocks in kHz and the driver takes Hz, so 1000 arrives as 1000e3.
    EXPECT_DOUBLE_EQ(clocks.back().value(QStringLiteral("hz")).toDouble(), 1000e3);
    EXPECT_FALSE(calls(QStringLiteral("loadFilter")).empty()); // each clock reloads its filter
}

// The threshold is 14000 times the coefficient: 1.8 gives 25200, 0.75 gives 10500 and 1.2 gives
// 16800. Fixed regimes also write their coefficient back, which is why the "normal" row starts at
// 5 and ends at 1.0. The number of the custom regime depends on the mode: 2 in the MCH rows, 1 in
// the iDirect row.
TEST_F(ControllerRules, SecondStageRegimes) {
    struct Row {
        const char* what;
        std::uint8_t device, type;
        TmTDMA mode;
        // In the order regime, high time constant, low time constant, coefficient. The custom row
        // {2, 3, 2, 0.75} therefore expects 3, 2 and 0.75 back.
        TRegARU2 regime;
        bool spectrum, manual;
        std::uint16_t threshold;
        std::uint8_t high, low;
        double coefAfter;
    };
    const Row rows[] = {
        {"MCH type 18 pulse", 1, 18, tmMCH, {1, 0, 0, 0}, false, false, 25200, 0, 5, 1.8},
        {"MCH type 18 normal", 1, 18, tmMCH, {0, 0, 0, 5}, false, false, 14000, 1, 1, 1.0},
        {"spectrum open, automatic: half threshold",
         1,
         18,
         tmMCH,
         {0, 0, 0, 0},
         true,
         false,
         7000,
         1,
         1,
         1.0},
        {"spectrum open, manual: full threshold",
         1,
         18,
         tmMCH,
         {0, 0, 0, 0},
         true,
         true,
         14000,
         1,
         1,
         1.0},
        {"custom keeps its own values",
         1,
         18,
         tmMCH,
         {2, 3, 2, 0.75},
         false,
         false,
         10500,
         3,
         2,
         0.75},
        {"iDirect normal", 0, 30, tmIDirect, {0, 0, 0, 0}, false, false, 16800, 4, 5, 1.2},
        {"iDirect custom", 0, 30, tmIDirect, {1, 2, 3, 1.1}, false, false, 15400, 2, 3, 1.1},
        {"unknown regime keeps the time constants",
         1,
         18,
         tmMCH,
         {7, 0, 0, 1},
         false,
         false,
         14000,
         9,
         9,
         1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // Rows differ in board type and mode, so each one opens its own board. The resets at the
        // end of the loop drop it before the next.
        openAndInitialise(r.device, r.type, r.mode);
        hw().RegARU2Arr[1] = r.regime;
        hw().ARU2Spectr = r.spectrum;
        hw().ARU2.Manual[1] = r.manual ? 1 : 0;
        // 77 is a marker: manual control must leave the gain alone, automatic control must clear
        // it to 0.
        hw().ARU2.Gain[1] = 77;
        // 9 is not the result of any known regime here, so finding it afterwards means SetARU2 did
        // not touch the time constants.
        hw().ARU2.TimeHigh = 9;
        hw().ARU2.TimeLow = 9;
        hw().SetARU2(1);
        EXPECT_EQ(hw().ARU2.Threshold, r.threshold);
        EXPECT_EQ(hw().ARU2.TimeHigh, r.high);
        EXPECT_EQ(hw().ARU2.TimeLow, r.low);
        EXPECT_DOUBLE_EQ(hw().RegARU2Arr[1].ARUCoef, r.coefAfter);
        EXPECT_EQ(hw().ARU2.Gain[1], r.manual ? 77 : 0);
        opening.reset();
        store.reset();
    }
}

// With the coefficient applied, 1.7 would give 23800. The test expects the plain 14000, and the
// coefficient is not reset to 1.0 as the normal regime does on type 18. The pulse regime also
// differs, with a low time constant of 3 instead of 5.
TEST_F(ControllerRules, TypeSixteenAppliesNoCoefficient) {
    startSimulator("[board.0]\ntype = 16\nconverter_type = 1\ndecoder = M2\n");
    openAndInitialise(0, 16, tmMCH);
    hw().RegARU2Arr[0] = {0, 0, 0, 1.7};
    hw().SetARU2(0);
    EXPECT_EQ(hw().ARU2.Threshold, 14000);
    EXPECT_DOUBLE_EQ(hw().RegARU2Arr[0].ARUCoef, 1.7); // unchanged on type 16
    hw().RegARU2Arr[0] = {1, 0, 0, 1.7};
    hw().SetARU2(0);
    EXPECT_EQ(hw().ARU2.TimeLow, 3);
}

// The descriptors StartMaster loads and the sizes the buffer-size operations
// give them, as the driver parameter file lays the table out (buffer k of DMA
// channel d is descriptor d x N + k): with N = 4 (the build tree's file) and
// N = 8, on a board with one data channel per channel and on one with a
// single decoder output.
TEST_F(ControllerRules, BufferSizesAndTransfer) {
    for (const int n : {4, 8}) {
        SCOPED_TRACE(n);
        // The parameter file has to be in place before the simulator starts. The explicit start
        // matters too: open() starts one only when no libraries are loaded, so the second pass
        // would otherwise run on with the libraries loaded for four buffers.
        useDriverParameters(16, n);
        startSimulator();
        // The trace keeps the sizes as one comma-separated text in descriptor order, so mid(d * n,
        // n) picks out the buffers of DMA channel d.
        const auto sizesOfLastLoad = [&] {
            return calls(QStringLiteral("MasterLoad"))
                .back()
                .value(QStringLiteral("sizes"))
                .toString()
                .split(QLatin1Char(','));
        };
        openAndInitialise(0, 30, tmMCH);
        hw().SetBuffersSize(false, 262144);
        // The IQ size does not follow the size passed in. It is 131072 here for 262144, and again
        // for 16384 on the type 18 board below.
        EXPECT_EQ(hw().getCurrentIQBuffSz(), 131072u);
        int prepared = 0, stopped = 0;
        // Hooked up after initialisation, which stops the transfer itself, so that the counts
        // cover StartMaster alone.
        hw().hooks.prepareDmdThreads = [&] { ++prepared; };
        hw().hooks.masterStopped = [&] { ++stopped; };
        clearTrace();
        hw().StartMaster();
        // Eight decoder outputs on DMA channels 0, 2 .. 14 and the IQ data on 1.
        EXPECT_EQ(calls(QStringLiteral("MasterLoad")).back().value(QStringLiteral("count")).toInt(), 16 * n);
        QStringList sizes = sizesOfLastLoad();
        EXPECT_EQ(sizes.mid(0, n), QStringList(n, QStringLiteral("262144")));
        EXPECT_EQ(sizes.mid(n, n), QStringList(n, QStringLiteral("131072")));
        EXPECT_EQ(calls(QStringLiteral("MasterStart")).back().value(QStringLiteral("word")).toInt(), 0x40000000);
        EXPECT_EQ(prepared, 1);
        EXPECT_EQ(stopped, 1); // StartMaster stops the transfer first
        // Large IQ buffers take the driver's sizes (1 MiB here).
        hw().SetBuffersSize(true, 131072);
        EXPECT_EQ(hw().getCurrentIQBuffSz(), 1048576u);
        // Sets the size of one channel's decoder output. Channel c sits on DMA channel 2c, so with
        // N = 4 channel 2 fills descriptors 16 to 19 and channel 7 fills 56 to 59.
        hw().SetBuffersSizeMulti(2, 65536);
        hw().SetBuffersSizeMulti(7, 32768);
        hw().StartMaster();
        sizes = sizesOfLastLoad();
        EXPECT_EQ(sizes.mid(n, n), QStringList(n, QStringLiteral("1048576")));
        EXPECT_EQ(sizes.mid(4 * n, n), QStringList(n, QStringLiteral("65536"))); // DMA channel 4: channel 2's output
        EXPECT_EQ(sizes.mid(14 * n, n), QStringList(n, QStringLiteral("32768"))); // DMA channel 14: channel 7's
        EXPECT_EQ(sizes.mid(3 * n, n), QStringList(n, QStringLiteral("1048576"))); // DMA channel 3 keeps its own
        opening.reset();
        store.reset();

        openAndInitialise(1, 18, tmMCH); // one decoder output for the board
        hw().SetBuffersSize(false, 16384);
        clearTrace();
        hw().StartMaster();
        // Output on DMA channel 0 and IQ on 1, so the load ends after two channels: 8 descriptors
        // for N = 4.
        EXPECT_EQ(calls(QStringLiteral("MasterLoad")).back().value(QStringLiteral("count")).toInt(), 2 * n);
        sizes = sizesOfLastLoad();
        EXPECT_EQ(sizes.mid(0, n), QStringList(n, QStringLiteral("16384")));
        EXPECT_EQ(sizes.mid(n, n), QStringList(n, QStringLiteral("131072")));
        opening.reset();
        store.reset();
    }
}

// Several observers write to one log, which makes the order between them visible. The log is held
// by reference and must outlive them. Each entry is the name and the channel that was current
// before the change, as in "main:0" for a move from 0 to 2.
class Observer : public IChannelObserver {
public:
    Observer(std::vector<std::string>& log, std::string name, bool visible)
        : log_(log), name_(std::move(name)), visible_(visible) {}
    bool isObserverVisible() const override { return visible_; }
    void currentChannelChanged(std::uint8_t last) override {
        log_.push_back(name_ + ":" + std::to_string(last));
    }

private:
    std::vector<std::string>& log_;
    std::string name_;
    bool visible_;
};

TEST_F(ControllerRules, ChannelSelectionNotifiesVisibleWindowsInOrder) {
    openAndInitialise(1, 18, tmMCH); // four channels
    std::vector<std::string> log;
    // The hidden observer is registered like the others but must not appear in the log.
    Observer main(log, "main", true), spectrum(log, "spectrum", true), evo(log, "evo", false),
        histogram(log, "histogram", true);
    // Registered in any order; told in the fixed order of the slots.
    hw().setChannelObserver(ChannelObserverSlot::Histogram, &histogram);
    hw().setChannelObserver(ChannelObserverSlot::Spectrum, &spectrum);
    hw().setChannelObserver(ChannelObserverSlot::IDirectEvolution, &evo);
    hw().setChannelObserver(ChannelObserverSlot::MainWindow, &main);
    clearTrace();
    hw().setCurrentChannel(2);
    EXPECT_EQ(hw().currentChannel(), 2);
    EXPECT_EQ(log, (std::vector<std::string>{"main:0", "spectrum:0", "histogram:0"}));
    EXPECT_EQ(calls(QStringLiteral("setDataChannel")).back().value(QStringLiteral("ch")).toInt(),
              2);

    // A restricted or missing channel keeps the current one, but IQ is routed and windows told.
    log.clear();
    // Index 3 exists but is restricted; index 6 does not exist on this board. Both must be turned
    // down as the current channel.
    hw().ChRestrict[3] = true;
    hw().setCurrentChannel(3);
    hw().setCurrentChannel(6);
    EXPECT_EQ(hw().currentChannel(), 2);
    // Two calls, three visible observers each.
    EXPECT_EQ(log.size(), 6u);
    // The trace was cleared before the first selection, so its call counts as well: channels 2, 3
    // and 6.
    EXPECT_EQ(calls(QStringLiteral("setDataChannel")).size(), 3u);
}

// The limit is half the IF band, 36000 kHz either side of the centre, and it is inclusive. Half a
// kHz beyond it the stored carrier itself is replaced by the centre, and 1000000 kHz goes to the
// driver as 1e9 Hz.
TEST_F(ControllerRules, CarrierFallsBackToTheBandCentre) {
    openAndInitialise(1, 18, tmMCH); // IF band 72000 kHz
    hw().CentralFreq = 1000000;
    hw().CarrFreq[0] = 1036000; // exactly half the band away: sent unchanged
    hw().SetCarrierFreq(0);
    EXPECT_EQ(hw().CarrFreq[0], 1036000);
    hw().CarrFreq[0] = 1036000.5;
    hw().SetCarrierFreq(0);
    EXPECT_EQ(hw().CarrFreq[0], 1000000);
    EXPECT_DOUBLE_EQ(
        calls(QStringLiteral("setCarrierFrequency")).back().value(QStringLiteral("hz")).toDouble(),
        1e9);
}

TEST_F(ControllerRules, WithoutABoardEveryOperationReturnsAtOnce) {
    ctx->launch.DemoMode = true;
    ASSERT_EQ(open(255, 255, tmMCH), BoardOpenResult::Demo);
    clearTrace();
    hw().InitializeDevice();
    hw().StartMaster();
    hw().SetClockFreq();
    hw().WritePort(2, 5);
    EXPECT_EQ(hw().ReadPort(2), 0u);
    EXPECT_FALSE(hw().GetFPGATemp());
    EXPECT_TRUE(hw().GetHardwareSN().isEmpty());
    // Selecting a channel is not tied to the hardware, so the choice is still kept in demo mode.
    hw().setCurrentChannel(1);
    EXPECT_EQ(hw().currentChannel(), 1);
    dec().LoadDEC();
    // clearTrace() deleted the file, so an empty read means that no library call was traced since.
    EXPECT_TRUE(dir.read(QStringLiteral("trace.jsonl")).isEmpty());
    EXPECT_TRUE(box.shown().empty());
}

TEST_F(ControllerRules, DriverErrorsShowTheDriversTextAndExceptionsMessage61) {
    // The MasterStop fault is limited to the first call. The other two have no nth and hit each
    // call, initialisation included, which is why the box is cleared before the checks.
    startSimulator("[fault.a]\ncall = _devinp\nstatus = 9\n[fault.b]\ncall = MasterStop\nthrow = "
                   "true\nnth = 1\n"
                   "[fault.c]\ncall = GetFPGATemperature\nthrow = true\n");
    openAndInitialise(0, 30, tmMCH); // InitializeDevice's first StopMaster throws
    EXPECT_TRUE(box.texts().contains(QStringLiteral("E61 Inside error! (StopMaster)")))
        << box.texts().join('|').toStdString();
    box.clear();
    // A bad status yields 0 as the value read, so the status left in RetValue is what tells a
    // failure from a register holding 0.
    EXPECT_EQ(hw().ReadPort(3), 0u);
    EXPECT_EQ(box.texts(), QStringList{QStringLiteral("_devinp: injected fault")});
    EXPECT_EQ(hw().RetValue, 9);
    box.clear();
    EXPECT_FALSE(hw().GetFPGATemp());
    EXPECT_EQ(box.texts(), QStringList{QStringLiteral("E61 Inside error! (GetFPGATemp)")});
}

TEST_F(ControllerRules, RegistersTemperatureAndGainReadings) {
    openAndInitialise(0, 30, tmMCH);
    hw().WritePort(2, 0x1234);
    EXPECT_EQ(hw().ReadPort(2), 0x1234u);
    ASSERT_TRUE(hw().GetFPGATemp());
    EXPECT_GT(hw().FPGATemp, 30.0f);
    EXPECT_EQ(hw().GetHardwareSN(), QStringLiteral("1001"));
    EXPECT_EQ(hw().GetModuleVerHardware(), QStringLiteral("3.2.7"));
    // Carrier and clock are applied before the readings are taken, so that channel 1 is tuned when
    // ReadARU asks for its gain.
    hw().CarrFreq[1] = 1005000;
    hw().ClockFreq[1] = 2000;
    hw().SetCarrierFreq(1);
    hw().SetClockFreq();
    hw().ReadARU(1);
    EXPECT_GT(hw().ARUStatus.ARU1Hard_NewLConv, 0); // converter type 5: the double readings
    EXPECT_GT(hw().ARUStatus.ARU2[1], 1.0);
    // The gain in dB is turned into a linear factor scaled by 4096 and rounded up: 20 dB gives
    // 409.6, stored as 410.
    EXPECT_EQ(hw().ARUStatus.ARU2_YE[1], static_cast<std::uint32_t>(std::ceil(
                                             4096 * std::pow(10.0, -hw().ARUStatus.ARU2[1] / 20))));
}

} // namespace
