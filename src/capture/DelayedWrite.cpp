#include "capture/DelayedWrite.h"

#include "capture/RecordFile.h"
#include "capture/SigmfRecording.h"

#include <algorithm>

namespace ardyn {

TDelayedFlush flushDelayedCapture(const TDelayedCapture& capture, const std::function<void(int)>& progress) {
    TDelayedFlush result;
    if (capture.empty())
        return result;
    const std::size_t buffer = capture.bufferLength > 0 ? capture.bufferLength : capture.used;
    const std::uint64_t buffers = (capture.used + buffer - 1) / buffer;
    TRecordFile file;
    int error = 0;
    if (!file.open(capture.fileName, error)) {
        result.error = error;
        result.buffersNotWritten = buffers;
        if (capture.sigmf)
            capture.sigmf->finish(false);
        return result;
    }
    // The progress is told about every 8 MiB.
    const std::size_t progressStep = std::max<std::size_t>(buffer, 8u << 20);
    std::size_t sinceProgress = 0;
    std::size_t at = 0;
    while (at < capture.used) {
        const std::size_t n = std::min(buffer, capture.used - at);
        if (!file.write(capture.memory.get() + at, n, error)) {
            result.error = error;
            break;
        }
        if (capture.sigmf)
            capture.sigmf->written(capture.memory.get() + at, n);
        at += n;
        sinceProgress += n;
        if (progress && (sinceProgress >= progressStep || at == capture.used)) {
            sinceProgress = 0;
            progress(static_cast<int>(100 * static_cast<std::uint64_t>(at) / capture.used));
        }
    }
    result.written = static_cast<std::uint64_t>(file.size());
    result.buffersNotWritten = buffers - (result.written + buffer - 1) / buffer;
    file.close();
    if (capture.sigmf)
        capture.sigmf->finish(result.error == 0);
    return result;
}

} // namespace ardyn
