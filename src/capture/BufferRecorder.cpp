#include "capture/BufferRecorder.h"

#include "capture/NetworkManager.h"
#include "capture/RecordFile.h"
#include "device/TarvoLibrary.h"

#include <cerrno>
#include <cstring>
#include <utility>

namespace ardyn {

namespace {

// The free space is looked at again after this many bytes were written.
constexpr std::uint64_t kSpaceCheckBytes = 16ull << 20;

} // namespace

struct TBufferRecorder::File {
    TRecordFile file;
};

TBufferRecorder::TBufferRecorder(int stream, const TarvoLibrary& tarvo, TNetworkManager& network)
    : stream_(stream), tarvo_(tarvo), network_(network), file_(std::make_unique<File>()) {}

TBufferRecorder::~TBufferRecorder() = default;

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

TBufferRecorder::Outcome TBufferRecorder::fail(Failure why, int error) {
    failed_ = true;
    file_->file.close();
    failureErrno_.store(error, std::memory_order_release);
    failure_.store(why, std::memory_order_release);
    return Outcome::Failed;
}

TBufferRecorder::Outcome TBufferRecorder::record(const std::uint8_t* data, std::uint32_t length) {
    std::lock_guard lock(recordMutex_);
    if (takeOrder()) {
        // A new recording: whatever the last one left open is closed.
        file_->file.close();
        memUsed_ = 0;
        memBufferLength_ = 0;
        delayed_ = {};
        sinceSpaceCheck_ = 0;
        failed_ = false;
        closed_ = false;
    }
    if (closed_ || failed_)
        return Outcome::Lost; // the recording ended or is being stopped
    Outcome outcome = Outcome::Recorded;
    if (current_.toFileBuf) {
        switch (current_.dest) {
        case rdFile:
            outcome = toFile(data, length);
            break;
        case rdSharedMemory:
            if (tarvo_.WriteToMem(current_.tarvoHandle, data) == 0)
                recSize_.fetch_add(length, std::memory_order_relaxed);
            else
                outcome = Outcome::Lost;
            break;
        case rdRemoteHost:
            if (network_.writeData(stream_, data, length) == 0)
                recSize_.fetch_add(length, std::memory_order_relaxed);
            else
                outcome = Outcome::Lost;
            break;
        }
        if (outcome == Outcome::Lost)
            lost_.fetch_add(1, std::memory_order_relaxed);
    }
    if (current_.toMemBuf && outcome != Outcome::Failed) {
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
    return outcome;
}

TBufferRecorder::Outcome TBufferRecorder::toFile(const std::uint8_t* data, std::uint32_t length) {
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
    return Outcome::Recorded;
}

void TBufferRecorder::close() {
    std::lock_guard lock(recordMutex_);
    // An order not yet taken is ended too.
    takeOrder();
    file_->file.close();
    // What a delayed write captured goes to its file after the close.
    if (!closed_ && current_.toMemBuf && memUsed_ > 0)
        delayed_ = {current_.memory, memUsed_, memBufferLength_, current_.fileName};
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
