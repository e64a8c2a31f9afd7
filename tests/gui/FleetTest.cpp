// Stations of a fleet on a real NATS server, as a supervision room sees them:
// the consoles (the real executable on simulated boards) publish, ardyn-ctl
// lists them, drives one through the bus along the socket's path, replays
// the stream; wrong credentials are refused and say so; the server goes
// away and comes back while the consoles go on; the link drops whole items
// and counts them when the server cannot take them. In this process: a
// station whose console waits on a box, or does not run at all, stays in
// the fleet, and its bus requests wait their turn as the socket's do.

#include "ConsoleFixture.h"

#include "app/AppContext.h"
#include "app/ModalScope.h"
#include "program/MainWindow.h"
#include "remote/NatsClient.h"
#include "remote/NatsLink.h"
#include "remote/RemoteProtocol.h"

#include "support/FreePort.h"
#include "support/TempDir.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QLocalSocket>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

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
// Started with posix_spawn rather than QProcess: after QProcess starts a
// program in a process whose threads run a console, ThreadSanitizer no longer
// sees that process's locks and reports races on data they guard.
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
        const QByteArray program = QFile::encodeName(natsServerProgram());
        const QByteArray config = QFile::encodeName(dir.file(QStringLiteral("nats.conf")));
        const QByteArray log = QFile::encodeName(dir.file(QStringLiteral("nats.log")));
        char dashC[] = "-c";
        char* argv[] = {const_cast<char*>(program.constData()), dashC, const_cast<char*>(config.constData()), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, log.constData(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        const int spawned = posix_spawn(&pid_, program.constData(), &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) {
            pid_ = 0;
            return false;
        }
        return QTest::qWaitFor(
            [&] {
                QTcpSocket probe;
                probe.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port_));
                return probe.waitForConnected(200);
            },
            10000);
    }
    void stop() {
        if (pid_ <= 0)
            return;
        ::kill(pid_, SIGTERM);
        QElapsedTimer clock;
        clock.start();
        while (::waitpid(pid_, nullptr, WNOHANG) == 0) {
            if (clock.elapsed() > 5000) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, nullptr, 0);
                break;
            }
            QThread::msleep(10);
        }
        pid_ = 0;
    }
    QString url() const { return QStringLiteral("nats://127.0.0.1:%1").arg(port_); }

private:
    int port_;
    pid_t pid_ = 0;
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
    // What could cut the station off the fleet is not set over the bus
    // (its own control socket may).
    for (const char* item : {"fleet_servers", "network_allowed"}) {
        const Run cut = ctl(station(north) + QStringList{QStringLiteral("set"), QStringLiteral("station"),
                                                         QString::fromLatin1(item), QStringLiteral(" ")});
        EXPECT_EQ(cut.code, 1) << item;
        EXPECT_TRUE(cut.errors.contains(QStringLiteral("not set over the fleet's bus"))) << cut.errors.toStdString();
    }
    EXPECT_TRUE(ctl(station(north) + QStringList{QStringLiteral("status")})
                    .answer()
                    .value(QStringLiteral("fleet"))
                    .toObject()
                    .value(QStringLiteral("connected"))
                    .toBool());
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
    // The worst BER is that of the locked channels (the untuned ones' 0.5
    // says nothing); a station that ended stays in the table as missing.
    for (const QByteArray& line : fleet.out.split('\n')) {
        if (line.startsWith("north")) {
            EXPECT_FALSE(line.contains("5.0e-01")) << line.toStdString();
        }
    }
    ::kill(static_cast<pid_t>(south.console->processId()), SIGKILL);
    ASSERT_TRUE(south.console->waitForFinished(10000));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            fleet = ctl({QStringLiteral("fleet")});
            return fleet.out.contains("MISSING since");
        },
        20000))
        << fleet.out.toStdString();
    for (const QByteArray& line : fleet.out.split('\n')) {
        if (line.contains("MISSING")) {
            EXPECT_TRUE(line.startsWith("south")) << line.toStdString();
        }
    }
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

qint64 nowMs() {
    return QDateTime::currentMSecsSinceEpoch();
}

// What a supervisor hears of a station's status, on a thread of its own (the
// test's thread is the station's user-interface thread).
class StatusWatch {
public:
    struct Heard {
        qint64 atMs = 0;
        QJsonObject status;
    };
    explicit StatusWatch(const QString& url) {
        thread_ = std::thread([this, url] {
            QString error;
            const std::unique_ptr<TNatsClient> client = TNatsClient::connect({url}, {}, {}, 5000, &error);
            if (!client)
                return;
            client->listen("ardyn.*.*.status", 300000, [this](const TNatsMessage& m) {
                const std::lock_guard lock(mutex_);
                heard_.push_back({nowMs(), QJsonDocument::fromJson(m.payload).object()});
                return !stop_.load();
            }, &error);
        });
    }
    ~StatusWatch() {
        stop_.store(true);
        thread_.join();
    }
    std::vector<Heard> heard() const {
        const std::lock_guard lock(mutex_);
        return heard_;
    }
    // The statuses heard from one time to another.
    std::vector<Heard> between(qint64 fromMs, qint64 toMs) const {
        std::vector<Heard> found;
        for (const Heard& h : heard()) {
            if (h.atMs >= fromMs && h.atMs <= toMs)
                found.push_back(h);
        }
        return found;
    }

private:
    mutable std::mutex mutex_;
    std::vector<Heard> heard_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

struct BusAnswer {
    qint64 atMs = 0;
    QJsonObject answer;
    QString error;
};

// A request to the station through the bus, answered on a thread of its own.
std::future<BusAnswer> askOnBus(const QString& url, const QByteArray& subject, const QByteArray& payload) {
    return std::async(std::launch::async, [url, subject, payload] {
        BusAnswer a;
        const std::unique_ptr<TNatsClient> client = TNatsClient::connect({url}, {}, {}, 5000, &a.error);
        if (!client)
            return a;
        const std::optional<QByteArray> reply = client->request(subject, payload, 60000, &a.error);
        a.atMs = nowMs();
        if (reply)
            a.answer = QJsonDocument::fromJson(*reply).object();
        return a;
    });
}

// A station in this process: its console's box, its blocked user-interface
// thread and its bus requests seen from a supervisor's side.
class FleetStationTest : public ConsoleFixture {
protected:
    void SetUp() override {
        if (natsServerProgram().isEmpty())
            GTEST_SKIP() << "nats-server is not installed (scripts/install-deps.sh installs it)";
        ConsoleFixture::SetUp();
        ASSERT_TRUE(server.start(serverDir));
        qputenv("ARDYN_REMOTE_SOCKET", dir.file(QStringLiteral("ctl.sock")).toLocal8Bit());
    }
    void TearDown() override {
        ConsoleFixture::TearDown();
        qunsetenv("ARDYN_REMOTE_SOCKET");
        server.stop();
    }

    TempDir serverDir;
    NatsServer server;
};

TEST_F(FleetStationTest, AStationWaitingOnABoxOrBusyStaysInTheFleetAndItsRequestsWaitTheirTurn) {
    writeSettings(QStringLiteral("<Options><Language>1</Language></Options><Fleet><Servers>%1</Servers>"
                                 "<Station>boxed</Station></Fleet>")
                      .arg(server.url())
                      .toUtf8());
    startConsole({QStringLiteral("-sn"), QStringLiteral("1001"), QStringLiteral("-m"), QStringLiteral("tdma")});
    ASSERT_TRUE(waitForMainWindow());
    StatusWatch watch(server.url());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !watch.heard().empty(); }, 20000)) << "the station is not in the fleet";
    const QByteArray requests = "ardyn.boxed.1001.request";
    const QString carrier = find<QLineEdit>(main(), "edCarrierFreq")->text();
    clearTrace();
    // Longer than the socket takes, and a change if it ran.
    const QByteArray tooLong = QStringLiteral("{\"request\":\"set\",\"channel\":1,\"field\":\"carrier\","
                                              "\"value\":1005000,\"pad\":\"%1\"}")
                                   .arg(QString(kRemoteMaxLine, QLatin1Char('x')))
                                   .toUtf8();

    // A box at the station: its own event loop runs, its handler is on the stack.
    qint64 opened = 0, closed = 0;
    std::future<BusAnswer> held, refused;
    box.whileShown = [&] {
        const TModalScope modal;
        opened = nowMs();
        held = askOnBus(server.url(), requests, "{\"request\":\"get\",\"channel\":1,\"id\":7}");
        refused = askOnBus(server.url(), requests, tooLong);
        QTest::qWait(3500);
        closed = nowMs();
    };
    showWarning(ctx->messageTakeover(), QStringLiteral("a box the operator has not answered"));
    box.whileShown = nullptr;

    // The station went on being heard while the box was open, saying that a
    // box waits; its status was the one taken before the box: no status ran
    // under the box's handler.
    const std::vector<StatusWatch::Heard> underBox = watch.between(opened + 1200, closed);
    EXPECT_GE(underBox.size(), 2u);
    for (const StatusWatch::Heard& h : underBox) {
        EXPECT_EQ(h.status.value(QStringLiteral("messagesWaiting")).toInt(), 1) << json(h.status);
        const QDateTime taken = QDateTime::fromString(h.status.value(QStringLiteral("statusTime")).toString(), Qt::ISODateWithMs);
        ASSERT_TRUE(taken.isValid()) << json(h.status);
        EXPECT_LE(taken.toMSecsSinceEpoch(), opened) << json(h.status);
        EXPECT_TRUE(h.status.value(QStringLiteral("fleet")).toObject().value(QStringLiteral("connected")).toBool());
    }
    // The request that is too long was refused at once, with the socket's own
    // answer, and changed nothing; the other waited for the box.
    const BusAnswer tooLongAnswer = refused.get();
    EXPECT_GT(tooLongAnswer.atMs, 0) << tooLongAnswer.error.toStdString();
    EXPECT_LT(tooLongAnswer.atMs, closed);
    EXPECT_EQ(tooLongAnswer.answer, remoteLineTooLong());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return held.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 20000));
    const BusAnswer heldAnswer = held.get();
    EXPECT_GE(heldAnswer.atMs, closed) << json(heldAnswer.answer);
    EXPECT_TRUE(heldAnswer.answer.value(QStringLiteral("ok")).toBool()) << json(heldAnswer.answer);
    EXPECT_EQ(heldAnswer.answer.value(QStringLiteral("id")).toInt(), 7);
    EXPECT_EQ(find<QLineEdit>(main(), "edCarrierFreq")->text(), carrier);
    EXPECT_TRUE(calls(QStringLiteral("setCarrierFrequency")).empty());
    // The socket gives the same answer to a line that long.
    QLocalSocket socket;
    socket.connectToServer(dir.file(QStringLiteral("ctl.sock")));
    ASSERT_TRUE(socket.waitForConnected(3000));
    socket.write(tooLong + '\n');
    ASSERT_TRUE(QTest::qWaitFor([&] { return socket.canReadLine(); }, 5000));
    EXPECT_EQ(QJsonDocument::fromJson(socket.readLine()).object(), tooLongAnswer.answer);

    // Once the box is answered, the status is asked again and is new.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const std::vector<StatusWatch::Heard> after = watch.between(closed, nowMs());
            return !after.empty() && QDateTime::fromString(after.back().status.value(QStringLiteral("statusTime")).toString(),
                                                          Qt::ISODateWithMs)
                                             .toMSecsSinceEpoch() >= closed;
        },
        5000));
    EXPECT_EQ(watch.heard().back().status.value(QStringLiteral("messagesWaiting")).toInt(), 0);

    // The user-interface thread does not run at all for a while (a long
    // request, a slow handler): the station is still heard.
    const qint64 stalled = nowMs();
    std::this_thread::sleep_for(std::chrono::milliseconds(3500));
    EXPECT_GE(watch.between(stalled + 1200, nowMs()).size(), 2u);
}

} // namespace
} // namespace ardyn::test
