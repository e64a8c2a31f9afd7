/*
 * Keeps one TCP sender per stream and hands the recordings' data to them. A server's senders are
 * made as soon as it is enabled and stay from one recording to the next; a client's are made by
 * startWriting and removed by stopWriting. streamsLock_ is held shared while senders are used and
 * exclusively while they are created or freed, so none vanishes during a write. The counts of
 * freed senders are kept, so the totals run on.
 */
#include "capture/NetworkManager.h"

#include <chrono>
#include <mutex>
#include <thread>

namespace ardyn {

TNetworkManager::TNetworkManager() = default;

TNetworkManager::~TNetworkManager() {
    stopAll();
}

bool TNetworkManager::setEnable(bool value) {
    apply(value, mode_);
    return true;
}

bool TNetworkManager::setMode(int netMode) {
    apply(enabled_, netMode);
    return true;
}

// Setting the same values again leaves running connections alone. In client mode no sender is made
// here, so nothing connects until startWriting.
void TNetworkManager::apply(bool enable, int mode) {
    if (enable != enabled_ || mode != mode_) {
        stopAll();
        if (mode == Server && enable)
            createAll(Server);
    }
    enabled_ = enable;
    mode_ = mode;
}

void TNetworkManager::createAll(int mode) {
    std::unique_lock lock(streamsLock_);
    // Each stream has its own port, counted up from port_: with port_ at 5000, stream 1 gets 5001.
    for (int s = 0; s < kStreams; ++s)
        streams_[static_cast<std::size_t>(s)] =
            std::make_unique<TTcpThread>(mode, ip_, static_cast<std::uint16_t>(port_ + s), ringBytes, access_);
}

void TNetworkManager::stopAll() {
    // Every send loop is told to end first; each ends within a pass of a
    // millisecond or two (well inside the 300 ms the streams are given), and
    // is then closed (what it still held counted, its port free again) and
    // freed.
    std::unique_lock lock(streamsLock_);
    for (auto& t : streams_) {
        if (t)
            t->disable();
    }
    for (int s = 0; s < kStreams; ++s) {
        auto& t = streams_[static_cast<std::size_t>(s)];
        if (!t)
            continue;
        t->close();
        // The counts are taken after close, which still adds what was held, and before the sender
        // is freed. The exclusive lock keeps readers from seeing a count twice or not at all.
        discardedBefore_[static_cast<std::size_t>(s)] += t->discardedBuffers();
        sentBefore_[static_cast<std::size_t>(s)] += t->sentBytes();
        refusedBefore_[static_cast<std::size_t>(s)] += t->refusedConnections();
        t.reset();
    }
}

// Returns 0 when the sender took the data and 1 otherwise, also for a stream out of range or
// without a sender. The shared lock lets several threads write at once.
int TNetworkManager::writeData(int stream, const void* data, std::uint32_t size) {
    if (stream < 0 || stream >= kStreams)
        return 1;
    std::shared_lock lock(streamsLock_);
    const auto& t = streams_[static_cast<std::size_t>(stream)];
    return t && t->writeData(data, size) ? 0 : 1;
}

bool TNetworkManager::startWriting(const std::string& ipAddr, const std::function<void()>& wait) {
    ip_ = ipAddr;
    if (!enabled_ || mode_ != Client)
        return true;
    stopAll();
    createAll(Client);
    // One check every 20 ms and one more after the last sleep: a timeToConnect_ of 2 gives 101
    // checks over about 2 s, plus the time the wait callback takes.
    const int checks = timeToConnect_ * 50 + 1;
    int connected = 0;
    for (int i = 0; i < checks; ++i) {
        connected = 0;
        for (int s = 0; s < kStreams; ++s)
            connected += getStatus(s) == TTcpThread::Connected ? 1 : 0;
        if (connected == kStreams)
            break;
        if (i + 1 < checks) {
            if (wait)
                wait();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    // All streams connected ends the loop early, but one is enough to succeed.
    return connected > 0;
}

void TNetworkManager::stopWriting(const std::function<void()>& wait) {
    if (!enabled_ || (mode_ != Client && mode_ != Server))
        return;
    // What the recording queued before it stopped still goes out, as long as
    // the connections take it (at most a few seconds).
    waitUntil(std::chrono::seconds(kDrainSeconds), wait, [this] {
        // waitUntil already holds streamsLock_ here, so the senders are asked directly; this
        // class's getStatus would take the lock a second time on the same thread.
        for (auto& t : streams_) {
            if (t && t->getStatus() == TTcpThread::Connected && t->pendingBytes() > 0)
                return false;
        }
        return true;
    });
    if (mode_ == Client) {
        stopAll();
        return;
    }
    // Server: the recording's end is the end of each receiver's stream.
    {
        std::shared_lock lock(streamsLock_);
        for (auto& t : streams_) {
            if (t)
                t->endConnection();
        }
    }
    waitUntil(std::chrono::milliseconds(kEndMs), wait, [this] {
        for (auto& t : streams_) {
            if (t && !t->connectionEnded())
                return false;
        }
        return true;
    });
}

void TNetworkManager::waitUntil(std::chrono::milliseconds most, const std::function<void()>& wait,
                                const std::function<bool()>& done) const {
    const auto until = std::chrono::steady_clock::now() + most;
    for (;;) {
        {
            // The lock covers only the check, not the callback or the sleep, so others can take it
            // in between. The condition is tested before the deadline, hence at least once, and
            // callers go on whichever ended the wait.
            std::shared_lock lock(streamsLock_);
            if (done())
                return;
        }
        if (std::chrono::steady_clock::now() >= until)
            return;
        if (wait)
            wait();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

int TNetworkManager::getStatus(int stream) const {
    if (!enabled_ || stream < 0 || stream >= kStreams)
        return TTcpThread::Disabled;
    std::shared_lock lock(streamsLock_);
    const auto& t = streams_[static_cast<std::size_t>(stream)];
    if (mode_ == Server)
        return t ? t->getStatus() : TTcpThread::Disabled;
    // A client without senders reports Disconnected, as it has none before its first startWriting;
    // a server without them reports Disabled.
    if (mode_ == Client)
        return t ? t->getStatus() : TTcpThread::Disconnected;
    return TTcpThread::Disabled;
}

std::uint64_t TNetworkManager::discardedBuffers(int stream) const {
    if (stream < 0 || stream >= kStreams)
        return 0;
    std::shared_lock lock(streamsLock_);
    const auto& t = streams_[static_cast<std::size_t>(stream)];
    return discardedBefore_[static_cast<std::size_t>(stream)] + (t ? t->discardedBuffers() : 0);
}

std::uint64_t TNetworkManager::sentBytes(int stream) const {
    if (stream < 0 || stream >= kStreams)
        return 0;
    std::shared_lock lock(streamsLock_);
    const auto& t = streams_[static_cast<std::size_t>(stream)];
    return sentBefore_[static_cast<std::size_t>(stream)] + (t ? t->sentBytes() : 0);
}

void TNetworkManager::setServerAccess(TServerAccess access) {
    // A new object replaces the old one instead of changing it; createAll passes the current
    // pointer to the senders it makes.
    access_ = std::make_shared<const TServerAccess>(std::move(access));
}

std::uint64_t TNetworkManager::refusedConnections(int stream) const {
    if (stream < 0 || stream >= kStreams)
        return 0;
    std::shared_lock lock(streamsLock_);
    const auto& t = streams_[static_cast<std::size_t>(stream)];
    return refusedBefore_[static_cast<std::size_t>(stream)] + (t ? t->refusedConnections() : 0);
}

} // namespace ardyn
