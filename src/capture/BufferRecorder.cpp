#include "capture/BufferRecorder.h"

#include "capture/NetworkManager.h"
#include "capture/RecordFile.h"
#include "capture/ReportGate.h"
#include "capture/SigmfRecording.h"
#include "device/TarvoLibrary.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>
#include <utility>

namespace ardyn {

namespace {

// The free space is looked at again after this many bytes were written.
constexpr std::uint64_t kSpaceCheckBytes = 16ull << 20;

// How often a close that waits for the queue tells how far it got.
constexpr std::chrono::milliseconds kDrainStep{50};

} // namespace

std::shared_ptr<TQueueBudget> recordingQueueBudget() {
    static const auto budget = std::make_shared<TQueueBudget>(std::size_t{kDefaultRecordQueueMiB} << 20);
    return budget;
}

// What one queue's writer thread works with. The writer keeps it (through
// its sink) after the recorder gave it up; it reports to the recorder only
// through the gate, and never does I/O inside it.
struct TBufferRecorder::Sink {
    explicit Sink(TBufferRecorder* o) : owner(o) {}
    TBufferRecorder* const owner; // reached only through the gate
    TReportGate gate;
    // The recording the writer writes, handed over with its first buffer
    // (the queue's lock orders it before the writer's reads).
    TRecordOrder order;
    TRecordFile file;
    std::uint64_t sinceSpaceCheck = 0;
};

TBufferRecorder::TBufferRecorder(int stream, const TarvoLibrary& tarvo, TNetworkManager& network,
                                 std::shared_ptr<TQueueBudget> budget, TCaptureQueue::WriterStart writerStart)
    : stream_(stream), tarvo_(tarvo), network_(network), budget_(std::move(budget)),
      writerStart_(std::move(writerStart)) {
    newQueue();
}

TBufferRecorder::~TBufferRecorder() {
    // The writer reports nothing more; the queue ends within its bound.
    sink_->gate.close();
    queue_.reset();
}

void TBufferRecorder::newQueue() {
    sink_ = std::make_shared<Sink>(this);
    queue_ = std::make_unique<TCaptureQueue>(
        budget_, [sink = sink_](const TCaptureQueue::Item& item) { return deliver(*sink, item); }, writerStart_);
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

void TBufferRecorder::beginRecording() {
    // The writer is idle: the last recording was ended (or its writer given up).
    queue_->discard();
    queue_->reset();
    sink_->file.close();
    sink_->order = current_;
    sink_->sinceSpaceCheck = 0;
    memUsed_ = 0;
    memBufferLength_ = 0;
    memGaps_.clear();
    delayed_ = {};
    pendingGap_ = 0;
    running_ = true;
    taking_ = true;
}

bool TBufferRecorder::fail(Sink& sink, Failure why, int error) {
    failureErrno_.store(error, std::memory_order_release);
    failure_.store(why, std::memory_order_release);
    if (onFailure_)
        onFailure_(why, error, sink.order.fileName);
    return false;
}

TBufferRecorder::Outcome TBufferRecorder::record(const std::uint8_t* data, std::uint32_t length) {
    std::lock_guard lock(recordMutex_);
    if (takeOrder())
        beginRecording();
    if (!taking_ || queue_->failed())
        return Outcome::Lost; // the recording ended, failed, or is being stopped
    if (current_.toFileBuf) {
        if (!queue_->push(data, length, pendingGap_)) {
            pendingGap_ += length; // counted by the queue
            return Outcome::Lost;
        }
        pendingGap_ = 0;
    }
    if (current_.toMemBuf) {
        if (!current_.memory || memUsed_ + length > current_.memoryCapacity) {
            destinationLost_.fetch_add(1, std::memory_order_relaxed);
            pendingGap_ += length;
            return Outcome::Lost;
        }
        if (pendingGap_ > 0) {
            memGaps_.emplace_back(memUsed_, pendingGap_);
            pendingGap_ = 0;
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

void TBufferRecorder::countRingLost(std::uint64_t buffers, std::uint32_t bytesEach) {
    if (buffers == 0)
        return;
    ringLost_.fetch_add(buffers, std::memory_order_relaxed);
    pendingGap_ += buffers * bytesEach;
}

bool TBufferRecorder::deliver(Sink& s, const TCaptureQueue::Item& item) {
    const TRecordOrder& o = s.order;
    if (o.dest != rdFile) {
        // Shared memory and the network ring take a copy and return at once.
        // A shared-memory ring that another process shrank is gone: the
        // recording ends (the queue counts this buffer lost).
        bool gone = false;
        const bool reported = s.gate.report([&] {
            TBufferRecorder& r = *s.owner;
            const int status = o.dest == rdSharedMemory ? r.tarvo_.WriteToMem(o.tarvoHandle, item.data)
                                                        : r.network_.writeData(r.stream_, item.data, item.length);
            gone = o.dest == rdSharedMemory && status == TARVO_ERR_GONE;
            if (gone)
                r.fail(s, Failure::SharedMemoryGone, 0);
            else if (status == 0)
                r.recSize_.fetch_add(item.length, std::memory_order_relaxed);
            else
                r.destinationLost_.fetch_add(1, std::memory_order_relaxed);
        });
        return reported && !gone;
    }
    // The file's I/O, outside the gate: it may not return.
    int error = 0;
    Failure why = Failure::None;
    if (!s.file.isOpen() && !s.file.open(o.fileName, error)) {
        why = Failure::FileOpen;
    } else {
        s.sinceSpaceCheck += item.length;
        if (s.sinceSpaceCheck >= kSpaceCheckBytes) {
            s.sinceSpaceCheck = 0;
            const auto free = TRecordFile::freeBytes(o.fileName);
            if (free && *free < o.diskMargin + item.length) {
                why = Failure::DiskLow;
                error = ENOSPC;
            }
        }
        if (why == Failure::None && !s.file.write(item.data, item.length, error))
            why = Failure::FileWrite;
    }
    const bool reported = s.gate.report([&] {
        TBufferRecorder& r = *s.owner;
        if (why != Failure::None) {
            r.fail(s, why, error);
            return;
        }
        r.recSize_.store(s.file.size(), std::memory_order_relaxed);
        if (o.sigmf) {
            if (item.gapBefore > 0)
                o.sigmf->gap(item.gapBefore);
            o.sigmf->hashAndScan(item.data, item.length);
        }
    });
    if (!reported) {
        // Given up while it wrote: the file ends as the recording left it.
        if (why == Failure::None)
            s.file.undoLastWrite();
        return false;
    }
    if (why != Failure::None) {
        s.file.close();
        return false;
    }
    // The sidecar's own I/O, outside the gate too.
    if (o.sigmf)
        o.sigmf->checkpointIfDue();
    return true;
}

void TBufferRecorder::beginClose() {
    std::lock_guard lock(recordMutex_);
    taking_ = false;
}

void TBufferRecorder::giveUp() {
    // The writer reports nothing more; it keeps its file, buffer and the
    // sidecar (which stays as its last checkpoint wrote it) until its write
    // returns. Nothing here touches the destination's file system again.
    sink_->gate.close();
    queue_->abandon();
    earlierQueuesDropped_.fetch_add(queue_->dropped() - droppedBefore_.load(std::memory_order_relaxed),
                                    std::memory_order_relaxed);
    droppedBefore_.store(0, std::memory_order_relaxed);
    failureErrno_.store(ETIMEDOUT, std::memory_order_release);
    failure_.store(Failure::GivenUp, std::memory_order_release);
    newQueue();
}

TBufferRecorder::Ending TBufferRecorder::endClose(std::chrono::steady_clock::time_point until) {
    std::lock_guard lock(recordMutex_);
    // An order the capture thread never took (no buffer came) ends too.
    if (takeOrder())
        beginRecording();
    taking_ = false;
    Ending ending;
    ending.fileName = current_.fileName;
    queue_->discard(); // what the time did not allow is counted lost
    if (!queue_->waitIdle(until)) {
        giveUp();
        ending.givenUp = true;
    }
    if (running_) {
        const bool delayed = current_.toMemBuf && memUsed_ > 0;
        if (delayed) {
            // What a delayed write captured goes to its file after the close.
            delayed_ = {current_.memory, memUsed_, memBufferLength_, current_.fileName, current_.sigmf,
                        std::move(memGaps_)};
        } else if (current_.sigmf && !ending.givenUp) {
            // The file holds exactly the buffers the sidecar was handed: its
            // hash describes it, also after a failed write (cut back to the
            // last whole buffer).
            current_.sigmf->finish(true);
        }
    }
    if (!ending.givenUp)
        sink_->file.close();
    // The sidecar of a given-up file stays with its writer.
    current_.sigmf.reset();
    current_.memory.reset();
    running_ = false;
    memUsed_ = 0;
    memGaps_.clear();
    return ending;
}

TBufferRecorder::Ending TBufferRecorder::close(const std::function<void(int)>& progress,
                                               std::chrono::milliseconds limit) {
    beginClose();
    // What is queued goes to the destination first; the percentage counts
    // the backlog the close began with.
    const std::size_t backlog = queue_->queuedBytes();
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!queue_->idle() && std::chrono::steady_clock::now() < deadline) {
        queue_->waitIdle(std::min(deadline, std::chrono::steady_clock::now() + kDrainStep));
        if (progress && backlog > 0) {
            const std::size_t left = std::min(queue_->queuedBytes(), backlog);
            progress(static_cast<int>(100 - left * 100 / backlog));
        }
    }
    const Ending ending = endClose(deadline);
    if (progress && backlog > 0)
        progress(100);
    return ending;
}

TDelayedCapture TBufferRecorder::takeDelayed() {
    std::lock_guard lock(recordMutex_);
    return std::exchange(delayed_, {});
}

void TBufferRecorder::delayedFlushed(const TDelayedFlush& flush) {
    recSize_.store(static_cast<std::int64_t>(flush.written), std::memory_order_relaxed);
    destinationLost_.fetch_add(flush.buffersNotWritten, std::memory_order_relaxed);
}

QString TBufferRecorder::fileName() const {
    std::lock_guard lock(recordMutex_);
    return current_.fileName;
}

std::uint64_t TBufferRecorder::queueDropped() const {
    return earlierQueuesDropped_.load(std::memory_order_relaxed) + queue_->dropped() -
           droppedBefore_.load(std::memory_order_relaxed);
}

void TBufferRecorder::resetLost() {
    ringLost_.store(0, std::memory_order_relaxed);
    destinationLost_.store(0, std::memory_order_relaxed);
    earlierQueuesDropped_.store(0, std::memory_order_relaxed);
    droppedBefore_.store(queue_->dropped(), std::memory_order_relaxed);
    queue_->resetHighWater();
}

} // namespace ardyn
