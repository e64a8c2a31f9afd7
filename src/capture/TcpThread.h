#pragma once

// One stream of the network delivery: a TCP connection (the console as server
// or as client) and the thread that sends what the stream's capture thread
// puts into its ring. The wire carries the buffers' bytes as they are, in
// order; nothing is read from the peer.

#include "capture/StreamRing.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace ardyn {

// Who may take a server-mode stream: the address its port is bound to and
// the receiving hosts allowed to connect (IPv4, network byte order; empty:
// any). A refused host is closed at once and told to `refused` (from the
// stream's thread: the port and the host's address).
struct TServerAccess {
    std::string bindAddress = "0.0.0.0";
    std::vector<std::uint32_t> allowed;
    std::function<void(int port, const std::string& host)> refused;
    bool allows(std::uint32_t address) const;
};

// Parses a list of IPv4 addresses separated by blanks, commas or semicolons;
// false (with the first entry that is not one in `wrong`) when one is not.
bool parseHostList(const std::string& text, std::vector<std::uint32_t>& addresses, std::string* wrong = nullptr);

class TTcpThread {
public:
    // Connection statuses, as the status readout shows them.
    enum Status : int { Disabled = 0, Disconnected = 1, Started = 2, Connected = 3, Connecting = 4, Error = 5 };
    enum Mode : int { Server = 1, Client = 2 };

    // Server: listens on port at once (status Started, or Error when the port
    // cannot be had). Client: connects to ip:port (Connecting, then
    // Connected, or Error; no second attempt). The sending thread starts.
    TTcpThread(int nwMode, const std::string& ip, std::uint16_t port,
               std::size_t ringBytes = TStreamRing::kDefaultCapacity,
               std::shared_ptr<const TServerAccess> access = nullptr);
    // close().
    ~TTcpThread();
    TTcpThread(const TTcpThread&) = delete;
    TTcpThread& operator=(const TTcpThread&) = delete;

    // Capture thread: queues a whole buffer. False, and nothing queued, when
    // the stream is not connected or its ring has no room for the buffer.
    bool writeData(const void* data, std::size_t size);
    // Ends the send loop (the thread finishes soon after).
    void disable() { run_.store(false, std::memory_order_release); }
    // Server mode, at a recording's stop: the receiving host's connection
    // is closed once the buffer in progress is whole at it (at most
    // kFinishMs; what is still queued then is counted discarded), so that a
    // receiver waiting for the end of the stream ends. The port goes on
    // listening for the next recording. Returns at once; connectionEnded()
    // says when it is done.
    void endConnection() { endsAsked_.fetch_add(1, std::memory_order_acq_rel); }
    bool connectionEnded() const {
        return endsDone_.load(std::memory_order_acquire) ==
               endsAsked_.load(std::memory_order_acquire);
    }
    bool finished() const { return finished_.load(std::memory_order_acquire); }
    // Ends the thread, counts what was still queued as discarded and closes
    // the sockets (the port is free again). Nothing is sent afterwards.
    void close();
    int getStatus() const { return status_.load(std::memory_order_acquire); }

    // Buffers that were queued but never went out whole because the
    // connection ended (a buffer cut off by the end of a connection counts).
    std::uint64_t discardedBuffers() const { return discarded_.load(std::memory_order_relaxed); }
    // Connections of hosts that are not allowed, closed at once.
    std::uint64_t refusedConnections() const { return refused_.load(std::memory_order_relaxed); }
    std::uint64_t sentBytes() const { return sent_.load(std::memory_order_relaxed); }
    std::size_t pendingBytes() const { return ring_.pending(); }

private:
    void run();
    void openServer(std::uint16_t port);
    void startConnecting(const std::string& ip, std::uint16_t port);
    void serveConnections();
    void finishConnecting();
    // Sends what the ring holds, at most `most` bytes.
    void sendWaiting(std::size_t most = SIZE_MAX);
    void finishBuffer();
    void closePeer(Status then);
    // Sender thread: an endConnection() not yet carried out is.
    void endConnectionAsked();

    // How long an ending stream may take to finish the buffer in progress.
    static constexpr int kFinishMs = 200;

    int mode_;
    TStreamRing ring_;
    std::shared_ptr<const TServerAccess> access_;
    std::uint16_t port_ = 0;
    std::atomic<std::uint64_t> refused_{0};
    int listenFd_ = -1;
    int peerFd_ = -1;
    bool connecting_ = false;
    std::atomic<int> status_{Disabled};
    std::atomic<bool> run_{true};
    std::atomic<bool> finished_{false};
    std::atomic<std::uint64_t> endsAsked_{0}; // endConnection() calls
    std::atomic<std::uint64_t> endsDone_{0};  // of them, carried out by the sender
    std::atomic<std::uint64_t> discarded_{0};
    std::atomic<std::uint64_t> sent_{0};
    std::thread thread_;
};

} // namespace ardyn
