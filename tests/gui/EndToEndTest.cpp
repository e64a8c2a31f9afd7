// The real executable, started as a script would start it: unattended, on
// the simulator, with its own data folder, ended by SIGTERM.

#include "support/QtPrinters.h"
#include "support/TempDir.h"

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
        console.setProcessChannelMode(QProcess::ForwardedErrorChannel);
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

} // namespace
} // namespace ardyn::test
