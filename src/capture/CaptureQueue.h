#pragma once

// The buffers a capture thread took out of the DMA ring, on their way to
// their destination. The capture thread copies a buffer in and goes back to
// waiting for the board; a writer thread of its own takes the buffers out in
// order and hands each to the destination (a file, a shared-memory channel,
// a network ring). A stall of the destination then costs queue room, not
// the DMA ring's few milliseconds. The queue holds at most a byte budget,
// the buffers kept for reuse included: a buffer that does not fit is refused
// whole and counted, never cut.
//
// A destination may block for ever (a hung network mount). Nothing here
// waits for it without a bound: a queue can give its writer up (abandon),
// which then finishes its write alone and ends, keeping only what it shares
// with the queue.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

namespace ardyn {

// The memory the queues of a recording may hold together. A queue takes room
// for a buffer before it copies it and gives the room back once the buffer's
// memory is freed; several queues (one per capture thread) share one budget,
// so a stalled destination may use what the others do not.
class TQueueBudget {
public:
    explicit TQueueBudget(std::size_t limitBytes) : limit_(limitBytes) {}
    // Room for length bytes, unless that passes the limit.
    bool take(std::size_t length);
    void give(std::size_t length) { used_.fetch_sub(length, std::memory_order_acq_rel); }
    // A new limit holds for the next take().
    void setLimit(std::size_t limitBytes) { limit_.store(limitBytes, std::memory_order_relaxed); }
    std::size_t limit() const { return limit_.load(std::memory_order_relaxed); }
    // Bytes the queues hold: waiting, being written and kept for reuse.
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
    // One buffer handed to the destination.
    struct Item {
        const std::uint8_t* data = nullptr;
        std::uint32_t length = 0;
        // Bytes of the stream that went missing right before this buffer
        // (lost in the ring, refused by a full queue); 0 when it follows the
        // one before.
        std::uint64_t gapBefore = 0;
    };
    // Writes one whole buffer to the destination; false when the destination
    // failed: what is queued behind it is then dropped and counted, and the
    // queue takes nothing more until reset(). It runs on the writer thread
    // and, once the queue gave the writer up, may still be running there:
    // it must hold what it uses (shared), not borrow it from the queue's owner.
    using Sink = std::function<bool(const Item& item)>;
    // Runs on the writer thread before it takes its first buffer.
    using WriterStart = std::function<void()>;

    TCaptureQueue(std::shared_ptr<TQueueBudget> budget, Sink sink, WriterStart writerStart = {});
    // A queue with a budget of its own.
    TCaptureQueue(std::size_t budgetBytes, Sink sink);
    // Stops the writer: what is still queued is dropped (counted); a write in
    // progress is waited for at most kEndWait, then its writer is given up.
    ~TCaptureQueue();
    TCaptureQueue(const TCaptureQueue&) = delete;
    TCaptureQueue& operator=(const TCaptureQueue&) = delete;

    static constexpr std::chrono::milliseconds kEndWait{2000};

    // Capture thread: a copy of the buffer goes to the writer; false (the
    // buffer counted as dropped) when it does not fit the budget, the
    // destination has failed or the writer was given up.
    bool push(const std::uint8_t* data, std::uint32_t length, std::uint64_t gapBefore = 0);

    // Waits until every queued buffer was written, at most `limit`; false
    // when the time ran out (the buffers stay queued).
    bool drain(std::chrono::milliseconds limit);
    // Waits until the writer is idle (nothing queued, no write under way),
    // at most until `until`.
    bool waitIdle(std::chrono::steady_clock::time_point until);
    // Nothing queued and no write under way.
    bool idle() const;
    // Drops what is queued (whole buffers, counted) without waiting for a
    // write in progress. Returns how many were dropped.
    std::uint64_t discard();
    // Gives the writer up: what is queued is dropped (counted), the queue
    // takes nothing more, and a write still in progress goes on alone (its
    // thread ends once it returns). True when a write was in progress: that
    // buffer is counted dropped too.
    bool abandon();
    // After a failed destination: the queue takes buffers again.
    void reset();

    // Any thread.
    std::uint64_t dropped() const;
    std::uint64_t written() const;
    // Bytes waiting for the destination, with the buffer being written.
    std::size_t queuedBytes() const;
    // The most bytes waiting at once (since the last resetHighWater()).
    std::size_t highWaterBytes() const;
    void resetHighWater();
    bool failed() const;
    const TQueueBudget& budget() const { return *budget_; }

    struct State;

private:
    const std::shared_ptr<TQueueBudget> budget_;
    std::shared_ptr<State> state_; // shared with the writer thread
    std::thread writer_;
};

} // namespace ardyn
