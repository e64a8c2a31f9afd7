// The counter synchronisation without windows: the message format and the
// reader of a byte stream, the time texts, the host check and command
// templates, the machine-wide lock, and a synchronising run against a
// client station over loopback (stages in order, the restart at the common
// instant, the start time collected), with hostile peers.

#include "sync/SyncActions.h"
#include "sync/SyncClientStation.h"
#include "sync/SyncServer.h"

#include "support/RecordedSyncActions.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>

#include <cstring>

using namespace ardyn;

namespace {

TEST(SyncMessage, LayoutTextsAndTheStreamReader) {
    const TNWMsg m = makeSyncMessage(4, QStringLiteral("2026.12.15 17:30:05.123"));
    const QByteArray b = syncMessageBytes(m);
    ASSERT_EQ(b.size(), 32);
    EXPECT_EQ(b[0], 4);
    EXPECT_EQ(b[1], 23);
    EXPECT_EQ(b.mid(2, 23), QByteArray("2026.12.15 17:30:05.123"));
    EXPECT_EQ(b[25], 0);
    // 30 non-zero bytes are 30 characters.
    TNWMsg full;
    full.cmd = 2;
    std::memset(full.str, 'a', 30);
    EXPECT_EQ(syncMessageText(full), QString(30, QLatin1Char('a')));

    // Messages that arrive together, split, or byte by byte all come out whole.
    QByteArray stream;
    for (std::uint8_t c = 1; c <= 5; ++c)
        stream += syncMessageBytes(makeSyncMessage(c, QString::number(c)));
    for (const int chunk : {160, 32, 7, 1, 33}) {
        TNWMsgReader reader;
        std::vector<int> codes;
        for (qsizetype at = 0; at < stream.size(); at += chunk) {
            reader.append(stream.mid(at, chunk));
            while (const auto msg = reader.next()) {
                codes.push_back(msg->cmd);
                EXPECT_EQ(syncMessageText(*msg), QString::number(msg->cmd));
            }
        }
        EXPECT_EQ(codes, (std::vector<int>{1, 2, 3, 4, 5})) << chunk;
        EXPECT_EQ(reader.pending(), 0u);
    }
}

TEST(SyncMessage, TimesHostsAndCommands) {
    const QDateTime t(QDate(2026, 1, 2), QTime(3, 4, 5, 67));
    EXPECT_EQ(syncTimeText(t), QStringLiteral("2026.01.02 03:04:05.067"));
    EXPECT_EQ(syncCounterTimeText(t), QStringLiteral("03:04:05.067"));
    EXPECT_EQ(parseSyncInstant(QStringLiteral("2026.01.02 03:04:05.067")), t);
    for (const char* bad :
         {"", "2026.13.02 03:04:05.067", "2026-01-02 03:04:05", "now", "2026.01.02 25:00:00.000"})
        EXPECT_FALSE(parseSyncInstant(QString::fromLatin1(bad))) << bad;
    for (const char* good : {"127.0.0.1", "time-server.local", "ntp1"})
        EXPECT_TRUE(isPlainHost(QString::fromLatin1(good))) << good;
    for (const char* bad : {"", "a b", "host;reboot", "$(id)", "-q", "host/x", "\\\\server"})
        EXPECT_FALSE(isPlainHost(QString::fromLatin1(bad))) << bad;
    EXPECT_EQ(
        commandOfTemplate(QStringLiteral("sudo -n ntpdate -b -u HOST"), QStringLiteral("10.0.0.1")),
        (QStringList{"sudo", "-n", "ntpdate", "-b", "-u", "10.0.0.1"}));
    // The host stays one argument whatever it holds.
    EXPECT_EQ(commandOfTemplate(QStringLiteral("set HOST"), QStringLiteral("a b")),
              (QStringList{"set", "a b"}));
}

// A station on the same machine sees the lock of another's clock phase.
TEST(SyncActions, ClockPhaseLockIsMachineWide) {
    ardyn::test::TempDir dir;
    const QString file = dir.file(QStringLiteral("clock.lock"));
    QObject owner;
    TLinuxSyncActions server({}, &owner, file), client({}, &owner, file);
    EXPECT_FALSE(client.clockPhaseLocked());
    ASSERT_TRUE(server.lockClockPhase());
    EXPECT_TRUE(client.clockPhaseLocked());
    EXPECT_FALSE(client.lockClockPhase());
    server.unlockClockPhase();
    EXPECT_FALSE(client.clockPhaseLocked());
}

// The commands run without a shell; a failure and a time-out are reported.
TEST(SyncActions, CommandsRunDirectlyAndReportFailures) {
    QObject owner;
    TSyncCommands commands;
    commands.setClock = QStringLiteral("true HOST");
    commands.ntpOn = QStringLiteral("false");
    commands.ntpOff = QStringLiteral("/nonexistent/program");
    TLinuxSyncActions actions(commands, &owner, QStringLiteral("/tmp/ardyn-test-unused.lock"));
    QStringList outcomes;
    int done = 0;
    const auto record = [&](const QString& failure) {
        outcomes << failure;
        ++done;
    };
    actions.setClockFrom(QStringLiteral("127.0.0.1;reboot"), record);
    actions.switchNtpServer(true, record);
    actions.switchNtpServer(false, record);
    ASSERT_TRUE(QTest::qWaitFor([&] { return (done) == (3); }, 5000));
    EXPECT_EQ(outcomes.count(QString()), 1); // "true" with the host as one argument
    EXPECT_EQ(outcomes.size(), 3);
}

using FakeSyncActions = ardyn::test::RecordedSyncActions;

class SyncLoopback : public ::testing::Test {
protected:
    void SetUp() override {
        station = std::make_unique<TSyncClientStation>(
            clientActions,
            TSyncClientStation::Counter{[this] {
                                            restartedAt = QDateTime::currentDateTime();
                                            ++restarts;
                                        },
                                        [this] { ++stops; }, [this] { return restartedAt; }},
            [this](const QString& line) { log << line; });
        ASSERT_TRUE(station->setListening(true, 0));
    }
    // A raw peer connected to the station.
    std::unique_ptr<QTcpSocket> peer() {
        auto s = std::make_unique<QTcpSocket>();
        s->connectToHost(QHostAddress::LocalHost, station->port());
        EXPECT_TRUE(s->waitForConnected(2000));
        return s;
    }
    std::optional<TNWMsg> answer(QTcpSocket& s, TNWMsgReader& reader, int ms = 2000) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            if (auto m = reader.next())
                return m;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            s.waitForReadyRead(5);
            reader.append(s.readAll());
        }
        return reader.next();
    }

    FakeSyncActions clientActions, serverActions;
    std::unique_ptr<TSyncClientStation> station;
    QDateTime restartedAt;
    int restarts = 0, stops = 0;
    QStringList log;
};

// Machine commands that fail (no sudo, no ntpdate) are said, on both
// stations, and the run still goes to its end.
TEST_F(SyncLoopback, FailedStepsAreSaidOnBothStations) {
    serverActions.failure = QStringLiteral("sudo: command not found");
    clientActions.failure = QStringLiteral("ntpdate: command not found");
    QStringList clientFailures;
    QObject::connect(station.get(), &TSyncClientStation::commandFailed,
                     [&](const QString& what) { clientFailures << what; });
    TSyncClients clients;
    clients.connectTo(0, QStringLiteral("127.0.0.1"), station->port());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return static_cast<bool>(clients.at(0).sock->state() ==
                                     QAbstractSocket::ConnectedState);
        },
        2000));
    TSyncRun run(clients, serverActions, nullptr);
    QStringList failed;
    QObject::connect(&run, &TSyncRun::stepFailed, [&](const QString& what) { failed << what; });
    run.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return static_cast<bool>(run.isTerminated()); }, 9000));
    ASSERT_EQ(failed.size(), 2);
    EXPECT_EQ(failed[0],
              QStringLiteral("switching the time server on failed: sudo: command not found"));
    EXPECT_EQ(run.failures(), failed);
    ASSERT_EQ(clientFailures.size(), 1);
    EXPECT_EQ(
        clientFailures[0],
        QStringLiteral("setting the clock from 127.0.0.1 failed: ntpdate: command not found"));
    EXPECT_EQ(restarts, 1);
}

TEST_F(SyncLoopback, RunRestartsTheCounterAtTheCommonInstant) {
    TSyncClients clients;
    clients.connectTo(0, QStringLiteral("127.0.0.1"), station->port());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return static_cast<bool>(clients.at(0).sock->state() ==
                                     QAbstractSocket::ConnectedState);
        },
        2000));
    TSyncRun run(clients, serverActions, nullptr);
    QList<int> stages;
    QObject::connect(&run, &TSyncRun::stage, [&](int s) { stages << s; });
    QSignalSpy times(&clients, &TSyncClients::syncTimeChanged);
    run.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return static_cast<bool>(run.isTerminated()); }, 9000));
    EXPECT_EQ(stages, (QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(serverActions.ntp, (QList<bool>{true, false}));
    EXPECT_FALSE(serverActions.locked);
    EXPECT_EQ(clientActions.clockHosts,
              QStringList{QStringLiteral("127.0.0.1")}); // the server's address
    ASSERT_EQ(restarts, 1);
    const auto instant = parseSyncInstant(run.instant());
    ASSERT_TRUE(instant);
    EXPECT_LE(std::abs(instant->msecsTo(restartedAt)), 50) << run.instant().toStdString();
    ASSERT_EQ(times.count(), 1);
    EXPECT_EQ(clients.at(0).counterTime, syncTimeText(restartedAt));
}

TEST_F(SyncLoopback, EmptyListRunsThroughAndListLimits) {
    TSyncClients clients;
    EXPECT_FALSE(clients.remove(0)); // the last one stays
    while (clients.add()) {
    }
    EXPECT_EQ(clients.count(), 128);
    // A client that never connected: each stage waits to its limit; the run still ends.
    TSyncClients one;
    FakeSyncActions actions;
    TSyncRun run(one, actions, nullptr, nullptr, {300, 600, 300});
    QElapsedTimer t;
    t.start();
    run.start();
    EXPECT_TRUE(run.isRunning());
    ASSERT_TRUE(QTest::qWaitFor([&] { return static_cast<bool>(run.isTerminated()); }, 5000));
    EXPECT_GE(t.elapsed(), 1000); // coarse timers may end a little early
    EXPECT_TRUE(one.at(0).counterTime.isEmpty());
}

TEST_F(SyncLoopback, ClientCommandsAndHostilePeers) {
    auto s = peer();
    TNWMsgReader reader;
    // Code 7 and 0: no answer. Code 3 sent with them in one write: answered.
    s->write(syncMessageBytes(makeSyncMessage(7)) + syncMessageBytes(makeSyncMessage(0)) +
             syncMessageBytes(makeSyncMessage(syncReportTime)));
    auto m = answer(*s, reader);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->cmd, syncReportTime);
    EXPECT_TRUE(parseSyncInstant(syncMessageText(*m)));
    // A clock command while a run on this machine holds the clock phase: answered, not run.
    clientActions.lockedElsewhere = true;
    s->write(syncMessageBytes(makeSyncMessage(syncSetClockFromHost, QStringLiteral("10.0.0.9"))));
    m = answer(*s, reader);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->cmd, syncSetClockFromHost);
    EXPECT_TRUE(clientActions.clockHosts.isEmpty());
    clientActions.lockedElsewhere = false;
    // A host that is not a plain name does not reach the command.
    s->write(syncMessageBytes(makeSyncMessage(syncSetClockFromHost, QStringLiteral("-o;reboot"))));
    ASSERT_TRUE(answer(*s, reader));
    EXPECT_TRUE(clientActions.clockHosts.isEmpty());
    // Stop: answered with an empty text.
    s->write(syncMessageBytes(makeSyncMessage(syncStopCounter)));
    m = answer(*s, reader);
    ASSERT_TRUE(m);
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(m->strLen, 0);
    // A second connection is closed at once; the first stays.
    auto second = peer();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return static_cast<bool>(second->state() == QAbstractSocket::UnconnectedState); },
        2000));
    s->write(syncMessageBytes(makeSyncMessage(syncReportCounterStart)));
    ASSERT_TRUE(answer(*s, reader));
    // Garbage and a flood: nothing breaks; the station still answers.
    QByteArray junk(100000, '\x09');
    junk.append(3); // a partial message completes with the next write
    s->write(junk);
    s->write(QByteArray(31, 0));
    s->flush();
    m = answer(*s, reader);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->cmd, syncReportTime);
    // A thousand connections opened and dropped.
    s->abort();
    for (int i = 0; i < 1000; ++i) {
        QTcpSocket t;
        t.connectToHost(QHostAddress::LocalHost, station->port());
        t.waitForConnected(200);
        t.abort();
        if (i % 50 == 0)
            QCoreApplication::processEvents();
    }
    QTest::qWait(200);
    auto last = peer();
    TNWMsgReader lastReader;
    last->write(syncMessageBytes(makeSyncMessage(syncReportTime)));
    EXPECT_TRUE(answer(*last, lastReader));
}

// A peer that sends and never reads: the answers waiting for it stay
// within the cap, the peer is dropped and logged, and the next one is served.
TEST_F(SyncLoopback, APeerThatNeverReadsIsDroppedBeforeItsAnswersGrowWithoutEnd) {
    QTcpSocket flood;
    flood.setReadBufferSize(1);
    flood.connectToHost(QHostAddress::LocalHost, station->port());
    ASSERT_TRUE(flood.waitForConnected(2000));
    flood.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4096);
    QByteArray requests;
    for (int i = 0; i < 1000; ++i)
        requests += syncMessageBytes(makeSyncMessage(syncReportTime));
    QElapsedTimer t;
    t.start();
    // Up to 64 MB of answers asked for, far beyond what the sockets' buffers hold.
    for (int round = 0;
         round < 2000 && flood.state() == QAbstractSocket::ConnectedState && t.elapsed() < 20000;
         ++round) {
        flood.write(requests);
        flood.waitForBytesWritten(50);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    // (QTest's QTRY macros record a failure gtest does not see: qWaitFor.)
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return log.join(QLatin1Char('\n'))
                .contains(QStringLiteral("does not read its answers"));
        },
        10000));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return flood.state() == QAbstractSocket::UnconnectedState; }, 5000));
    auto next = peer();
    TNWMsgReader reader;
    next->write(syncMessageBytes(makeSyncMessage(syncReportTime)));
    EXPECT_TRUE(answer(*next, reader));
}

TEST_F(SyncLoopback, AllowedServersAndALateInstant) {
    station->setAllowedServers({QStringLiteral("10.1.2.3")});
    auto refused = peer();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return static_cast<bool>(refused->state() == QAbstractSocket::UnconnectedState); },
        2000));
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log[0].contains(QStringLiteral("127.0.0.1")));
    station->setAllowedServers({QStringLiteral("127.0.0.1")});
    auto s = peer();
    TNWMsgReader reader;
    // An instant 10 s ahead: after about 6 s the answer carries the old start, no restart.
    QElapsedTimer t;
    t.start();
    s->write(syncMessageBytes(makeSyncMessage(
        syncRestartCounterAt, syncTimeText(QDateTime::currentDateTime().addSecs(10)))));
    const auto m = answer(*s, reader, 9000);
    ASSERT_TRUE(m);
    EXPECT_NEAR(static_cast<double>(t.elapsed()), 6000, 500);
    EXPECT_EQ(restarts, 0);
    EXPECT_EQ(m->cmd, syncRestartCounterAt);
}

} // namespace
