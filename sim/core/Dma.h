#pragma once

// The board's DMA: a table of buffer descriptors (N buffers per DMA channel),
// the buffer memory, a 32-bit interrupt counter per DMA channel that wraps,
// a POSIX named semaphore "/kvbus<slot>evnt<dma>" per DMA channel, and a
// generator thread that fills each channel's buffers in ring order at the
// rate of what the channel carries (optionally capped at a number of buffers
// per second), keeping time as a board does when it is held up.

#include "device/abi/ardyn_driver.h"

#include <semaphore.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ardyn::sim {

// What a board offers its DMA. Both calls are made with the board's lock held.
class DmaSource {
public:
    using Filler = std::function<void(std::uint8_t* dst, std::size_t bytes)>;
    virtual ~DmaSource() = default;
    // Bytes per second that DMA channel d carries now; 0 when it is idle.
    virtual double streamRate(int d) = 0;
    // A filler for one buffer of channel d, with the settings of this moment.
    // The filler runs on the generator thread without the lock.
    virtual Filler prepareFill(int d) = 0;
    // Buffers of channel d that fell due but were overwritten before they
    // could be made (the generator was held up longer than the ring lasts):
    // the stream moves past their bytes where it keeps count of them.
    virtual void skip(int d, std::size_t bytes) = 0;
};

class DmaEngine {
public:
    static constexpr int kMaxChannels = 256;

    // maxBuffersPerSecond: a cap per DMA channel; 0 none.
    DmaEngine(std::mutex& lock, DmaSource& source, double maxBuffersPerSecond);
    ~DmaEngine();
    DmaEngine(const DmaEngine&) = delete;
    DmaEngine& operator=(const DmaEngine&) = delete;

    // The following are called with the board's lock held.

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
    void stop();
    void interruptInfo(TIntInfo& info);
    // The source's settings changed: plan again.
    void wake() { cv_.notify_all(); }

    int channels() const { return channels_; }
    int buffersPerChannel() const { return perChannel_; }
    bool running() const { return running_; }
    std::uint32_t counter(int d) const;
    void setCounter(int d, std::uint32_t value);
    static std::string semaphoreName(int slot, int d);

private:
    struct Stream {
        bool scheduled = false;
        std::chrono::steady_clock::time_point next{};
        int position = 0; // ring slot filled next
    };

    void run();
    bool channelLoaded(int d) const;
    // Some stream's next buffer is due already (with the lock held).
    bool behind(std::chrono::steady_clock::time_point now) const;

    std::mutex& lock_;
    DmaSource& source_;
    double maxBuffersPerSecond_;

    int channels_ = 0;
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
    std::vector<sem_t*> semaphores_;
    std::vector<Stream> streams_;
    std::vector<std::uint8_t> staging_; // the generator's buffer under construction

    bool running_ = false;
    std::uint64_t epoch_ = 0; // advances at every stop
    bool stopThread_ = false;
    std::thread thread_;
    std::condition_variable cv_;
};

} // namespace ardyn::sim
