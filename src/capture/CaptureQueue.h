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
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace ardyn {

// The memory the queues of a recording may hold together. A queue takes room
// for a buffer before it copies it and gives the room back once the buffer
// was written or dropped; several queues (one per capture thread) share one
// budget, so a stalled destination may use what the others do not.
class TQueueBudget {
public:
    explicit TQueueBudget(std::size_t limitBytes) : limit_(limitBytes) {}
    // Room for length bytes, unless that passes the limit.
    bool take(std::size_t length);
    void give(std::size_t length) { used_.fetch_sub(length, std::memory_order_acq_rel); }
    // A new limit holds for the next take().
    void setLimit(std::size_t limitBytes) { limit_.store(limitBytes, std::memory_order_relaxed); }
    std::size_t limit() const { return limit_.load(std::memory_order_relaxed); }
    std::size_t used() const { return used_.load(std::memory_order_relaxed); }
    // The most bytes the queues ever held together.
    std::size_t highWater() const { return highWater_.load(std::memory_order_relaxed); }
    void resetHighWater() { highWater_.store(used(), std::memory_order_relaxed); }

private:
    std::atomic<std::size_t> limit_;
    std::atomic<std::size_t> used_{0};
    std::atomic<std::size_t> highWater_{0};
};

class TCaptureQueue {
public:
    // Writes one whole buffer to the destination; false when the destination
    // failed: what is queued behind it is then dropped and counted, and the
    // queue takes nothing more until reset().
    using Sink = std::function<bool(const std::uint8_t* data, std::uint32_t length)>;

    TCaptureQueue(std::shared_ptr<TQueueBudget> budget, Sink sink);
    // A queue with a budget of its own.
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
    const TQueueBudget& budget() const { return *budget_; }

private:
    void run();
    // Under the mutex: the queued buffers go back to the spare ones, counted
    // as dropped, and their room to the budget.
    void dropQueued();

    const std::shared_ptr<TQueueBudget> budget_;
    Sink sink_;

    mutable std::mutex mutex_;
    std::condition_variable wake_;    // the writer: a buffer came, or stop
    std::condition_variable writeDone_; // a write returned (drain, discard)
    std::deque<std::vector<std::uint8_t>> queued_;
    std::vector<std::vector<std::uint8_t>> spare_; // written buffers, kept for reuse
    std::size_t queuedBytes_ = 0;  // waiting for the writer
    std::size_t writingBytes_ = 0; // the buffer the writer holds
    bool writing_ = false;
    bool idle_ = false; // the writer waits for a buffer
    bool stop_ = false;

    std::atomic<bool> failed_{false};
    std::atomic<std::uint64_t> dropped_{0};
    std::atomic<std::uint64_t> written_{0};
    std::atomic<std::size_t> highWater_{0};
    std::thread writer_;
};

} // namespace ardyn
