// The recording paths against bare references measured in the same run:
//  - file: 128 KiB buffers through the capture thread's recorder into a file,
//    against a bare write() loop of the same buffers into the same folder;
//  - tcp: the same buffers through the network stream (ring and sender) to
//    a loopback receiver, against a bare blocking send loop over loopback.
//  - mark_scan: the burst-mark scan of the same buffers (IQ 16 bit with a
//    DirectWay burst every 4000 samples), against writing them to a file;
//  - sidecar: what an IQ recording's writer thread adds per buffer (the
//    SHA-512 and the scan), against the same write; sidecar_measured also
//    frames and measures each burst as the burst list does (QPSK).
// Throughput ratio = reference time / subject time (the reporter prints
// subject / reference: the file case needs at most 1.11, the TCP case 1.25,
// the mark scan 0.1; the sidecar's is reported).

#include "RatioReporter.h"
#include "capture/BufferRecorder.h"
#include "capture/BurstMarkScanner.h"
#include "capture/SigmfRecording.h"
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

const std::vector<std::uint8_t>& buffer() {
    static const std::vector<std::uint8_t> b = [] {
        std::vector<std::uint8_t> v(kBuffer);
        for (std::size_t i = 0; i < v.size(); ++i)
            v[i] = static_cast<std::uint8_t>(i * 31);
        return v;
    }();
    return b;
}

void fileSubject(benchmark::State& state) {
    TarvoLibrary tarvo;
    TNetworkManager network;
    TBufferRecorder recorder(8, tarvo, network);
    const QString path = folder().filePath(QStringLiteral("subject.bin"));
    for (auto _ : state) {
        // As recording control starts a file recording: the file made empty first.
        TRecordFile::createEmpty(path);
        TRecordOrder order;
        order.fileName = path;
        order.diskMargin = 0;
        recorder.order(order);
        for (int i = 0; i < kBuffersPerIteration; ++i) {
            // The board paces a capture thread: at any rate the disk keeps
            // up with, a few buffers wait at most. Unpaced, this loop would
            // fill the queue with the whole iteration and measure copies
            // into memory no cache holds.
            while (recorder.queuedBytes() >= kPacedBacklog)
                std::this_thread::sleep_for(std::chrono::microseconds(20)); // a capture thread waits for the board

            recorder.record(buffer().data(), kBuffer);
        }
        recorder.close();
    }
    state.SetBytesProcessed(state.iterations() * kBuffersPerIteration * static_cast<std::int64_t>(kBuffer));
}

void fileReference(benchmark::State& state) {
    const QByteArray path = folder().filePath(QStringLiteral("reference.bin")).toLocal8Bit();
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
    state.SetBytesProcessed(state.iterations() * kBuffersPerIteration * static_cast<std::int64_t>(kBuffer));
}

// IQ 16-bit buffers with DirectWay marks: a burst of 3200 samples every 4000.
const std::vector<std::uint8_t>& markedBuffer() {
    static const std::vector<std::uint8_t> b = [] {
        std::vector<std::uint32_t> words(kBuffer / 4);
        for (std::size_t i = 0; i < words.size(); ++i) {
            // Every other sample symbol-timed (bit 0 of I).
            words[i] = static_cast<std::uint32_t>((i * 2654435761u) & 0xFFE0FFE0u) | (i % 2 == 0 ? 1u : 0u);
            if (i % 4000 == 0)
                words[i] |= 0x10u << 16;
            if (i % 4000 == 3200)
                words[i] |= 0x1u << 16;
        }
        std::vector<std::uint8_t> v(kBuffer);
        std::memcpy(v.data(), words.data(), kBuffer);
        return v;
    }();
    return b;
}

void markScanSubject(benchmark::State& state) {
    TBurstMarkScanner scanner(TBurstMarkScanner::Marks::DirectWay);
    std::uint64_t bursts = 0;
    for (auto _ : state) {
        for (int i = 0; i < kBuffersPerIteration; ++i)
            scanner.scan(markedBuffer().data(), kBuffer, [&](const TMarkedBurst&) { ++bursts; });
    }
    benchmark::DoNotOptimize(bursts);
    state.SetBytesProcessed(state.iterations() * kBuffersPerIteration * static_cast<std::int64_t>(kBuffer));
}

void sidecar(benchmark::State& state, bool measured) {
    TSigmfInfo info;
    info.sampleRateHz = 15.2e6;
    std::optional<TBurstCollector::Setup> measure;
    if (measured)
        measure = TBurstCollector::Setup{TBurstMarks::DirectWay, stQPSK, 7.6e6, 15.2e6, 0.1}; // as a recording
    TSigmfRecording sidecar(folder().filePath(QStringLiteral("sidecar.bin")), info,
                            TBurstMarkScanner::Marks::DirectWay, QStringLiteral("DirectWay ch1"), measure);
    sidecar.begin();
    for (auto _ : state) {
        for (int i = 0; i < kBuffersPerIteration; ++i)
            sidecar.written(markedBuffer().data(), kBuffer);
    }
    sidecar.finish(true);
    state.SetBytesProcessed(state.iterations() * kBuffersPerIteration * static_cast<std::int64_t>(kBuffer));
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

BENCHMARK(fileSubject)->Name("file_128KiB/subject")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(fileReference)->Name("file_128KiB/reference")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(markScanSubject)->Name("mark_scan_128KiB/subject")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(fileReference)->Name("mark_scan_128KiB/reference")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(sidecar, plain, false)->Name("sidecar_128KiB/subject")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(fileReference)->Name("sidecar_128KiB/reference")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(sidecar, measured, true)->Name("sidecar_measured_128KiB/subject")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(fileReference)->Name("sidecar_measured_128KiB/reference")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(tcpSubject)->Name("tcp_128KiB/subject")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(tcpReference)->Name("tcp_128KiB/reference")->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    return ardyn::bench::runWithRatios(argc, argv);
}
