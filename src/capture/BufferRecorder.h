#pragma once

// The recording side of a capture thread: each buffer of a running
// recording goes to its destination (a file, a shared-memory channel, the
// stream's network ring, or the delayed-write memory). It counts what was
// recorded and every buffer lost on the way, and tells when a recording
// cannot go on (a file that cannot be written, a disk about to be full).
//
// The capture thread only copies a buffer into the recorder's queue and
// goes back to the board; the queue's writer thread hands it to the
// destination. A stall of the disk or the network then costs queue room
// (shared by all recorders, a setting) instead of the DMA ring's few
// milliseconds. The delayed write stays a copy into its memory.
//
// Ending a recording never waits without a bound: the queue is written out
// until a deadline, and a destination whose write still has not returned
// then (a hung mount) is given up: its writer finishes alone, touching
// nothing of the recorder, and what it held is counted lost.

#include "capture/CaptureQueue.h"
#include "capture/DelayedWrite.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace ardyn {

class TNetworkManager;
class TSigmfRecording;
class TarvoLibrary;

// Destinations of a recording (the recording page's "Назначение").
enum TRecordDest : std::uint8_t { rdFile = 0, rdSharedMemory = 1, rdRemoteHost = 2 };

// What one recording asks of a capture thread, set before its Go.
struct TRecordOrder {
    TRecordDest dest = rdFile;
    QString fileName;          // the recording's file (destination file, or the delayed write's)
    void* tarvoHandle = nullptr;
    bool toFileBuf = true;     // to the destination
    bool toMemBuf = false;     // into the delayed-write memory
    std::int64_t stopSize = 0; // the delayed write ends when its memory holds this much
    // The delayed-write memory, allocated by recording control (it refuses
    // the start when it cannot have it): stopSize plus one buffer.
    std::shared_ptr<std::uint8_t[]> memory;
    std::size_t memoryCapacity = 0;
    // A file recording stops when the file system's free space would fall
    // below this.
    std::uint64_t diskMargin = 64ull << 20;
    // An IQ file recording's SigMF sidecar: it is handed every buffer the
    // file took (and told of every gap) and finished when the recording ends.
    std::shared_ptr<TSigmfRecording> sigmf;
};

// The room the recording queues of this console share; its limit is the
// configured queue depth.
std::shared_ptr<TQueueBudget> recordingQueueBudget();
// The queue depth when the configuration names none: two seconds of the
// board's fastest stream (IQ 16 bit at 7600 kHz, about 61 MB/s).
constexpr std::uint32_t kDefaultRecordQueueMiB = 128;

class TBufferRecorder {
public:
    // Why a recording cannot go on.
    enum class Failure {
        None,
        FileOpen,
        FileWrite,
        DiskLow,
        GivenUp,          // a write had not returned when the recording had to end
        SharedMemoryGone, // another process shrank the shared-memory channel's ring
    };
    // What record() did with a buffer.
    enum class Outcome {
        Recorded,   // queued for its destination, or in the delayed-write memory
        Lost,       // not taken: the queue was full or the recording ended (counted)
        MemoryFull, // the delayed-write memory reached its stop size
    };
    // How a recording ended.
    struct Ending {
        bool givenUp = false; // a write had not returned by the deadline
        QString fileName;
    };
    // Told on the queue's writer thread when a recording cannot go on: why,
    // the system's error, and the recording's file.
    using FailureHook = std::function<void(Failure, int error, const QString& file)>;
    // How long a close without a deadline of its own writes what is queued.
    static constexpr std::chrono::seconds kCloseLimit{15};

    // stream: the network stream of the thread (0..7 a channel, 8 the IQ data).
    // writerStart runs on each writer thread as it starts (its priority).
    TBufferRecorder(int stream, const TarvoLibrary& tarvo, TNetworkManager& network,
                    std::shared_ptr<TQueueBudget> budget = recordingQueueBudget(),
                    TCaptureQueue::WriterStart writerStart = {});
    ~TBufferRecorder();
    TBufferRecorder(const TBufferRecorder&) = delete;
    TBufferRecorder& operator=(const TBufferRecorder&) = delete;

    // Before the first recording. The buffers queued behind the failure are
    // counted as lost.
    void onFailure(FailureHook failed) { onFailure_ = std::move(failed); }

    // User-interface thread: a new recording (before the thread's Go).
    void order(TRecordOrder order);

    // Capture thread, while Go: records one buffer (nothing once the
    // recording was closed).
    Outcome record(const std::uint8_t* data, std::uint32_t length);
    // Capture thread, while Go: buffers of the stream that were overwritten
    // in the DMA ring before the thread came, bytes each.
    void countRingLost(std::uint64_t buffers, std::uint32_t bytesEach);

    // Ending a recording, once the capture thread records no more: first
    // beginClose() (nothing more is taken; the queue goes on writing), then,
    // when the queue is idle or the deadline has come, endClose(). Several
    // recorders are ended together this way, their queues written at once.
    void beginClose();
    // Nothing waits to be written.
    bool idle() const { return queue_->idle(); }
    // What is queued and left is counted lost; a write that has not returned
    // by `until` gives the destination up. The file is closed, the sidecar
    // finished; what a delayed write captured is kept for takeDelayed(). The
    // next order starts a new recording.
    Ending endClose(std::chrono::steady_clock::time_point until);
    // Both, for one recorder: what is queued is written first, at most for
    // `limit` (progress gets 0..100 meanwhile).
    Ending close(const std::function<void(int)>& progress = {}, std::chrono::milliseconds limit = kCloseLimit);
    // Bytes waiting in the queue for the destination.
    std::size_t queuedBytes() const { return queue_->queuedBytes(); }
    // After endClose(): what the delayed write captured, handed over once.
    TDelayedCapture takeDelayed();
    // Sets the recorded size and counts the buffers lost when a delayed
    // write's memory went to its file.
    void delayedFlushed(const TDelayedFlush& flush);
    // User-interface thread: the file of the recording it runs.
    QString fileName() const;

    // Any thread.
    std::int64_t recSize() const { return recSize_.load(std::memory_order_relaxed); }
    void resetRecSize() { recSize_.store(0, std::memory_order_relaxed); }
    // Every buffer lost on the way, and by where: overwritten in the DMA ring
    // before the thread came, refused by the queue (full, or behind a failed
    // or given-up destination), not taken by the destination (shared memory,
    // the network ring, a delayed write's file).
    std::uint64_t lost() const { return ringLost() + queueDropped() + destinationLost(); }
    std::uint64_t ringLost() const { return ringLost_.load(std::memory_order_relaxed); }
    std::uint64_t queueDropped() const;
    std::uint64_t destinationLost() const { return destinationLost_.load(std::memory_order_relaxed); }
    // The most bytes this recorder's queue held waiting since its last resetLost().
    std::size_t queueHighWater() const { return queue_->highWaterBytes(); }
    void resetLost();
    Failure failure() const { return failure_.load(std::memory_order_acquire); }
    int failureErrno() const { return failureErrno_.load(std::memory_order_acquire); }

    struct Sink;

private:
    bool takeOrder();
    // Capture thread or close, the recorder's lock held: a new recording
    // begins (its order taken).
    void beginRecording();
    // The queue's writer is given up (a write that does not return).
    void giveUp();
    // A fresh queue and writer for this recorder (at creation, and after a
    // destination was given up).
    void newQueue();
    // The writer thread, within the report gate: the recording cannot go on.
    bool fail(Sink& sink, Failure why, int error);
    static bool deliver(Sink& sink, const TCaptureQueue::Item& item);

    int stream_;
    const TarvoLibrary& tarvo_;
    TNetworkManager& network_;
    std::shared_ptr<TQueueBudget> budget_;
    TCaptureQueue::WriterStart writerStart_;

    std::mutex orderMutex_;
    TRecordOrder pending_;
    std::uint64_t pendingId_ = 0;

    // The recording as the capture thread runs it, guarded between its
    // buffers and the close. The writer thread works on its sink's copy of
    // the order, handed over with the first queued buffer of a recording.
    mutable std::mutex recordMutex_;
    bool running_ = false; // a recording took its order and has not ended
    bool taking_ = false;  // record() takes buffers
    TRecordOrder current_;
    std::uint64_t currentId_ = 0;
    std::size_t memUsed_ = 0;
    std::size_t memBufferLength_ = 0;
    std::vector<std::pair<std::size_t, std::uint64_t>> memGaps_;
    TDelayedCapture delayed_;
    std::uint64_t pendingGap_ = 0; // capture thread: stream bytes missing before the next buffer
    FailureHook onFailure_;

    std::atomic<std::int64_t> recSize_{0};
    std::atomic<std::uint64_t> ringLost_{0};
    std::atomic<std::uint64_t> destinationLost_{0};
    std::atomic<std::uint64_t> earlierQueuesDropped_{0}; // of queues given up since resetLost()
    std::atomic<std::uint64_t> droppedBefore_{0};        // this queue's drops before resetLost()
    std::atomic<Failure> failure_{Failure::None};
    std::atomic<int> failureErrno_{0};
    std::shared_ptr<Sink> sink_;
    std::unique_ptr<TCaptureQueue> queue_;
};

} // namespace ardyn
