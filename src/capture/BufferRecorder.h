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

#include "capture/CaptureQueue.h"
#include "capture/DelayedWrite.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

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
    // file took and finished when the recording ends.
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
    enum class Failure { None, FileOpen, FileWrite, DiskLow };
    // What record() did with a buffer.
    enum class Outcome {
        Recorded,   // queued for its destination, or in the delayed-write memory
        Lost,       // not taken: the queue was full or the recording ended (counted)
        MemoryFull, // the delayed-write memory reached its stop size
    };

    // stream: the network stream of the thread (0..7 a channel, 8 the IQ data).
    TBufferRecorder(int stream, const TarvoLibrary& tarvo, TNetworkManager& network,
                    std::shared_ptr<TQueueBudget> budget = recordingQueueBudget());
    ~TBufferRecorder();

    // Before the first recording: called on the queue's writer thread when a
    // recording cannot go on (failure() and failureErrno() say why). The
    // buffers queued behind the failure are counted as lost.
    void onFailure(std::function<void()> failed) { onFailure_ = std::move(failed); }

    // User-interface thread: a new recording (before the thread's Go).
    void order(TRecordOrder order);

    // Capture thread, while Go: records one buffer (nothing once the
    // recording was closed).
    Outcome record(const std::uint8_t* data, std::uint32_t length);
    // Any thread, once the capture thread records no more: ends the
    // recording. What is queued is written first, at most for `limit`
    // (progress gets 0..100 meanwhile); what is left then is counted lost.
    // The file is closed; what a delayed write captured is kept for
    // takeDelayed(). The next order starts a new recording.
    void close(const std::function<void(int)>& progress = {},
               std::chrono::milliseconds limit = std::chrono::seconds(30));
    // Bytes waiting in the queue for the destination.
    std::size_t queuedBytes() const { return queue_->queuedBytes(); }
    // After close(): what the delayed write captured, handed over once.
    TDelayedCapture takeDelayed();
    // Sets the recorded size and counts the buffers lost when a delayed
    // write's memory went to its file.
    void delayedFlushed(const TDelayedFlush& flush);
    // Capture thread: the file of the recording it runs.
    const QString& fileName() const { return current_.fileName; }

    // Any thread.
    std::int64_t recSize() const { return recSize_.load(std::memory_order_relaxed); }
    void resetRecSize() { recSize_.store(0, std::memory_order_relaxed); }
    std::uint64_t lost() const {
        return lost_.load(std::memory_order_relaxed) + queue_->dropped() - droppedBefore_.load(std::memory_order_relaxed);
    }
    void countLost(std::uint64_t n) { lost_.fetch_add(n, std::memory_order_relaxed); }
    void resetLost() {
        lost_.store(0, std::memory_order_relaxed);
        droppedBefore_.store(queue_->dropped(), std::memory_order_relaxed);
    }
    Failure failure() const { return failure_.load(std::memory_order_acquire); }
    int failureErrno() const { return failureErrno_.load(std::memory_order_acquire); }

private:
    bool takeOrder();
    // The queue's writer thread: one buffer to the destination; false when
    // the recording cannot go on.
    bool deliver(const std::uint8_t* data, std::uint32_t length);
    bool toFile(const std::uint8_t* data, std::uint32_t length);
    bool fail(Failure why, int error);

    int stream_;
    const TarvoLibrary& tarvo_;
    TNetworkManager& network_;

    std::mutex orderMutex_;
    TRecordOrder pending_;
    std::uint64_t pendingId_ = 0;

    // The recording as the capture thread runs it, guarded between its
    // buffers and close(). The writer thread reads current_ and uses file_
    // only while buffers of the recording are queued; they change only when
    // the queue is empty and the writer idle.
    std::mutex recordMutex_;
    bool closed_ = true;
    TRecordOrder current_;
    std::uint64_t currentId_ = 0;
    struct File;
    std::unique_ptr<File> file_;
    std::size_t memUsed_ = 0;
    std::size_t memBufferLength_ = 0;
    TDelayedCapture delayed_;
    std::uint64_t sinceSpaceCheck_ = 0; // writer thread
    std::function<void()> onFailure_;

    std::atomic<std::int64_t> recSize_{0};
    std::atomic<std::uint64_t> lost_{0};
    std::atomic<std::uint64_t> droppedBefore_{0}; // the queue's drops before resetLost()
    std::atomic<Failure> failure_{Failure::None};
    std::atomic<int> failureErrno_{0};
    // Last: its writer thread ends before the rest goes.
    std::unique_ptr<TCaptureQueue> queue_;
};

} // namespace ardyn
