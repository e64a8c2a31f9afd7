#include "capture/BufferRecorder.h"

#include "capture/NetworkManager.h"
#include "capture/RecordFile.h"
#include "capture/SigmfRecording.h"
#include "device/TarvoLibrary.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace ardyn {

namespace {

// The free space is looked at again after this many bytes were written.
constexpr std::uint64_t kSpaceCheckBytes = 16ull << 20;

// How often a close that waits for the queue tells how far it got.
constexpr std::chrono::milliseconds kDrainStep{100};

} // namespace

std::shared_ptr<TQueueBudget> recordingQueueBudget() {
    static const auto budget = std::make_shared<TQueueBudget>(std::size_t{kDefaultRecordQueueMiB} << 20);
    return budget;
}

struct TBufferRecorder::File {
    TRecordFile file;
};

TBufferRecorder::TBufferRecorder(int stream, const TarvoLibrary& tarvo, TNetworkManager& network,
                                 std::shared_ptr<TQueueBudget> budget)
    : stream_(stream), tarvo_(tarvo), network_(network), file_(std::make_unique<File>()),
      queue_(std::make_unique<TCaptureQueue>(std::move(budget),
                                             [this](const std::uint8_t* data, std::uint32_t length) {
                                                 return deliver(data, length);
                                             })) {}

TBufferRecorder::~TBufferRecorder() {
    queue_.reset(); // the writer ends before the file and the order go
}

void TBufferRecorder::order(TRecordOrder order) {
    std::lock_guard lock(orderMutex_);
    pending_ = std::move(order);
    ++pendingId_;
    failure_.store(Failure::None, std::memory_order_release);
    failureErrno_.store(0, std::memory_order_release);
}

bool TBufferRecorder::takeOrder() {
    std::lock_guard lock(orderMutex_);
    if (pendingId_ == currentId_)
        return false;
    current_ = pending_;
    currentId_ = pendingId_;
    return true;
}

bool TBufferRecorder::fail(Failure why, int error) {
    file_->file.close();
    failureErrno_.store(error, std::memory_order_release);
    failure_.store(why, std::memory_order_release);
    if (onFailure_)
        onFailure_();
    return false;
}

TBufferRecorder::Outcome TBufferRecorder::record(const std::uint8_t* data, std::uint32_t length) {
    std::lock_guard lock(recordMutex_);
    if (takeOrder()) {
        // A new recording: the writer is idle (the last recording was
        // closed), whatever the last one left open is closed.
        queue_->discard();
        queue_->reset();
        file_->file.close();
        memUsed_ = 0;
        memBufferLength_ = 0;
        delayed_ = {};
        sinceSpaceCheck_ = 0;
        closed_ = false;
    }
    if (closed_ || queue_->failed())
        return Outcome::Lost; // the recording ended, failed, or is being stopped
    if (current_.toFileBuf && !queue_->push(data, length))
        return Outcome::Lost; // counted by the queue
    if (current_.toMemBuf) {
        if (!current_.memory || memUsed_ + length > current_.memoryCapacity) {
            lost_.fetch_add(1, std::memory_order_relaxed);
            return Outcome::Lost;
        }
        std::memcpy(current_.memory.get() + memUsed_, data, length);
        memUsed_ += length;
        if (memBufferLength_ == 0)
            memBufferLength_ = length;
        recSize_.store(static_cast<std::int64_t>(memUsed_), std::memory_order_relaxed);
        if (static_cast<std::int64_t>(memUsed_) >= current_.stopSize)
            return Outcome::MemoryFull;
    }
    return Outcome::Recorded;
}

bool TBufferRecorder::deliver(const std::uint8_t* data, std::uint32_t length) {
    switch (current_.dest) {
    case rdFile:
        return toFile(data, length);
    case rdSharedMemory:
        if (tarvo_.WriteToMem(current_.tarvoHandle, data) == 0)
            recSize_.fetch_add(length, std::memory_order_relaxed);
        else
            lost_.fetch_add(1, std::memory_order_relaxed);
        return true;
    case rdRemoteHost:
        if (network_.writeData(stream_, data, length) == 0)
            recSize_.fetch_add(length, std::memory_order_relaxed);
        else
            lost_.fetch_add(1, std::memory_order_relaxed);
        return true;
    }
    return true;
}

bool TBufferRecorder::toFile(const std::uint8_t* data, std::uint32_t length) {
    int error = 0;
    if (!file_->file.isOpen() && !file_->file.open(current_.fileName, error))
        return fail(Failure::FileOpen, error);
    sinceSpaceCheck_ += length;
    if (sinceSpaceCheck_ >= kSpaceCheckBytes) {
        sinceSpaceCheck_ = 0;
        const auto free = TRecordFile::freeBytes(current_.fileName);
        if (free && *free < current_.diskMargin + length)
            return fail(Failure::DiskLow, ENOSPC);
    }
    if (!file_->file.write(data, length, error))
        return fail(Failure::FileWrite, error);
    recSize_.store(file_->file.size(), std::memory_order_relaxed);
    if (current_.sigmf)
        current_.sigmf->written(data, length);
    return true;
}

void TBufferRecorder::close(const std::function<void(int)>& progress, std::chrono::milliseconds limit) {
    std::lock_guard lock(recordMutex_);
    // What is queued goes to the destination first; the percentage counts
    // the backlog the close began with.
    const std::size_t backlog = queue_->queuedBytes();
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!queue_->drain(kDrainStep)) {
        if (progress && backlog > 0) {
            const std::size_t left = std::min(queue_->queuedBytes(), backlog);
            progress(static_cast<int>(100 - left * 100 / backlog));
        }
        if (std::chrono::steady_clock::now() >= deadline)
            break;
    }
    queue_->discard(); // what the time did not allow is counted lost
    if (progress && backlog > 0)
        progress(100);
    // The recording that ran: its sidecar is finished (with the data's
    // hash unless a write failed), or for a delayed write handed over with
    // what it captured.
    if (!closed_ && current_.sigmf && !(current_.toMemBuf && memUsed_ > 0))
        current_.sigmf->finish(failure() == Failure::None);
    // What a delayed write captured goes to its file after the close.
    if (!closed_ && current_.toMemBuf && memUsed_ > 0)
        delayed_ = {current_.memory, memUsed_, memBufferLength_, current_.fileName, current_.sigmf};
    // An order not yet taken is ended too.
    takeOrder();
    file_->file.close();
    closed_ = true;
    memUsed_ = 0;
}

TDelayedCapture TBufferRecorder::takeDelayed() {
    std::lock_guard lock(recordMutex_);
    return std::exchange(delayed_, {});
}

void TBufferRecorder::delayedFlushed(const TDelayedFlush& flush) {
    recSize_.store(static_cast<std::int64_t>(flush.written), std::memory_order_relaxed);
    lost_.fetch_add(flush.buffersNotWritten, std::memory_order_relaxed);
}

} // namespace ardyn
