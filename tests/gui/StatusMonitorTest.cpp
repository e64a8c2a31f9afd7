#include "ConsoleFixture.h"

#include "console_logic/StatusReadReport.h"
#include "window_kit/MyLedRect.h"

#include <QAction>

#include "support/QtPrinters.h"
#include <QCheckBox>
#include <QLineEdit>
#include <QTableWidget>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace ardyn::test {
namespace {

class StatusMonitorTest : public ConsoleFixture {
protected:
    void open(const QStringList& launch, const std::string& simConfig = {}) {
        writeSettings("<Options><Language>1</Language></Options>");
        startConsole(launch, simConfig);
        ASSERT_TRUE(waitForMainWindow());
        box.clear();
    }
    bool led(int ch) { return main().iLedMatrix1[ch]->Active(); }
    void ticks(int n) {
        for (int i = 0; i < n; ++i) {
            main().SyncTimer4Timer();
            main().SyncTimer6Timer();
            main().SyncTimer7Timer();
        }
    }
};

// Channel 1 tuned to the scene's continuous QPSK carrier (1005000 kHz, 2000 kHz).
TEST_F(StatusMonitorTest, ChannelLocksOnTheSceneCarrierAndLosesItWhenDetuned) {
    open({QStringLiteral("-sn"), QStringLiteral("1001"), QStringLiteral("-m"), QStringLiteral("tdma")});
    ticks(1);
    EXPECT_FALSE(led(0));
    EXPECT_EQ(text("edDecErrors"), QStringLiteral("5.00E-01")); // no lock
    const QString detunedGain = text("edAru2");

    enter("edCarrierFreq", QStringLiteral("1005000"));
    enter("edFarawayBand", QStringLiteral("2000"));
    ticks(2);
    EXPECT_TRUE(led(0));
    EXPECT_FALSE(led(1));
    EXPECT_NE(text("edDecErrors"), QStringLiteral("5.00E-01"));
    EXPECT_TRUE(text("edDecErrors").contains(QStringLiteral("E-")));
    EXPECT_NE(text("edAru2"), detunedGain);
    EXPECT_TRUE(text("edAru1Hard").startsWith(QStringLiteral("AGC1 = ")));
    EXPECT_TRUE(text("edAru2").endsWith(QStringLiteral(" дБ")));

    // 100 kHz off: beyond 3 % of the symbol rate.
    enter("edCarrierFreq", QStringLiteral("1005100"));
    ticks(2);
    EXPECT_FALSE(led(0));
    EXPECT_EQ(text("edDecErrors"), QStringLiteral("5.00E-01"));
    EXPECT_TRUE(box.texts().isEmpty()) << box.texts().join('\n').toStdString();
}

TEST_F(StatusMonitorTest, DirectWayCodeRateStatistics) {
    open({QStringLiteral("-sn"), QStringLiteral("1002"), QStringLiteral("-m"), QStringLiteral("tdma-dw")},
         "[board.0]\ntype = 18\nconverter_type = 2\ndecoder = M2\nserial = 1002\n"
         "[carrier.dw]\nfrequency_khz = 1005000\nsymbol_rate_khz = 2000\nesn0_db = 14\ndw_code_rate = 2\n");
    enter("edCarrierFreq", QStringLiteral("1005000"));
    enter("edFarawayBand", QStringLiteral("2000"));
    auto& grid = *find<QTableWidget>(main(), "sgModCodeStat");
    for (int tick = 1; tick < 100; ++tick)
        main().SyncTimer7Timer();
    EXPECT_TRUE(led(0));
    EXPECT_EQ(grid.item(1, 3)->text(), QString()); // the ring is not full yet
    EXPECT_EQ(grid.item(1, 3)->background().color(), QColor(0xCC, 0xFF, 0xCC)); // 2/3 detected now
    EXPECT_EQ(grid.item(1, 2)->background().color(), QColor(Qt::white));
    main().SyncTimer7Timer(); // 100 ticks of 250 ms: full ring and 25 s
    EXPECT_EQ(grid.item(1, 3)->text(), QStringLiteral("100"));
    EXPECT_EQ(grid.item(1, 1)->text(), QStringLiteral("0"));
    EXPECT_EQ(grid.item(2, 3)->text(), QString()); // channel 2 saw nothing
    EXPECT_TRUE(box.texts().isEmpty()) << box.texts().join('\n').toStdString();
}

// A read that fails on every tick is reported once, then shown in the window
// (readout text, grey LEDs) and counted; the operator can still close.
TEST_F(StatusMonitorTest, AReadThatKeepsFailingIsReportedOnceAndShown) {
    open({QStringLiteral("-sn"), QStringLiteral("1001"), QStringLiteral("-m"), QStringLiteral("tdma")},
         "[fault.ber]\ncall = readBER\nstatus = -113\n[fault.gain]\ncall = getValuesGC\nstatus = -113\n"
         "[fault.sync]\ncall = readSyncStatus\nstatus = -113\n");
    for (QTimer* t : {main().SyncTimer4, main().SyncTimer6, main().SyncTimer7})
        t->stop();
    box.clear();
    ticks(5);
    ASSERT_EQ(box.texts().size(), 3) << box.texts().join('\n').toStdString();
    EXPECT_TRUE(box.texts()[0].startsWith(QStringLiteral("Error -113 in function _ReadBER")));
    EXPECT_TRUE(box.texts()[1].startsWith(QStringLiteral("Error -113 in function _GetGCValues")));
    EXPECT_TRUE(box.texts()[2].startsWith(QStringLiteral("Error -113 in function lib_readSyncStatus")));
    EXPECT_EQ(text("edDecErrors"), QStringLiteral("Error -113"));
    EXPECT_EQ(text("edAru1Hard"), QStringLiteral("Error -113"));
    EXPECT_EQ(main().iLedRectangle1->InactiveColor(), 0x808080u); // unknown, not red
    EXPECT_FALSE(main().iLedRectangle1->Active());
    EXPECT_EQ(main().iLedMatrix1[0]->InactiveColor(), 0x808080u);
    find<QAction>(main(), "mExit")->trigger();
    EXPECT_TRUE(program->ended());
}

TEST(StatusReadReport, AFailureIsReportedWhenItStartsChangesOrReturns) {
    using O = TStatusReadReport::Outcome;
    TStatusReadReport r;
    const std::pair<std::int32_t, O> steps[] = {
        {0, O::Ok},          {-113, O::Report}, {-113, O::Repeat}, {-113, O::Repeat}, {-120, O::Report},
        {-120, O::Repeat},   {0, O::Recovered}, {0, O::Ok},        {-120, O::Report},
    };
    int i = 0;
    for (const auto& [status, outcome] : steps) {
        EXPECT_EQ(r.next(status), outcome) << "step " << i++;
        EXPECT_EQ(r.failing(), status);
    }
    EXPECT_EQ(r.repeats(), 1);
}

TEST_F(StatusMonitorTest, ManualGainPollsFaster) {
    open({QStringLiteral("-sn"), QStringLiteral("1002"), QStringLiteral("-m"), QStringLiteral("tdma")});
    ticks(1);
    auto* rru1 = find<QCheckBox>(main(), "chbRru1");
    auto* rru2 = find<QCheckBox>(main(), "chbRru2");
    EXPECT_EQ(main().SyncTimer6->interval(), 1000);
    clearTrace();
    rru1->click();
    EXPECT_EQ(main().SyncTimer6->interval(), 300);
    EXPECT_EQ(main().ArdynHW()->ARU1.Manual, 1);
    EXPECT_FALSE(calls(QStringLiteral("setGC1")).empty());
    EXPECT_FALSE(find<QWidget>(main(), "sbRRU1")->isHidden());
    rru2->click();
    rru1->click(); // first stage back to automatic, the second still manual
    EXPECT_EQ(main().SyncTimer6->interval(), 300);
    EXPECT_EQ(main().ArdynHW()->ARU2.Manual[0], 1);
    rru2->click();
    EXPECT_EQ(main().SyncTimer6->interval(), 1000);

    // Stepping the second stage by hand: 0.5 dB from the last reading.
    rru2->click();
    const double reading = main().ArdynHW()->ARUStatus.ARU2[0];
    QTest::mouseClick(find<QWidget>(main(), "sbRRU2Up"), Qt::LeftButton);
    const double x = std::clamp(reading + 0.5, 1.0, 50.0);
    EXPECT_EQ(main().ArdynHW()->ARU2.Gain[0], static_cast<std::uint16_t>(std::ceil(std::pow(10.0, -x / 20) * 4096) * 8));
}

// Switching the first stage to manual starts from the last reading: the
// attenuator set from it reads back the same attenuation (within one step of
// the attenuator: 0.5 dB on the type 5 converter, 2 dB on the type 2 one).
class ManualFirstStage : public StatusMonitorTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(ManualFirstStage, HoldsTheLastReading) {
    open({QStringLiteral("-sn"), QString::fromLatin1(GetParam()), QStringLiteral("-m"), QStringLiteral("tdma")});
    const TArdynHWClass& hw = *main().ArdynHW();
    const auto hard = [&] { return hw.LCType > 2 ? hw.ARUStatus.ARU1Hard_NewLConv : double(hw.ARUStatus.ARU1Hard); };
    ticks(1);
    const double automatic = hard();
    EXPECT_GT(automatic, 5.0);
    find<QCheckBox>(main(), "chbRru1")->click();
    ticks(2);
    EXPECT_NEAR(hard(), automatic, hw.LCType > 2 ? 0.5 : 2.0);
}

INSTANTIATE_TEST_SUITE_P(Boards, ManualFirstStage, ::testing::Values("1001", "1002"));

} // namespace
} // namespace ardyn::test
