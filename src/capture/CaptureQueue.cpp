#include "capture/CaptureQueue.h"

#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <utility>
#include <vector>

namespace ardyn {

namespace {

// One buffer's memory; its whole size is charged to the budget while the
// queue holds it.
struct Buffer {
    std::unique_ptr<std::uint8_t[]> data;
    std::uint32_t capacity = 0;
    std::uint32_t length = 0;
    std::uint64_t gapBefore = 0;
};

// Buffers kept for reuse may take at most this share of the budget per
// queue: a recording allocates nothing in its steady state, and memory a
// stall once needed goes back.
constexpr std::size_t kSpareShare = 32;

} // namespace

bool TQueueBudget::take(std::size_t length) {
    std::size_t used = used_.load(std::memory_order_relaxed);
    do {
        if (used + length > limit_.load(std::memory_order_relaxed))
            return false;
    } while (!used_.compare_exchange_weak(used, used + length, std::memory_order_acq_rel));
    std::size_t high = highWater_.load(std::memory_order_relaxed);
    while (used + length > high && !highWater_.compare_exchange_weak(high, used + length, std::memory_order_relaxed)) {
    }
    return true;
}

// What the queue and its writer thread share; the writer keeps it alive
// after the queue gave it up.
struct TCaptureQueue::State {
    State(std::shared_ptr<TQueueBudget> b, Sink s) : budget(std::move(b)), sink(std::move(s)) {}
    ~State() {
        // Whatever is still held goes back to the budget.
        for (const Buffer& b : spare)
            budget->give(b.capacity);
        for (const Buffer& b : queued)
            budget->give(b.capacity);
    }

    const std::shared_ptr<TQueueBudget> budget;
    Sink sink;

    mutable std::mutex mutex;
    std::condition_variable wake;      // the writer: a buffer came, or stop
    std::condition_variable writeDone; // a write returned (drain, waits)
    std::deque<Buffer> queued;
    std::vector<Buffer> spare; // written buffers, kept for reuse
    std::size_t spareBytes = 0;
    std::size_t queuedBytes = 0;  // waiting for the writer
    std::size_t writingBytes = 0; // the buffer the writer holds
    bool writing = false;
    bool idleWriter = false; // the writer waits for a buffer
    bool stop = false;
    bool abandoned = false;
    bool failed = false;

    std::atomic<std::uint64_t> dropped{0};
    std::atomic<std::uint64_t> written{0};
    std::atomic<std::size_t> highWater{0};

    // Under the mutex: a buffer no longer needed is kept for reuse within
    // the spare share, else freed and its room given back.
    void recycle(Buffer&& b) {
        const std::size_t cap = budget->limit() / kSpareShare;
        if (!stop && spareBytes + b.capacity <= std::max<std::size_t>(cap, b.capacity)) {
            spareBytes += b.capacity;
            spare.push_back(std::move(b));
        } else {
            budget->give(b.capacity);
        }
    }
    void freeSpares() {
        for (const Buffer& b : spare)
            budget->give(b.capacity);
        spare.clear();
        spareBytes = 0;
    }
    // Under the mutex: the queued buffers are dropped and counted.
    std::uint64_t dropQueued() {
        const std::uint64_t n = queued.size();
        dropped.fetch_add(n, std::memory_order_relaxed);
        for (Buffer& b : queued)
            recycle(std::move(b));
        queued.clear();
        queuedBytes = 0;
        return n;
    }

    void run() {
        std::unique_lock lock(mutex);
        for (;;) {
            idleWriter = true;
            wake.wait(lock, [this] { return stop || !queued.empty(); });
            idleWriter = false;
            if (queued.empty()) {
                if (stop)
                    return;
                continue;
            }
            Buffer buffer = std::move(queued.front());
            queued.pop_front();
            queuedBytes -= buffer.length;
            writingBytes = buffer.length;
            writing = true;
            lock.unlock();
            const bool ok = sink(Item{buffer.data.get(), buffer.length, buffer.gapBefore});
            lock.lock();
            writing = false;
            writingBytes = 0;
            if (abandoned) {
                // Given up while it wrote: its buffer was counted then.
                budget->give(buffer.capacity);
                writeDone.notify_all();
                return;
            }
            if (ok) {
                written.fetch_add(1, std::memory_order_relaxed);
            } else {
                // The destination failed on this buffer: it and what waits
                // behind it do not reach it.
                failed = true;
                dropped.fetch_add(1, std::memory_order_relaxed);
                dropQueued();
            }
            recycle(std::move(buffer));
            writeDone.notify_all();
        }
    }
};

TCaptureQueue::TCaptureQueue(std::shared_ptr<TQueueBudget> budget, Sink sink, WriterStart writerStart)
    : budget_(std::move(budget)), state_(std::make_shared<State>(budget_, std::move(sink))) {
    writer_ = std::thread([state = state_, start = std::move(writerStart)] {
        if (start)
            start();
        state->run();
    });
}

TCaptureQueue::TCaptureQueue(std::size_t budgetBytes, Sink sink)
    : TCaptureQueue(std::make_shared<TQueueBudget>(budgetBytes), std::move(sink)) {}

TCaptureQueue::~TCaptureQueue() {
    std::unique_lock lock(state_->mutex);
    state_->stop = true;
    state_->dropQueued();
    state_->freeSpares();
    state_->wake.notify_all();
    const bool ended = state_->abandoned ||
                       state_->writeDone.wait_for(lock, kEndWait, [this] { return !state_->writing; });
    if (!ended || state_->abandoned) {
        // The write does not return: its thread finishes alone.
        if (!state_->abandoned) {
            state_->abandoned = true;
            state_->dropped.fetch_add(1, std::memory_order_relaxed);
        }
        lock.unlock();
        if (writer_.joinable())
            writer_.detach();
        return;
    }
    lock.unlock();
    writer_.join();
}

bool TCaptureQueue::push(const std::uint8_t* data, std::uint32_t length, std::uint64_t gapBefore) {
    State& s = *state_;
    std::unique_lock lock(s.mutex);
    if (s.stop || s.failed || s.abandoned) {
        s.dropped.fetch_add(1, std::memory_order_relaxed);
        return false;
    }
    // A buffer written earlier is reused: its room is charged already.
    Buffer buffer;
    for (std::size_t i = s.spare.size(); i-- > 0;) {
        if (s.spare[i].capacity >= length) {
            buffer = std::move(s.spare[i]);
            s.spare.erase(s.spare.begin() + static_cast<std::ptrdiff_t>(i));
            s.spareBytes -= buffer.capacity;
            break;
        }
    }
    if (!buffer.data) {
        if (!s.budget->take(length)) {
            // The queue's own spare buffers make room first.
            s.freeSpares();
            if (!s.budget->take(length)) {
                s.dropped.fetch_add(1, std::memory_order_relaxed);
                return false;
            }
        }
        buffer.capacity = length;
    }
    lock.unlock();
    if (!buffer.data)
        buffer.data = std::make_unique_for_overwrite<std::uint8_t[]>(length);
    std::memcpy(buffer.data.get(), data, length);
    buffer.length = length;
    buffer.gapBefore = gapBefore;
    lock.lock();
    if (s.stop || s.failed || s.abandoned) {
        s.dropped.fetch_add(1, std::memory_order_relaxed);
        s.recycle(std::move(buffer));
        return false;
    }
    s.queued.push_back(std::move(buffer));
    s.queuedBytes += length;
    const std::size_t held = s.queuedBytes + s.writingBytes;
    if (held > s.highWater.load(std::memory_order_relaxed))
        s.highWater.store(held, std::memory_order_relaxed);
    // A writer busy with a buffer takes the next without being woken.
    const bool wake = s.idleWriter;
    lock.unlock();
    if (wake)
        s.wake.notify_one();
    return true;
}

bool TCaptureQueue::drain(std::chrono::milliseconds limit) {
    return waitIdle(std::chrono::steady_clock::now() + limit);
}

bool TCaptureQueue::waitIdle(std::chrono::steady_clock::time_point until) {
    std::unique_lock lock(state_->mutex);
    return state_->writeDone.wait_until(lock, until, [this] {
        return state_->abandoned || (state_->queued.empty() && !state_->writing);
    });
}

bool TCaptureQueue::idle() const {
    std::lock_guard lock(state_->mutex);
    return state_->queued.empty() && !state_->writing;
}

std::uint64_t TCaptureQueue::discard() {
    std::lock_guard lock(state_->mutex);
    return state_->dropQueued();
}

bool TCaptureQueue::abandon() {
    std::unique_lock lock(state_->mutex);
    if (state_->abandoned)
        return false;
    state_->dropQueued();
    state_->stop = true;
    state_->freeSpares();
    state_->abandoned = true;
    const bool busy = state_->writing;
    if (busy)
        state_->dropped.fetch_add(1, std::memory_order_relaxed);
    state_->wake.notify_all();
    lock.unlock();
    if (busy) {
        if (writer_.joinable())
            writer_.detach();
    } else if (writer_.joinable()) {
        writer_.join();
    }
    return busy;
}

void TCaptureQueue::reset() {
    std::lock_guard lock(state_->mutex);
    state_->failed = false;
}

std::uint64_t TCaptureQueue::dropped() const {
    return state_->dropped.load(std::memory_order_relaxed);
}

std::uint64_t TCaptureQueue::written() const {
    return state_->written.load(std::memory_order_relaxed);
}

std::size_t TCaptureQueue::queuedBytes() const {
    std::lock_guard lock(state_->mutex);
    return state_->queuedBytes + state_->writingBytes;
}

std::size_t TCaptureQueue::highWaterBytes() const {
    return state_->highWater.load(std::memory_order_relaxed);
}

void TCaptureQueue::resetHighWater() {
    std::lock_guard lock(state_->mutex);
    state_->highWater.store(state_->queuedBytes + state_->writingBytes, std::memory_order_relaxed);
}

bool TCaptureQueue::failed() const {
    std::lock_guard lock(state_->mutex);
    return state_->failed;
}

} // namespace ardyn
