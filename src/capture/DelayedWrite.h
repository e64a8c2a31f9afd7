#pragma once

// The delayed write's memory and how it reaches its file. A delayed-write
// recording keeps the IQ buffers in memory; whatever it holds when the
// recording ends (its memory full, Stop, Exit, a termination request) is
// written to the recording's file, buffer by buffer, so a disk that fills up
// on the way leaves the file ending in a whole buffer and the rest counted.

#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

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
    bool empty() const { return !memory || used == 0; }
};

struct TDelayedFlush {
    std::uint64_t written = 0;           // bytes now in the file
    std::uint64_t buffersNotWritten = 0; // captured buffers the file did not take
    int error = 0;                       // errno of the write that failed; 0 when all went in
};

// Writes the capture to its file from the start (the file created at the
// recording's start is replaced). progress gets 0..100 as pieces go out.
TDelayedFlush flushDelayedCapture(const TDelayedCapture& capture, const std::function<void(int)>& progress = {});

} // namespace ardyn
