#pragma once

// The board's DMA: a table of buffer descriptors (N buffers per DMA channel),
// the buffer memory, a 32-bit interrupt counter per DMA channel that wraps,
// a POSIX named semaphore "/kvbus<slot>evnt<dma>" per DMA channel, and a
// generator thread that fills each channel's buffers in ring order at the
// rate of what the channel carries (optionally capped at a number of buffers
// per second), catching up as a board's would have delivered when it is
// held up, and keeping count of what it could not deliver on time.

#include "device/abi/ardyn_driver.h"
#include "device/abi/ardyn_sim.h"

#include <semaphore.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ardyn::sim {

// What a board offers its DMA. The calls are made with the board's lock held.
class DmaSource {
public:
    // Makes the next `bytes` of the stream into dst.
    using Filler = std::function<void(std::uint8_t* dst, std::size_t bytes)>;
    virtual ~DmaSource() = default;
    // Bytes per second that DMA channel d carries now; 0 when it is idle.
    virtual double streamRate(int d) = 0;
    // A filler for one buffer of channel d, with the settings of this moment.
    // The filler runs on the generator thread without the lock.
    virtual Filler prepareFill(int d) = 0;
};

class DmaEngine {
public:
    static constexpr int kMaxChannels = 256;

    // maxBuffersPerSecond: a cap per DMA channel; 0 none.
    DmaEngine(std::mutex& lock, DmaSource& source, double maxBuffersPerSecond);
    ~DmaEngine();
    DmaEngine(const DmaEngine&) = delete;
    DmaEngine& operator=(const DmaEngine&) = delete;

    // The following are called with the board's lock held, but for
    // interruptInfo() and delivery(), which take no lock: a reader of the
    // counters never waits for the generator.

    // Allocates the descriptor table and buffers (sizes buffer by buffer) and
    // creates the semaphores of the slot. False with a reason on failure.
    bool open(int channels, int buffersPerChannel, const std::vector<std::uint32_t>& sizes,
              int slot, std::string& error);
    // Stops the transfer, joins the generator, frees everything, removes the semaphores.
    void close(std::unique_lock<std::mutex>& held);
    bool isOpen() const { return memory_ != nullptr; }

    void getBuffers(TMapMemData& data);
    // Takes the sizes of the first Count descriptors of data's table.
    bool load(const TMapMemData& data, std::string& error);
    void start();
    // Once it returns, nothing more is written into the rings or counted
    // until the next start.
    void stop();
    // The counters' table (fixed for the engine's life); Count is 0 while closed.
    void interruptInfo(TIntInfo& info) const;
    // The source's settings changed: plan again.
    void wake() {
        settings_.fetch_add(1, std::memory_order_acq_rel);
        cv_.notify_all();
    }
    // For tests (any thread, no lock): the generator has planned with the
    // settings of the last wake() (or stands stopped), and written or dropped
    // every buffer it planned before: nothing made with older settings lands
    // after this.
    bool settled() const {
        return planned_.load(std::memory_order_acquire) >= settings_.load(std::memory_order_acquire);
    }

    int channels() const { return channels_.load(std::memory_order_acquire); }
    int buffersPerChannel() const { return perChannel_; }
    bool running() const { return running_; }
    std::uint32_t counter(int d) const;
    void setCounter(int d, std::uint32_t value);
    static std::string semaphoreName(int slot, int d);

    // How DMA channel d's buffers were delivered since the engine was opened.
    ArdynSimDmaDelivery delivery(int d) const;
    // The same since the last start() (the transfer just stopped, after stop()).
    ArdynSimDmaDelivery deliveryOfTransfer(int d) const;

private:
    struct Stream {
        std::uint64_t epoch = 0; // the transfer it was planned for
        bool scheduled = false;
        std::chrono::steady_clock::time_point next{};
        int position = 0; // ring slot filled next
    };
    // Delivery figures of one DMA channel: written by the generator, read by anyone.
    struct Figures {
        std::atomic<std::uint64_t> due{0}, made{0}, skipped{0}, bunches{0}, late{0}, lateMaxUs{0}, bytesDue{0};
        std::atomic<std::uint64_t> lateMaxUsTransfer{0};
        ArdynSimDmaDelivery read() const;
    };

    void run();
    bool channelLoaded(int d) const;
    // The generator held its share of a core: rests when it worked more than
    // half of the time (its own CPU time against the clock) since it last
    // looked, so however slow its filling is (a sanitizer), it never takes
    // more than about half a core, even at real-time priority.
    void keepShare(std::unique_lock<std::mutex>& held);

    std::mutex& lock_;
    DmaSource& source_;
    double maxBuffersPerSecond_;

    int perChannel_ = 0;
    int slot_ = 0;
    std::vector<BufferDescriptor> table_;
    std::vector<std::uint32_t> capacity_;
    std::vector<std::uint32_t> loaded_; // sizes taken by MasterLoad
    int loadedCount_ = 0;
    std::uint8_t* memory_ = nullptr;
    std::size_t memoryBytes_ = 0;
    std::vector<std::uint8_t*> buffers_;
    std::vector<InterruptEntry> interrupts_;
    std::atomic<int> channels_{0}; // what interruptInfo() gives: 0 while closed
    std::vector<sem_t*> semaphores_;
    std::vector<Stream> streams_;           // the generator's
    std::vector<std::uint8_t> staging_;     // the generator's buffer under construction
    std::array<Figures, kMaxChannels> figures_;
    std::array<ArdynSimDmaDelivery, kMaxChannels> atStart_{}; // figures when the transfer started

    bool running_ = false;
    // Advances at every start and stop. The generator writes a buffer into
    // the ring and counts it under publish_, for the transfer it planned it
    // for only; stop() advances it under publish_ too.
    std::atomic<std::uint64_t> epoch_{0};
    std::mutex publish_;
    bool stopThread_ = false;
    std::thread thread_;
    std::condition_variable cv_;
    // The generator's share of a core since it last looked.
    std::chrono::nanoseconds cpuMark_{0};
    std::chrono::steady_clock::time_point wallMark_{};
    std::atomic<std::int64_t> priority_{0}; // what the generator was granted
    std::atomic<std::uint64_t> settings_{0}; // advances at every wake()
    std::atomic<std::uint64_t> planned_{0};  // the settings the generator's last plan was done with
};

} // namespace ardyn::sim
