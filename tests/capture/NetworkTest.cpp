// Network delivery over loopback with a real peer: server and client modes,
// ports, statuses, what a receiver gets (every byte, whole buffers, in
// order), a receiver that stalls, and the time the ports take to close.

#include "capture/NetworkManager.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

namespace ardyn {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// "At once" for the operator: the nine streams end and free their ports
// well within a second. Idle, a release build takes a few milliseconds; the
// bound leaves room for a sanitizer build on a busy two-core machine
// (375 ms seen under AddressSanitizer), and ThreadSanitizer, which runs
// threads far slower, is given more.
#if defined(__SANITIZE_THREAD__)
constexpr auto kStopBound = 3000ms;
#else
constexpr auto kStopBound = 1000ms;
#endif

// A loopback socket: listening on port (port 0: any), or connected to it.
int listenOn(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 4) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// receiveBuffer: the socket's receive buffer, set before it connects (0:
// the system's).
int connectTo(int port, int receiveBuffer = 0) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (receiveBuffer > 0)
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Nine consecutive ports that nothing holds now.
int freeBasePort() {
    std::mt19937 rng(static_cast<unsigned>(::getpid()) * 7919u + static_cast<unsigned>(Clock::now().time_since_epoch().count()));
    for (int attempt = 0; attempt < 200; ++attempt) {
        const int base = 20000 + static_cast<int>(rng() % 30000);
        bool all = true;
        for (int s = 0; s < 9 && all; ++s) {
            const int fd = listenOn(base + s);
            all = fd >= 0;
            if (fd >= 0)
                ::close(fd);
        }
        if (all)
            return base;
    }
    return -1;
}

template <typename Pred> bool waitFor(Pred p, std::chrono::milliseconds most = 3000ms) {
    const auto until = Clock::now() + most;
    while (!p()) {
        if (Clock::now() > until)
            return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

// Reads what arrives on fd until size bytes came or the time is up.
std::vector<std::uint8_t> receive(int fd, std::size_t size, std::chrono::milliseconds most = 5000ms) {
    std::vector<std::uint8_t> got;
    const auto until = Clock::now() + most;
    std::vector<std::uint8_t> buf(1 << 16);
    while (got.size() < size && Clock::now() < until) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0)
            continue;
        const ssize_t n = ::recv(fd, buf.data(), buf.size(), 0);
        if (n <= 0)
            break;
        got.insert(got.end(), buf.begin(), buf.begin() + n);
    }
    return got;
}

// Buffer k of a stream: its index in every 32-bit word.
std::vector<std::uint8_t> bufferNumber(std::uint32_t k, std::size_t bytes) {
    std::vector<std::uint8_t> b(bytes);
    for (std::size_t i = 0; i + 4 <= bytes; i += 4)
        std::memcpy(b.data() + i, &k, 4);
    return b;
}

class Network : public ::testing::Test {
protected:
    void SetUp() override {
        base = freeBasePort();
        ASSERT_GT(base, 0);
        net.Setport(base);
    }
    int base = -1;
    TNetworkManager net;
};

TEST_F(Network, ServerModeDeliversEveryByteOfAStreamOnItsOwnPort) {
    EXPECT_EQ(net.getStatus(8), TTcpThread::Disabled);
    net.setEnable(true);
    for (int s = 0; s < 9; ++s)
        EXPECT_EQ(net.getStatus(s), TTcpThread::Started) << s;
    EXPECT_TRUE(net.startWriting("0.0.0.0"));
    // Nothing connected to stream 3: its buffer is dropped and said so.
    const auto first = bufferNumber(1, 4096);
    EXPECT_NE(net.writeData(3, first.data(), 4096), 0);

    const int peer = connectTo(base + 3);
    ASSERT_GE(peer, 0);
    ASSERT_TRUE(waitFor([&] { return net.getStatus(3) == TTcpThread::Connected; }));
    std::vector<std::uint8_t> sent;
    for (std::uint32_t k = 0; k < 64; ++k) {
        const auto b = bufferNumber(k, 65536);
        ASSERT_EQ(net.writeData(3, b.data(), static_cast<std::uint32_t>(b.size())), 0);
        sent.insert(sent.end(), b.begin(), b.end());
    }
    EXPECT_EQ(receive(peer, sent.size()), sent);
    EXPECT_EQ(net.getStatus(4), TTcpThread::Started);

    // The receiver goes away: the stream listens again.
    ::close(peer);
    EXPECT_TRUE(waitFor([&] { return net.getStatus(3) == TTcpThread::Started; }));
}

// Reads until the peer ends the stream (or the time is up): what came, and
// whether the end came.
std::pair<std::vector<std::uint8_t>, bool> receiveToEnd(int fd,
                                                        std::chrono::milliseconds most = 10000ms) {
    std::vector<std::uint8_t> got;
    const auto until = Clock::now() + most;
    std::vector<std::uint8_t> buf(1 << 16);
    while (Clock::now() < until) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0)
            continue;
        const ssize_t n = ::recv(fd, buf.data(), buf.size(), 0);
        if (n <= 0)
            return {got, n == 0};
        got.insert(got.end(), buf.begin(), buf.begin() + n);
    }
    return {got, false};
}

// A server-mode Stop: what was queued goes out first, then each receiver's
// connection ends (a receiver that reads to the end of its stream ends
// too), and the ports stay open: a receiver connects again for the next
// recording. One receiver reads all along, one stalls: the stop still ends
// within its bound and what the stalled one gets is whole buffers, the rest
// counted.
TEST_F(Network, AServerModeStopEndsEachReceiversStreamAndKeepsThePortsOpen) {
    net.ringBytes = 4 << 20;
    net.setEnable(true);
    constexpr std::size_t kBuffer = 65536;
    const int reading = connectTo(base + 3);
    const int stalled = connectTo(base + 8, 4096); // takes little into its socket
    ASSERT_GE(reading, 0);
    ASSERT_GE(stalled, 0);
    ASSERT_TRUE(waitFor([&] {
        return net.getStatus(3) == TTcpThread::Connected &&
               net.getStatus(8) == TTcpThread::Connected;
    }));
    EXPECT_TRUE(net.startWriting("0.0.0.0"));
    std::vector<std::uint8_t> sent;
    std::uint32_t queuedStalled = 0;
    for (std::uint32_t k = 0; k < 64; ++k) {
        const auto b = bufferNumber(k, kBuffer);
        ASSERT_EQ(net.writeData(3, b.data(), kBuffer), 0);
        sent.insert(sent.end(), b.begin(), b.end());
        if (net.writeData(8, b.data(), kBuffer) == 0)
            ++queuedStalled;
    }
    std::pair<std::vector<std::uint8_t>, bool> got;
    std::thread reader([&] { got = receiveToEnd(reading); });
    const auto start = Clock::now();
    net.stopWriting();
    const auto took = Clock::now() - start;
    reader.join();
    EXPECT_EQ(got.first, sent);
    EXPECT_TRUE(got.second) << "the stream did not end";
    EXPECT_LT(took, std::chrono::seconds(TNetworkManager::kDrainSeconds) +
                        std::chrono::milliseconds(TNetworkManager::kEndMs) + kStopBound);
    EXPECT_EQ(net.getStatus(3), TTcpThread::Started);
    EXPECT_EQ(net.getStatus(8), TTcpThread::Started);
    // The stalled receiver reads at last: the stream in order, then its end;
    // every buffer that never reached it whole (one cut off by the end
    // included) is counted.
    const auto late = receiveToEnd(stalled);
    EXPECT_TRUE(late.second);
    const std::vector<std::uint8_t>& stream = late.first;
    for (std::size_t at = 0; at < stream.size(); at += kBuffer) {
        const std::size_t n = std::min(kBuffer, stream.size() - at);
        ASSERT_EQ(
            0,
            std::memcmp(stream.data() + at,
                        bufferNumber(static_cast<std::uint32_t>(at / kBuffer), kBuffer).data(), n));
    }
    EXPECT_EQ(stream.size() / kBuffer + net.discardedBuffers(8), queuedStalled);
    EXPECT_GT(net.discardedBuffers(8), 0u);
    EXPECT_EQ(net.discardedBuffers(3), 0u);
    ::close(reading);
    ::close(stalled);

    // The next recording: the receiver connects again and gets it.
    const int again = connectTo(base + 3);
    ASSERT_GE(again, 0);
    ASSERT_TRUE(waitFor([&] { return net.getStatus(3) == TTcpThread::Connected; }));
    EXPECT_TRUE(net.startWriting("0.0.0.0"));
    const auto next = bufferNumber(99, kBuffer);
    ASSERT_EQ(net.writeData(3, next.data(), kBuffer), 0);
    net.stopWriting();
    const auto second = receiveToEnd(again);
    EXPECT_EQ(second.first, next);
    EXPECT_TRUE(second.second);
    ::close(again);
}

// Server mode takes only the receiving hosts allowed: another host's
// connection is closed at once and said; the ports are bound to the
// address the settings give.
TEST_F(Network, OnlyAllowedReceiversGetAStream) {
    std::vector<std::uint32_t> hosts;
    ASSERT_TRUE(parseHostList("10.9.8.7, 192.0.2.1", hosts));
    ASSERT_EQ(hosts.size(), 2u);
    std::string wrong;
    EXPECT_FALSE(parseHostList("10.9.8.7 localhost", hosts, &wrong));
    EXPECT_EQ(wrong, "localhost");
    EXPECT_TRUE(parseHostList(" ", hosts));
    EXPECT_TRUE(hosts.empty());

    std::mutex m;
    std::vector<std::pair<int, std::string>> refused;
    TServerAccess access;
    access.bindAddress = "127.0.0.1";
    ASSERT_TRUE(parseHostList("192.0.2.1", access.allowed));
    access.refused = [&](int port, const std::string& host) {
        std::lock_guard lock(m);
        refused.emplace_back(port, host);
    };
    net.setServerAccess(access);
    net.setEnable(true);
    EXPECT_EQ(net.getStatus(8), TTcpThread::Started);
    const int peer = connectTo(base + 8);
    ASSERT_GE(peer, 0);
    // Closed at once: the peer reads the end of the stream; the refusal is
    // counted and said before that.
    EXPECT_TRUE(receive(peer, 1, 2000ms).empty());
    EXPECT_EQ(net.getStatus(8), TTcpThread::Started);
    EXPECT_EQ(net.refusedConnections(8), 1u);
    {
        std::lock_guard lock(m);
        ASSERT_EQ(refused.size(), 1u);
        EXPECT_EQ(refused[0], std::make_pair(base + 8, std::string("127.0.0.1")));
    }
    ::close(peer);
    net.setEnable(false);

    // This host allowed: served.
    ASSERT_TRUE(parseHostList("192.0.2.1 127.0.0.1", access.allowed));
    net.setServerAccess(access);
    net.setEnable(true);
    const int allowed = connectTo(base + 8);
    ASSERT_GE(allowed, 0);
    EXPECT_TRUE(waitFor([&] { return net.getStatus(8) == TTcpThread::Connected; }));
    ::close(allowed);
    net.setEnable(false);

    // An address that is not the station's: the ports cannot be had.
    access.bindAddress = "192.0.2.1";
    net.setServerAccess(access);
    net.setEnable(true);
    EXPECT_EQ(net.getStatus(8), TTcpThread::Error);
}

TEST_F(Network, LeavingTheRemoteHostFreesAllNinePortsAtOnce) {
    net.setEnable(true);
    const int peer = connectTo(base + 8);
    ASSERT_GE(peer, 0);
    const auto start = Clock::now();
    net.setEnable(false);
    EXPECT_LT(Clock::now() - start, kStopBound);
    for (int s = 0; s < 9; ++s) {
        const int fd = listenOn(base + s);
        EXPECT_GE(fd, 0) << "port " << base + s << " still held";
        if (fd >= 0)
            ::close(fd);
    }
    EXPECT_EQ(net.getStatus(8), TTcpThread::Disabled);
    ::close(peer);
}

TEST_F(Network, ClientModeWaitsTheTimeOutForAReceiverThatTakesSomePorts) {
    const int ch0 = listenOn(base + 0);
    const int iq = listenOn(base + 8);
    ASSERT_GE(ch0, 0);
    ASSERT_GE(iq, 0);
    net.setMode(TNetworkManager::Client);
    net.setEnable(true);
    net.SetconnectionTimeout(1);
    const auto start = Clock::now();
    EXPECT_TRUE(net.startWriting("127.0.0.1"));
    EXPECT_GE(Clock::now() - start, 900ms); // the whole time-out: not all nine connected
    EXPECT_EQ(net.getStatus(0), TTcpThread::Connected);
    EXPECT_EQ(net.getStatus(8), TTcpThread::Connected);
    EXPECT_EQ(net.getStatus(5), TTcpThread::Error);
    const int peer = ::accept(iq, nullptr, nullptr);
    const auto b = bufferNumber(9, 8192);
    ASSERT_EQ(net.writeData(8, b.data(), 8192), 0);
    EXPECT_EQ(receive(peer, 8192), b);
    net.stopWriting();
    EXPECT_EQ(net.getStatus(8), TTcpThread::Disconnected); // client threads gone
    ::close(peer);
    ::close(ch0);
    ::close(iq);

    // No receiver at all: a time-out of 0 (a negative one is taken as 0)
    // checks once and fails at once.
    net.SetconnectionTimeout(-5);
    EXPECT_EQ(net.GetconnectionTimeout(), 0);
    EXPECT_FALSE(net.startWriting("127.0.0.1"));
}

// A receiver that stops reading for a while: the console goes on, buffers
// that do not fit are dropped whole and counted, and what the receiver gets
// when it reads again is a sequence of whole buffers in order.
TEST_F(Network, AStalledReceiverGetsWholeBuffersInOrderAndTheRestIsCounted) {
    net.ringBytes = 1 << 20;
    net.setEnable(true);
    const int peer = connectTo(base + 1);
    ASSERT_GE(peer, 0);
    ASSERT_TRUE(waitFor([&] { return net.getStatus(1) == TTcpThread::Connected; }));
    constexpr std::size_t kBuffer = 65536;
    std::uint32_t queued = 0, dropped = 0;
    for (std::uint32_t k = 0; k < 400; ++k) {
        const auto b = bufferNumber(k, kBuffer);
        if (net.writeData(1, b.data(), kBuffer) == 0)
            ++queued;
        else
            ++dropped;
    }
    EXPECT_GT(dropped, 0u);
    const auto got = receive(peer, static_cast<std::size_t>(queued) * kBuffer);
    ASSERT_EQ(got.size(), static_cast<std::size_t>(queued) * kBuffer);
    std::int64_t last = -1;
    for (std::size_t at = 0; at < got.size(); at += kBuffer) {
        std::uint32_t k = 0;
        std::memcpy(&k, got.data() + at, 4);
        EXPECT_GT(static_cast<std::int64_t>(k), last) << "buffer at " << at;
        last = k;
        const auto whole = bufferNumber(k, kBuffer);
        ASSERT_EQ(0, std::memcmp(got.data() + at, whole.data(), kBuffer)) << "torn buffer " << k;
    }
    ::close(peer);
}

TEST_F(Network, UdpModeMakesNoStreamAndDropsEverything) {
    net.setMode(TNetworkManager::Udp);
    net.setEnable(true);
    EXPECT_TRUE(net.startWriting("127.0.0.1"));
    const auto b = bufferNumber(1, 1024);
    EXPECT_NE(net.writeData(8, b.data(), 1024), 0);
    EXPECT_EQ(net.getStatus(8), TTcpThread::Disabled);
}

} // namespace
} // namespace ardyn
