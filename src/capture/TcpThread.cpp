#include "capture/TcpThread.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace ardyn {

namespace {

// How long the send loop waits for its sockets at most before it looks at
// its run flag and its ring again.
constexpr int kPollMs = 1;

void closeFd(int& fd) {
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

} // namespace

bool TServerAccess::allows(std::uint32_t address) const {
    return allowed.empty() || std::find(allowed.begin(), allowed.end(), address) != allowed.end();
}

bool parseHostList(const std::string& text, std::vector<std::uint32_t>& addresses, std::string* wrong) {
    addresses.clear();
    std::string entry;
    const auto take = [&]() {
        if (entry.empty())
            return true;
        in_addr a{};
        if (::inet_pton(AF_INET, entry.c_str(), &a) != 1) {
            if (wrong)
                *wrong = entry;
            return false;
        }
        addresses.push_back(a.s_addr);
        entry.clear();
        return true;
    };
    for (const char c : text) {
        if (c == ' ' || c == ',' || c == ';' || c == '\t' || c == '\n') {
            if (!take())
                return false;
        } else {
            entry += c;
        }
    }
    return take();
}

TTcpThread::TTcpThread(int nwMode, const std::string& ip, std::uint16_t port, std::size_t ringBytes,
                       std::shared_ptr<const TServerAccess> access)
    : mode_(nwMode), ring_(ringBytes), access_(access ? std::move(access) : std::make_shared<TServerAccess>()),
      port_(port) {
    if (mode_ == Server)
        openServer(port);
    else
        startConnecting(ip, port);
    thread_ = std::thread([this] { run(); });
}

TTcpThread::~TTcpThread() {
    close();
}

void TTcpThread::close() {
    disable();
    if (thread_.joinable())
        thread_.join();
    if (peerFd_ >= 0 || listenFd_ >= 0)
        discarded_.fetch_add(ring_.discard(), std::memory_order_relaxed);
    closeFd(peerFd_);
    closeFd(listenFd_);
}

void TTcpThread::openServer(std::uint16_t port) {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const int on = 1;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    if (listenFd_ < 0 || ::inet_pton(AF_INET, access_->bindAddress.c_str(), &addr.sin_addr) != 1 || ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
        ::bind(listenFd_, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listenFd_, 4) != 0) {
        closeFd(listenFd_);
        status_.store(Error, std::memory_order_release);
        return;
    }
    status_.store(Started, std::memory_order_release);
}

void TTcpThread::startConnecting(const std::string& ip, std::uint16_t port) {
    status_.store(Disconnected, std::memory_order_release);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    if (::inet_pton(AF_INET, ip.c_str(), &addr.sin_addr) != 1) {
        status_.store(Error, std::memory_order_release);
        return;
    }
    peerFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (peerFd_ < 0) {
        status_.store(Error, std::memory_order_release);
        return;
    }
    if (::connect(peerFd_, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) {
        status_.store(Connected, std::memory_order_release);
    } else if (errno == EINPROGRESS) {
        connecting_ = true;
        status_.store(Connecting, std::memory_order_release);
    } else {
        closeFd(peerFd_);
        status_.store(Error, std::memory_order_release);
    }
}

bool TTcpThread::writeData(const void* data, std::size_t size) {
    if (getStatus() != Connected)
        return false;
    return ring_.write(data, size);
}

void TTcpThread::closePeer(Status then) {
    closeFd(peerFd_);
    connecting_ = false;
    status_.store(then, std::memory_order_release);
    // What was queued for this connection cannot reach its receiver whole.
    discarded_.fetch_add(ring_.discard(), std::memory_order_relaxed);
}

void TTcpThread::run() {
    for (;;) {
        if (!run_.load(std::memory_order_acquire)) {
            // Told to end in the middle of a buffer: it is finished first (for
            // at most a moment), so the receiver never gets a torn one.
            finishBuffer();
            break;
        }
        endConnectionAsked();
        if (mode_ == Server)
            serveConnections();
        else if (connecting_)
            finishConnecting();
        if (peerFd_ >= 0 && getStatus() == Connected)
            sendWaiting();
        else {
            pollfd none{};
            ::poll(&none, 0, kPollMs);
        }
    }
    finished_.store(true, std::memory_order_release);
}

void TTcpThread::finishBuffer() {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kFinishMs);
    while (peerFd_ >= 0 && getStatus() == Connected && ring_.toBoundary() > 0 &&
           std::chrono::steady_clock::now() < until)
        sendWaiting(ring_.toBoundary());
}

void TTcpThread::endConnectionAsked() {
    const std::uint64_t asked = endsAsked_.load(std::memory_order_acquire);
    if (asked == endsDone_.load(std::memory_order_relaxed))
        return;
    if (peerFd_ >= 0) {
        finishBuffer();
        // Whatever the receiver sent is read first: a socket closed with
        // unread data would reset the connection and lose what is on its way.
        char sink[512];
        while (::recv(peerFd_, sink, sizeof sink, MSG_DONTWAIT) > 0) {
        }
        closePeer(mode_ == Server ? Started : Disconnected);
    }
    endsDone_.store(asked, std::memory_order_release);
}

void TTcpThread::serveConnections() {
    if (listenFd_ < 0)
        return;
    // The first connection is served; later ones are refused while it lasts.
    for (;;) {
        sockaddr_in peer{};
        socklen_t peerSize = sizeof peer;
        const int fd =
            ::accept4(listenFd_, reinterpret_cast<sockaddr*>(&peer), &peerSize, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0)
            break;
        // A host that is not allowed gets nothing: closed at once, and said.
        if (!access_->allows(peer.sin_addr.s_addr)) {
            // Counted and said before the host sees its connection end.
            refused_.fetch_add(1, std::memory_order_relaxed);
            if (access_->refused) {
                char text[INET_ADDRSTRLEN] = {};
                ::inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
                access_->refused(port_, text);
            }
            ::close(fd);
            continue;
        }
        if (peerFd_ >= 0) {
            ::close(fd);
            continue;
        }
        peerFd_ = fd;
        // A buffer queued as the last connection ended goes nowhere.
        discarded_.fetch_add(ring_.discard(), std::memory_order_relaxed);
        status_.store(Connected, std::memory_order_release);
    }
}

void TTcpThread::finishConnecting() {
    pollfd p{peerFd_, POLLOUT, 0};
    if (::poll(&p, 1, kPollMs) <= 0)
        return;
    int error = 0;
    socklen_t len = sizeof error;
    ::getsockopt(peerFd_, SOL_SOCKET, SO_ERROR, &error, &len);
    connecting_ = false;
    if (error != 0) {
        closeFd(peerFd_);
        status_.store(Error, std::memory_order_release);
        return;
    }
    status_.store(Connected, std::memory_order_release);
}

void TTcpThread::sendWaiting(std::size_t most) {
    pollfd p{peerFd_, POLLIN | POLLOUT, 0};
    const std::size_t waiting = ring_.pending();
    if (waiting == 0)
        p.events = POLLIN;
    if (::poll(&p, 1, kPollMs) <= 0)
        return;
    if (p.revents & (POLLERR | POLLNVAL)) {
        closePeer(Error);
        return;
    }
    if (p.revents & (POLLIN | POLLHUP)) {
        // Nothing is expected from the peer: readable means it closed (or
        // sent something, which is read and ignored).
        char sink[512];
        const ssize_t n = ::recv(peerFd_, sink, sizeof sink, MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
            closePeer(mode_ == Server ? Started : Disconnected);
            return;
        }
    }
    if (!(p.revents & POLLOUT))
        return;
    // Sends what lies together in the ring; a partial send resumes where the
    // socket stopped taking bytes.
    for (int piece = 0; piece < 2 && most > 0; ++piece) {
        auto bytes = ring_.readable();
        if (bytes.empty())
            break;
        bytes = bytes.first(std::min(bytes.size(), most));
        const ssize_t n = ::send(peerFd_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
                break;
            closePeer(mode_ == Server ? Started : Disconnected);
            return;
        }
        ring_.consume(static_cast<std::size_t>(n));
        sent_.fetch_add(static_cast<std::uint64_t>(n), std::memory_order_relaxed);
        most -= static_cast<std::size_t>(n);
        if (static_cast<std::size_t>(n) < bytes.size())
            break;
    }
}

} // namespace ardyn
