// The real executable, started as a script would start it: unattended, on
// the simulator, with its own data folder, ended by SIGTERM.

#include "support/QtPrinters.h"
#include "support/TempDir.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

#include <csignal>

namespace ardyn::test {
namespace {

class EndToEnd : public ::testing::Test {
protected:
    void start(const QStringList& arguments, const QByteArray& simConfig = {}) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (!interactive)
            env.insert(QStringLiteral("ARDYN_UNATTENDED"), QStringLiteral("1"));
        env.insert(QStringLiteral("ARDYN_DATA_DIR"), dir.path());
        env.insert(QStringLiteral("ARDYN_SIM_TRACE"), dir.file(QStringLiteral("trace.jsonl")));
        env.insert(QStringLiteral("ARDYN_MESSAGE_LOG"), dir.file(QStringLiteral("messages.jsonl")));
        env.insert(QStringLiteral("ARDYN_DRIVER_CONF"), QStringLiteral(ARDYN_BIN_DIR "kvbus.conf"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.remove(QStringLiteral("ARDYN_SIM_CONFIG"));
        if (!simConfig.isEmpty()) {
            dir.write(QStringLiteral("sim.ini"), "[simulator]\n" + simConfig);
            env.insert(QStringLiteral("ARDYN_SIM_CONFIG"), dir.file(QStringLiteral("sim.ini")));
        }
        console.setProcessEnvironment(env);
        console.setProcessChannelMode(captureErrors ? QProcess::SeparateChannels : QProcess::ForwardedErrorChannel);
        console.start(QStringLiteral(ARDYN_BIN_DIR "ardyn-console"), arguments);
        ASSERT_TRUE(console.waitForStarted(10000));
    }
    // The library calls of the trace, in order.
    QStringList trace() {
        QStringList fns;
        for (const QByteArray& line : dir.read(QStringLiteral("trace.jsonl")).split('\n')) {
            const QJsonObject o = QJsonDocument::fromJson(line).object();
            if (!o.isEmpty())
                fns << o.value(QStringLiteral("fn")).toString();
        }
        return fns;
    }

    TempDir dir;
    QProcess console;
    bool captureErrors = false; // standard error read by the test instead of shown
    bool interactive = false;   // real message boxes that wait for an answer
};

TEST_F(EndToEnd, StartsOnTheSerialNumberAndSavesOnSigterm) {
    start({QStringLiteral("-sn"), QStringLiteral("1001"), QStringLiteral("-m"), QStringLiteral("tdma")});
    // Initialised: the decoder loaded and the demodulator reset, the last step of the opening.
    ASSERT_TRUE(QTest::qWaitFor([&] { return trace().contains(QStringLiteral("resetDem")); }, 15000))
        << trace().join(' ').toStdString();
    const qsizetype initialised = trace().lastIndexOf(QStringLiteral("resetDem"));
    ::kill(static_cast<pid_t>(console.processId()), SIGTERM);
    ASSERT_TRUE(console.waitForFinished(15000));
    EXPECT_EQ(console.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(console.exitCode(), 0);
    EXPECT_GT(trace().lastIndexOf(QStringLiteral("ReleaseDeviceInstance")), initialised);
    EXPECT_TRUE(dir.read(QStringLiteral("Config.xml")).contains("<Language>"));
    EXPECT_TRUE(dir.read(QStringLiteral("Config0.xml")).contains("<CentralFreq>"));
    EXPECT_TRUE(dir.read(QStringLiteral("messages.jsonl")).isEmpty());
}

TEST_F(EndToEnd, ExitCodeOneWhenTheBoardCannotBeOpened) {
    // The decoder library of device 0 fails on its second start: the board
    // opening (the start window's probe was the first).
    start({QStringLiteral("-sn"), QStringLiteral("1001"), QStringLiteral("-m"), QStringLiteral("tdma")},
          "[fault.init]\ncall = initLibrary\nstatus = -5\nnth = 2\ndevice = 0\n");
    ASSERT_TRUE(console.waitForFinished(15000));
    EXPECT_EQ(console.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(console.exitCode(), 1);
    EXPECT_FALSE(dir.read(QStringLiteral("messages.jsonl")).isEmpty());
}

// Started unattended on the board marked busy (launch parameters): the
// question is answered No (its default, the safe answer) and, with nobody to
// choose another board, the console ends with exit code 1 instead of waiting.
TEST_F(EndToEnd, UnattendedStartOnABusyBoardEndsWithExitCodeOne) {
    captureErrors = true;
    start({QStringLiteral("-t"), QStringLiteral("e1"), QStringLiteral("-d"), QStringLiteral("0"), QStringLiteral("-m"),
           QStringLiteral("tdma")});
    ASSERT_TRUE(console.waitForFinished(15000)) << "still waiting in the start window";
    EXPECT_EQ(console.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(console.exitCode(), 1);
    const QByteArray log = dir.read(QStringLiteral("messages.jsonl"));
    EXPECT_TRUE(log.contains("Device is busy") && log.contains("\"answer\":\"no\"")) << log.toStdString();
    EXPECT_TRUE(console.readAllStandardError().contains("busy"));
}

// A board named at launch that is not among the boards: nobody is there to
// choose another one, so the start fails with exit code 1 and says why.
TEST_F(EndToEnd, UnattendedStartOnAMissingBoardEndsWithExitCodeOne) {
    captureErrors = true;
    start({QStringLiteral("-sn"), QStringLiteral("9999"), QStringLiteral("-m"), QStringLiteral("tdma")});
    ASSERT_TRUE(console.waitForFinished(15000)) << "still waiting in the start window";
    EXPECT_EQ(console.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(console.exitCode(), 1);
    EXPECT_TRUE(console.readAllStandardError().contains("9999"));
}

// --help answers without a display and exits 0; an unknown option is named
// on standard error.
TEST_F(EndToEnd, HelpAndUnknownOptions) {
    QProcess help;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    help.setProcessEnvironment(env);
    help.start(QStringLiteral(ARDYN_BIN_DIR "ardyn-console"), {QStringLiteral("--help")});
    ASSERT_TRUE(help.waitForFinished(10000));
    EXPECT_EQ(help.exitCode(), 0);
    EXPECT_TRUE(help.readAllStandardOutput().contains("-sn SERIAL"));

    captureErrors = true;
    start({QStringLiteral("-q"), QStringLiteral("demo"), QStringLiteral("-m"), QStringLiteral("tdma")});
    QTest::qWait(1500);
    ::kill(static_cast<pid_t>(console.processId()), SIGTERM);
    ASSERT_TRUE(console.waitForFinished(15000));
    EXPECT_EQ(console.exitCode(), 0);
    EXPECT_TRUE(console.readAllStandardError().contains("unknown option -q"));
}

// A termination request ends the console even while a box waits for the
// operator, and the close that follows waits on no box: the damaged start-up
// configuration reported at opening is kept aside and a complete new one is
// written, which is said on standard error instead of a box.
TEST_F(EndToEnd, SigtermWhileABoxWaitsEndsAndRewritesADamagedConfiguration) {
    const QByteArray damaged = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<ARDYN><Demodulator><CentralFreq>1100000</CentralFreq>";
    dir.write(QStringLiteral("Config0.xml"), damaged);
    interactive = true;
    captureErrors = true;
    start({QStringLiteral("-sn"), QStringLiteral("1001"), QStringLiteral("-m"), QStringLiteral("tdma")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return trace().contains(QStringLiteral("loadTdmaMode")) ||
                                             trace().count(QStringLiteral("initLibrary")) >= 2; }, 15000));
    QTest::qWait(1000); // the box about the damaged file is open now
    QElapsedTimer clock;
    clock.start();
    ::kill(static_cast<pid_t>(console.processId()), SIGTERM);
    ASSERT_TRUE(console.waitForFinished(5000)) << "still running 5 s after SIGTERM";
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_EQ(console.exitCode(), 0);
    EXPECT_TRUE(dir.read(QStringLiteral("Config0.xml")).contains("<MCCarrFreq0>"));
    const QStringList kept = QDir(dir.path()).entryList({QStringLiteral("Config0.xml.damaged-*")});
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(dir.read(kept[0]), damaged);
    EXPECT_TRUE(console.readAllStandardError().contains("was kept as"));
}

} // namespace
} // namespace ardyn::test
