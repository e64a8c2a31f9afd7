// DMA of the simulated board: descriptor table, interrupt counters that wrap,
// named semaphores, ring order, the IQ routing rule and decoder output.

#include "SimFixture.h"
#include "core/Random.h"
#include "support/QtPrinters.h"

#include <dlfcn.h>

#include <atomic>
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
    // Whether the IQ DMA channel delivers, once nothing made with the earlier
    // settings can still land: a running output delivers within 10 s (a
    // buffer is due every 40 ms; a slow machine may take longer to make it),
    // a stopped one nothing in the time of five buffers.
    bool delivers(std::uint8_t dev, std::uint8_t type, bool expected) {
        EXPECT_TRUE(sim::Simulator::instance().board(dev)->dmaSettled(std::chrono::seconds(10)));
        const std::uint32_t before = counter(dev, type, 1);
        const auto until = std::chrono::steady_clock::now() +
                           (expected ? std::chrono::milliseconds(10000) : std::chrono::milliseconds(200));
        while (std::chrono::steady_clock::now() < until) {
            if (counter(dev, type, 1) != before)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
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

// Uncapped, a channel at 7600 kHz streams IQ 16 bit at the board's 60.8 MB/s:
// the buffers the counter counts and those the generator says it could not
// make (its time slipping by them, a busy machine or a sanitizer) follow the
// clock within 2 %, and the buffer the counter names last holds the counter
// content of its place in the stream.
TEST_F(SimDma, TheDmaKeepsTheBoardsRateAndItsContentKeepsTime) {
    startSimulator("content = counter\n", 0);
    std::uint8_t dev = 0;
    openBoard(dev, 30, 0);
    ASSERT_EQ(quarn().setClockFrequency(&dev, 0, 7600e3), 0);
    route(dev, 0, 2, 1, 0, 0);
    constexpr std::uint32_t kBytes = 131072;
    startTransfer(dev, 30, kBytes);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    sim::Board& board = *sim::Simulator::instance().board(0);
    const auto t0 = std::chrono::steady_clock::now();
    const std::uint32_t c0 = counter(dev, 30, 1);
    const std::uint64_t slipped0 = board.delivery(1).skipped;
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const std::uint32_t c1 = counter(dev, 30, 1);
    const std::uint64_t slipped1 = board.delivery(1).skipped;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double expected = 8 * 7600e3 / kBytes * seconds;
    EXPECT_NEAR(static_cast<double>(c1 - c0) + static_cast<double>(slipped1 - slipped0), expected, 0.02 * expected + 2);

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

// A generator held up (here: the board's lock held while it would plan)
// delivers what fell due meanwhile at once: a ring's worth is made and
// counted, the older ones are never made nor counted (its time slips), and
// the trace's delivery line at the stop counts them and the bunched
// delivery, with what a reader could not have kept however quick. The
// exported figures say the same.
TEST_F(SimDma, AHeldUpGeneratorCountsWhatItDidNotDeliverOnTime) {
    startSimulator("content = counter\n", 100); // 10 ms a buffer
    std::uint8_t dev = 0;
    openBoard(dev, 30, 0);
    ASSERT_EQ(quarn().setClockFrequency(&dev, 0, 7600e3), 0);
    route(dev, 0, 2, 1, 0, 0);
    startTransfer(dev, 30, 131072);
    sim::Board& board = *sim::Simulator::instance().board(0);
    ASSERT_TRUE(waitSemaphore(driver(30).GetDeviceSlotID(&dev), 1, std::chrono::seconds(5)));
    const ArdynSimDmaDelivery was = board.delivery(1);
    board.holdLock(std::chrono::milliseconds(300)); // about 30 buffers fall due
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (board.delivery(1).bunches == was.bunches && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(driver(30).MasterStop(&dev), 0);

    const ArdynSimDmaDelivery now = board.delivery(1);
    EXPECT_GE(now.bunches, was.bunches + 1);
    EXPECT_GE(now.skipped - was.skipped, 20u); // 30 due, a ring of 4 made
    EXPECT_GE(now.late - was.late, now.skipped - was.skipped + 1); // all but the newest 3 of the bunch
    EXPECT_GE(now.lateMaxUs, 250000u);
    EXPECT_EQ(counter(dev, 30, 1) - startCounts_[1], board.deliveryOfTransfer(1).made); // counted = made
    ArdynSimDmaDelivery exported{};
    const auto bound = reinterpret_cast<ArdynSimDmaDeliveryFn>(
        ::dlsym(RTLD_DEFAULT, ARDYN_SIM_DMA_DELIVERY)); // this test links the simulator's core
    ASSERT_NE(bound, nullptr);
    ASSERT_EQ(bound(dev, 1, &exported), 0);
    EXPECT_EQ(exported.skipped, now.skipped);
    EXPECT_EQ(exported.late, now.late);

    const std::string t = trace();
    const auto at = t.rfind("\"fn\":\"DmaDelivery\",\"dev\":0,\"dma\":1,");
    ASSERT_NE(at, std::string::npos) << "no delivery line after the stop";
    const std::string line = t.substr(at, t.find('\n', at) - at);
    const auto field = [&](const char* name) {
        const std::string key = std::string("\"") + name + "\":";
        const auto p = line.find(key);
        return p == std::string::npos ? -1 : std::stoll(line.substr(p + key.size()));
    };
    EXPECT_GE(field("skipped"), 20);
    EXPECT_GE(field("bunches"), 1);
    EXPECT_GE(field("late"), field("skipped") + 1);
    EXPECT_GE(field("due"), field("made") + field("skipped"));
    EXPECT_LE(field("due"), field("made") + field("skipped") + 4); // a bunch cut short by the stop at most
}

// What the generator never made after a hold-up it never counts either: the
// debug words after the hold go on from the last buffer counted, so a
// reader never takes a stale slot for a buffer (and finds no gap it was
// not told of).
TEST_F(SimDma, AfterAHoldUpTheStreamGoesOnWithTheCounter) {
    start();
    std::uint8_t dev = 0;
    openBoard(dev, 30, 0);
    ASSERT_EQ(quarn().setClockFrequency(&dev, 0, 7600e3), 0);
    route(dev, 0, 5, 1, 0, 0); // debug words: a 24-bit counter that goes on
    constexpr std::uint32_t kBytes = 65536;
    startTransfer(dev, 30, kBytes);
    sim::Board& board = *sim::Simulator::instance().board(0);
    const auto* table = static_cast<const BufferDescriptor*>(memory.Buffers);
    // The first word of the newest whole buffer, read again when the ring
    // came round to its slot meanwhile.
    const auto firstWordOfNewest = [&](std::uint32_t& counted) {
        for (;;) {
            counted = counter(dev, 30, 1);
            const BufferDescriptor& d = table[4 + (counted - 1 - startCounts_[1]) % 4];
            std::uint32_t w = 0;
            std::memcpy(&w, reinterpret_cast<const void*>(static_cast<std::uintptr_t>(d.Words[1]) |
                                                          (static_cast<std::uintptr_t>(d.Words[2]) << 32)),
                        4);
            if (counter(dev, 30, 1) - counted < 3)
                return w & 0xFFFFFFu;
        }
    };
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (counter(dev, 30, 1) - startCounts_[1] < 2 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::uint32_t c0 = 0, c1 = 0;
    const std::uint32_t w0 = firstWordOfNewest(c0);
    const std::uint64_t skippedBefore = board.delivery(1).skipped;
    board.holdLock(std::chrono::milliseconds(400)); // 10 buffers fall due at 25 a second
    while (board.delivery(1).skipped == skippedBefore && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(driver(30).MasterStop(&dev), 0);
    ASSERT_GT(board.delivery(1).skipped, skippedBefore);
    const std::uint32_t w1 = firstWordOfNewest(c1);
    EXPECT_EQ((w1 - w0) & 0xFFFFFFu, ((c1 - c0) * (kBytes / 4)) & 0xFFFFFFu);
}

// A reader that follows the counter as the capture threads do (the newest
// N - 1 buffers, each checked against the counter again after its copy)
// finds in each exactly the buffer the counter says, also while the
// generator catches up after being held up: it never counts a buffer it has
// not written.
TEST_F(SimDma, AReaderFollowingTheCounterNeverTakesAStaleSlot) {
    startSimulator("content = counter\n", 100);
    std::uint8_t dev = 0;
    openBoard(dev, 30, 0);
    ASSERT_EQ(quarn().setClockFrequency(&dev, 0, 7600e3), 0);
    route(dev, 0, 2, 1, 0, 0);
    constexpr std::uint32_t kBytes = 131072;
    startTransfer(dev, 30, kBytes);
    ASSERT_EQ(startCounts_[1], 0u); // a fresh board: buffer b holds content words from b x kBytes / 8
    const auto* table = static_cast<const BufferDescriptor*>(memory.Buffers);
    std::atomic<bool> done{false};
    std::uint64_t checked = 0, wrong = 0;
    std::thread reader([&] {
        std::vector<std::uint8_t> copy(kBytes);
        while (!done.load()) {
            const std::uint32_t c = counter(dev, 30, 1);
            for (std::uint32_t b = c >= 3 ? c - 3 : 0; b < c; ++b) {
                const BufferDescriptor& d = table[4 + b % 4];
                std::memcpy(copy.data(), reinterpret_cast<const void*>(static_cast<std::uintptr_t>(d.Words[1]) |
                                                                       (static_cast<std::uintptr_t>(d.Words[2]) << 32)),
                            kBytes);
                if (counter(dev, 30, 1) - b > 3)
                    continue; // the ring came round to it during the copy
                std::uint64_t first = 0, last = 0;
                std::memcpy(&first, copy.data(), 8);
                std::memcpy(&last, copy.data() + kBytes - 8, 8);
                ++checked;
                const std::uint64_t word = std::uint64_t{b} * (kBytes / 8);
                if (first != sim::counterWord(1, word) || last != sim::counterWord(1, word + kBytes / 8 - 1))
                    ++wrong;
            }
        }
    });
    sim::Board& board = *sim::Simulator::instance().board(0);
    for (int hold = 0; hold < 5; ++hold) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        board.holdLock(std::chrono::milliseconds(200)); // 20 fall due: 4 made, 16 never
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    done = true;
    reader.join();
    EXPECT_GT(board.delivery(1).skipped, 0u);
    EXPECT_GT(checked, 20u);
    EXPECT_EQ(wrong, 0u) << "of " << checked;
}

// The counters are read without the board's lock: while it is held (the
// generator planning, or here held for 2 s), a reader gets the counters at once.
TEST_F(SimDma, CounterReadsWaitForNoLock) {
    start();
    std::uint8_t dev = 0;
    openBoard(dev, 30, 0);
    sim::Board& board = *sim::Simulator::instance().board(0);
    std::atomic<bool> holding{false}, held{false};
    std::thread holder([&] {
        holding = true;
        board.holdLock(std::chrono::seconds(2));
        held = true;
    });
    while (!holding)
        std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(100)); // the lock is taken
    TIntInfo info{};
    EXPECT_EQ(driver(30).MasterGetInterruptInfo(&dev, &info), 0);
    EXPECT_FALSE(held.load()) << "the read waited for the board's lock";
    EXPECT_EQ(info.Count, 16u);
    holder.join();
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
        EXPECT_EQ(delivers(dev, 30, r.runs), r.runs);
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
