// Stations of a fleet on a real NATS server, as a supervision room sees them:
// the consoles (the real executable on simulated boards) publish, ardyn-ctl
// lists them, drives one through the bus along the socket's path, replays
// the stream; wrong credentials are refused and say so; the server goes
// away and comes back while the consoles go on; the link drops whole items
// and counts them when the server cannot take them.

#include "remote/NatsLink.h"

#include "support/FreePort.h"
#include "support/TempDir.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <deque>
#include <memory>

namespace ardyn::test {
namespace {

std::string json(const QJsonObject& o) {
    return QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString();
}

QString natsServerProgram() {
    return QStandardPaths::findExecutable(QStringLiteral("nats-server"),
                                          {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin"),
                                           QStringLiteral("/usr/local/bin")});
}

QString fixture(const char* name) {
    return QStringLiteral(ARDYN_FLEET_FIXTURES) + QLatin1String(name);
}

QString fixtureText(const char* name) {
    QFile f(fixture(name));
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()).trimmed() : QString();
}

// A nats-server of the test's own on a free port, with JetStream in the
// test's folder; the configuration's extra lines (authorisation) appended.
class NatsServer {
public:
    NatsServer() : port_(freePort()) {}
    ~NatsServer() { stop(); }
    bool start(const TempDir& dir, const QString& extra = {}) {
        dir.write(QStringLiteral("nats.conf"),
                  QStringLiteral("listen: 127.0.0.1:%1\njetstream { store_dir: \"%2\" }\n%3\n")
                      .arg(port_)
                      .arg(dir.file(QStringLiteral("js")), extra)
                      .toUtf8());
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.start(natsServerProgram(), {QStringLiteral("-c"), dir.file(QStringLiteral("nats.conf"))});
        if (!process_.waitForStarted(5000))
            return false;
        return QTest::qWaitFor(
            [&] {
                QTcpSocket probe;
                probe.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port_));
                return probe.waitForConnected(200);
            },
            10000);
    }
    void stop() {
        if (process_.state() == QProcess::NotRunning)
            return;
        process_.terminate();
        if (!process_.waitForFinished(5000)) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
    QString url() const { return QStringLiteral("nats://127.0.0.1:%1").arg(port_); }

private:
    int port_;
    QProcess process_;
};

struct Station {
    QString name;
    QString serial;
    QString mode;
    std::unique_ptr<TempDir> dir = std::make_unique<TempDir>();
    std::unique_ptr<QProcess> console = std::make_unique<QProcess>();
    QString socket() const { return dir->file(QStringLiteral("ctl.sock")); }
};

class FleetTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (natsServerProgram().isEmpty())
            GTEST_SKIP() << "nats-server is not installed (scripts/install-deps.sh installs it)";
    }
    void TearDown() override {
        for (Station& s : stations) {
            if (s.console->state() != QProcess::NotRunning) {
                ::kill(static_cast<pid_t>(s.console->processId()), SIGTERM);
                if (!s.console->waitForFinished(10000)) {
                    s.console->kill();
                    s.console->waitForFinished(5000);
                }
            }
        }
        server.stop();
    }

    QProcessEnvironment environment(const Station& s) const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ARDYN_UNATTENDED"), QStringLiteral("1"));
        env.insert(QStringLiteral("ARDYN_DATA_DIR"), s.dir->path());
        env.insert(QStringLiteral("ARDYN_SIM_TRACE"), s.dir->file(QStringLiteral("trace.jsonl")));
        env.insert(QStringLiteral("ARDYN_DRIVER_CONF"), QStringLiteral(ARDYN_BIN_DIR "kvbus.conf"));
        env.insert(QStringLiteral("ARDYN_REMOTE_SOCKET"), s.socket());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.remove(QStringLiteral("ARDYN_SIM_CONFIG"));
        env.remove(QStringLiteral("ARDYN_NATS"));
        return env;
    }

    // A console on a simulated board, a station of the fleet; the fleet's
    // settings in its Config.xml.
    Station& startStation(const QString& name, const QString& serial, const QString& mode,
                          const QString& credentials = {}, const QString& servers = {}) {
        Station& s = stations.emplace_back();
        s.name = name;
        s.serial = serial;
        s.mode = mode;
        s.dir->write(QStringLiteral("Config.xml"),
                     QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ARDYN><Options><Language>1</Language>"
                                    "</Options><Fleet><Servers>%1</Servers><Station>%2</Station>%3</Fleet></ARDYN>\n")
                         .arg(servers.isEmpty() ? server.url() : servers, name, credentials)
                         .toUtf8());
        s.console->setProcessEnvironment(environment(s));
        s.console->setProcessChannelMode(QProcess::SeparateChannels);
        s.console->start(QStringLiteral(ARDYN_BIN_DIR "ardyn-console"),
                         {QStringLiteral("-sn"), serial, QStringLiteral("-m"), mode});
        return s;
    }

    struct Run {
        int code = -1;
        QByteArray out;
        QString errors;
        QJsonObject answer() const { return QJsonDocument::fromJson(out).object(); }
    };
    Run ctl(const QStringList& arguments, const QString& socket = {}) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("ARDYN_NATS"));
        env.remove(QStringLiteral("ARDYN_REMOTE_SOCKET"));
        p.setProcessEnvironment(env);
        QStringList args = arguments;
        if (socket.isEmpty())
            args = QStringList{QStringLiteral("--nats"), server.url(), QStringLiteral("--timeout"),
                               QStringLiteral("10000")} +
                   args;
        else
            args = QStringList{QStringLiteral("--socket"), socket} + args;
        p.start(QStringLiteral(ARDYN_BIN_DIR "ardyn-ctl"), args);
        Run run;
        if (!p.waitForFinished(30000)) {
            p.kill();
            p.waitForFinished();
            return run;
        }
        run.code = p.exitCode();
        run.out = p.readAllStandardOutput();
        run.errors = QString::fromUtf8(p.readAllStandardError());
        return run;
    }
    // The station's status through its own socket (not through the bus).
    QJsonObject socketStatus(const Station& s) {
        return ctl({QStringLiteral("status")}, s.socket()).answer();
    }
    int traceCount(const Station& s, const QString& fn) {
        int n = 0;
        for (const QByteArray& line : s.dir->read(QStringLiteral("trace.jsonl")).split('\n'))
            n += QJsonDocument::fromJson(line).object().value(QStringLiteral("fn")).toString() == fn ? 1 : 0;
        return n;
    }

    TempDir serverDir;
    NatsServer server;
    std::deque<Station> stations;
};

TEST_F(FleetTest, StationsPublishAndAreDrivenThroughTheBusAndOutliveTheServer) {
    ASSERT_TRUE(server.start(serverDir));
    Station& north = startStation(QStringLiteral("north"), QStringLiteral("1001"), QStringLiteral("tdma"));
    Station& south = startStation(QStringLiteral("south"), QStringLiteral("1002"), QStringLiteral("tdma-dw"));

    // Both stations in the fleet's table, each with its board and mode.
    Run fleet;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            fleet = ctl({QStringLiteral("fleet")});
            return fleet.out.contains("north") && fleet.out.contains("south");
        },
        30000))
        << fleet.out.toStdString() << fleet.errors.toStdString();
    EXPECT_EQ(fleet.code, 0);
    EXPECT_TRUE(fleet.out.contains("1001") && fleet.out.contains("TDMA-DW")) << fleet.out.toStdString();

    // A set through the bus goes the window's way: it stands in the next status,
    // the board was told; a refused one changes nothing and says why.
    const auto station = [](const Station& s) { return QStringList{QStringLiteral("--station"), s.name}; };
    EXPECT_EQ(ctl(station(north) + QStringList{QStringLiteral("set"), QStringLiteral("1"), QStringLiteral("clock"),
                                               QStringLiteral("2000")})
                  .code,
              0);
    const Run tuned = ctl(station(north) + QStringList{QStringLiteral("set"), QStringLiteral("1"),
                                                       QStringLiteral("carrier"), QStringLiteral("1005000")});
    EXPECT_EQ(tuned.code, 0) << tuned.errors.toStdString();
    QTest::qWait(500);
    const QJsonObject status = ctl(station(north) + QStringList{QStringLiteral("status")}).answer();
    const QJsonObject first = status.value(QStringLiteral("channels")).toArray().at(0).toObject();
    EXPECT_EQ(first.value(QStringLiteral("carrier")).toInteger(), 1005000) << json(status);
    EXPECT_TRUE(first.value(QStringLiteral("lock")).toBool()) << json(status);
    EXPECT_TRUE(status.value(QStringLiteral("fleet")).toObject().value(QStringLiteral("connected")).toBool());
    const int carrierCalls = traceCount(north, QStringLiteral("setCarrierFrequency"));
    const Run refused = ctl(station(north) + QStringList{QStringLiteral("set"), QStringLiteral("1"),
                                                         QStringLiteral("carrier"), QStringLiteral("9999999")});
    EXPECT_EQ(refused.code, 1);
    EXPECT_TRUE(refused.errors.contains(QStringLiteral("E72"))) << refused.errors.toStdString();
    EXPECT_EQ(traceCount(north, QStringLiteral("setCarrierFrequency")), carrierCalls);
    // The socket's own requests are not for the bus.
    EXPECT_EQ(ctl(station(south) + QStringList{QStringLiteral("send"), QStringLiteral("{\"request\":\"messages\"}")}).code, 1);
    EXPECT_EQ(ctl({QStringLiteral("--station"), QStringLiteral("west"), QStringLiteral("status")}).code, 3);

    // A recording through the bus; its start and stop, and the refusal's
    // message, kept by the stream for replay.
    ASSERT_EQ(ctl(station(north) + QStringList{QStringLiteral("record"), QStringLiteral("start"), QStringLiteral("--format"),
                                               QStringLiteral("iq16"), QStringLiteral("--name"), QStringLiteral("r.bin"),
                                               QStringLiteral("--channels"), QStringLiteral("1")})
                  .code,
              0);
    QTest::qWait(500);
    const Run northStopped = ctl(station(north) + QStringList{QStringLiteral("record"), QStringLiteral("stop")});
    ASSERT_EQ(northStopped.code, 0) << northStopped.errors.toStdString();
    // The stop's own figures (a loaded machine may drop buffers: counted, and said the same way).
    const QJsonObject northRecorded = northStopped.answer().value(QStringLiteral("channels")).toArray().at(0).toObject();
    // A board with one data channel records the current channel: the stop names it.
    const Run dwStarted = ctl(station(south) + QStringList{QStringLiteral("record"), QStringLiteral("start"),
                                                           QStringLiteral("--format"), QStringLiteral("iq16"),
                                                           QStringLiteral("--name"), QStringLiteral("dw.bin")});
    ASSERT_EQ(dwStarted.code, 0) << dwStarted.errors.toStdString();
    const Run dwStopped = ctl(station(south) + QStringList{QStringLiteral("record"), QStringLiteral("stop")});
    EXPECT_EQ(dwStopped.answer().value(QStringLiteral("channels")).toArray().size(), 1) << dwStopped.out.toStdString();
    Run replay;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            replay = ctl({QStringLiteral("fleet"), QStringLiteral("--since"), QStringLiteral("1h")});
            return replay.out.contains("\"recording\":\"stop\"");
        },
        5000))
        << replay.out.toStdString() << replay.errors.toStdString();
    EXPECT_TRUE(replay.out.contains("\"number\":72") && replay.out.contains("\"station\":\"north\""))
        << replay.out.toStdString();
    for (const QByteArray& line : replay.out.split('\n')) {
        const QJsonObject event = QJsonDocument::fromJson(line).object();
        if (event.value(QStringLiteral("recording")).toString() == QLatin1String("stop") &&
            event.value(QStringLiteral("station")).toString() == QLatin1String("north")) {
            const QJsonObject channel = event.value(QStringLiteral("channels")).toArray().at(0).toObject();
            EXPECT_GT(channel.value(QStringLiteral("recordedBytes")).toInteger(), 0) << line.toStdString();
            EXPECT_EQ(channel.value(QStringLiteral("recordedBytes")), northRecorded.value(QStringLiteral("recordedBytes")))
                << line.toStdString();
            EXPECT_EQ(channel.value(QStringLiteral("lostBuffers")), northRecorded.value(QStringLiteral("lostBuffers")))
                << line.toStdString();
            // The file of the channel, as the recording named it.
            EXPECT_TRUE(channel.value(QStringLiteral("file")).toString().endsWith(QStringLiteral("r_ch1.bin")))
                << line.toStdString();
        }
    }

    // The server goes away: the stations go on answering their sockets at
    // once and say that the bus is lost; it comes back: both reconnect.
    server.stop();
    for (const Station* s : {&north, &south}) {
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                QElapsedTimer answered;
                answered.start();
                const QJsonObject st = socketStatus(*s);
                EXPECT_LT(answered.elapsed(), 3000) << "the console waited on the bus";
                return st.contains(QStringLiteral("fleet")) &&
                       !st.value(QStringLiteral("fleet")).toObject().value(QStringLiteral("connected")).toBool(true);
            },
            15000))
            << s->name.toStdString();
    }
    QTest::qWait(1500);
    ASSERT_TRUE(server.start(serverDir));
    for (const Station* s : {&north, &south}) {
        QJsonObject fleetState;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                fleetState = socketStatus(*s).value(QStringLiteral("fleet")).toObject();
                return fleetState.value(QStringLiteral("connected")).toBool();
            },
            15000))
            << json(fleetState);
        EXPECT_GE(fleetState.value(QStringLiteral("reconnects")).toInteger(), 1) << json(fleetState);
        EXPECT_TRUE(fleetState.contains(QStringLiteral("dropped"))) << json(fleetState);
    }
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            fleet = ctl({QStringLiteral("fleet")});
            return fleet.out.contains("north") && fleet.out.contains("south");
        },
        10000))
        << fleet.out.toStdString();
    // The event log says the bus was lost and found again.
    const QByteArray errors = north.console->readAllStandardError();
    EXPECT_TRUE(errors.contains("fleet bus not connected") && errors.contains("fleet bus connected to"))
        << errors.toStdString();
}

// A station whose server takes connections and never speaks: new fleet
// settings are applied (the old link ends on its own thread) and the
// station joins the new server; the console ends cleanly after.
TEST_F(FleetTest, NewSettingsLeaveASilentServerBehind) {
    ASSERT_TRUE(server.start(serverDir));
    QTcpServer silent; // listens and never accepts: connections wait in the backlog
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    const QString silentUrl = QStringLiteral("nats://127.0.0.1:%1").arg(silent.serverPort());
    Station& s = startStation(QStringLiteral("west"), QStringLiteral("1001"), QStringLiteral("tdma"), {}, silentUrl);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !socketStatus(s).value(QStringLiteral("fleet")).toObject().isEmpty(); }, 20000));
    EXPECT_FALSE(socketStatus(s).value(QStringLiteral("fleet")).toObject().value(QStringLiteral("connected")).toBool());

    // Twice: the second change retires a link that may still be closing.
    for (const QString& url : {silentUrl + QStringLiteral(",") + silentUrl, server.url()}) {
        const Run changed = ctl({QStringLiteral("set"), QStringLiteral("station"), QStringLiteral("fleet_servers"), url},
                                s.socket());
        EXPECT_EQ(changed.code, 0) << changed.errors.toStdString();
    }
    QJsonObject fleetState;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            fleetState = socketStatus(s).value(QStringLiteral("fleet")).toObject();
            return fleetState.value(QStringLiteral("connected")).toBool();
        },
        20000))
        << json(fleetState);
    Run fleet;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            fleet = ctl({QStringLiteral("fleet")});
            return fleet.out.contains("west");
        },
        20000))
        << fleet.out.toStdString();
    ::kill(static_cast<pid_t>(s.console->processId()), SIGTERM);
    ASSERT_TRUE(s.console->waitForFinished(15000));
    EXPECT_EQ(s.console->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(s.console->exitCode(), 0) << s.console->readAllStandardError().toStdString();
}

TEST_F(FleetTest, WrongCredentialsAreRefusedAndSaySo) {
    const QString operatorKey = fixtureText("operator.pub");
    const QString strangerKey = fixtureText("stranger.pub");
    ASSERT_FALSE(operatorKey.isEmpty());
    ASSERT_TRUE(server.start(serverDir, QStringLiteral("authorization { users = [ { nkey: %1 } ] }").arg(operatorKey)));

    // A station with a key the server does not know: refused, said in its
    // status; the seed never appears in what it says.
    Station& stranger = startStation(
        QStringLiteral("stranger"), QStringLiteral("1001"), QStringLiteral("tdma"),
        QStringLiteral("<Credentials>%1</Credentials><NKey>%2</NKey>").arg(fixture("stranger.nk"), strangerKey));
    QJsonObject fleetState;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            fleetState = socketStatus(stranger).value(QStringLiteral("fleet")).toObject();
            return fleetState.value(QStringLiteral("error")).toString().contains(QStringLiteral("Authorization Violation"));
        },
        20000))
        << json(fleetState);
    EXPECT_FALSE(fleetState.value(QStringLiteral("connected")).toBool());

    const QStringList stranger_ = {QStringLiteral("--creds"), fixture("stranger.nk"), QStringLiteral("--nkey"), strangerKey};
    const Run refused = ctl(stranger_ + QStringList{QStringLiteral("fleet")});
    EXPECT_EQ(refused.code, 3);
    EXPECT_TRUE(refused.errors.contains(QStringLiteral("Authorization Violation"))) << refused.errors.toStdString();
    const Run anonymous = ctl({QStringLiteral("fleet")});
    EXPECT_EQ(anonymous.code, 3);
    // Once seen under a fully loaded sanitizer run: the server refused the
    // known key on a first attempt; a second one is taken.
    Run known;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            known = ctl({QStringLiteral("--creds"), fixture("operator.nk"), QStringLiteral("--nkey"), operatorKey,
                         QStringLiteral("fleet")});
            return known.code == 0;
        },
        10000))
        << known.errors.toStdString();

    const QString seed = fixtureText("stranger.nk");
    ::kill(static_cast<pid_t>(stranger.console->processId()), SIGTERM);
    ASSERT_TRUE(stranger.console->waitForFinished(10000));
    const QByteArray said = stranger.console->readAllStandardError() + stranger.console->readAllStandardOutput();
    EXPECT_FALSE(said.contains(seed.toLatin1())) << said.toStdString();
    EXPECT_TRUE(said.contains("Authorization Violation")) << said.toStdString();
}

// The sample server configuration of the documentation: a station
// publishes and answers; a supervisor sees the fleet and the stream's
// replay but cannot send requests; an operator can.
TEST_F(FleetTest, TheSampleServerConfigurationGivesEachUserItsRights) {
    QFile sample(QStringLiteral(ARDYN_FLEET_EXAMPLE));
    ASSERT_TRUE(sample.open(QIODevice::ReadOnly));
    QString config;
    for (const QString& line : QString::fromUtf8(sample.readAll()).split(QLatin1Char('\n'))) {
        // The test's own port and store.
        if (!line.startsWith(QLatin1String("listen:")) && !line.startsWith(QLatin1String("jetstream")))
            config += line + QLatin1Char('\n');
    }
    config.replace(QStringLiteral("STATION_PUBLIC_KEY"), fixtureText("station.pub"))
        .replace(QStringLiteral("SUPERVISOR_PUBLIC_KEY"), fixtureText("supervisor.pub"))
        .replace(QStringLiteral("OPERATOR_PUBLIC_KEY"), fixtureText("operator.pub"));
    ASSERT_TRUE(server.start(serverDir, config));
    startStation(QStringLiteral("east"), QStringLiteral("1001"), QStringLiteral("tdma"),
                 QStringLiteral("<Credentials>%1</Credentials><NKey>%2</NKey>")
                     .arg(fixture("station.nk"), fixtureText("station.pub")));
    const auto as = [&](const char* user) {
        return QStringList{QStringLiteral("--creds"), fixture((std::string(user) + ".nk").c_str()), QStringLiteral("--nkey"),
                           fixtureText((std::string(user) + ".pub").c_str()), QStringLiteral("--timeout"),
                           QStringLiteral("3000")};
    };
    Run fleet;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            fleet = ctl(as("supervisor") + QStringList{QStringLiteral("fleet")});
            return fleet.out.contains("east");
        },
        20000))
        << fleet.out.toStdString() << fleet.errors.toStdString();
    const Run replay = ctl(as("supervisor") + QStringList{QStringLiteral("fleet"), QStringLiteral("--since"), QStringLiteral("1h")});
    EXPECT_EQ(replay.code, 0) << replay.errors.toStdString();
    const Run refused = ctl(as("supervisor") + QStringList{QStringLiteral("--station"), QStringLiteral("east"),
                                                           QStringLiteral("--serial"), QStringLiteral("1001"),
                                                           QStringLiteral("status")});
    EXPECT_NE(refused.code, 0);
    const Run allowed = ctl(as("operator") + QStringList{QStringLiteral("--station"), QStringLiteral("east"),
                                                         QStringLiteral("status")});
    EXPECT_EQ(allowed.code, 0) << allowed.errors.toStdString();
    EXPECT_TRUE(allowed.answer().value(QStringLiteral("fleet")).toObject().value(QStringLiteral("stream")).toBool())
        << allowed.out.toStdString();
}

// The link never waits on the bus: items the server cannot take (it is
// away, the client library's buffer is full, the queue is full) are
// dropped whole and counted; every item is either published or counted.
TEST_F(FleetTest, TheLinkDropsWholeItemsAndCountsThem) {
    TNatsLinkSettings settings;
    settings.servers = {server.url()}; // not started yet
    settings.station = QStringLiteral("busy");
    settings.serial = QStringLiteral("1");
    settings.queueLength = 64;
    settings.reconnectBufferBytes = 16 * 1024;
    settings.reconnectWaitMs = 200;
    TNatsLink link(settings);
    link.start();
    const QByteArray item(1024, 'x');
    constexpr int kItems = 5000;
    for (int i = 0; i < kItems; ++i)
        link.publish("status", item);
    // Until the server is there, the queue holds the newest it can.
    EXPECT_EQ(link.state().dropped, kItems - settings.queueLength);
    EXPECT_FALSE(link.state().connected);

    ASSERT_TRUE(server.start(serverDir));
    ASSERT_TRUE(QTest::qWaitFor([&] { return link.state().connected; }, 10000));
    for (int i = 0; i < 100; ++i) {
        link.publish("status", item);
        QTest::qWait(1);
    }
    // The server goes away: what the library cannot keep is dropped and counted.
    server.stop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !link.state().connected; }, 10000));
    for (int i = 0; i < kItems; ++i)
        link.publish("status", item);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const TNatsLinkState s = link.state();
            return s.published + s.dropped == 2 * kItems + 100;
        },
        10000));
    EXPECT_GT(link.state().dropped, static_cast<std::uint64_t>(kItems - settings.queueLength));
    ASSERT_TRUE(server.start(serverDir));
    ASSERT_TRUE(QTest::qWaitFor([&] { return link.state().connected; }, 10000));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const TNatsLinkState s = link.state();
            return s.published + s.dropped == 2 * kItems + 100;
        },
        10000));
    EXPECT_GE(link.state().reconnects, 1U);
    EXPECT_TRUE(link.state().stream) << link.state().streamError.toStdString();
}

} // namespace
} // namespace ardyn::test
