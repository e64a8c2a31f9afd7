#pragma once

// The IQ capture thread: follows the board's IQ data (DMA channel 1). Each
// time the driver signals filled buffers it takes the new ones in ring
// order, hands each to the open displays (on the user-interface thread,
// waiting until they return) and, while an IQ-type recording runs, records
// it.

#include "capture/CaptureThread.h"

#include <atomic>
#include <cstdint>
#include <array>
#include <functional>
#include <vector>

namespace ardyn {

// The signal displays fed by the IQ thread.
class IIqDisplays {
public:
    virtual ~IIqDisplays() = default;
    // User-interface thread: the visible displays take the buffer, in their
    // order (vector diagram, panorama, spectrum, histogram). The buffer is
    // the thread's copy and stays readable until the next delivery.
    // missedBytes: bytes of the stream that went by between the previous
    // delivery and this one without reaching the displays (not shown while
    // they were busy or not wanted, or lost in the ring); 0 when none.
    virtual void deliverIq(const std::uint8_t* data, std::uint32_t length, std::uint64_t missedBytes) = 0;
};

class TRWThread_IQ : public TCaptureThread {
public:
    static constexpr std::uint32_t ChannelID = 1;

    struct Hooks {
        // User-interface thread, the capture thread waiting: the delayed-write
        // memory is full; it presses Stop, which saves the memory to the
        // recording's file.
        std::function<void()> delayedWriteFull;
        // User-interface thread, not waited for: the recording cannot go on.
        std::function<void(TBufferRecorder::Failure, int error, const QString& file)> recordingFailed;
    };

    // Opens the driver's event of DMA channel 1 of the board's slot; when it
    // cannot, the thread is finished at once (no data reach the displays or
    // recordings). ui: an object of the user-interface thread.
    TRWThread_IQ(TArdynHWClass& hw, std::uint32_t buffersPerChannel, const TarvoLibrary& tarvo,
                 TNetworkManager& network, QObject* ui, Hooks hooks);
    ~TRWThread_IQ() override;

    // User-interface thread, after Go went down: what is queued is written
    // (progress 0..100 while it takes) and the recording's file is closed;
    // what a delayed write captured waits in the recorder for its file.
    void StopRecord(const std::function<void(int)>& progress = {});

    // User-interface thread.
    void setDisplays(IIqDisplays* displays) { displays_.store(displays, std::memory_order_release); }
    // Some display is open and wants the data.
    void setDisplaysWanted(bool wanted) { displaysWanted_.store(wanted, std::memory_order_release); }
    // User-interface thread: the master transfer stopped; the next one fills
    // the ring from its first buffer.
    void masterStopped();

    std::int64_t RecSize() const { return recorder_.recSize(); }
    // Buffers not shown because the displays were still busy with the previous one.
    std::uint64_t displaySkipped() const { return displaySkipped_.load(std::memory_order_relaxed); }
    // IQ buffers lost while recording: overwritten in the ring before the
    // thread came, or not taken by the destination.
    std::uint64_t lost() const { return recorder_.lost(); }

    // Recording control raises Go after the recorder's order and lowers it
    // before StopRecord.
    std::atomic<bool> Go{false};
    std::atomic<bool> PanoramaGo{false};


private:
    void Execute() override;
    // One whole buffer (the thread's copy): to the displays, and recorded while go.
    void process(const std::uint8_t* data, std::uint32_t length, bool go);
    void showBuffer(IIqDisplays* displays, const std::uint8_t* data, std::uint32_t length);
    // Hands the displays' copy just filled over to them.
    void handOver(IIqDisplays* displays, std::uint32_t length);

    Hooks hooks_;
    std::atomic<IIqDisplays*> displays_{nullptr};
    std::atomic<bool> displaysWanted_{false};
    std::array<std::vector<std::uint8_t>, 2> displayCopies_;
    int nextCopy_ = 0;
    std::atomic<bool> displayBusy_{false};
    std::atomic<std::uint64_t> displaySkipped_{0};
    std::uint64_t displayMissed_ = 0; // the IQ thread's: bytes not shown since the last buffer shown
};

} // namespace ardyn
