// bench_remote: the remote control's figures, each against a reference
// measured in the same run.
//
//   bench_remote socket [--requests 1000]
//       the control socket's round trip (p50, p99) of "status", of a "set"
//       of a channel field, of a burst-format item and of a long text (the
//       record file's name: 60,000 characters refused, 4,000 stored), against an unknown
//       request (answered without touching a window)
//   bench_remote bus [--seconds 20]
//       the fleet's cost: a console's CPU time with its link to a
//       nats-server publishing (status, messages, the burst list's rows)
//       against the same console, same requests, without the link
//   bench_remote link [--items 200000] [--rate 500]
//       the link's cost per burst row made and published to a nats-server,
//       every thread counted, against the rows made alone; and what that
//       is at the rate given (DirectWay's burst list: 500 rows/s)
//   bench_remote fleet [--stations 100] [--runs 10]
//       "ardyn-ctl fleet" with the statuses of many stations in the stream
//       (published here, as a load tool: no consoles), against
//       "ardyn-ctl --help" (the program's start alone)
//
// Needs the built tree; "bus" and "fleet" need nats-server.

#include "remote/NatsClient.h"
#include "remote/NatsLink.h"
#include "remote/NatsSubjects.h"
#include "remote/RemoteProtocol.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

using namespace ardyn;

namespace {

const QString kBin = QStringLiteral(ARDYN_BIN_DIR);

double percentile(std::vector<double> v, double p) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const auto i = static_cast<std::size_t>(p / 100.0 * static_cast<double>(v.size() - 1) + 0.5);
    return v[std::min(i, v.size() - 1)];
}

int freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// A console on the simulated board, offscreen, its socket in dir.
class Console {
public:
    Console(const QString& dir, const QString& serial, const QString& mode, const QByteArray& settings) : dir_(dir) {
        QFile f(dir + QStringLiteral("/Config.xml"));
        if (f.open(QIODevice::WriteOnly))
            f.write("<?xml version=\"1.0\"?>\n<ARDYN><Options><Language>1</Language></Options>" + settings + "</ARDYN>\n");
        f.close();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ARDYN_UNATTENDED"), QStringLiteral("1"));
        env.insert(QStringLiteral("ARDYN_DATA_DIR"), dir + QLatin1Char('/'));
        env.insert(QStringLiteral("ARDYN_DRIVER_CONF"), kBin + QStringLiteral("kvbus.conf"));
        env.insert(QStringLiteral("ARDYN_REMOTE_SOCKET"), socketPath());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process_.setProcessEnvironment(env);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(kBin + QStringLiteral("ardyn-console"),
                       {QStringLiteral("-sn"), serial, QStringLiteral("-m"), mode, QStringLiteral("--remote")});
    }
    ~Console() {
        process_.terminate();
        if (!process_.waitForFinished(10000))
            process_.kill();
        process_.waitForFinished(5000);
    }
    QString socketPath() const { return dir_ + QStringLiteral("/ctl.sock"); }
    // Connects, and waits until the board is open (requests are answered).
    bool connect() {
        for (int i = 0; i < 200 && socket_.state() != QLocalSocket::ConnectedState; ++i) {
            socket_.connectToServer(socketPath());
            if (!socket_.waitForConnected(100))
                QThread::msleep(100);
        }
        for (int i = 0; i < 300 && socket_.state() == QLocalSocket::ConnectedState; ++i) {
            if (ask({{"request", "status"}}).value(QStringLiteral("ok")).toBool())
                return true;
            QThread::msleep(100);
        }
        return false;
    }
    QJsonObject ask(QJsonObject request) {
        request.insert(QStringLiteral("id"), ++id_);
        socket_.write(remoteLine(request));
        socket_.flush();
        for (;;) {
            while (const auto line = reader_.next()) {
                const QJsonObject o = QJsonDocument::fromJson(*line).object();
                if (o.value(QStringLiteral("id")).toInt() == id_)
                    return o;
            }
            if (!socket_.waitForReadyRead(30000))
                return {};
            reader_.append(socket_.readAll());
        }
    }
    // The console's CPU time so far (s).
    double cpuSeconds() const {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(process_.processId()));
        if (!stat.open(QIODevice::ReadOnly))
            return 0;
        const QList<QByteArray> f = stat.readAll().split(')').value(1).trimmed().split(' ');
        return (f.value(11).toDouble() + f.value(12).toDouble()) / static_cast<double>(sysconf(_SC_CLK_TCK));
    }

private:
    QString dir_;
    QProcess process_;
    QLocalSocket socket_;
    TRemoteLineReader reader_{qsizetype{64} << 20};
    int id_ = 0;
};

int socketBench(int requests) {
    QTemporaryDir dir;
    Console console(dir.path(), QStringLiteral("1001"), QStringLiteral("tdma"), {});
    if (!console.connect()) {
        std::fputs("bench_remote: the console did not answer\n", stderr);
        return 1;
    }
    QThread::sleep(2); // the board's opening settles
    const auto measure = [&](const std::function<QJsonObject(int)>& request) {
        std::vector<double> ms;
        for (int i = 0; i < requests; ++i) {
            QElapsedTimer t;
            t.start();
            const QJsonObject answer = console.ask(request(i));
            ms.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
            if (answer.isEmpty())
                return std::vector<double>{};
        }
        return ms;
    };
    const auto reference = measure([](int) { return QJsonObject{{"request", "nothing"}}; });
    const auto status = measure([](int) { return QJsonObject{{"request", "status"}}; });
    const auto set = measure([](int i) {
        return QJsonObject{{"request", "set"}, {"channel", 1}, {"field", "carrier"}, {"value", i % 2 ? 1005000 : 1004000}};
    });
    // A burst-format item: the unique-word window opened, Apply, every channel's correlator loaded.
    const auto burst = measure([](int i) {
        return QJsonObject{{"request", "set"}, {"channel", 1}, {"field", "uw_threshold"}, {"value", i % 2 ? 3900 : 4000}};
    });
    // A long text: refused by its length (60,000 characters) or stored
    // (4,000), either at once and never typed into a field.
    const QString longText(60000, QLatin1Char('n'));
    const auto longRefused = measure([&](int) {
        return QJsonObject{{"request", "set"}, {"field", "record_file"}, {"value", longText}};
    });
    const auto longStored = measure([&](int i) {
        return QJsonObject{{"request", "set"}, {"field", "record_file"}, {"value", longText.left(4000 - i % 2)}};
    });
    const double ref50 = percentile(reference, 50);
    std::printf("control socket round trip, %d requests each (ms)\n", requests);
    std::printf("%-28s %8s %8s %10s\n", "request", "p50", "p99", "p50/ref");
    for (const auto& [name, v] : {std::pair<const char*, const std::vector<double>&>{"unknown (reference)", reference},
                                  {"status", status},
                                  {"set 1 carrier", set},
                                  {"set 1 uw_threshold", burst},
                                  {"record_file 60000 (refused)", longRefused},
                                  {"record_file 4000 (stored)", longStored}})
        std::printf("%-28s %8.3f %8.3f %10.2f\n", name, percentile(v, 50), percentile(v, 99),
                    ref50 > 0 ? percentile(v, 50) / ref50 : 0.0);
    return 0;
}

QString natsServer() {
    return QStandardPaths::findExecutable(QStringLiteral("nats-server"),
                                          {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin")});
}

// A nats-server of the run's own (JetStream in a fresh folder, a free port).
class BusServer {
public:
    ~BusServer() {
        process_.terminate();
        process_.waitForFinished(5000);
    }
    bool start() {
        if (natsServer().isEmpty()) {
            std::fputs("bench_remote: nats-server is not installed\n", stderr);
            return false;
        }
        process_.start(natsServer(), {QStringLiteral("-a"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"),
                                      QString::number(port_), QStringLiteral("-js"), QStringLiteral("-sd"),
                                      dir_.filePath(QStringLiteral("js"))});
        for (int i = 0; i < 100; ++i) {
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port_));
            if (probe.waitForConnected(100))
                return true;
            QThread::msleep(50);
        }
        std::fputs("bench_remote: nats-server did not start\n", stderr);
        return false;
    }
    QString url() const { return QStringLiteral("nats://127.0.0.1:%1").arg(port_); }

private:
    QTemporaryDir dir_;
    int port_ = freePort();
    QProcess process_;
};

int busBench(int seconds) {
    BusServer server;
    if (!server.start())
        return 1;
    const QString url = server.url();
    struct Result {
        double cpu = 0;
        QJsonObject fleet;
    };
    // The same console and requests, with and without the link; the burst
    // list open (its rows go to the bus with the link), DirectWay at 1000 kHz on the scene's burst carrier.
    const auto run = [&](bool linked) {
        QTemporaryDir data;
        const QByteArray settings =
            linked ? QStringLiteral("<Fleet><Servers>%1</Servers><Station>bench</Station></Fleet>").arg(url).toUtf8() : QByteArray();
        Console console(data.path(), QStringLiteral("1002"), QStringLiteral("tdma-dw"), settings);
        Result r;
        if (!console.connect())
            return r;
        // The scene's burst carrier: a burst of 1600 symbols every 2 ms.
        console.ask({{"request", "set"}, {"channel", 1}, {"field", "carrier"}, {"value", 990000}});
        console.ask({{"request", "set"}, {"channel", 1}, {"field", "clock"}, {"value", 1000}});
        console.ask({{"request", "bursts"}});
        QThread::sleep(3);
        const double before = console.cpuSeconds();
        QThread::sleep(static_cast<unsigned>(seconds));
        r.cpu = (console.cpuSeconds() - before) / seconds * 100;
        r.fleet = console.ask({{"request", "status"}}).value(QStringLiteral("fleet")).toObject();
        return r;
    };
    const Result plain = run(false);
    const Result linked = run(true);
    std::printf("console CPU over %d s, DirectWay, burst list open (%% of one core)\n", seconds);
    std::printf("without the bus (reference) %6.1f\n", plain.cpu);
    std::printf("publishing to the bus       %6.1f   (difference %.1f points, ratio %.3f)\n", linked.cpu,
                linked.cpu - plain.cpu, plain.cpu > 0 ? linked.cpu / plain.cpu : 0.0);
    std::printf("published %lld, dropped %lld\n", linked.fleet.value(QStringLiteral("published")).toInteger(),
                linked.fleet.value(QStringLiteral("dropped")).toInteger());
    return 0;
}

int fleetBench(int stations, int runs) {
    BusServer server;
    if (!server.start())
        return 1;
    const QString url = server.url();
    QString error;
    auto client = TNatsClient::connect({url}, {}, {}, 2000, &error);
    if (!client)
        return 1;
    // The stream as a console makes it: one console, shortly.
    {
        QTemporaryDir data;
        Console console(data.path(), QStringLiteral("1001"), QStringLiteral("tdma"),
                        QStringLiteral("<Fleet><Servers>%1</Servers><Station>maker</Station></Fleet>").arg(url).toUtf8());
        console.connect();
        QThread::sleep(3);
        QJsonObject status = console.ask({{"request", "status"}});
        status.remove(QStringLiteral("id"));
        status.remove(QStringLiteral("ok"));
        // Many stations' statuses, as their consoles would publish them.
        for (int round = 0; round < 3; ++round) {
            for (int s = 0; s < stations; ++s) {
                status.insert(QStringLiteral("station"), QStringLiteral("st%1").arg(s, 3, 10, QLatin1Char('0')));
                status.insert(QStringLiteral("serial"), QString::number(1000 + s));
                client->publish(fleetSubject(QStringLiteral("st%1").arg(s, 3, 10, QLatin1Char('0')), QString::number(1000 + s), "status"),
                                remoteLine(status));
            }
            client->flush(2000);
        }
    }
    const auto timed = [&](const QStringList& args, int* lines) {
        QProcess ctl;
        QElapsedTimer t;
        t.start();
        ctl.start(kBin + QStringLiteral("ardyn-ctl"), args);
        ctl.waitForFinished(30000);
        const double ms = static_cast<double>(t.nsecsElapsed()) / 1e6;
        if (lines)
            *lines = static_cast<int>(ctl.readAllStandardOutput().count('\n')) - 1;
        return ms;
    };
    std::vector<double> fleet, reference;
    int lines = 0;
    for (int i = 0; i < runs; ++i) {
        reference.push_back(timed({QStringLiteral("--help")}, nullptr));
        fleet.push_back(timed({QStringLiteral("--nats"), url, QStringLiteral("fleet")}, &lines));
    }
    std::printf("ardyn-ctl fleet with %d stations in the stream, %d runs (ms, whole command)\n", stations, runs);
    std::printf("ardyn-ctl --help (reference) median %7.1f  max %7.1f\n", percentile(reference, 50),
                *std::max_element(reference.begin(), reference.end()));
    std::printf("ardyn-ctl fleet              median %7.1f  max %7.1f  (%d stations listed; ratio %.2f)\n",
                percentile(fleet, 50), *std::max_element(fleet.begin(), fleet.end()), lines,
                percentile(fleet, 50) / std::max(percentile(reference, 50), 1e-9));
    client.reset();
    return 0;
}

double processCpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The link's whole cost per item, every thread of this process counted:
// a burst row made into its line as the console makes it (station, serial,
// time) and published through the link to a real server, against the same
// lines made and not published.
int linkBench(int items, double ratePerSecond) {
    BusServer server;
    if (!server.start())
        return 1;
    const QJsonObject row{{"event", "burst"}, {"channel", 1}, {"number", 17}, {"start", "2026-12-16T09:01:38.250Z"},
                          {"position", 64000}, {"symbols", 1600}, {"power_dbfs", -1.78}, {"mer_db", 12.1},
                          {"evm_percent", 24.9}, {"offset_hz", 0.4}, {"end_marked", true}};
    const auto line = [&](int i) {
        QJsonObject o = row;
        o.insert(QStringLiteral("number"), i);
        o.insert(QStringLiteral("station"), QStringLiteral("bench"));
        o.insert(QStringLiteral("serial"), QStringLiteral("1"));
        o.insert(QStringLiteral("time"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
        return remoteLine(o);
    };
    double t0 = processCpuSeconds();
    qint64 bytes = 0;
    for (int i = 0; i < items; ++i)
        bytes += line(i).size();
    const double made = processCpuSeconds() - t0;

    TNatsLinkSettings settings;
    settings.servers = {server.url()};
    settings.station = QStringLiteral("bench");
    settings.serial = QStringLiteral("1");
    settings.queueLength = static_cast<std::size_t>(items);
    TNatsLink link(settings);
    link.start();
    for (int i = 0; i < 200 && !link.state().connected; ++i)
        QThread::msleep(20);
    t0 = processCpuSeconds();
    for (int i = 0; i < items; ++i)
        link.publish("bursts", line(i));
    while (link.state().published + link.state().dropped < static_cast<std::uint64_t>(items))
        QThread::msleep(1);
    const double published = processCpuSeconds() - t0;
    const double perItem = published / items;
    std::printf("fleet link: %d burst rows of %lld bytes (CPU time of every thread of the process)\n", items,
                bytes / std::max(items, 1));
    std::printf("lines made only (reference) %8.2f us/row\n", made / items * 1e6);
    std::printf("made and published          %8.2f us/row   (ratio %.2f; dropped %llu)\n", perItem * 1e6,
                made > 0 ? published / made : 0.0, static_cast<unsigned long long>(link.state().dropped));
    std::printf("at %.0f rows/s: %.2f %% of one core\n", ratePerSecond, perItem * ratePerSecond * 100);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    const auto option = [&](const char* name, int fallback) {
        const qsizetype i = args.indexOf(QString::fromLatin1(name));
        return i >= 0 && i + 1 < args.size() ? args.at(i + 1).toInt() : fallback;
    };
    const QString what = args.value(0);
    if (what == QLatin1String("socket"))
        return socketBench(option("--requests", 1000));
    if (what == QLatin1String("bus"))
        return busBench(option("--seconds", 20));
    if (what == QLatin1String("link"))
        return linkBench(option("--items", 200000), option("--rate", 500));
    if (what == QLatin1String("fleet"))
        return fleetBench(option("--stations", 100), option("--runs", 10));
    std::fputs("usage: bench_remote socket [--requests N] | bus [--seconds S] | link [--items N] [--rate R] | "
               "fleet [--stations N] [--runs N]\n",
               stderr);
    return 2;
}
