#pragma once

// The buffers a capture thread took out of the DMA ring, on their way to
// their destination. The capture thread copies a buffer in and goes back to
// waiting for the board; a writer thread of its own takes the buffers out in
// order and hands each to the destination (a file, a shared-memory channel,
// a network ring). A stall of the destination then costs queue room, not
// the DMA ring's few milliseconds. The queue holds at most a byte budget: a
// buffer that does not fit is refused whole and counted, never cut.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace ardyn {

class TCaptureQueue {
public:
    // Writes one whole buffer to the destination; false when the destination
    // failed: what is queued behind it is then dropped and counted, and the
    // queue takes nothing more until reset().
    using Sink = std::function<bool(const std::uint8_t* data, std::uint32_t length)>;

    TCaptureQueue(std::size_t budgetBytes, Sink sink);
    // Stops the writer: what is still queued is dropped (counted); a write
    // in progress is finished first.
    ~TCaptureQueue();
    TCaptureQueue(const TCaptureQueue&) = delete;
    TCaptureQueue& operator=(const TCaptureQueue&) = delete;

    // Capture thread: a copy of the buffer goes to the writer; false (the
    // buffer counted as dropped) when it does not fit the budget or the
    // destination has failed.
    bool push(const std::uint8_t* data, std::uint32_t length);

    // Waits until every queued buffer was written, at most `limit`; false
    // when the time ran out (the buffers stay queued).
    bool drain(std::chrono::milliseconds limit);
    // Drops what is queued (whole buffers, counted); a write in progress is
    // finished. Returns how many were dropped.
    std::uint64_t discard();
    // After a failed destination: the queue takes buffers again.
    void reset();

    // Any thread.
    std::uint64_t dropped() const { return dropped_.load(std::memory_order_relaxed); }
    std::uint64_t written() const { return written_.load(std::memory_order_relaxed); }
    // Bytes queued, with the buffer being written.
    std::size_t queuedBytes() const;
    // The most bytes the queue ever held.
    std::size_t highWaterBytes() const { return highWater_.load(std::memory_order_relaxed); }
    bool failed() const { return failed_.load(std::memory_order_acquire); }
    std::size_t budgetBytes() const { return budget_; }

private:
    void run();
    // Under the mutex: a buffer of this length may be queued.
    bool fits(std::uint32_t length) const;

    const std::size_t budget_;
    Sink sink_;

    mutable std::mutex mutex_;
    std::condition_variable wake_;    // the writer: a buffer came, or stop
    std::condition_variable writeDone_; // a write returned (drain, discard)
    std::deque<std::vector<std::uint8_t>> queued_;
    std::vector<std::vector<std::uint8_t>> spare_; // written buffers, kept for reuse
    std::size_t queuedBytes_ = 0;  // waiting for the writer
    std::size_t writingBytes_ = 0; // the buffer the writer holds
    bool writing_ = false;
    bool stop_ = false;

    std::atomic<bool> failed_{false};
    std::atomic<std::uint64_t> dropped_{0};
    std::atomic<std::uint64_t> written_{0};
    std::atomic<std::size_t> highWater_{0};
    std::thread writer_;
};

} // namespace ardyn
