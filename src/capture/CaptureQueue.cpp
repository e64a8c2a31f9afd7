#include "capture/CaptureQueue.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace ardyn {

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

TCaptureQueue::TCaptureQueue(std::shared_ptr<TQueueBudget> budget, Sink sink)
    : budget_(std::move(budget)), sink_(std::move(sink)), writer_([this] { run(); }) {}

TCaptureQueue::TCaptureQueue(std::size_t budgetBytes, Sink sink)
    : TCaptureQueue(std::make_shared<TQueueBudget>(budgetBytes), std::move(sink)) {}

TCaptureQueue::~TCaptureQueue() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    discard();
    wake_.notify_all();
    writer_.join();
}

bool TCaptureQueue::push(const std::uint8_t* data, std::uint32_t length) {
    std::unique_lock lock(mutex_);
    if (stop_ || failed_.load(std::memory_order_relaxed) || !budget_->take(length)) {
        dropped_.fetch_add(1, std::memory_order_relaxed);
        return false;
    }
    // A buffer written earlier is reused, so a running recording allocates
    // only until the queue has met its deepest backlog.
    std::vector<std::uint8_t> buffer;
    if (!spare_.empty()) {
        buffer = std::move(spare_.back());
        spare_.pop_back();
    }
    lock.unlock();
    buffer.resize(length);
    std::memcpy(buffer.data(), data, length);
    lock.lock();
    if (stop_ || failed_.load(std::memory_order_relaxed)) {
        dropped_.fetch_add(1, std::memory_order_relaxed);
        spare_.push_back(std::move(buffer));
        budget_->give(length);
        return false;
    }
    queued_.push_back(std::move(buffer));
    queuedBytes_ += length;
    const std::size_t held = queuedBytes_ + writingBytes_;
    if (held > highWater_.load(std::memory_order_relaxed))
        highWater_.store(held, std::memory_order_relaxed);
    // A writer busy with a buffer takes the next without being woken.
    const bool wake = idle_;
    lock.unlock();
    if (wake)
        wake_.notify_one();
    return true;
}

void TCaptureQueue::dropQueued() {
    dropped_.fetch_add(queued_.size(), std::memory_order_relaxed);
    for (auto& b : queued_)
        spare_.push_back(std::move(b));
    queued_.clear();
    budget_->give(queuedBytes_);
    queuedBytes_ = 0;
}

void TCaptureQueue::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        idle_ = true;
        wake_.wait(lock, [this] { return stop_ || !queued_.empty(); });
        idle_ = false;
        if (queued_.empty()) {
            if (stop_)
                return;
            continue;
        }
        std::vector<std::uint8_t> buffer = std::move(queued_.front());
        queued_.pop_front();
        queuedBytes_ -= buffer.size();
        writingBytes_ = buffer.size();
        writing_ = true;
        lock.unlock();
        const bool ok = sink_(buffer.data(), static_cast<std::uint32_t>(buffer.size()));
        lock.lock();
        writing_ = false;
        writingBytes_ = 0;
        budget_->give(buffer.size());
        if (ok) {
            written_.fetch_add(1, std::memory_order_relaxed);
        } else {
            // The destination failed on this buffer: it and what waits
            // behind it do not reach it.
            failed_.store(true, std::memory_order_release);
            dropped_.fetch_add(1, std::memory_order_relaxed);
            dropQueued();
        }
        spare_.push_back(std::move(buffer));
        writeDone_.notify_all();
    }
}

bool TCaptureQueue::drain(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return writeDone_.wait_for(lock, limit, [this] { return queued_.empty() && !writing_; });
}

std::uint64_t TCaptureQueue::discard() {
    std::unique_lock lock(mutex_);
    const std::uint64_t n = queued_.size();
    dropQueued();
    // The buffer being written goes on whole.
    writeDone_.wait(lock, [this] { return !writing_; });
    return n;
}

void TCaptureQueue::reset() {
    failed_.store(false, std::memory_order_release);
}

std::size_t TCaptureQueue::queuedBytes() const {
    std::lock_guard lock(mutex_);
    return queuedBytes_ + writingBytes_;
}

} // namespace ardyn
