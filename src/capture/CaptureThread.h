#pragma once

// What every capture thread has: the driver's event of its DMA channel, the
// recorder of its stream, calls onto the user-interface thread, and an end
// that never waits for the user-interface thread (Terminate releases a call
// the thread waits for, wakes it from its wait for the driver, and joins it).

#include "capture/BufferRecorder.h"
#include "capture/RingArithmetic.h"
#include "capture/UiCall.h"
#include "platform/NamedEvent.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace ardyn {

class TArdynHWClass;
class TNetworkManager;
class TarvoLibrary;

class TCaptureThread {
public:
    virtual ~TCaptureThread();
    TCaptureThread(const TCaptureThread&) = delete;
    TCaptureThread& operator=(const TCaptureThread&) = delete;

    // Before start(): told on the user-interface thread what scheduling
    // priority the thread got (it asks for a higher one as it starts), and
    // what its recorder's writer threads got (one step below it).
    void onPriority(std::function<void(const QString&)> say) { sayPriority_ = std::move(say); }
    void onWriterPriority(std::function<void(const QString&)> say);
    // Starts the thread, unless its event could not be opened.
    void start();
    // Ends the thread and closes the recording's file; finished afterwards.
    // Every derived class calls it in its destructor.
    void Terminate();
    bool finished() const { return finished_.load(std::memory_order_acquire); }

    TBufferRecorder& recorder() { return recorder_; }
    // User-interface thread: while held, the thread's calls onto the
    // user-interface thread (its reports, the displays' buffers) wait.
    void holdUiCalls(bool held) { ui_.hold(held); }

protected:
    // Opens the event of DMA channel dma of the board's slot; when it cannot,
    // the thread is finished at once and never runs.
    TCaptureThread(TArdynHWClass& hw, int dma, std::uint32_t buffersPerChannel, int stream,
                   const TarvoLibrary& tarvo, TNetworkManager& network, QObject* ui);

    // The thread's loop; it returns once terminating() holds.
    virtual void Execute() = 0;

    // User-interface thread, with the transfer stopped (the counter standing
    // still): the next transfer fills the ring from its first slot.
    // recordingGoesOn: the thread's recording runs on through the stop.
    void markTransfer(bool recordingGoesOn);
    // The mark of the current transfer (read after the counter).
    TTransferMark transferMark() const {
        return unpackTransferMark(transferMark_.load(std::memory_order_acquire));
    }
    // The thread's follower begins with the counter and mark of now.
    void beginFollowing(TRingFollower& follower);
    // Copies buffer b of the pass out of the ring into copy(): false when it
    // is not whole before the copy, or was overwritten during it (the caller
    // counts it).
    bool copyWhole(const TRingFollower& follower, const TRingFollower::Buffer& b) { return copyWhole(follower, b, copy_); }
    // The same into a buffer of the caller's (copyLength() tells its length).
    bool copyWhole(const TRingFollower& follower, const TRingFollower::Buffer& b, std::vector<std::uint8_t>& into);
    const std::uint8_t* copy() const { return copy_.data(); }
    std::uint32_t copyLength() const { return copyLength_; }
    bool terminating() const { return terminate_.load(std::memory_order_acquire); }
    // Waits for the driver's event; false on the time-out.
    bool waitForData(int milliseconds) { return event_.wait(milliseconds); }
    // The length of the buffers of the thread's DMA channel (what a buffer
    // lost in the ring held).
    std::uint32_t ringBufferBytes() const;

    TArdynHWClass& hw_;
    const int dma_;
    const std::uint32_t n_; // buffers per DMA channel
    // Before the recorder: its writer threads report through them.
    TUiCall ui_;
    // Shared with the recorder's writer threads, which may start at any time.
    struct WriterPriority;
    std::shared_ptr<WriterPriority> writerPriority_;
    TBufferRecorder recorder_;

private:
    TNamedEvent event_;
    std::atomic<std::uint64_t> transferMark_{0};
    std::vector<std::uint8_t> copy_; // the thread's: the buffer taken out of the ring
    std::uint32_t copyLength_ = 0;
    std::function<void(const QString&)> sayPriority_;
    std::atomic<bool> terminate_{false};
    std::atomic<bool> finished_{false};
    std::thread thread_;
};

} // namespace ardyn
