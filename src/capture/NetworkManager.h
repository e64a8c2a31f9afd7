#pragma once

// Network delivery of recordings: nine streams, one TCP connection each on
// base port + stream (streams 0 to 7 the channels' decoder output, stream 8
// the IQ recording), the console as TCP server or as TCP client. The wire
// carries the buffers' raw bytes.

#include "capture/TcpThread.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <shared_mutex>
#include <string>

namespace ardyn {

class TNetworkManager {
public:
    static constexpr int kStreams = 9;
    static constexpr int kIqStream = 8;
    enum Mode : int { Server = 1, Client = 2, Udp = 3 };

    TNetworkManager();
    ~TNetworkManager();
    TNetworkManager(const TNetworkManager&) = delete;
    TNetworkManager& operator=(const TNetworkManager&) = delete;

    // Both apply (enable, mode): a change stops every stream; enabled server
    // mode then opens the nine listening ports at once. Always true.
    bool setEnable(bool value);
    bool setMode(int netMode);
    bool isEnable() const { return enabled_; }
    int getMode() const { return mode_; }

    // Capture threads: queues a buffer of a stream. 0 when queued; non-zero
    // when the buffer was dropped (stream not connected, or its ring full),
    // which the caller counts as lost.
    int writeData(int stream, const void* data, std::uint32_t size);

    // Recording start: client mode connects the nine streams and waits at
    // most the connection time-out for all of them; true when at least one
    // connected (server and disabled delivery: true at once). `wait` is
    // called between the checks (the window keeps its events going).
    bool startWriting(const std::string& ipAddr, const std::function<void()>& wait = {});
    // Recording stop: once what was queued went out (at most kDrainSeconds
    // while the connections still take data), client connections are
    // closed; in server mode each receiving host's connection is closed
    // (within kEndMs), so a receiver waiting for the end of its streams ends,
    // and the ports go on listening for the next recording.
    void stopWriting(const std::function<void()>& wait = {});
    static constexpr int kDrainSeconds = 3;
    static constexpr int kEndMs = 1000;

    // The status of a stream as the readout shows it.
    int getStatus(int stream) const;
    bool isDataTxStarted() const { return false; }
    // Buffers of a stream that reached the network ring but never went out
    // whole (the connection ended under them).
    std::uint64_t discardedBuffers(int stream) const;
    std::uint64_t sentBytes(int stream) const;

    const std::string& Getip() const { return ip_; }
    void Setip(const std::string& ip) { ip_ = ip; }
    int Getport() const { return port_; }
    void Setport(int port) { port_ = port; }
    int GetconnectionTimeout() const { return timeToConnect_; }
    void SetconnectionTimeout(int seconds) { timeToConnect_ = seconds < 0 ? 0 : seconds; }

    // Server mode: the address the ports are bound to and the receiving
    // hosts allowed (empty: any); taken when the ports are opened next.
    void setServerAccess(TServerAccess access);
    const TServerAccess& serverAccess() const { return *access_; }
    std::uint64_t refusedConnections(int stream) const;

    // Ring size of each stream (32 MiB; tests make it smaller).
    std::size_t ringBytes = TStreamRing::kDefaultCapacity;

private:
    void apply(bool enable, int mode);
    void createAll(int mode);
    void stopAll();
    // Waits until done() (called under the streams' shared lock), at most
    // `most`; `wait` runs between the checks.
    void waitUntil(std::chrono::milliseconds most, const std::function<void()>& wait,
                   const std::function<bool()>& done) const;

    std::string ip_ = "127.0.0.1";
    int port_ = 30000;
    int mode_ = Server;
    bool enabled_ = false;
    int timeToConnect_ = 3;
    // The capture threads write under a shared lock; creating and removing
    // the streams takes it exclusively, so no write meets a stream being freed.
    mutable std::shared_mutex streamsLock_;
    std::array<std::unique_ptr<TTcpThread>, kStreams> streams_;
    // Counts of streams already freed, so that totals survive a reconnection.
    std::array<std::atomic<std::uint64_t>, kStreams> discardedBefore_{};
    std::array<std::atomic<std::uint64_t>, kStreams> sentBefore_{};
    std::array<std::atomic<std::uint64_t>, kStreams> refusedBefore_{};
    std::shared_ptr<const TServerAccess> access_ = std::make_shared<TServerAccess>();
};

} // namespace ardyn
