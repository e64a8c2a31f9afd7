#include "capture/IQRWThreadUnit.h"

#include "capture/NetworkManager.h"
#include "capture/RingArithmetic.h"
#include "device/ArdynHWClass.h"

#include <utility>

namespace ardyn {

TRWThread_IQ::TRWThread_IQ(TArdynHWClass& hw, std::uint32_t buffersPerChannel, const TarvoLibrary& tarvo,
                           TNetworkManager& network, QObject* ui, Hooks hooks)
    : TCaptureThread(hw, static_cast<int>(ChannelID), buffersPerChannel, TNetworkManager::kIqStream, tarvo, network,
                     ui),
      hooks_(std::move(hooks)) {
    // A failed destination is found by the recorder's writer thread.
    if (hooks_.recordingFailed)
        recorder_.onFailure([this](TBufferRecorder::Failure why, int error, const QString& file) {
            ui_.post([hook = hooks_.recordingFailed, why, error, file] { hook(why, error, file); });
        });
}

TRWThread_IQ::~TRWThread_IQ() {
    Terminate();
}

// The displays get a copy of the buffer, handed over without waiting: a
// display that takes long (a transform, a redraw) never holds the thread,
// so no buffer of a recording is lost to it. While the displays are still
// busy with the previous copy, a buffer is not shown (displays need not see
// every buffer; a recording must record every one). Two copies alternate: the
// one a display may still read from its timer stays untouched until the next
// copy has reached the displays.
void TRWThread_IQ::showBuffer(IIqDisplays* displays, const std::uint8_t* data, std::uint32_t length) {
    if (displayBusy_.load(std::memory_order_acquire)) {
        displaySkipped_.fetch_add(1, std::memory_order_relaxed);
        displayMissed_ += length;
        return;
    }
    std::vector<std::uint8_t>& copy = displayCopies_[nextCopy_];
    copy.assign(data, data + length);
    handOver(displays, length);
}

void TRWThread_IQ::handOver(IIqDisplays* displays, std::uint32_t length) {
    const std::uint64_t missed = std::exchange(displayMissed_, 0);
    const std::uint8_t* shown = displayCopies_[nextCopy_].data();
    nextCopy_ ^= 1;
    displayBusy_.store(true, std::memory_order_release);
    std::atomic<bool>* busy = &displayBusy_;
    ui_.post([displays, shown, length, busy, missed] {
        displays->deliverIq(shown, length, missed);
        busy->store(false, std::memory_order_release);
    });
}

void TRWThread_IQ::StopRecord(const std::function<void(int)>& progress) {
    recorder_.close(progress);
}

void TRWThread_IQ::masterStopped() {
    markTransfer(Go.load(std::memory_order_acquire));
}

void TRWThread_IQ::Execute() {
    TRingFollower follower(n_);
    beginFollowing(follower);
    std::uint32_t IRQCounter = 0;
    while (!terminating()) {
        if (!waitForData(100))
            continue;
        // Go before the counter and the mark: a recording's own transfer was
        // marked before its Go rose.
        const bool go = Go.load(std::memory_order_acquire);
        if (hw_.readInterruptCount(ChannelID, IRQCounter) != 0)
            continue;
        const TRingFollower::Pass pass = follower.pass(IRQCounter, transferMark());
        if (go)
            recorder_.countRingLost(pass.lost, ringBufferBytes());
        const std::uint64_t bufferBytes = ringBufferBytes();
        displayMissed_ += static_cast<std::uint64_t>(pass.lost + pass.passedOver) * bufferBytes;
        IIqDisplays* const displays =
            displaysWanted_.load(std::memory_order_acquire) ? displays_.load(std::memory_order_acquire) : nullptr;
        const bool displaysOn = displays != nullptr;
        TRingFollower::Buffer b;
        while (follower.next(b) && !terminating()) {
            const bool record = go && b.recording;
            if (!record && !displaysOn) {
                displayMissed_ += bufferBytes;
                continue;
            }
            if (!record) {
                // Shown only: taken once, straight into the displays' copy,
                // and not at all while they are busy with the last one.
                if (displayBusy_.load(std::memory_order_acquire)) {
                    displaySkipped_.fetch_add(1, std::memory_order_relaxed);
                    displayMissed_ += bufferBytes;
                } else if (!copyWhole(follower, b, displayCopies_[nextCopy_])) {
                    displayMissed_ += bufferBytes;
                } else {
                    handOver(displays, copyLength());
                }
                continue;
            }
            if (!copyWhole(follower, b)) {
                if (record)
                    recorder_.countRingLost(1, bufferBytes);
                displayMissed_ += bufferBytes;
                continue;
            }
            process(copy(), copyLength(), record);
        }
    }
}

void TRWThread_IQ::process(const std::uint8_t* lpData, std::uint32_t dwLength, bool go) {
    IIqDisplays* displays = displays_.load(std::memory_order_acquire);
    if (displays && displaysWanted_.load(std::memory_order_acquire))
        showBuffer(displays, lpData, dwLength);
    if (!go)
        return;
    if (recorder_.record(lpData, dwLength) == TBufferRecorder::Outcome::MemoryFull && hooks_.delayedWriteFull)
        ui_.run(hooks_.delayedWriteFull);
}

} // namespace ardyn
