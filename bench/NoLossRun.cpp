// bench_no_loss: a recording at full rate on the simulated board, checked
// byte for byte against the simulator's counter content.
//
//   bench_no_loss --mode file [--seconds 10] [--out DIR]
//       channel 1, IQ 16 bit, clock 7600 kHz, into DIR/noloss_ch1.bin
//   bench_no_loss --mode network [--seconds 10] [--out DIR]
//       channel 1 IQ 16 bit and channels 2 to 8 decoder output, all at the
//       highest clock that keeps eight channels, to ardyn-receive (started
//       here, listening) with the console as client
//   bench_no_loss --mode load [--seconds 30] [--runs 10] [--out DIR]
//       channel 1 IQ 16 bit and channels 3, 5, 7 decoder output, all at
//       7600 kHz, to files, while both cores are kept busy (stress-ng, or
//       shell loops where it is missing) and another process writes and
//       syncs a large file on the same disk; the delivered IQ rate must be
//       the board's within 2 %. Confined with taskset, the load it starts is
//       confined with it.
//
// It prints what was recorded, the buffers lost, the recording queue's
// high-water mark and the result of the byte check, and what the simulated
// board failed to deliver on time (apart from what the console lost), and
// exits 0 only when the console lost nothing and every byte is right (and,
// on a run free to use every CPU, the simulator delivered everything on time).

#include "app/AppContext.h"
#include "app/UnattendedMessageBox.h"
#include "capture/DMDRWThreadUnit.h"
#include "capture/IQRWThreadUnit.h"
#include "capture/NetworkManager.h"
#include "capture/RecordingControl.h"
#include "device/BoardLibraries.h"
#include "device/BoardOpening.h"
#include "platform/SystemActions.h"

#include "device/abi/ardyn_sim.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <algorithm>
#include <cctype>
#include <map>
#include <string>
#include <cmath>
#include <memory>
#include <vector>
#include <cstdio>
#include <cstring>

#include <dlfcn.h>
#include <sched.h>
#include <unistd.h>

using namespace ardyn;

namespace {

class NoSystem : public ISystemActions {
public:
    bool restartComputer(QString&) override { return false; }
    bool openDocument(const QString&, QString&) override { return false; }
};

// The counter content of DMA channel dma: consecutive words from the file's start.
bool counterOk(const QString& path, int dma, qint64& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    bytes = f.size();
    std::uint64_t expected = 0;
    bool first = true;
    while (!f.atEnd()) {
        const QByteArray chunk = f.read(1 << 22);
        if (chunk.size() % 8 != 0)
            return false;
        for (qsizetype at = 0; at < chunk.size(); at += 8) {
            std::uint64_t w = 0;
            std::memcpy(&w, chunk.constData() + at, 8);
            if (first) {
                expected = w & 0x00FFFFFFFFFFFFFFull;
                first = false;
            }
            if (w != ((static_cast<std::uint64_t>(dma) << 56) | expected))
                return false;
            ++expected;
        }
    }
    return !first;
}

// CPU seconds of this process's threads by the name each thread gave
// itself (the writers, the capture threads, the simulator's generator).
struct ThreadTimes {
    std::map<std::string, double> byName;
    ThreadTimes operator-(const ThreadTimes& before) const {
        ThreadTimes d = *this;
        for (const auto& [name, s] : before.byName)
            d.byName[name] -= s;
        return d;
    }
};

ThreadTimes threadTimes() {
    ThreadTimes t;
    const double tick = static_cast<double>(::sysconf(_SC_CLK_TCK));
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(tasks.filePath(tid + QStringLiteral("/stat")));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        const qsizetype open = line.indexOf('('), close = line.lastIndexOf(')');
        if (open < 0 || close < open)
            continue;
        std::string name = line.mid(open + 1, close - open - 1).toStdString();
        // Threads of one kind share a name up to their number.
        while (!name.empty() && std::isdigit(static_cast<unsigned char>(name.back())))
            name.pop_back();
        const QList<QByteArray> fields = line.mid(close + 2).split(' ');
        if (fields.size() < 13)
            continue;
        t.byName[name] += (fields[11].toDouble() + fields[12].toDouble()) / tick; // utime + stime
    }
    return t;
}

// The CPUs this process may run on (taskset confines it and every child it
// starts), and those the machine has.
int usableCpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    return ::sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
}
int machineCpus() {
    return static_cast<int>(std::max(1L, ::sysconf(_SC_NPROCESSORS_ONLN)));
}
QString usableCpuList() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) != 0)
        return QStringLiteral("?");
    QStringList cpus;
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &set))
            cpus << QString::number(c);
    return cpus.join(QLatin1Char(','));
}

// The simulated board's own account of its DMA (device/abi/ardyn_sim.h),
// bound by name from the simulator's core library beside the bench.
class SimulatorFigures {
public:
    explicit SimulatorFigures(const QString& bin) {
        void* core = ::dlopen((bin + QStringLiteral("libardynsim.so")).toLocal8Bit().constData(), RTLD_NOW | RTLD_NOLOAD);
        if (core)
            read_ = reinterpret_cast<ArdynSimDmaDeliveryFn>(::dlsym(core, ARDYN_SIM_DMA_DELIVERY));
    }
    bool available() const { return read_ != nullptr; }
    ArdynSimDmaDelivery of(int dma) const {
        ArdynSimDmaDelivery f{};
        if (read_)
            read_(0, static_cast<std::uint32_t>(dma), &f);
        return f;
    }

private:
    ArdynSimDmaDeliveryFn read_ = nullptr;
};

ArdynSimDmaDelivery since(const ArdynSimDmaDelivery& now, const ArdynSimDmaDelivery& then) {
    ArdynSimDmaDelivery d = now;
    d.due -= then.due;
    d.made -= then.made;
    d.skipped -= then.skipped;
    d.bunches -= then.bunches;
    d.late -= then.late;
    d.bytesDue -= then.bytesDue;
    return d;
}

QString describeGenerator(std::int64_t priority) {
    return priority > 0 ? QStringLiteral("real-time priority %1").arg(priority)
                        : QStringLiteral("nice %1").arg(priority);
}

// What keeps the machine busy during a load run: two CPU hogs and a process
// that writes and syncs a large file on the recording's disk. They inherit
// the bench's CPU set: confined with taskset, they load the same CPUs.
class MachineLoad {
public:
    explicit MachineLoad(const QString& dir) {
        const QString stress = QStandardPaths::findExecutable(QStringLiteral("stress-ng"));
        if (!stress.isEmpty()) {
            start(stress, {QStringLiteral("--cpu"), QStringLiteral("2"), QStringLiteral("--quiet")});
            what_ = QStringLiteral("stress-ng --cpu 2");
        } else {
            for (int i = 0; i < 2; ++i)
                start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("while :; do :; done")});
            what_ = QStringLiteral("two shell loops (stress-ng is not installed)");
        }
        const QString file = dir + QStringLiteral("/load-writer.bin");
        start(QStringLiteral("/bin/sh"),
              {QStringLiteral("-c"),
               QStringLiteral("while :; do dd if=/dev/zero of='%1' bs=1M count=512 conv=fsync status=none; done").arg(file)});
        what_ += QStringLiteral(", dd of 512 MiB with fsync in a loop");
        file_ = file;
    }
    ~MachineLoad() {
        for (auto& p : processes_) {
            p->kill();
            p->waitForFinished(5000);
        }
        QFile::remove(file_);
    }
    const QString& what() const { return what_; }

private:
    void start(const QString& program, const QStringList& args) {
        auto p = std::make_unique<QProcess>();
        p->start(program, args);
        p->waitForStarted();
        processes_.push_back(std::move(p));
    }
    std::vector<std::unique_ptr<QProcess>> processes_;
    QString what_;
    QString file_;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QString mode = QStringLiteral("file");
    double seconds = 10;
    QString out = QDir::currentPath();
    const QStringList args = app.arguments();
    int runs = 1;
    bool secondsGiven = false;
    bool quietMachine = false; // load mode without the machine's load, to compare
    const char* usage = "usage: bench_no_loss [--mode file|network|load] [--seconds N] [--runs N] [--out DIR] [--quiet-machine]\n"
                        "A recording at full rate on the simulated board, checked byte for byte;\n"
                        "exits 0 only when nothing was lost and every byte is right.\n"
                        "load: IQ of channel 1 and decoder output of channels 3, 5, 7 at 7600 kHz on a\n"
                        "busy machine (two CPU hogs, a disk writer), 30 s a run by default.\n"
                        "Confine it with taskset: the load it starts is confined with it.\n";
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--help") || args[i] == QLatin1String("-h")) {
            std::fputs(usage, stdout);
            return 0;
        }
        const bool hasValue = i + 1 < args.size();
        if (args[i] == QLatin1String("--mode") && hasValue)
            mode = args[++i];
        else if (args[i] == QLatin1String("--seconds") && hasValue) {
            seconds = args[++i].toDouble();
            secondsGiven = true;
        } else if (args[i] == QLatin1String("--runs") && hasValue)
            runs = args[++i].toInt();
        else if (args[i] == QLatin1String("--quiet-machine"))
            quietMachine = true;
        else if (args[i] == QLatin1String("--out") && hasValue)
            out = args[++i];
        else {
            std::fputs(usage, stderr);
            return 2;
        }
    }
    const bool load = mode == QLatin1String("load");
    if (load && !secondsGiven)
        seconds = 30;
    if ((mode != QLatin1String("file") && mode != QLatin1String("network") && !load) || !(seconds > 0) || runs < 1) {
        std::fputs(usage, stderr);
        return 2;
    }
    const QString bin = QCoreApplication::applicationDirPath() + QLatin1Char('/');
    QDir().mkpath(out);
    // The simulator: counter content, as many buffers a second as the rates need.
    const QString simConfig = out + QStringLiteral("/noloss-sim.ini");
    {
        QFile f(simConfig);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write("[simulator]\ncontent = counter\n"); // the board's own rates
    }
    qputenv("ARDYN_SIM_CONFIG", simConfig.toLocal8Bit());
    qputenv("ARDYN_DRIVER_CONF", (bin + QStringLiteral("kvbus.conf")).toLocal8Bit());

    UnattendedMessageBox box;
    AppContext ctx(box);
    ctx.UiLanguage = 1;
    ctx.dev.ProgramFolder = bin;
    ctx.DataFolder = out + QLatin1Char('/');
    TBoardLibraries libs(box);
    libs.loadAll(bin);
    NoSystem system;
    ctx.dev.DeviceTypeCode = 30;
    ctx.dev.CurrentTdmaMode = tmMCH;
    TBoardOpening opening(ctx, libs, system);
    opening.countChannels();
    if (opening.open(0) != BoardOpenResult::Opened) {
        std::fprintf(stderr, "bench_no_loss: the simulated board did not open\n");
        return 1;
    }
    TArdynHWClass& hw = *opening.ArdynHW;
    const bool network = mode == QLatin1String("network");
    const std::uint32_t n = ctx.dev.DrvBufsPerChannel > 0 ? static_cast<std::uint32_t>(ctx.dev.DrvBufsPerChannel) : 4u;
    TNetworkManager net;
    QObject ui;
    TRWThread_IQ iq(hw, n, libs.tarvo(), net, &ui, {});
    std::array<std::unique_ptr<TRWThread_DMD>, 8> dmd;
    TRecordingControl::Threads threads;
    threads.iq = &iq;
    for (int ch = 0; ch < 8; ++ch) {
        dmd[static_cast<std::size_t>(ch)] = std::make_unique<TRWThread_DMD>(
            static_cast<std::uint8_t>(ch), hw, ctx.dev.MultiChannelDmd, n, libs.tarvo(), net, &ui, nullptr);
        threads.dmd[static_cast<std::size_t>(ch)] = dmd[static_cast<std::size_t>(ch)].get();
    }
    hw.hooks.prepareDmdThreads = [&] {
        for (auto& t : dmd)
            t->PrepareForWrite();
    };
    hw.hooks.masterStopped = [&] { iq.masterStopped(); };
    iq.start();
    for (auto& t : dmd)
        t->start();
    opening.initialise();

    // One channel at the top clock; eight channels at the highest clock that
    // keeps all eight (above it the board gives fewer channels); under load
    // the four channels a 7600 kHz clock leaves.
    std::vector<int> recorded; // the channels recording (0-based), the IQ one first
    if (load)
        recorded = {0, 2, 4, 6};
    else if (network)
        recorded = {0, 1, 2, 3, 4, 5, 6, 7};
    else
        recorded = {0};
    const double clockKHz = network ? std::min(7600.0, ctx.dev.ClockFreqThreshold) : 7600.0;
    for (int ch = 0; ch < 8; ++ch) {
        const bool used = std::find(recorded.begin(), recorded.end(), ch) != recorded.end();
        hw.ClockFreq[static_cast<std::size_t>(ch)] = used ? clockKHz : ctx.dev.ClockFreqMin;
        hw.RecFormat[static_cast<std::size_t>(ch)] = ch == 0 ? 2 : 3;
        hw.buffSize[static_cast<std::size_t>(ch)] = 131072;
    }
    hw.SetClockFreq();
    for (int ch = 0; ch < 8; ++ch)
        hw.RecordEnabled[static_cast<std::size_t>(ch)] =
            std::find(recorded.begin(), recorded.end(), ch) != recorded.end();
    hw.setChannelMask();
    hw.RecDest = network ? rdRemoteHost : rdFile;

    std::unique_ptr<MachineLoad> machineLoad;
    if (load && !quietMachine) {
        machineLoad = std::make_unique<MachineLoad>(out);
        std::printf("load: %s\n", qUtf8Printable(machineLoad->what()));
    }
    const bool confined = usableCpus() < machineCpus();
    std::printf("CPUs: %s (%d of the machine's %d%s)\n", qUtf8Printable(usableCpuList()), usableCpus(), machineCpus(),
                confined ? ", confined" : "");
    const SimulatorFigures simulator(bin);
    if (!simulator.available())
        std::printf("  the simulator's figures are not available (%s)\n", ::dlerror());
    const int base = 31000 + static_cast<int>(QCoreApplication::applicationPid() % 20000);
    bool ok = true;
    for (int run = 1; run <= runs; ++run) {
        QProcess receiver;
        if (network) {
            receiver.start(bin + QStringLiteral("ardyn-receive"),
                           {QStringLiteral("--listen"), QStringLiteral("--port"), QString::number(base),
                            QStringLiteral("--out"), out, QStringLiteral("--until-closed"),
                            QStringLiteral("--check-counter")});
            receiver.waitForStarted();
            receiver.waitForReadyRead(5000);
            net.setMode(TNetworkManager::Client);
            net.Setport(base);
            net.SetconnectionTimeout(3);
            net.setEnable(true);
        }
        TRecordingControl control(ctx, hw, net, libs.tarvo(), threads);
        TRecordingControl::Page page;
        page.recFileName = out + QStringLiteral("/noloss.bin");
        page.ipAddress = QStringLiteral("127.0.0.1");
        recordingQueueBudget()->resetHighWater();
        std::vector<ArdynSimDmaDelivery> simBefore; // per recorded channel, the IQ one first
        for (const int ch : recorded)
            simBefore.push_back(simulator.of(ch == 0 ? 1 : 2 * ch));
        if (control.start(page) != TRecordingControl::StartResult::Started) {
            std::fprintf(stderr, "bench_no_loss: the recording did not start\n");
            return 1;
        }
        QElapsedTimer clock;
        clock.start();
        const ThreadTimes runStart = threadTimes();
        qint64 nextReport = 1000;
        while (clock.elapsed() < seconds * 1000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            QThread::msleep(50);
            if (qEnvironmentVariableIsSet("ARDYN_NOLOSS_TRACE") && clock.elapsed() >= nextReport) {
                nextReport += 1000;
                std::printf("  %.0f s: %llu IQ buffers lost, %zu KiB queued\n", static_cast<double>(clock.elapsed()) / 1000,
                            static_cast<unsigned long long>(iq.lost()), recordingQueueBudget()->used() >> 10);
            }
        }
        const double elapsed = static_cast<double>(clock.elapsed()) / 1000;
        const ThreadTimes during = threadTimes();
        // Stop writes what is queued: the sizes and losses are read after it.
        control.stop();
        const std::int64_t iqBytes = control.stoppedSize(0);
        const double rate = static_cast<double>(iqBytes) / elapsed;
        const double boardRate = 8 * clockKHz * 1000;
        std::printf("run %d/%d: clock %.0f kHz, %.1f s: IQ %lld bytes (%.2f MB/s, %.1f %% of the board's %.1f MB/s), "
                    "queues' high-water %.1f MiB of %zu MiB\n",
                    run, runs, clockKHz, elapsed, static_cast<long long>(iqBytes), rate / 1e6, 100 * rate / boardRate,
                    boardRate / 1e6, static_cast<double>(recordingQueueBudget()->highWater()) / (1 << 20),
                    recordingQueueBudget()->limit() >> 20);
        // What the simulated board failed to deliver on time in the run (its
        // transfer ended at the stop): buffers no reader could have kept.
        std::vector<ArdynSimDmaDelivery> sim;
        for (std::size_t i = 0; i < recorded.size(); ++i)
            sim.push_back(since(simulator.of(recorded[i] == 0 ? 1 : 2 * recorded[i]), simBefore[i]));
        // Per stream: where buffers were lost (none may be but the
        // simulator's late ones).
        bool runOk = true;
        std::uint64_t simLate = 0;
        for (std::size_t i = 0; i < recorded.size(); ++i) {
            const int ch = recorded[i];
            const TBufferRecorder& r = ch == 0 ? iq.recorder() : dmd[static_cast<std::size_t>(ch)]->recorder();
            std::printf("  %s ch%d: %lld bytes; lost %llu in the DMA ring, %llu by the queue, %llu by the "
                        "destination; queue high-water %.1f MiB\n",
                        ch == 0 ? "IQ     " : "decoder", ch + 1,
                        static_cast<long long>(control.stoppedSize(static_cast<std::uint8_t>(ch))),
                        static_cast<unsigned long long>(r.ringLost()), static_cast<unsigned long long>(r.queueDropped()),
                        static_cast<unsigned long long>(r.destinationLost()),
                        static_cast<double>(r.queueHighWater()) / (1 << 20));
            const std::uint64_t own = r.lost() - std::min(r.ringLost(), sim[i].late);
            if (simulator.available() && (sim[i].late > 0 || own != r.lost()))
                std::printf("    of them the simulator's late buffers: %llu; the console's own losses: %llu\n",
                            static_cast<unsigned long long>(r.lost() - own), static_cast<unsigned long long>(own));
            runOk = runOk && own == 0;
            simLate += sim[i].late;
        }
        double lateIqBytes = 0; // the IQ buffers the simulator did not deliver on time
        if (simulator.available()) {
            const ArdynSimDmaDelivery& q = sim[0];
            const double dueRate = static_cast<double>(q.bytesDue) / elapsed;
            const double madeRate = q.due ? dueRate * static_cast<double>(q.made) / static_cast<double>(q.due) : 0;
            lateIqBytes = q.due ? static_cast<double>(q.bytesDue) / static_cast<double>(q.due) * static_cast<double>(q.late) : 0;
            std::printf("  simulator (generator at %s): IQ %llu buffers due, %.2f MB/s by the board's clock "
                        "(%.1f %% of %.1f MB/s), made %.2f MB/s; not delivered on time %llu IQ, %llu decoder "
                        "buffers (%llu IQ skipped, %llu IQ bunched deliveries), latest %.1f ms after due\n",
                        qUtf8Printable(describeGenerator(q.priority)), static_cast<unsigned long long>(q.due),
                        dueRate / 1e6, 100 * dueRate / boardRate, boardRate / 1e6, madeRate / 1e6,
                        static_cast<unsigned long long>(q.late), static_cast<unsigned long long>(simLate - q.late),
                        static_cast<unsigned long long>(q.skipped), static_cast<unsigned long long>(q.bunches),
                        static_cast<double>(q.lateMaxUsTransfer) / 1000);
            // The generator's schedule runs at the board's rate, whatever it manages to make.
            if (load && std::abs(dueRate / boardRate - 1) > 0.02) {
                std::printf("  the simulator's schedule did not keep the board's rate within 2 %%\n");
                runOk = false;
            }
            if (simLate > 0) {
                std::printf("  the simulated board made %.1f %% of the board's IQ stream (%llu of %llu buffers due, %llu "
                            "never made) and %llu buffers came too late for any reader: its generator was held up (by "
                            "the machine's load%s) for up to %.1f ms\n",
                            q.due ? 100.0 * static_cast<double>(q.made) / static_cast<double>(q.due) : 0.0,
                            static_cast<unsigned long long>(q.made), static_cast<unsigned long long>(q.due),
                            static_cast<unsigned long long>(q.skipped), static_cast<unsigned long long>(simLate),
                            confined ? " on the confined CPUs" : "", static_cast<double>(q.lateMaxUsTransfer) / 1000);
                if (!confined) {
                    std::printf("  on a run free to use every CPU the simulator must deliver everything on time\n");
                    runOk = false;
                }
            }
        }
        // What the console's threads cost: each kind's CPU time over the run.
        const ThreadTimes spent = during - runStart;
        for (const auto& [name, cpu] : spent.byName)
            std::printf("  CPU of %-14s %5.1f %% of a core\n", name.c_str(), 100 * cpu / elapsed);
        // What the console recorded is the stream the simulator delivered on time.
        if (load && std::abs((static_cast<double>(iqBytes) + lateIqBytes) / elapsed / boardRate - 1) > 0.02) {
            std::printf("  the delivered rate is not the board's within 2 %%\n");
            runOk = false;
        }
        if (!network) {
            for (const int ch : recorded) {
                const QString file = TRecordingControl::channelFileName(page.recFileName, ch, ctx.dev.MultiChannelDmd);
                qint64 bytes = 0;
                const int dma = ch == 0 ? 1 : 2 * ch;
                const bool content = counterOk(file, dma, bytes);
                const std::int64_t expected = control.stoppedSize(static_cast<std::uint8_t>(ch));
                std::printf("  %s: %lld bytes, counter content %s\n", qUtf8Printable(QFileInfo(file).fileName()),
                            static_cast<long long>(bytes), content ? "ok" : "WRONG");
                runOk = runOk && content && bytes == expected;
                if (load)
                    QFile::remove(file); // room for the next run
            }
        } else {
            receiver.waitForFinished(20000);
            const QString report = QString::fromLocal8Bit(receiver.readAllStandardOutput());
            std::fputs(qUtf8Printable(report), stdout);
            runOk = runOk && receiver.exitCode() == 0 &&
                    report.contains(QStringLiteral("stream 8: %1 bytes in all, counter content ok").arg(iqBytes));
            for (const int ch : recorded)
                if (ch > 0)
                    runOk = runOk && report.contains(QStringLiteral("stream %1: %2 bytes in all, counter content ok")
                                                         .arg(ch)
                                                         .arg(control.stoppedSize(static_cast<std::uint8_t>(ch))));
        }
        std::printf("  %s\n", runOk ? "no loss: every byte checked" : "LOSS OR MISMATCH");
        std::fflush(stdout);
        ok = ok && runOk;
    }
    machineLoad.reset();
    iq.Terminate();
    for (auto& t : dmd)
        t->Terminate();
    std::printf("%s\n", ok ? "all runs: no loss, every byte checked" : "LOSS OR MISMATCH");
    opening.close();
    return ok ? 0 : 1;
}
