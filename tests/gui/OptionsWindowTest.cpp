// The options window on the console offscreen against the simulator: an
// operating-mode change retunes every channel once, the gain limit holds at
// 4032 and its field takes digits only, the registers page stays hidden
// until the service keys and reads the simulator's registers (once and
// periodically), apply carries the other settings to their users, and the
// DirectWay delay group appears in DirectWay only.

#include "ConsoleFixture.h"

#include "capture/NetworkManager.h"
#include "display/ui/SpectrumWindow.h"
#include "program/OptionsWindow.h"

#include "support/QtPrinters.h"
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>

namespace ardyn::test {
namespace {

class OptionsWindowTest : public ConsoleFixture {
protected:
    void open(const char* mode = "tdma") {
        writeSettings("<Options><Language>1</Language></Options>");
        startConsole({QStringLiteral("-sn"), QStringLiteral("1001"), QStringLiteral("-m"),
                      QString::fromLatin1(mode)});
        ASSERT_TRUE(waitForMainWindow());
        box.clear();
        QAction* config = find<QAction>(main(), "mConfig");
        ASSERT_TRUE(config->isEnabled());
        config->trigger();
        ASSERT_TRUE(options().isVisible());
    }
    TfmOptions& options() { return program->optionsWindow(); }
    TArdynHWClass& hw() { return *main().ArdynHW(); }
};

TEST_F(OptionsWindowTest, OperatingModeRetunesEveryChannelOnce) {
    open();
    clearTrace();
    options().cbDemMode->setCurrentIndex(2); // IF-70
    options().BitBtn2Click();
    EXPECT_FALSE(options().isVisible());
    EXPECT_EQ(hw().DemMode, 2);
    EXPECT_EQ(hw().CentralFreq, 70000);
    for (int ch = 0; ch < ctx->dev.ChannelCount; ++ch)
        EXPECT_EQ(hw().CarrFreq[ch], 70000) << ch;
    const auto carriers = calls(QStringLiteral("setCarrierFrequency")).size();
    EXPECT_GE(carriers, static_cast<std::size_t>(ctx->dev.ChannelCount));
    // Applying again without a change retunes nothing.
    clearTrace();
    find<QAction>(main(), "mConfig")->trigger();
    options().BitBtn2Click();
    EXPECT_TRUE(calls(QStringLiteral("setCarrierFrequency")).empty());
    // The configuration menu waits while the spectrum runs.
    QAction* config = find<QAction>(main(), "mConfig");
    find<QAction>(main(), "mSpectr")->trigger();
    EXPECT_FALSE(config->isEnabled());
    program->spectrumWindow().close();
    EXPECT_TRUE(config->isEnabled());
}

// The items the window names itself (the colours, the network role) follow
// the interface language the window's own list switches to; the colour kept
// stays chosen.
TEST_F(OptionsWindowTest, ItemsFollowTheInterfaceLanguage) {
    open();
    options().ColorBox1->setCurrentIndex(2);
    struct Case {
        int language;
        const char* black;
        const char* green;
        const char* server;
        const char* client;
    };
    const Case cases[] = {{0, "Чёрный", "Зелёный", "Сервер", "Клиент"},
                          {1, "Black", "Green", "Server", "Client"}};
    for (const Case& c : cases) {
        options().cbLang->setCurrentIndex(c.language);
        emit options().cbLang->activated(c.language);
        ASSERT_EQ(ctx->UiLanguage, c.language);
        for (QComboBox* colours : {options().ColorBox1, options().ColorBox2})
            EXPECT_EQ(colours->itemText(0), QString::fromUtf8(c.black)) << c.language;
        EXPECT_EQ(options().ColorBox1->currentText(), QString::fromUtf8(c.green)) << c.language;
        EXPECT_EQ(options().rbServer->text(), QString::fromUtf8(c.server));
        EXPECT_EQ(options().rbClient->text(), QString::fromUtf8(c.client));
    }
    EXPECT_TRUE(box.texts().isEmpty()) << box.texts().join(QLatin1Char('|')).toStdString();
}

TEST_F(OptionsWindowTest, GainLimitRegistersAndApply) {
    open();
    // 5000 becomes 4032; a letter is dropped with E10.
    options().edMaxARU2->clear();
    QTest::keyClicks(options().edMaxARU2, QStringLiteral("12a"));
    EXPECT_EQ(options().edMaxARU2->text(), QStringLiteral("12"));
    EXPECT_EQ(box.texts(), QStringList{ctx->Strings.GetStringByNum(10)});
    options().edMaxARU2->setText(QStringLiteral("5000"));
    QTest::keyClick(options().edMaxARU2, Qt::Key_Return);
    EXPECT_EQ(hw().ARU2.Limit, 4032);
    EXPECT_EQ(options().edMaxARU2->text(), QStringLiteral("4032"));
    // A limit that is not an integer: E12 says so (as its Russian text does) and the limit is 4032.
    box.clear();
    options().edMaxARU2->setText(QStringLiteral("12.5"));
    QTest::keyClick(options().edMaxARU2, Qt::Key_Return);
    EXPECT_EQ(box.texts(),
              QStringList{QStringLiteral("E12 The field is empty or its value is inadmissible!")});
    EXPECT_EQ(hw().ARU2.Limit, 4032);
    // The registers page: hidden until Ctrl+F12.
    EXPECT_FALSE(options().registersShown());
    QTest::keyClick(options().cbSNRKind, Qt::Key_F12, Qt::ControlModifier);
    EXPECT_TRUE(options().registersShown());
    // Every tab, "Paths" the last, stays in sight: the window is wide enough for them.
    QApplication::processEvents();
    const QTabBar* tabs = options().pages->tabBar();
    const QRect last = tabs->tabRect(tabs->count() - 1);
    EXPECT_LE(last.right(), tabs->width()) << last.right() << " " << tabs->width();
    options().edReadAdr->setText(QStringLiteral("0"));
    options().bReadRegClick();
    EXPECT_EQ(options().mReadReg->toPlainText(),
              QStringLiteral("HEX : 00030207\nBIN : 00000000000000110000001000000111"));
    options().edWriteAdr->setText(QStringLiteral("2"));
    options().edWriteVal->setText(QStringLiteral("DEADBEEF"));
    options().bWriteRegClick();
    EXPECT_EQ(hw().ReadPort(2), 0xDEADBEEFu);
    // Periodic reading: the button starts and stops it.
    options().edReadAdr->setText(QStringLiteral("2"));
    options().cbTimerReg->setChecked(true);
    options().bReadRegClick();
    EXPECT_EQ(options().bReadReg->text(), QStringLiteral("Stop"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return static_cast<bool>(options().mReadReg->blockCount() >= 3); }, 3000));
    options().bReadRegClick();
    EXPECT_EQ(options().bReadReg->text(), QStringLiteral("Read"));
    EXPECT_TRUE(options().mReadReg->toPlainText().startsWith(QStringLiteral("DEADBEEF")));
    EXPECT_FALSE(options().gbDwDt->isVisible()); // DirectWay only
    options().TempTimerTimer();
    // Apply: the settings reach their users.
    options().chbShowClkWarnings->setChecked(false);
    options().chbSwTestSignal->setChecked(true);
    options().rbServer->setChecked(true);
    options().edConnectionTimeout->setText(QStringLiteral("7"));
    selectColour(options().ColorBox1, 0x008000);
    options().edPath->setText(QStringLiteral("/usr/bin/viewer"));
    // A network field out of its range is refused with its name and range,
    // and nothing is applied.
    struct Refusal {
        QLineEdit* field;
        const char* text;
        const char* says;
    };
    const Refusal refusals[] = {
        {options().edBasePort, "99999", "'Base port': the value '99999' is not in 1 ... 65527."},
        {options().edBasePort, "x", "'Base port': the value 'x' is not in 1 ... 65527."},
        {options().edConnectionTimeout, "abc",
         "'Connection timeout, s': the value 'abc' is not in 1 ... 600."},
        {options().edBindAddress, "10.0.0", "'Server address': '10.0.0' is not an IPv4 address."},
        {options().edAllowedHosts, "10.0.0.1, nobody",
         "'Allowed receivers': 'nobody' is not an IPv4 address."},
    };
    for (const Refusal& r : refusals) {
        const QString before = r.field->text();
        r.field->setText(QString::fromLatin1(r.text));
        box.clear();
        options().BitBtn2Click();
        ASSERT_EQ(box.texts().size(), 1) << r.text;
        EXPECT_TRUE(box.texts()[0].startsWith(QString::fromLatin1(r.says)))
            << box.texts()[0].toStdString();
        EXPECT_TRUE(ctx->ShowClkWarnings); // nothing applied
        EXPECT_EQ(main().NetworkManager().Getport(), 30000);
        r.field->setText(before);
    }
    EXPECT_EQ(options().lblAllowedHostsInfo->text(),
              QStringLiteral("Any receiving host may connect to the server."));
    options().edAllowedHosts->setText(QStringLiteral("127.0.0.1 10.1.2.3"));
    EXPECT_EQ(options().lblAllowedHostsInfo->text(),
              QStringLiteral("Receiving hosts allowed: 127.0.0.1 10.1.2.3"));
    options().edBasePort->setText(QStringLiteral("31000"));
    box.clear();
    options().BitBtn2Click();
    EXPECT_TRUE(box.texts().isEmpty()) << box.texts().join('\n').toStdString();
    EXPECT_FALSE(ctx->ShowClkWarnings);
    EXPECT_TRUE(main().softwareTestSignal());
    EXPECT_EQ(main().NetworkManager().getMode(), TNetworkManager::Server);
    EXPECT_EQ(main().NetworkManager().Getport(), 31000);
    EXPECT_EQ(main().settings().AllowedHosts, QStringLiteral("127.0.0.1 10.1.2.3"));
    EXPECT_EQ(main().NetworkManager().serverAccess().allowed.size(), 2u);
    EXPECT_EQ(main().NetworkManager().GetconnectionTimeout(), 7);
    EXPECT_EQ(main().windowSettings().BGColor, 0x008000);
    EXPECT_EQ(main().settings().SignalPath, QStringLiteral("/usr/bin/viewer"));
    // The temperature fields were filled.
    EXPECT_TRUE(options().edDemTemp->text().endsWith(QStringLiteral("°C")));
}

// The decoder's temperature failing on every tick: one box, then the readout says it.
TEST_F(OptionsWindowTest, AFailingTemperatureIsReportedOnce) {
    writeSettings("<Options><Language>1</Language></Options>");
    startConsole({QStringLiteral("-sn"), QStringLiteral("1001"), QStringLiteral("-m"),
                  QStringLiteral("tdma")},
                 "[fault.temperature]\ncall = readDECTemperature\nstatus = -113\n");
    ASSERT_TRUE(waitForMainWindow());
    find<QAction>(main(), "mConfig")->trigger();
    box.clear();
    for (int tick = 0; tick < 3; ++tick)
        options().TempTimerTimer();
    EXPECT_EQ(box.texts().size(), 1);
    EXPECT_EQ(options().edDecTemp->text(),
              ctx->Strings.ownText(TOwnText::StatusReadFails).arg(-113));
}

TEST_F(OptionsWindowTest, DirectWayDelayAndLanguage) {
    open("tdma-dw");
    options().pages->setCurrentWidget(options().tbRegs);
    QTest::keyClick(&options(), Qt::Key_F12, Qt::ControlModifier);
    options().pages->setCurrentWidget(options().tbRegs);
    EXPECT_TRUE(options().gbDwDt->isVisible());
    options().cbDwDtChNum->setCurrentIndex(2);
    options().edDwDt->setText(QStringLiteral("0.5"));
    clearTrace();
    options().btnSetDwDtClick(false);
    EXPECT_EQ(hw().ChannelParam[2].dt, 0.5);
    EXPECT_EQ(calls(QStringLiteral("loadCorrelator")).size(), 1u);
    options().edDwDt->setText(QStringLiteral("0.25"));
    options().btnSetDwDtClick(true);
    for (int ch = 0; ch < 8; ++ch)
        EXPECT_EQ(hw().ChannelParam[ch].dt, 0.25) << ch;
    options().cbLang->setCurrentIndex(0);
    emit options().cbLang->activated(0);
    EXPECT_EQ(ctx->UiLanguage, 0);
    EXPECT_EQ(options().windowTitle(), QStringLiteral("Настройки"));
    EXPECT_EQ(main().windowTitle().isEmpty(), false);
}

} // namespace
} // namespace ardyn::test
