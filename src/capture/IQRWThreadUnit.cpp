#include "capture/IQRWThreadUnit.h"

#include "capture/NetworkManager.h"
#include "capture/RingArithmetic.h"
#include "device/ArdynHWClass.h"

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
        ++displayGap_;
        return;
    }
    const bool afterGap = displayGap_ > 0;
    displayGap_ = 0;
    std::vector<std::uint8_t>& copy = displayCopies_[nextCopy_];
    nextCopy_ ^= 1;
    copy.assign(data, data + length);
    displayBusy_.store(true, std::memory_order_release);
    const std::uint8_t* shown = copy.data();
    std::atomic<bool>* busy = &displayBusy_;
    ui_.post([displays, shown, length, busy, afterGap] {
        displays->deliverIq(shown, length, afterGap);
        busy->store(false, std::memory_order_release);
    });
}

void TRWThread_IQ::StopRecord(const std::function<void(int)>& progress) {
    recorder_.close(progress);
}

void TRWThread_IQ::Execute() {
    std::uint32_t IRQCounter = 0;
    std::uint32_t LastInterruptCounter = 0;
    hw_.readInterruptCount(ChannelID, LastInterruptCounter);
    CurrentBlock.store(0, std::memory_order_release);
    while (!terminating()) {
        if (!waitForData(100))
            continue;
        if (hw_.readInterruptCount(ChannelID, IRQCounter) != 0)
            continue;
        const std::uint32_t Blocks = iqBlocks(IRQCounter, LastInterruptCounter, n_);
        const std::uint32_t lost = iqLost(IRQCounter, LastInterruptCounter, n_);
        if (Go.load(std::memory_order_acquire))
            recorder_.countRingLost(lost, ringBufferBytes());
        displayGap_ += lost;
        std::uint32_t current = CurrentBlock.load(std::memory_order_relaxed);
        for (std::uint32_t b = 0; b < Blocks && !terminating(); ++b) {
            const std::uint32_t CurrentBlock_New =
                iqSlot(current, CurrentBlock_Old.load(std::memory_order_acquire), n_);
            const std::uint32_t nDX = n_ * ChannelID + CurrentBlock_New;
            const std::uint8_t* lpData = nullptr;
            std::uint32_t dwLength = 0;
            if (hw_.readBufferDescriptor(nDX, lpData, dwLength))
                process(lpData, dwLength);
            current = (current + 1) % n_;
            CurrentBlock.store(current, std::memory_order_release);
        }
        LastInterruptCounter = IRQCounter;
        CurrentBlock.store(IRQCounter % n_, std::memory_order_release);
    }
}

void TRWThread_IQ::process(const std::uint8_t* lpData, std::uint32_t dwLength) {
    IIqDisplays* displays = displays_.load(std::memory_order_acquire);
    if (displays && displaysWanted_.load(std::memory_order_acquire))
        showBuffer(displays, lpData, dwLength);
    if (!Go.load(std::memory_order_acquire))
        return;
    if (recorder_.record(lpData, dwLength) == TBufferRecorder::Outcome::MemoryFull && hooks_.delayedWriteFull)
        ui_.run(hooks_.delayedWriteFull);
}

} // namespace ardyn
