#pragma once

// The delayed write's memory and how it reaches its file. A delayed-write
// recording keeps the IQ buffers in memory; whatever it holds when the
// recording ends (its memory full, Stop, Exit, a termination request) is
// written to the recording's file, buffer by buffer, so a disk that fills up
// on the way leaves the file ending in a whole buffer and the rest counted.

#include <QString>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace ardyn {

class TSigmfRecording;

// What a delayed-write recording captured.
struct TDelayedCapture {
    std::shared_ptr<std::uint8_t[]> memory;
    std::size_t used = 0;         // bytes captured: whole buffers
    std::size_t bufferLength = 0; // the length of each buffer
    QString fileName;
    // The recording's SigMF sidecar, finished once the memory is in the file.
    std::shared_ptr<TSigmfRecording> sigmf;
    // Where the board's stream has gaps in the memory: (offset of the buffer
    // that follows the gap, bytes of the stream missing before it).
    std::vector<std::pair<std::size_t, std::uint64_t>> gaps;
    bool empty() const { return !memory || used == 0; }
};

struct TDelayedFlush {
    std::uint64_t written = 0;           // bytes now in the file
    std::uint64_t buffersNotWritten = 0; // captured buffers the file did not take
    int error = 0;                       // errno of the write that failed; 0 when all went in
    bool givenUp = false;                // the write did not end in time (see TDelayedFlushJob)
};

// Between a flush and whoever waits for it on another thread.
class TFlushControl {
public:
    // The flush, after each write: true when the bytes up to `at` stand;
    // false once the waiter gave the flush up (the write is then taken back,
    // nothing more is written, the sidecar is left as it is).
    bool commit(std::uint64_t at) {
        std::lock_guard lock(mutex_);
        if (abandoned_)
            return false;
        written_ = at;
        return true;
    }
    bool abandoned() const {
        std::lock_guard lock(mutex_);
        return abandoned_;
    }
    // The waiter: gives the flush up; the bytes in the file from then on.
    std::uint64_t abandon() {
        std::lock_guard lock(mutex_);
        abandoned_ = true;
        return written_;
    }

private:
    mutable std::mutex mutex_;
    bool abandoned_ = false;
    std::uint64_t written_ = 0;
};

// Writes the capture to its file from the start (the file created at the
// recording's start is replaced). progress gets 0..100 as pieces go out.
TDelayedFlush flushDelayedCapture(const TDelayedCapture& capture, const std::function<void(int)>& progress = {},
                                  TFlushControl* control = nullptr);

// The same on a thread of its own, so that whoever waits for it can stop
// waiting at a deadline: a file system that hangs then keeps the thread (and
// the capture's memory) until its write returns, and nothing else.
class TDelayedFlushJob {
public:
    explicit TDelayedFlushJob(TDelayedCapture capture);
    // Gives the job up if it has not ended.
    ~TDelayedFlushJob();
    TDelayedFlushJob(const TDelayedFlushJob&) = delete;
    TDelayedFlushJob& operator=(const TDelayedFlushJob&) = delete;

    bool done() const;
    int percent() const;
    const QString& fileName() const { return fileName_; }
    // Once done(): what it wrote. Or, given up before it ended: the buffers
    // the file did not get are counted as not written.
    TDelayedFlush finish();

private:
    struct State;
    std::shared_ptr<State> state_;
    QString fileName_;
    std::uint64_t buffers_ = 0;
    std::thread thread_;
};

} // namespace ardyn
