/*
 * Runs one loop with two sources: board buffers found through the interrupt counter and a ring
 * follower, or a counter pattern made in software. Either way data reaches recorder_ only while Go
 * is up. The user-interface thread steers the loop through atomics and the transfer mark:
 * PrepareForWrite comes before Go rises, StopRecord after it falls. Stopping switches the output
 * off, closes the recorder and then resets the size, in that order.
 */
#include "capture/DMDRWThreadUnit.h"

#include "capture/NetworkManager.h"
#include "capture/RingArithmetic.h"
#include "device/ArdynHWClass.h"

#include <chrono>

namespace ardyn {

// The DMA channel is twice chNum, so channel 3 listens on DMA channel 6; test_chSig puts the same
// number in the top byte of a test word, 0x3000000.
TRWThread_DMD::TRWThread_DMD(std::uint8_t chNum, TArdynHWClass& hw, bool multiChannelDmd,
                             std::uint32_t buffersPerChannel, const TarvoLibrary& tarvo, TNetworkManager& network,
                             QObject* ui, FailureHook failed)
    : TCaptureThread(hw, 2 * chNum, buffersPerChannel, chNum, tarvo, network, ui), m_chNum(chNum),
      m_dmaChNum(static_cast<std::uint8_t>(2 * chNum)), multiChannelDmd_(multiChannelDmd), failed_(std::move(failed)),
      test_chSig(static_cast<std::uint32_t>(chNum) * 0x1000000u) {
    // A failed destination is found by the recorder's writer thread.
    if (failed_)
        recorder_.onFailure([this](TBufferRecorder::Failure why, int error, const QString& file) {
            // Hook and values are copied into the posted call, so it needs nothing from this
            // object when it runs.
            ui_.post([hook = failed_, ch = m_chNum, why, error, file] { hook(ch, why, error, file); });
        });
}

// Terminate is called here because the members Execute uses are destroyed before the base class
// destructor runs.
TRWThread_DMD::~TRWThread_DMD() {
    Terminate();
}

void TRWThread_DMD::PrepareForWrite() {
    recorder_.resetRecSize();
    markTransfer(Go.load(std::memory_order_acquire));
    if (softwareTestSignal.load(std::memory_order_acquire))
        test_txEnable.store(true, std::memory_order_release);
}

void TRWThread_DMD::stopOutput() {
    test_txEnable.store(false, std::memory_order_release);
    if (multiChannelDmd_)
        hw_.SetIDirDMDChannel(static_cast<std::uint8_t>(m_dmaChNum / 2), TIDirDMDCtrl{});
    else {
        hw_.DMDChannel.Master = 0;
        hw_.SetDMDChannel();
    }
}

void TRWThread_DMD::recordClosed() {
    stoppedRecSize_ = recorder_.recSize();
    recorder_.resetRecSize();
}

void TRWThread_DMD::StopRecord(const std::function<void(int)>& progress) {
    stopOutput();
    recorder_.close(progress);
    recordClosed();
}

void TRWThread_DMD::fillTestBuffer() {
    test_buffer.resize(kTestBufferBytes / 4);
    for (std::uint32_t& word : test_buffer) {
        // The counter wraps within 24 bits, so 0xFFFFFF is followed by 0 and never spills into the
        // channel byte; channel 3 at count 5 gives 0x3000005. It runs on from buffer to buffer.
        test_lastValue = (test_lastValue + 1) & 0xFFFFFFu;
        word = test_lastValue + test_chSig; // little-endian words, as the board's
    }
}

void TRWThread_DMD::Execute() {
    TRingFollower follower(n_);
    beginFollowing(follower);
    std::uint32_t IRQCounter = 0;
    while (!terminating()) {
        const bool testing = softwareTestSignal.load(std::memory_order_acquire);
        if (!testing) {
            if (!waitForData(1000))
                continue;
        } else if (!test_txEnable.load(std::memory_order_acquire)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            continue;
        } else {
            fillTestBuffer();
            std::this_thread::sleep_for(std::chrono::milliseconds(18));
        }
        // Go before the counter and the mark: a recording's own transfer was
        // marked before its Go rose.
        const bool go = Go.load(std::memory_order_acquire);
        if (testing) {
            if (go)
                recorder_.record(reinterpret_cast<const std::uint8_t*>(test_buffer.data()), kTestBufferBytes);
            continue;
        }
        if (hw_.readInterruptCount(m_dmaChNum, IRQCounter) != 0)
            continue;
        // Done without Go too, so the follower keeps pace with the counter between recordings.
        const TRingFollower::Pass pass = follower.pass(IRQCounter, transferMark());
        if (go)
            recorder_.countRingLost(pass.lost, ringBufferBytes());
        TRingFollower::Buffer b;
        while (follower.next(b) && !terminating()) {
            if (!go || !b.recording)
                continue;
            if (copyWhole(follower, b))
                recorder_.record(copy(), copyLength());
            else
                recorder_.countRingLost(1, ringBufferBytes());
        }
    }
}

} // namespace ardyn
