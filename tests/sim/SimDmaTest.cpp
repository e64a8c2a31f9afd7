// DMA of the simulated board: descriptor table, interrupt counters that wrap,
// named semaphores, ring order, the IQ routing rule and decoder output.

#include "SimFixture.h"
#include "core/Random.h"
#include "support/QtPrinters.h"

#include <cstring>
#include <thread>

using namespace ardyn;
using namespace ardyn::test;

namespace {

class SimDma : public SimFixture {
protected:
    // 40 ms a buffer: a reader slowed down by ThreadSanitizer stays inside the ring.
    void start() { startSimulator({}, 25); }
    void route(std::uint8_t dev, std::uint8_t ch, std::uint8_t kind, std::uint8_t enable,
               std::uint8_t startStop, std::uint8_t spectrumMode) {
        const TDataChannelRecord r{kind, enable, startStop, 0, spectrumMode};
        ASSERT_EQ(quarn().setDataChannel(&dev, ch, &r), 0);
    }
    // True when the IQ DMA channel delivers buffers within a short window.
    bool delivers(std::uint8_t dev, std::uint8_t type) {
        std::this_thread::sleep_for(
            std::chrono::milliseconds(60)); // a buffer made before the change may still land
        const std::uint32_t before = counter(dev, type, 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        return counter(dev, type, 1) != before;
    }
};

std::vector<std::uint32_t> words(const std::vector<std::vector<std::uint8_t>>& buffers) {
    std::vector<std::uint32_t> out;
    for (const auto& b : buffers) {
        const std::size_t n = b.size() / 4;
        const std::size_t at = out.size();
        out.resize(at + n);
        std::memcpy(out.data() + at, b.data(), n * 4);
    }
    return out;
}

TEST_F(SimDma, DescriptorTableFollowsTheDriverParameterFile) {
    start();
    std::uint8_t dev = 0;
    openBoard(dev, 30, 0);
    ASSERT_EQ(driver(30).MasterGetBuffers(&dev, &memory), 0);
    ASSERT_EQ(memory.Count, 64u); // 16 DMA channels of 4 buffers
    const auto* table = static_cast<const BufferDescriptor*>(memory.Buffers);
    for (std::uint32_t i = 0; i < memory.Count; ++i) {
        EXPECT_EQ(table[i].Words[0], 1048576u);
        EXPECT_NE(table[i].Words[1] | table[i].Words[2], 0u);
    }
    TIntInfo info{};
    ASSERT_EQ(driver(30).MasterGetInterruptInfo(&dev, &info), 0);
    EXPECT_EQ(info.Count, 16u);
    // Sizes above a buffer's own are refused.
    auto* writable = static_cast<BufferDescriptor*>(memory.Buffers);
    writable[5].Words[0] = 2 * 1048576;
    EXPECT_NE(driver(30).MasterLoad(&dev, &memory), 0);
    EXPECT_NE(std::string(driver(30).GetErrorMessage()).find("buffer 5"), std::string::npos);
}

TEST_F(SimDma, BuffersArriveInRingOrderWithWrappingCountersAndSemaphores) {
    start();
    std::uint8_t dev = 0;
    openBoard(dev, 30, 0);
    ASSERT_EQ(quarn().setClockFrequency(&dev, 0, 7600e3), 0);
    route(dev, 0, 5, 1, 0, 0); // debug counter words: their order shows the ring order
    sim::Simulator::instance().board(0)->setInterruptCounter(1, 0xFFFFFFFEu);
    startTransfer(dev, 30, 65536);
    const int slot = driver(30).GetDeviceSlotID(&dev);
    EXPECT_TRUE(waitSemaphore(slot, 1, std::chrono::seconds(2)));
    const auto buffers = collect(dev, 30, 1, 9);
    ASSERT_EQ(buffers.size(), 9u);
    const auto w = words(buffers);
    for (std::size_t i = 1; i < w.size(); ++i) {
        ASSERT_EQ((w[i] & 0xFFFFFFu), ((w[i - 1] + 1) & 0xFFFFFFu)) << "word " << i;
        ASSERT_EQ(w[i] >> 24, 0u); // channel 0
    }
    EXPECT_LT(counter(dev, 30, 1), 0x100u); // wrapped past 2^32
    // An idle DMA channel is never signalled.
    EXPECT_FALSE(waitSemaphore(slot, 3, std::chrono::milliseconds(100)));
    // Stopping ends the deliveries.
    ASSERT_EQ(driver(30).MasterStop(&dev), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    const std::uint32_t stopped = counter(dev, 30, 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_EQ(counter(dev, 30, 1), stopped);
}

// Uncapped, a channel at 7600 kHz streams IQ 16 bit at the board's 60.8 MB/s,
// and the DMA keeps time: the interrupt counter follows the clock within 2 %
// whether or not the generator keeps up (under ThreadSanitizer it does not,
// and catches up), and the buffer the counter names last holds the counter
// content of its place in time.
TEST_F(SimDma, TheDmaKeepsTheBoardsRateAndItsContentKeepsTime) {
    startSimulator("content = counter\n", 0);
    std::uint8_t dev = 0;
    openBoard(dev, 30, 0);
    ASSERT_EQ(quarn().setClockFrequency(&dev, 0, 7600e3), 0);
    route(dev, 0, 2, 1, 0, 0);
    constexpr std::uint32_t kBytes = 131072;
    startTransfer(dev, 30, kBytes);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const auto t0 = std::chrono::steady_clock::now();
    const std::uint32_t c0 = counter(dev, 30, 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const std::uint32_t c1 = counter(dev, 30, 1);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double expected = 8 * 7600e3 / kBytes * seconds;
    EXPECT_NEAR(static_cast<double>(c1 - c0), expected, 0.02 * expected + 2);

    ASSERT_EQ(driver(30).MasterStop(&dev), 0);
    const std::uint32_t last = counter(dev, 30, 1);
    const std::uint32_t since = last - startCounts_[1] - 1;
    const auto* table = static_cast<const BufferDescriptor*>(memory.Buffers);
    const BufferDescriptor& d = table[4 + since % 4];
    std::uint64_t word = 0;
    std::memcpy(&word, reinterpret_cast<const void*>(static_cast<std::uintptr_t>(d.Words[1]) |
                                                      (static_cast<std::uintptr_t>(d.Words[2]) << 32)),
                8);
    EXPECT_EQ(word, (std::uint64_t{1} << 56) | (std::uint64_t{since} * kBytes / 8));
}

TEST_F(SimDma, IqOutputRunsOnlyAsTheRoutingRuleSays) {
    start();
    std::uint8_t dev = 0;
    openBoard(dev, 30, 0);
    ASSERT_EQ(quarn().setClockFrequency(&dev, 0, 7600e3), 0);
    route(dev, 0, 2, 0, 0, 0);
    startTransfer(dev, 30, 131072);
    struct Row {
        std::uint8_t kind, enable, startStop, spectrumMode;
        bool runs;
    };
    const Row rows[] = {
        {2, 1, 1, 1, true},                       // spectrum window, clock above its gate
        {2, 1, 0, 1, false},                      // the spectrum's clock gate stops the output
        {2, 1, 0, 0, true},                       // IQ 16-bit recording streams
        {1, 1, 0, 0, true},                       // IQ 8-bit recording
        {5, 1, 0, 0, true},                       // debug
        {0, 1, 0, 0, false},                      // ADC needs start-stop
        {0, 1, 1, 0, true},  {4, 1, 0, 0, false}, // clock analysis needs start-stop
        {4, 1, 1, 0, true},  {2, 0, 1, 0, false}, // not enabled
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message()
                     << "kind " << int(r.kind) << " enable " << int(r.enable) << " start-stop "
                     << int(r.startStop) << " mode " << int(r.spectrumMode));
        route(dev, 0, r.kind, r.enable, r.startStop, r.spectrumMode);
        EXPECT_EQ(delivers(dev, 30), r.runs);
    }
}

TEST_F(SimDma, DecoderOutputIsThePrbsOfEachChannel) {
    start();
    std::uint8_t dev = 0;
    openBoard(dev, 30, 0); // MCH on type 30: one demodulated-data DMA channel per channel
    ASSERT_EQ(quarn().setClockFrequency(&dev, 2, 7600e3), 0);
    ASSERT_EQ(quarn().setChannelMask(&dev, 1u << 2), 0);
    route(dev, 2, 3, 1, 0, 0);
    startTransfer(dev, 30, 16384);
    const auto buffers = collect(dev, 30, 4, 3); // channel 2 on DMA channel 4
    ASSERT_EQ(buffers.size(), 3u);
    sim::Prbs31 expected(sim::dmdSeedOfChannel(2));
    std::size_t n = 0;
    for (const auto& b : buffers)
        for (const std::uint8_t byte : b)
            ASSERT_EQ(byte, expected.nextByte()) << "byte " << n++;

    // A channel outside the mask sends nothing.
    ASSERT_EQ(quarn().setClockFrequency(&dev, 3, 7600e3), 0);
    route(dev, 3, 3, 1, 0, 0);
    const int slot = driver(30).GetDeviceSlotID(&dev);
    EXPECT_FALSE(waitSemaphore(slot, 6, std::chrono::milliseconds(150)));
}

TEST_F(SimDma, OneDecoderOutputInterleavesTheMaskedChannels) {
    start();
    std::uint8_t dev = 1;
    openBoard(dev, 18, 0); // MCH on type 18: one demodulated-data DMA channel
    for (std::uint8_t ch : {0, 2})
        ASSERT_EQ(quarn().setClockFrequency(&dev, ch, 7600e3), 0);
    ASSERT_EQ(quarn().setChannelMask(&dev, 0b101), 0);
    const TDataChannelRecord reversed{3, 1, 0, 1,
                                      0}; // channel 0's record, bits reversed, rules the output
    ASSERT_EQ(quarn().setDataChannel(&dev, 0, &reversed), 0);
    startTransfer(dev, 18, 16384);
    const auto buffers = collect(dev, 18, 0, 2);
    ASSERT_EQ(buffers.size(), 2u);
    sim::Prbs31 ch0(sim::dmdSeedOfChannel(0)), ch2(sim::dmdSeedOfChannel(2));
    const auto& b = buffers[0];
    for (std::size_t w = 0; w < b.size() / 4; ++w) {
        sim::Prbs31& p = (w % 2 == 0) ? ch0 : ch2;
        for (int k = 0; k < 4; ++k) {
            const std::uint8_t plain = p.nextByte();
            std::uint8_t byte = 0;
            for (int i = 0; i < 8; ++i)
                byte = static_cast<std::uint8_t>((byte << 1) | ((plain >> i) & 1));
            ASSERT_EQ(b[4 * w + static_cast<std::size_t>(k)], byte) << "word " << w;
        }
    }
}

} // namespace
