// ardyn-receive: the receiving host's side of the console's network
// delivery. It takes the nine streams (or the ones named) of a console that
// is a TCP server (--connect HOST) or a TCP client (--listen), writes each
// stream to a file of its own and prints each stream's bytes and rate once a
// second.
//
//   ardyn-receive (--connect HOST | --listen) [--port BASE] [--streams 0,1,8]
//                 [--out DIR] [--seconds N] [--until-closed] [--check-counter]
//                 [--sample-rate HZ --frequency HZ [--iq8] [--marks KIND] [--modulation NAME]]
//
// Stream s uses port BASE + s (default base 30000): streams 0 to 7 carry the
// decoder output of channels 1 to 8, stream 8 the IQ recording. The files
// are DIR/stream<s>.bin, the bytes as they came. --until-closed ends once
// every stream that connected was closed by the console (its Stop closes
// them); --check-counter checks each stream against the board simulator's
// counter content and says where it first differs. Told the IQ stream's
// sample rate and frequency, it keeps stream 8 as a SigMF recording, as the
// console keeps its own IQ files: DIR/stream8.sigmf-data with the sidecar
// DIR/stream8.sigmf-meta, written when the stream's first bytes arrive and
// completed at the end: burst annotations from the marks of the mode named
// by --marks, each burst's band (the symbol rate being half the sample
// rate), the measures of the whole ones (their error vectors for the
// modulation named by --modulation), the burst the end cut flagged, the
// data's SHA-512. The wire carries raw bytes only: buffers the console could
// not deliver leave no trace in them, so the sidecar has one capture segment
// and says so.

#include "capture/SigmfRecording.h"

#include <QDateTime>
#include <QString>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using ardyn::sigmfMetaFileName;
using ardyn::TBurstCollector;
using ardyn::TBurstMarks;
using ardyn::TSigmfInfo;
using ardyn::TSigmfRecording;

// Stream 8 carries the IQ recording.
constexpr int kIqStream = 8;

// The modulations the sidecar's measures know by name.
struct ModulationName {
    const char* name;
    ardyn::TSignalType type;
};
constexpr ModulationName kModulations[] = {
    {"BPSK", ardyn::stBPSK}, {"QPSK", ardyn::stQPSK}, {"8PSK", ardyn::st8PSK}, {"16QAM", ardyn::stQAM16}};

// What the sidecar of a received stream says it cannot know.
constexpr const char* kReceivedNote =
    "Received over TCP as raw bytes: buffers the console could not deliver leave no trace in them, so this "
    "recording has one capture segment and its times after such a loss are early.";

std::atomic<bool> gStop{false};

void onSignal(int) {
    gStop = true;
}

const char kUsage[] =
    "usage: ardyn-receive (--connect HOST | --listen) [--port BASE] [--streams 0,1,8]\n"
    "                     [--out DIR] [--seconds N] [--until-closed] [--check-counter]\n"
    "                     [--sample-rate HZ --frequency HZ [--iq8] [--marks KIND] [--modulation NAME]]\n"
    "Takes a console's recording streams (base port + 0 ... 8) into DIR/stream<n>.bin.\n"
    "--until-closed ends when the console has closed every stream that connected.\n"
    "With the IQ stream's sample rate and carrier frequency (Hz; I/Q 16 bit unless --iq8),\n"
    "stream 8 becomes the SigMF recording DIR/stream8.sigmf-data with DIR/stream8.sigmf-meta,\n"
    "each burst annotated from the marks of KIND: start (correlator starts, the default),\n"
    "directway, directway-e3; its band and measures taken at half the sample rate in symbols,\n"
    "its error vector against NAME: BPSK, QPSK, 8PSK or 16QAM (without it: length and power).\n"
    "Losses before the wire are not in the bytes: the sidecar cannot show them.\n"
    "Exit codes: 0 received, 1 a write failed or the counter check differs,\n"
    "2 wrong arguments, 3 no stream was ever connected.\n";

int usage() {
    std::fputs(kUsage, stderr);
    return 2;
}

// A number above 0 and at most hi, or nothing.
std::optional<double> positiveIn(const char* text, double hi) {
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(text, &end);
    if (errno != 0 || end == text || *end != '\0' || !(v > 0) || v > hi)
        return std::nullopt;
    return v;
}

// A whole number from lo to hi, or nothing.
std::optional<long> numberIn(const char* text, long lo, long hi) {
    char* end = nullptr;
    errno = 0;
    const long n = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || n < lo || n > hi)
        return std::nullopt;
    return n;
}

struct Stream {
    int number = 0;
    int listenFd = -1;
    int fd = -1;
    int out = -1;
    bool connected = false;
    bool everConnected = false;
    bool closed = false;
    std::uint64_t bytes = 0;
    std::uint64_t bytesAtLastReport = 0;
    // Counter check: the word being assembled and where the content first differed.
    std::uint8_t partial[8] = {};
    std::uint64_t expectedIndex = 0;
    bool checkStarted = false;
    std::int64_t mismatchAt = -1;
};

int dmaOfStream(int stream) {
    return stream == 8 ? 1 : 2 * stream;
}

void check(Stream& s, const std::uint8_t* data, std::size_t n, std::uint64_t offset) {
    for (std::size_t i = 0; i < n && s.mismatchAt < 0; ++i) {
        const std::uint64_t at = offset + i;
        s.partial[at % 8] = data[i];
        if (at % 8 != 7)
            continue;
        std::uint64_t word = 0;
        std::memcpy(&word, s.partial, 8);
        const std::uint64_t index = word & 0x00FFFFFFFFFFFFFFull;
        if (!s.checkStarted) {
            s.checkStarted = true;
            s.expectedIndex = index;
        }
        const std::uint64_t expected =
            (static_cast<std::uint64_t>(dmaOfStream(s.number)) << 56) | (s.expectedIndex & 0x00FFFFFFFFFFFFFFull);
        if (word != expected)
            s.mismatchAt = static_cast<std::int64_t>(at - 7);
        ++s.expectedIndex;
    }
}

int listenOn(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 1) != 0) {
        std::fprintf(stderr, "ardyn-receive: cannot listen on port %d: %s\n", port, std::strerror(errno));
        ::close(fd);
        return -1;
    }
    return fd;
}

int connectTo(const std::string& host, int port) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0 || !found)
        return -1;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int rc = ::connect(fd, found->ai_addr, found->ai_addrlen);
    ::freeaddrinfo(found);
    if (rc != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

int main(int argc, char** argv) {
    std::string host;
    bool listen = false, untilClosed = false, checkCounter = false;
    int base = 30000;
    double seconds = 0;
    std::string outDir = ".";
    std::vector<int> numbers;
    std::optional<double> sampleRate, frequency;
    bool iq8 = false;
    TBurstMarks marks = TBurstMarks::CorrelatorStart;
    // Without a modulation, bursts get their length and power only.
    ardyn::TSignalType modulation = ardyn::stDEC;
    bool modulationGiven = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (a == "--connect" && hasValue)
            host = argv[++i];
        else if (a == "--listen")
            listen = true;
        else if (a == "--port" && hasValue) {
            // The nine streams take base ... base + 8.
            const auto port = numberIn(argv[++i], 1, 65535 - 8);
            if (!port) {
                std::fprintf(stderr, "ardyn-receive: --port takes a base port from 1 to %d\n", 65535 - 8);
                return 2;
            }
            base = static_cast<int>(*port);
        }
        else if (a == "--out" && hasValue)
            outDir = argv[++i];
        else if (a == "--seconds" && hasValue)
            seconds = std::atof(argv[++i]);
        else if (a == "--until-closed")
            untilClosed = true;
        else if (a == "--check-counter")
            checkCounter = true;
        else if ((a == "--sample-rate" || a == "--frequency") && hasValue) {
            const auto v = positiveIn(argv[++i], 1e12);
            if (!v) {
                std::fprintf(stderr, "ardyn-receive: %s takes a value in Hz above 0\n", a.c_str());
                return 2;
            }
            (a == "--sample-rate" ? sampleRate : frequency) = v;
        } else if (a == "--iq8")
            iq8 = true;
        else if (a == "--marks" && hasValue) {
            const std::string v = argv[++i];
            if (v == "start")
                marks = TBurstMarks::CorrelatorStart;
            else if (v == "directway")
                marks = TBurstMarks::DirectWay;
            else if (v == "directway-e3")
                marks = TBurstMarks::DirectWayE3;
            else {
                std::fprintf(stderr, "ardyn-receive: --marks takes start, directway or directway-e3, not %s\n", v.c_str());
                return 2;
            }
        }
        else if (a == "--modulation" && hasValue) {
            const std::string v = argv[++i];
            const auto* m = std::find_if(std::begin(kModulations), std::end(kModulations),
                                         [&](const ModulationName& n) { return v == n.name; });
            if (m == std::end(kModulations)) {
                std::fprintf(stderr, "ardyn-receive: --modulation takes BPSK, QPSK, 8PSK or 16QAM, not %s\n", v.c_str());
                return 2;
            }
            modulation = m->type;
            modulationGiven = true;
        }
        else if (a == "--streams" && hasValue) {
            std::string list = argv[++i];
            std::size_t at = 0;
            while (at <= list.size()) {
                const std::size_t comma = list.find(',', at);
                const std::string part = list.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
                const auto n = numberIn(part.c_str(), 0, 8);
                if (!n)
                    return usage();
                numbers.push_back(static_cast<int>(*n));
                if (comma == std::string::npos)
                    break;
                at = comma + 1;
            }
        } else
            return usage();
    }
    if (listen == !host.empty())
        return usage();
    if (sampleRate.has_value() != frequency.has_value()) {
        std::fputs("ardyn-receive: --sample-rate and --frequency go together\n", stderr);
        return 2;
    }
    if (modulationGiven && (!sampleRate || iq8)) {
        std::fputs("ardyn-receive: --modulation measures the bursts of I/Q 16 bit: it needs --sample-rate, not --iq8\n",
                   stderr);
        return 2;
    }
    // Stream 8 as a SigMF recording: the pair's names (its sidecar written
    // when the stream begins, an old one removed now).
    const std::string iqData = outDir + (sampleRate ? "/stream8.sigmf-data" : "/stream8.bin");
    if (sampleRate)
        std::remove(sigmfMetaFileName(QString::fromLocal8Bit(iqData)).toLocal8Bit().constData());
    if (numbers.empty())
        numbers = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    std::signal(SIGPIPE, SIG_IGN);

    std::vector<Stream> streams;
    for (const int n : numbers) {
        Stream s;
        s.number = n;
        const std::string path = n == kIqStream ? iqData : outDir + "/stream" + std::to_string(n) + ".bin";
        s.out = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (s.out < 0) {
            std::fprintf(stderr, "ardyn-receive: cannot write %s: %s\n", path.c_str(), std::strerror(errno));
            return 1;
        }
        if (listen && (s.listenFd = listenOn(base + n)) < 0)
            return 1;
        streams.push_back(s);
    }
    std::printf("ardyn-receive: %s port %d, streams", listen ? "listening from" : "connecting to", base);
    for (const Stream& s : streams)
        std::printf(" %d", s.number);
    std::printf("\n");
    std::fflush(stdout);

    const auto begin = Clock::now();
    auto lastReport = begin;
    auto lastConnectTry = begin - std::chrono::seconds(1);
    std::vector<std::uint8_t> buf(1 << 20);
    std::unique_ptr<TSigmfRecording> sidecar; // of stream 8, once it began
    bool iqWriteFailed = false;
    int status = 0;
    while (!gStop) {
        const auto now = Clock::now();
        if (seconds > 0 && now - begin >= std::chrono::duration<double>(seconds))
            break;
        // A console that is a server: connect the streams not yet connected.
        if (!listen && now - lastConnectTry >= std::chrono::milliseconds(100)) {
            lastConnectTry = now;
            for (Stream& s : streams) {
                if (!s.connected && !s.closed && (s.fd = connectTo(host, base + s.number)) >= 0)
                    s.connected = s.everConnected = true;
            }
        }
        std::vector<pollfd> fds;
        std::vector<Stream*> owners;
        for (Stream& s : streams) {
            if (s.connected) {
                fds.push_back({s.fd, POLLIN, 0});
                owners.push_back(&s);
            } else if (listen && !s.closed) {
                fds.push_back({s.listenFd, POLLIN, 0});
                owners.push_back(&s);
            }
        }
        if (::poll(fds.data(), fds.size(), 50) > 0) {
            for (std::size_t i = 0; i < fds.size(); ++i) {
                Stream& s = *owners[i];
                if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                if (!s.connected) {
                    s.fd = ::accept4(s.listenFd, nullptr, nullptr, SOCK_CLOEXEC);
                    s.connected = s.fd >= 0;
                    s.everConnected = s.everConnected || s.connected;
                    continue;
                }
                const ssize_t n = ::recv(s.fd, buf.data(), buf.size(), 0);
                if (n <= 0) {
                    ::close(s.fd);
                    s.fd = -1;
                    s.connected = false;
                    s.closed = true;
                    continue;
                }
                if (checkCounter)
                    check(s, buf.data(), static_cast<std::size_t>(n), s.bytes);
                if (s.number == kIqStream && s.bytes == 0 && sampleRate) {
                    // The IQ stream's first bytes: its start time for the metadata.
                    TSigmfInfo meta;
                    meta.sixteenBit = !iq8;
                    meta.sampleRateHz = *sampleRate;
                    meta.symbolRateHz = *sampleRate / 2; // two samples a symbol
                    meta.frequencyHz = *frequency;
                    meta.start = QDateTime::currentDateTimeUtc();
                    meta.hardware = QStringLiteral("ARDYN board, received over TCP");
                    meta.recorder = QStringLiteral("ardyn-receive");
                    meta.note = QString::fromLatin1(kReceivedNote);
                    QString why;
                    const QString data = QString::fromLocal8Bit(iqData);
                    std::optional<TBurstMarks> iqMarks;
                    std::optional<TBurstCollector::Setup> measure;
                    if (!iq8) {
                        iqMarks = marks;
                        measure = TSigmfRecording::measureSetup(marks, modulation, meta.symbolRateHz);
                    }
                    sidecar = std::make_unique<TSigmfRecording>(data, meta, iqMarks, QStringLiteral("stream 8"), measure);
                    if (!sidecar->begin(&why)) {
                        std::fprintf(stderr, "ardyn-receive: cannot write %s: %s\n",
                                     sigmfMetaFileName(data).toLocal8Bit().constData(), why.toLocal8Bit().constData());
                        status = 1;
                    }
                }
                const std::uint8_t* p = buf.data();
                std::size_t left = static_cast<std::size_t>(n);
                while (left > 0) {
                    const ssize_t w = ::write(s.out, p, left);
                    if (w <= 0) {
                        iqWriteFailed = iqWriteFailed || s.number == kIqStream;
                        std::fprintf(stderr, "ardyn-receive: stream %d: %s\n", s.number, std::strerror(errno));
                        gStop = true;
                        status = 1;
                        break;
                    }
                    p += w;
                    left -= static_cast<std::size_t>(w);
                }
                if (s.number == kIqStream && sidecar && left == 0)
                    sidecar->written(buf.data(), static_cast<std::size_t>(n));
                s.bytes += static_cast<std::uint64_t>(n);
            }
        }
        if (Clock::now() - lastReport >= std::chrono::seconds(1)) {
            const double dt = std::chrono::duration<double>(Clock::now() - lastReport).count();
            lastReport = Clock::now();
            for (Stream& s : streams) {
                std::printf("stream %d: %llu bytes, %.2f MB/s%s\n", s.number, static_cast<unsigned long long>(s.bytes),
                            static_cast<double>(s.bytes - s.bytesAtLastReport) / dt / 1e6,
                            s.connected ? "" : (s.closed ? " (closed)" : " (waiting)"));
                s.bytesAtLastReport = s.bytes;
            }
            std::fflush(stdout);
        }
        if (untilClosed) {
            bool anyClosed = false, anyOpen = false;
            for (const Stream& s : streams) {
                anyClosed = anyClosed || s.closed;
                anyOpen = anyOpen || s.connected;
            }
            if (anyClosed && !anyOpen)
                break;
        }
    }
    for (Stream& s : streams) {
        std::printf("stream %d: %llu bytes in all", s.number, static_cast<unsigned long long>(s.bytes));
        if (checkCounter) {
            if (s.mismatchAt >= 0) {
                std::printf(", counter content differs at byte %lld", static_cast<long long>(s.mismatchAt));
                status = 1;
            } else if (s.bytes % 8 != 0) {
                std::printf(", ends inside a word");
                status = 1;
            } else {
                std::printf(", counter content ok");
            }
        }
        std::printf("\n");
        if (s.fd >= 0)
            ::close(s.fd);
        if (s.listenFd >= 0)
            ::close(s.listenFd);
        ::close(s.out);
    }
    if (sidecar) {
        QString why;
        if (!sidecar->finish(!iqWriteFailed, &why)) {
            std::fprintf(stderr, "ardyn-receive: cannot write %s: %s\n",
                         sidecar->metaFile().toLocal8Bit().constData(), why.toLocal8Bit().constData());
            status = 1;
        }
    }
    const bool anyConnected = std::any_of(streams.begin(), streams.end(), [](const Stream& s) { return s.everConnected; });
    if (!anyConnected && status == 0) {
        std::fprintf(stderr, "ardyn-receive: no stream was connected\n");
        return 3;
    }
    return status;
}
