/*
 * Writes a captured block of memory to its file one buffer at a time, on the caller's thread or on
 * a job thread that can be abandoned. After each write the flush asks TFlushControl whether the
 * bytes stand, and only then tells the sidecar and the progress. A job and its thread share one
 * State, which carries the percentage, the result and the give-up flag, so the thread can outlive
 * the job.
 */
#include "capture/DelayedWrite.h"

#include "capture/RecordFile.h"
#include "capture/SigmfRecording.h"

#include <algorithm>
#include <mutex>

namespace ardyn {

TDelayedFlush flushDelayedCapture(const TDelayedCapture& capture, const std::function<void(int)>& progress,
                                  TFlushControl* control) {
    TDelayedFlush result;
    if (capture.empty())
        return result;
    const auto givenUp = [control] { return control && control->abandoned(); };
    const std::size_t buffer = capture.bufferLength > 0 ? capture.bufferLength : capture.used;
    // Rounded up, so a shorter tail counts as a buffer: 10 bytes in buffers of 4 make 3. The
    // empty() check above keeps the divisor from being 0.
    const std::uint64_t buffers = (capture.used + buffer - 1) / buffer;
    TRecordFile file;
    int error = 0;
    if (!file.open(capture.fileName, error)) {
        result.error = error;
        result.buffersNotWritten = buffers;
        if (capture.sigmf && !givenUp())
            capture.sigmf->finish(false);
        return result;
    }
    // The progress is told about every 8 MiB.
    const std::size_t progressStep = std::max<std::size_t>(buffer, 8u << 20);
    std::size_t sinceProgress = 0;
    std::size_t at = 0;
    auto gap = capture.gaps.begin();
    while (at < capture.used) {
        const std::size_t n = std::min(buffer, capture.used - at);
        if (!file.write(capture.memory.get() + at, n, error)) {
            result.error = error;
            break;
        }
        // A waiter that gave up was told a size without this piece; taking the write back makes
        // the file agree with that size.
        if (control && !control->commit(at + n)) {
            file.undoLastWrite();
            result.givenUp = true;
            break;
        }
        if (capture.sigmf) {
            // Relies on gaps being in ascending offset order. A gap is reported just before the
            // buffer that starts at its offset.
            for (; gap != capture.gaps.end() && gap->first <= at; ++gap)
                if (gap->first == at)
                    capture.sigmf->gap(gap->second);
            capture.sigmf->written(capture.memory.get() + at, n);
        }
        at += n;
        sinceProgress += n;
        if (progress && (sinceProgress >= progressStep || at == capture.used)) {
            sinceProgress = 0;
            progress(static_cast<int>(100 * static_cast<std::uint64_t>(at) / capture.used));
        }
    }
    result.written = static_cast<std::uint64_t>(file.size());
    // With 10 buffers of 4 bytes and 8 bytes in the file, 10 - 2 = 8 count as not written.
    result.buffersNotWritten = buffers - (result.written + buffer - 1) / buffer;
    file.close();
    if (capture.sigmf && !result.givenUp)
        capture.sigmf->finish(true);
    return result;
}

struct TDelayedFlushJob::State {
    TFlushControl control;
    std::atomic<int> percent{0};
    std::size_t bufferLength = 1;
    mutable std::mutex mutex;
    bool done = false;
    TDelayedFlush result;
};

TDelayedFlushJob::TDelayedFlushJob(TDelayedCapture capture)
    : state_(std::make_shared<State>()), fileName_(capture.fileName) {
    // With neither a buffer length nor captured bytes the divisor is 1 and buffers_ becomes 0.
    const std::size_t buffer = capture.bufferLength > 0 ? capture.bufferLength : std::max<std::size_t>(capture.used, 1);
    buffers_ = (capture.used + buffer - 1) / buffer;
    state_->bufferLength = buffer;
    thread_ = std::thread([state = state_, capture = std::move(capture)] {
        const TDelayedFlush result = flushDelayedCapture(
            capture, [&](int p) { state->percent.store(p, std::memory_order_relaxed); }, &state->control);
        std::lock_guard lock(state->mutex);
        state->result = result;
        state->done = true;
    });
}

TDelayedFlushJob::~TDelayedFlushJob() {
    if (!thread_.joinable())
        return;
    if (done()) {
        thread_.join();
    } else {
        state_->control.abandon();
        // Destroying a joinable std::thread would end the program. The detached thread keeps State
        // and the capture alive through its own copies.
        thread_.detach();
    }
}

bool TDelayedFlushJob::done() const {
    std::lock_guard lock(state_->mutex);
    return state_->done;
}

int TDelayedFlushJob::percent() const {
    return state_->percent.load(std::memory_order_relaxed);
}

TDelayedFlush TDelayedFlushJob::finish() {
    std::unique_lock lock(state_->mutex);
    if (state_->done) {
        const TDelayedFlush result = state_->result;
        lock.unlock();
        if (thread_.joinable())
            thread_.join();
        return result;
    }
    lock.unlock();
    // Given up: the write under way is taken back when it returns, so the
    // file ends on what was written before.
    const std::uint64_t written = state_->control.abandon();
    if (thread_.joinable())
        thread_.detach();
    TDelayedFlush result;
    result.givenUp = true;
    result.written = written;
    // Only committed bytes count: 10 buffers of 4 bytes with 12 bytes committed leave 7.
    result.buffersNotWritten = buffers_ - result.written / state_->bufferLength;
    return result;
}

} // namespace ardyn
