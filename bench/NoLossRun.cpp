// bench_no_loss: a recording at full rate on the simulated board, checked
// byte for byte against the simulator's counter content.
//
//   bench_no_loss --mode file [--seconds 10] [--out DIR]
//       channel 1, IQ 16 bit, clock 7600 kHz, into DIR/noloss_ch1.bin
//   bench_no_loss --mode network [--seconds 10] [--out DIR]
//       channel 1 IQ 16 bit and channels 2 to 8 decoder output, all at the
//       highest clock that keeps eight channels, to ardyn-receive (started
//       here, listening) with the console as client
//
// It prints what was recorded, the buffers lost and the result of the byte
// check, and exits 0 only when nothing was lost and every byte is right.

#include "app/AppContext.h"
#include "app/UnattendedMessageBox.h"
#include "capture/DMDRWThreadUnit.h"
#include "capture/IQRWThreadUnit.h"
#include "capture/NetworkManager.h"
#include "capture/RecordingControl.h"
#include "device/BoardLibraries.h"
#include "device/BoardOpening.h"
#include "platform/SystemActions.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <cstring>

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

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QString mode = QStringLiteral("file");
    double seconds = 10;
    QString out = QDir::currentPath();
    const QStringList args = app.arguments();
    const char* usage = "usage: bench_no_loss [--mode file|network] [--seconds N] [--out DIR]\n"
                        "A recording at full rate on the simulated board, checked byte for byte;\n"
                        "exits 0 only when nothing was lost and every byte is right.\n";
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--help") || args[i] == QLatin1String("-h")) {
            std::fputs(usage, stdout);
            return 0;
        }
        const bool hasValue = i + 1 < args.size();
        if (args[i] == QLatin1String("--mode") && hasValue)
            mode = args[++i];
        else if (args[i] == QLatin1String("--seconds") && hasValue)
            seconds = args[++i].toDouble();
        else if (args[i] == QLatin1String("--out") && hasValue)
            out = args[++i];
        else {
            std::fputs(usage, stderr);
            return 2;
        }
    }
    if ((mode != QLatin1String("file") && mode != QLatin1String("network")) || !(seconds > 0)) {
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
        f.write("[simulator]\ncontent = counter\nmax_buffers_per_second = 5000\n");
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
    // keeps all eight (above it the board gives fewer channels).
    const int channels = network ? 8 : 1;
    const double clockKHz = network ? std::min(7600.0, ctx.dev.ClockFreqThreshold) : 7600.0;
    for (int ch = 0; ch < 8; ++ch) {
        hw.ClockFreq[static_cast<std::size_t>(ch)] = clockKHz;
        hw.RecordEnabled[static_cast<std::size_t>(ch)] = ch < channels;
        hw.RecFormat[static_cast<std::size_t>(ch)] = ch == 0 ? 2 : 3;
        hw.buffSize[static_cast<std::size_t>(ch)] = 131072;
    }
    hw.SetClockFreq();
    hw.setChannelMask();
    hw.RecDest = network ? rdRemoteHost : rdFile;

    QProcess receiver;
    const int base = 31000 + static_cast<int>(QCoreApplication::applicationPid() % 20000);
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
    if (control.start(page) != TRecordingControl::StartResult::Started) {
        std::fprintf(stderr, "bench_no_loss: the recording did not start\n");
        return 1;
    }
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < seconds * 1000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(50);
    }
    const std::int64_t iqBytes = iq.RecSize();
    std::array<std::int64_t, 8> dmdBytes{};
    for (int ch = 1; ch < channels; ++ch)
        dmdBytes[static_cast<std::size_t>(ch)] = dmd[static_cast<std::size_t>(ch)]->recSize();
    const std::uint64_t iqLost = iq.lost();
    std::uint64_t dmdLost = 0;
    for (int ch = 1; ch < channels; ++ch)
        dmdLost += dmd[static_cast<std::size_t>(ch)]->lost();
    control.stop();
    iq.Terminate();
    for (auto& t : dmd)
        t->Terminate();

    bool ok = iqLost == 0 && dmdLost == 0;
    std::printf("clock %.0f kHz, recorded %.1f s: IQ %lld bytes (%.1f MB/s), %llu IQ buffers lost, %llu decoder buffers lost\n",
                clockKHz, static_cast<double>(clock.elapsed()) / 1000, static_cast<long long>(iqBytes),
                static_cast<double>(iqBytes) / (static_cast<double>(clock.elapsed()) / 1000) / 1e6,
                static_cast<unsigned long long>(iqLost), static_cast<unsigned long long>(dmdLost));
    if (!network) {
        qint64 bytes = 0;
        const bool content = counterOk(out + QStringLiteral("/noloss_ch1.bin"), 1, bytes);
        std::printf("file: %lld bytes, counter content %s\n", static_cast<long long>(bytes), content ? "ok" : "WRONG");
        ok = ok && content && bytes == iqBytes;
    } else {
        receiver.waitForFinished(20000);
        const QString report = QString::fromLocal8Bit(receiver.readAllStandardOutput());
        std::fputs(qUtf8Printable(report), stdout);
        ok = ok && receiver.exitCode() == 0 &&
             report.contains(QStringLiteral("stream 8: %1 bytes in all, counter content ok").arg(iqBytes));
        for (int ch = 1; ch < channels; ++ch)
            ok = ok && report.contains(QStringLiteral("stream %1: %2 bytes in all, counter content ok")
                                           .arg(ch)
                                           .arg(dmdBytes[static_cast<std::size_t>(ch)]));
    }
    std::printf("%s\n", ok ? "no loss: every byte checked" : "LOSS OR MISMATCH");
    opening.close();
    return ok ? 0 : 1;
}
