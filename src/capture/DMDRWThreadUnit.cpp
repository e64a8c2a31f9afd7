#include "capture/DMDRWThreadUnit.h"

#include "capture/NetworkManager.h"
#include "capture/RingArithmetic.h"
#include "device/ArdynHWClass.h"

#include <chrono>

namespace ardyn {

TRWThread_DMD::TRWThread_DMD(std::uint8_t chNum, TArdynHWClass& hw, bool multiChannelDmd,
                             std::uint32_t buffersPerChannel, const TarvoLibrary& tarvo, TNetworkManager& network,
                             QObject* ui, FailureHook failed)
    : TCaptureThread(hw, 2 * chNum, buffersPerChannel, chNum, tarvo, network, ui), m_chNum(chNum),
      m_dmaChNum(static_cast<std::uint8_t>(2 * chNum)), multiChannelDmd_(multiChannelDmd), failed_(std::move(failed)),
      test_chSig(static_cast<std::uint32_t>(chNum) * 0x1000000u) {
    // A failed destination is found by the recorder's writer thread.
    if (failed_)
        recorder_.onFailure([this](TBufferRecorder::Failure why, int error, const QString& file) {
            ui_.post([hook = failed_, ch = m_chNum, why, error, file] { hook(ch, why, error, file); });
        });
}

TRWThread_DMD::~TRWThread_DMD() {
    Terminate();
}

void TRWThread_DMD::PrepareForWrite() {
    recorder_.resetRecSize();
    std::uint32_t count = 0;
    hw_.readInterruptCount(m_dmaChNum, count);
    preparedCount_.store(count, std::memory_order_relaxed);
    if (softwareTestSignal.load(std::memory_order_acquire))
        test_txEnable.store(true, std::memory_order_release);
    prepared_.fetch_add(1, std::memory_order_release);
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
        test_lastValue = (test_lastValue + 1) & 0xFFFFFFu;
        word = test_lastValue + test_chSig; // little-endian words, as the board's
    }
}

void TRWThread_DMD::Execute() {
    std::uint32_t IRQCounter = 0;
    std::uint32_t LastIRQCounter = 0;
    std::uint32_t IRQOffset = 0;
    std::uint64_t seenPrepared = 0;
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
        const std::uint64_t prepared = prepared_.load(std::memory_order_acquire);
        if (prepared != seenPrepared) {
            seenPrepared = prepared;
            IRQOffset = LastIRQCounter = preparedCount_.load(std::memory_order_relaxed);
        }
        if (hw_.readInterruptCount(m_dmaChNum, IRQCounter) != 0 && !testing)
            continue;
        const std::uint32_t BlockCnt = testing ? 1 : dmdBlocks(IRQCounter, LastIRQCounter);
        const bool go = Go.load(std::memory_order_acquire);
        if (BlockCnt >= n_) {
            if (go)
                recorder_.countRingLost(BlockCnt, ringBufferBytes()); // the whole pass is lost
        } else {
            for (std::uint32_t i = 1; i <= BlockCnt && go; ++i) {
                const std::uint8_t* lpData = nullptr;
                std::uint32_t dwLength = 0;
                if (testing) {
                    lpData = reinterpret_cast<const std::uint8_t*>(test_buffer.data());
                    dwLength = kTestBufferBytes;
                } else {
                    const std::uint32_t CurBlock = dmdSlot(LastIRQCounter, IRQOffset, i, n_);
                    if (!hw_.readBufferDescriptor(n_ * m_dmaChNum + CurBlock, lpData, dwLength))
                        continue;
                }
                recorder_.record(lpData, dwLength);
            }
        }
        if (!testing)
            LastIRQCounter = IRQCounter;
    }
}

} // namespace ardyn
