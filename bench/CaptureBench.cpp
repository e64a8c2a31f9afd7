// The recording paths against bare references measured in the same run:
//  - file: 128 KiB buffers through the capture thread's recorder into a file,
//    against a bare write() loop of the same buffers into the same folder;
//  - tcp: the same buffers through the network stream (ring and sender) to
//    a loopback receiver, against a bare blocking send loop over loopback.
//  - framing_*: the burst framing of IQ 16-bit buffers of the simulator's
//    fastest channel (7600 kHz, a QPSK burst of 1600 symbols every 2000 at
//    14 dB), every burst measured, against writing them to a file:
//    DirectWay, MCH (no end marks), and data without a burst;
//  - sidecar_hash: the SHA-512 of a SigMF sidecar alone; sidecar_*: all a
//    sidecar adds per buffer (the hash, the framing, every burst measured,
//    the annotations), against the same write;
//  - recording_sidecar_*: the whole path of an IQ 16-bit recording with its
//    sidecar - the capture thread's copy into the queue, the writer
//    thread's write and sidecar - paced as the board paces it, against the
//    bare write loop.
// Throughput ratio = reference time / subject time (the reporter prints
// subject / reference: the file case needs at most 1.11, the TCP case 1.25,
// the framing 0.1; the sidecars' are reported). Each row also counts the
// share of one core it would take at 60.8 MB/s, the rate of that channel
// (core_at_60.8MBps: the process's CPU time, every thread, per byte); the
// whole recording path with its sidecar must stay within 0.15.

#include "RatioReporter.h"
#include "capture/BufferRecorder.h"
#include "signal/BurstFramer.h"
#include "capture/SigmfRecording.h"
#include "core/Scene.h"
#include "core/SimConfig.h"
#include "core/Streams.h"
#include "capture/NetworkManager.h"
#include "capture/RecordFile.h"
#include "device/TarvoLibrary.h"

#include <QDir>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace ardyn;

constexpr std::size_t kBuffer = 131072;
constexpr int kBuffersPerIteration = 256; // 32 MiB
constexpr std::size_t kPacedBacklog = 8 * kBuffer; // 1 MiB

QTemporaryDir& folder() {
    static QTemporaryDir dir(QDir::currentPath() + QStringLiteral("/bench-capture-XXXXXX"));
    return dir;
}

// The process's CPU time (every thread), seconds.
double processSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// This thread's CPU time, seconds.
double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// The share of one core the measured work would take at the 7600 kHz
// channel's 60.8 MB/s, from the CPU time it took for its bytes.
constexpr double kFastestBytesPerSecond = 2 * 7600e3 * 4;
void countCore(benchmark::State& state, double cpuSeconds, double bytes) {
    state.counters["core_at_60.8MBps"] = cpuSeconds / bytes * kFastestBytesPerSecond;
}

const std::vector<std::uint8_t>& buffer() {
    static const std::vector<std::uint8_t> b = [] {
        std::vector<std::uint8_t> v(kBuffer);
        for (std::size_t i = 0; i < v.size(); ++i)
            v[i] = static_cast<std::uint8_t>(i * 31);
        return v;
    }();
    return b;
}

// Buffers after one another as a capture thread hands them on: `at` the
// count handed so far.
using Buffers = const std::uint8_t* (*)(std::size_t at);

const std::uint8_t* plainBuffer(std::size_t) {
    return buffer().data();
}

// The capture thread's recorder into a file, with the sidecar an IQ
// recording has when one is given.
void recordingSubject(benchmark::State& state, Buffers buffers,
                      const std::function<std::shared_ptr<TSigmfRecording>(const QString&)>& sidecar) {
    TarvoLibrary tarvo;
    TNetworkManager network;
    TBufferRecorder recorder(8, tarvo, network);
    const QString path = folder().filePath(QStringLiteral("subject.bin"));
    std::size_t handed = 0;
    double waited = 0;
    buffers(0); // a scene is made before the count starts
    const double cpu = processSeconds();
    for (auto _ : state) {
        // As recording control starts a file recording: the file made empty first.
        TRecordFile::createEmpty(path);
        TRecordOrder order;
        order.fileName = path;
        order.diskMargin = 0;
        if (sidecar)
            order.sigmf = sidecar(path);
        recorder.order(order);
        for (int i = 0; i < kBuffersPerIteration; ++i) {
            // The board paces a capture thread: at any rate the disk keeps
            // up with, a few buffers wait at most. Unpaced, this loop would
            // fill the queue with the whole iteration and measure copies
            // into memory no cache holds.
            // (Its waits are the benchmark's, not the recording's: their CPU time is left out.)
            const double waitFrom = threadSeconds();
            while (recorder.queuedBytes() >= kPacedBacklog)
                std::this_thread::sleep_for(std::chrono::microseconds(20)); // a capture thread waits for the board
            waited += threadSeconds() - waitFrom;

            recorder.record(buffers(handed++), kBuffer);
        }
        recorder.close();
    }
    const double bytes = static_cast<double>(state.iterations()) * kBuffersPerIteration * kBuffer;
    countCore(state, processSeconds() - cpu - waited, bytes);
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

void fileSubject(benchmark::State& state) {
    recordingSubject(state, plainBuffer, {});
}

void fileReference(benchmark::State& state) {
    const QByteArray path = folder().filePath(QStringLiteral("reference.bin")).toLocal8Bit();
    const double cpu = processSeconds();
    for (auto _ : state) {
        // The file made empty, then written from its start: as the subject does.
        ::close(::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
        const int fd = ::open(path.constData(), O_WRONLY | O_CLOEXEC);
        for (int i = 0; i < kBuffersPerIteration; ++i) {
            std::size_t done = 0;
            while (done < kBuffer) {
                const ssize_t n = ::write(fd, buffer().data() + done, kBuffer - done);
                if (n <= 0)
                    break;
                done += static_cast<std::size_t>(n);
            }
        }
        ::close(fd);
    }
    const double bytes = static_cast<double>(state.iterations()) * kBuffersPerIteration * kBuffer;
    countCore(state, processSeconds() - cpu, bytes);
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

// The scene of the fastest channel: a QPSK carrier at 7600 kHz, in bursts
// of 1600 symbols every 2000 (or without bursts), as the simulator makes
// the board's IQ 16-bit buffers with the marks of a mode. 125 buffers of
// 128 KiB hold 1024 burst periods, so that they repeat without a seam.
enum class Scene { DirectWay, Mch, NoBursts };
constexpr std::size_t kSceneBuffers = 125;

const std::vector<std::uint8_t>& sceneData(Scene which) {
    static std::vector<std::uint8_t> data[3];
    std::vector<std::uint8_t>& d = data[static_cast<int>(which)];
    if (d.empty()) {
        std::string text = "[carrier.b]\nfrequency_khz = 990000\nsymbol_rate_khz = 7600\nmodulation = QPSK\n"
                           "esn0_db = 14\nunique_word = 1ACFFC1D\n";
        if (which != Scene::NoBursts)
            text += "bursts = true\nburst_period_symbols = 2000\nburst_length_symbols = 1600\n";
        const sim::Scene scene = sim::buildScene(sim::parseSimConfig(text));
        sim::IqStream stream(scene);
        sim::IqJob job;
        job.kind = sim::kindIq16;
        job.clockKHz = 7600;
        job.channelRfKHz = 990000;
        job.frontEnd.boardType = 30;
        job.directWay = which == Scene::DirectWay;
        d.resize(kSceneBuffers * kBuffer);
        for (std::size_t b = 0; b < kSceneBuffers; ++b)
            stream.fill(job, d.data() + b * kBuffer, kBuffer);
    }
    return d;
}

template <Scene which>
const std::uint8_t* sceneBuffer(std::size_t at) {
    return sceneData(which).data() + (at % kSceneBuffers) * kBuffer;
}

TBurstMarks marksOf(Scene which) {
    return which == Scene::DirectWay ? TBurstMarks::DirectWayE3 : TBurstMarks::CorrelatorStart;
}

// The framing and measuring alone.
template <Scene which>
void framingSubject(benchmark::State& state) {
    TBurstFramer framer({marksOf(which), stQPSK, 7.6e6, true});
    std::uint64_t bursts = 0;
    std::size_t handed = 0;
    sceneData(which); // made before the count starts
    const double cpu = processSeconds();
    for (auto _ : state) {
        for (int i = 0; i < kBuffersPerIteration; ++i)
            framer.feed(sceneBuffer<which>(handed++), kBuffer, [&](const TBurstRecord&, const TBurstSymbols&) { ++bursts; });
    }
    benchmark::DoNotOptimize(bursts);
    const double bytes = static_cast<double>(state.iterations()) * kBuffersPerIteration * kBuffer;
    countCore(state, processSeconds() - cpu, bytes);
    state.counters["bursts_per_s_at_60.8MBps"] = static_cast<double>(bursts) / bytes * kFastestBytesPerSecond;
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

// A recording's sidecar as the writer thread feeds it: the hash alone
// (hashOnly: the sidecar of IQ 8 bit, which has no marks), or with every
// burst framed, measured and annotated.
std::shared_ptr<TSigmfRecording> sidecarOf(Scene which, bool hashOnly, const QString& dataFile) {
    TSigmfInfo info;
    info.sampleRateHz = 15.2e6;
    info.frequencyHz = 990e6;
    info.start = QDateTime::currentDateTimeUtc();
    std::optional<TBurstMarks> marks;
    std::optional<TBurstCollector::Setup> measure;
    if (!hashOnly) {
        marks = marksOf(which);
        measure = TBurstCollector::Setup{*marks, stQPSK, 7.6e6, 15.2e6};
    }
    auto sidecar = std::make_shared<TSigmfRecording>(dataFile, info, marks, QStringLiteral("ch1"), measure);
    sidecar->begin();
    return sidecar;
}

template <Scene which, bool hashOnly>
void sidecarSubject(benchmark::State& state) {
    const auto sidecar = sidecarOf(which, hashOnly, folder().filePath(QStringLiteral("sidecar.bin")));
    std::size_t handed = 0;
    sceneData(which); // made before the count starts
    const double cpu = processSeconds();
    for (auto _ : state) {
        for (int i = 0; i < kBuffersPerIteration; ++i)
            sidecar->written(sceneBuffer<which>(handed++), kBuffer);
    }
    const double bytes = static_cast<double>(state.iterations()) * kBuffersPerIteration * kBuffer;
    countCore(state, processSeconds() - cpu, bytes);
    sidecar->finish(true);
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

template <Scene which>
void recordingWithSidecar(benchmark::State& state) {
    recordingSubject(state, sceneBuffer<which>,
                     [](const QString& path) { return sidecarOf(which, false, path); });
}

// A loopback receiver that reads and drops everything until told to stop.
class Sink {
public:
    explicit Sink(int listenFd) {
        thread_ = std::thread([this, listenFd] {
            const int fd = ::accept(listenFd, nullptr, nullptr);
            std::vector<std::uint8_t> b(1 << 20);
            while (!stop_.load()) {
                const ssize_t n = ::recv(fd, b.data(), b.size(), 0);
                if (n <= 0)
                    break;
                received_.fetch_add(static_cast<std::uint64_t>(n));
            }
            ::close(fd);
        });
    }
    ~Sink() {
        stop_ = true;
        thread_.join();
    }
    std::uint64_t received() const { return received_.load(); }

private:
    std::atomic<bool> stop_{false};
    std::atomic<std::uint64_t> received_{0};
    std::thread thread_;
};

int listenAny(int& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd, 1);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
    return fd;
}

void tcpSubject(benchmark::State& state) {
    int port = 0;
    const int listenFd = listenAny(port);
    TNetworkManager network;
    network.setMode(TNetworkManager::Client);
    network.setEnable(true);
    network.Setport(port - 8); // the IQ stream is base + 8
    Sink sink(listenFd);
    network.startWriting("127.0.0.1");
    std::uint64_t queued = 0;
    for (auto _ : state) {
        for (int i = 0; i < kBuffersPerIteration; ++i) {
            // The capture thread would drop a buffer that finds the ring full;
            // here it waits, to measure what the path can carry.
            while (network.writeData(TNetworkManager::kIqStream, buffer().data(), kBuffer) != 0)
                std::this_thread::yield();
            queued += kBuffer;
        }
        while (network.sentBytes(TNetworkManager::kIqStream) < queued)
            std::this_thread::yield();
    }
    state.SetBytesProcessed(state.iterations() * kBuffersPerIteration * static_cast<std::int64_t>(kBuffer));
    network.setEnable(false);
    ::close(listenFd);
}

void tcpReference(benchmark::State& state) {
    int port = 0;
    const int listenFd = listenAny(port);
    Sink sink(listenFd);
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    std::uint64_t sent = 0;
    for (auto _ : state) {
        for (int i = 0; i < kBuffersPerIteration; ++i) {
            std::size_t done = 0;
            while (done < kBuffer) {
                const ssize_t n = ::send(fd, buffer().data() + done, kBuffer - done, MSG_NOSIGNAL);
                if (n <= 0)
                    break;
                done += static_cast<std::size_t>(n);
            }
            sent += kBuffer;
        }
        while (sink.received() < sent)
            std::this_thread::yield();
    }
    state.SetBytesProcessed(state.iterations() * kBuffersPerIteration * static_cast<std::int64_t>(kBuffer));
    ::close(fd);
    ::close(listenFd);
}

#define ARDYN_PAIR(subject, name)                                                                               \
    BENCHMARK(subject)->Name(name "/subject")->Unit(benchmark::kMillisecond)->UseRealTime();                        \
    BENCHMARK(fileReference)->Name(name "/reference")->Unit(benchmark::kMillisecond)->UseRealTime()

ARDYN_PAIR(fileSubject, "file_128KiB");
ARDYN_PAIR(framingSubject<Scene::DirectWay>, "framing_dw_128KiB");
ARDYN_PAIR(framingSubject<Scene::Mch>, "framing_mch_128KiB");
ARDYN_PAIR(framingSubject<Scene::NoBursts>, "framing_no_bursts_128KiB");
ARDYN_PAIR((sidecarSubject<Scene::DirectWay, true>), "sidecar_hash_128KiB");
ARDYN_PAIR((sidecarSubject<Scene::DirectWay, false>), "sidecar_dw_128KiB");
ARDYN_PAIR((sidecarSubject<Scene::Mch, false>), "sidecar_mch_128KiB");
ARDYN_PAIR(recordingWithSidecar<Scene::DirectWay>, "recording_sidecar_dw_128KiB");
ARDYN_PAIR(recordingWithSidecar<Scene::Mch>, "recording_sidecar_mch_128KiB");
BENCHMARK(tcpSubject)->Name("tcp_128KiB/subject")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(tcpReference)->Name("tcp_128KiB/reference")->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    return ardyn::bench::runWithRatios(argc, argv);
}
