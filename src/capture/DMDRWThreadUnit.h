#pragma once

// A demodulated-data thread: follows the decoder output of one channel (DMA
// channel 2n) and, while the channel records, writes each buffer to its
// destination. A software test pattern can stand in for the board's data to
// try the delivery path.

#include "capture/CaptureThread.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

namespace ardyn {

class TRWThread_DMD : public TCaptureThread {
public:
    // Bytes of one test-pattern buffer: 32768 words.
    static constexpr std::uint32_t kTestBufferBytes = 131072;

    // User-interface thread, not waited for: the recording cannot go on.
    using FailureHook =
        std::function<void(std::uint8_t channel, TBufferRecorder::Failure, int error, const QString& file)>;

    // Opens the driver's event of DMA channel 2 x chNum; when it cannot, the
    // thread is finished at once and the channel never records.
    TRWThread_DMD(std::uint8_t chNum, TArdynHWClass& hw, bool multiChannelDmd, std::uint32_t buffersPerChannel,
                  const TarvoLibrary& tarvo, TNetworkManager& network, QObject* ui, FailureHook failed);
    ~TRWThread_DMD() override;

    bool isTerminated() const { return finished(); }

    // User-interface thread, before the master transfer is loaded and
    // started (the counter standing still): the new transfer fills the ring
    // from its first buffer; what the one before filled stays the
    // recording's only when a recording runs through; the recorded size
    // starts again.
    void PrepareForWrite();
    // User-interface thread, after Go went down: the channel's data output
    // is switched off (and the test signal); the recorder still writes what
    // it holds until its close.
    void stopOutput();
    // User-interface thread, after the recorder's close: the recorded size
    // starts again (what it was stays in stoppedRecSize()).
    void recordClosed();
    // stopOutput(), the recorder's close (what is queued written first,
    // progress 0..100 while it takes), recordClosed().
    void StopRecord(const std::function<void(int)>& progress = {});
    // User-interface thread: the size the last recording ended with.
    std::int64_t stoppedRecSize() const { return stoppedRecSize_; }

    std::int64_t recSize() const { return recorder_.recSize(); }
    // Buffers of the channel lost while recording: overwritten in the ring
    // before the thread came (it keeps the newest N - 1 of a pass), and
    // buffers the destination did not take.
    std::uint64_t lost() const { return recorder_.lost(); }

    // The software test signal (the options window's "Software test signal
    // (counter)"): read at PrepareForWrite.
    std::atomic<bool> softwareTestSignal{false};
    std::atomic<bool> Go{false};

    const std::uint8_t m_chNum;
    const std::uint8_t m_dmaChNum;

private:
    void Execute() override;
    void fillTestBuffer();

    const bool multiChannelDmd_;
    FailureHook failed_;

    std::atomic<bool> test_txEnable{false};
    std::vector<std::uint32_t> test_buffer;
    std::uint32_t test_lastValue = 0;
    const std::uint32_t test_chSig;
    std::int64_t stoppedRecSize_ = 0;
};

} // namespace ardyn
