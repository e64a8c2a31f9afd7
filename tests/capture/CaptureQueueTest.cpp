// The queue between a capture thread and its destination: whole buffers in
// order behind a slow writer, a full queue refuses whole buffers and counts
// them, a failed destination drops what waits behind it, ending the queue
// with a full backlog and a stalled writer neither hangs nor cuts a buffer,
// the budget bounds everything the queues hold (buffers kept for reuse
// included), and a writer whose write never returns is given up.

#include "capture/CaptureQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace ardyn {
namespace {

using namespace std::chrono_literals;

constexpr std::uint32_t kBuffer = 4096;

// A buffer whose every word is its number.
std::vector<std::uint8_t> numbered(std::uint32_t n) {
    std::vector<std::uint8_t> b(kBuffer);
    for (std::size_t i = 0; i < kBuffer; i += 4)
        std::memcpy(b.data() + i, &n, 4);
    return b;
}

// What reached the destination: each buffer's number, or -1 for a buffer
// that is not whole and uniform.
struct Destination {
    std::mutex mutex;
    std::vector<long> got;
    std::atomic<bool> hold{false};   // the writer waits while set
    std::atomic<int> begun{0};       // writes that began
    std::vector<std::uint64_t> gaps; // each buffer's gap before it
    std::atomic<int> failAt{-1};     // this write fails
    std::chrono::milliseconds delay{0};

    bool write(const std::uint8_t* data, std::uint32_t length, std::uint64_t gap = 0) {
        ++begun;
        while (hold.load())
            std::this_thread::sleep_for(1ms);
        std::this_thread::sleep_for(delay);
        std::uint32_t n = 0;
        std::memcpy(&n, data, 4);
        long seen = n;
        if (length != kBuffer)
            seen = -1;
        for (std::size_t i = 0; i < length && seen >= 0; i += 4)
            if (std::memcmp(data + i, &n, 4) != 0)
                seen = -1;
        std::lock_guard lock(mutex);
        if (static_cast<int>(got.size()) == failAt.load())
            return false;
        got.push_back(seen);
        gaps.push_back(gap);
        return true;
    }
    std::vector<long> received() {
        std::lock_guard lock(mutex);
        return got;
    }
    TCaptureQueue::Sink sink() {
        return [this](const TCaptureQueue::Item& i) { return write(i.data, i.length, i.gapBefore); };
    }
};

TEST(CaptureQueue, WholeBuffersInOrderBehindASlowWriter) {
    Destination to;
    to.delay = 1ms;
    TCaptureQueue queue(1 << 20, to.sink());
    std::vector<long> expected;
    for (std::uint32_t n = 0; n < 150; ++n) {
        ASSERT_TRUE(queue.push(numbered(n).data(), kBuffer)) << n;
        expected.push_back(n);
    }
    ASSERT_TRUE(queue.drain(10s));
    EXPECT_EQ(to.received(), expected);
    EXPECT_EQ(queue.dropped(), 0u);
    EXPECT_EQ(queue.written(), 150u);
    EXPECT_GT(queue.highWaterBytes(), kBuffer); // the writer fell behind
    EXPECT_LE(queue.highWaterBytes(), std::size_t{1} << 20);
    EXPECT_EQ(queue.queuedBytes(), 0u);
}

TEST(CaptureQueue, AFullQueueRefusesWholeBuffersAndCountsThem) {
    Destination to;
    to.hold = true;
    TCaptureQueue queue(4 * kBuffer, to.sink());
    std::vector<long> accepted;
    for (std::uint32_t n = 0; n < 10; ++n)
        if (queue.push(numbered(n).data(), kBuffer))
            accepted.push_back(n);
    // The budget holds four buffers, the one being written among them.
    EXPECT_EQ(accepted, (std::vector<long>{0, 1, 2, 3}));
    EXPECT_EQ(queue.dropped(), 6u);
    EXPECT_FALSE(queue.drain(20ms)); // the writer is held
    to.hold = false;
    ASSERT_TRUE(queue.drain(10s));
    EXPECT_EQ(to.received(), accepted);
    // Room again once written.
    EXPECT_TRUE(queue.push(numbered(10).data(), kBuffer));
    ASSERT_TRUE(queue.drain(10s));
    EXPECT_EQ(to.received().back(), 10);
}

TEST(CaptureQueue, AFailedDestinationDropsWhatWaitsBehindIt) {
    Destination to;
    to.hold = true;
    to.failAt = 2; // the third write fails
    TCaptureQueue queue(64 * kBuffer, to.sink());
    for (std::uint32_t n = 0; n < 6; ++n)
        ASSERT_TRUE(queue.push(numbered(n).data(), kBuffer));
    to.hold = false;
    ASSERT_TRUE(queue.drain(10s));
    EXPECT_TRUE(queue.failed());
    EXPECT_EQ(to.received(), (std::vector<long>{0, 1}));
    EXPECT_EQ(queue.dropped(), 4u); // the failed one and the three behind it
    EXPECT_FALSE(queue.push(numbered(6).data(), kBuffer));
    EXPECT_EQ(queue.dropped(), 5u);
    queue.reset();
    to.failAt = -1;
    EXPECT_TRUE(queue.push(numbered(7).data(), kBuffer));
    ASSERT_TRUE(queue.drain(10s));
    EXPECT_EQ(to.received().back(), 7);
}

TEST(CaptureQueue, EndingWithAFullBacklogAndAStalledWriterNeitherHangsNorCuts) {
    Destination to;
    to.delay = 300ms; // a disk that stalls on every write
    auto queue = std::make_unique<TCaptureQueue>(16 * kBuffer, to.sink());
    int accepted = 0;
    for (std::uint32_t n = 0; n < 40; ++n)
        accepted += queue->push(numbered(n).data(), kBuffer) ? 1 : 0;
    EXPECT_EQ(accepted, 16);
    // The first write is under way.
    for (int i = 0; i < 5000 && to.begun.load() == 0; ++i)
        std::this_thread::sleep_for(1ms);
    const auto start = std::chrono::steady_clock::now();
    auto ended = std::async(std::launch::async, [&] { queue.reset(); }); // the queue ends
    ASSERT_EQ(ended.wait_for(5s), std::future_status::ready); // no hang
    // Only the write under way was waited for, not the backlog.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    const std::vector<long> got = to.received();
    EXPECT_GE(got.size(), 1u);
    EXPECT_LT(got.size(), 16u);
    for (std::size_t i = 0; i < got.size(); ++i)
        EXPECT_EQ(got[i], static_cast<long>(i)); // whole, uniform, in order
}

TEST(CaptureQueue, EachBufferCarriesTheGapBeforeIt) {
    Destination to;
    TCaptureQueue queue(1 << 20, to.sink());
    for (std::uint32_t n = 0; n < 4; ++n)
        ASSERT_TRUE(queue.push(numbered(n).data(), kBuffer, n == 2 ? 3 * kBuffer : 0));
    ASSERT_TRUE(queue.drain(10s));
    std::lock_guard lock(to.mutex);
    EXPECT_EQ(to.gaps, (std::vector<std::uint64_t>{0, 0, 3 * kBuffer, 0}));
}

// Buffers kept for reuse are the budget's too: a queue that once held a
// deep backlog gives back what it no longer needs, so another queue on the
// same budget finds the room, and the budget is never passed.
TEST(CaptureQueue, TheBudgetBoundsWhatTheQueuesHoldReuseIncluded) {
    constexpr std::size_t kLimit = 64 * kBuffer;
    auto budget = std::make_shared<TQueueBudget>(kLimit);
    Destination a, b;
    a.hold = true;
    b.hold = true;
    TCaptureQueue first(budget, a.sink());
    TCaptureQueue second(budget, b.sink());
    int taken = 0;
    for (std::uint32_t n = 0; n < 80; ++n)
        taken += first.push(numbered(n).data(), kBuffer) ? 1 : 0;
    EXPECT_EQ(taken, 64); // the stall uses the whole budget
    EXPECT_LE(budget->used(), kLimit);
    a.hold = false;
    ASSERT_TRUE(first.drain(10s));
    // Written: at most the reuse share stays with the first queue.
    EXPECT_LE(budget->used(), kLimit / 32 + kBuffer);
    // The second queue's stall finds the room.
    int second_taken = 0;
    for (std::uint32_t n = 0; n < 60; ++n)
        second_taken += second.push(numbered(n).data(), kBuffer) ? 1 : 0;
    EXPECT_EQ(second_taken, 60);
    EXPECT_LE(budget->used(), kLimit);
    EXPECT_LE(budget->highWater(), kLimit);
    b.hold = false;
    ASSERT_TRUE(second.drain(10s));
}

// A write that never returns (a hung mount): the queue gives its writer up
// at once, counts what it held, refuses what comes after, and ends without
// waiting for it; the writer's thread gives its room back once it returns.
TEST(CaptureQueue, AWriterWhoseWriteNeverReturnsIsGivenUp) {
    auto budget = std::make_shared<TQueueBudget>(64 * kBuffer);
    auto to = std::make_shared<Destination>();
    to->hold = true;
    auto queue = std::make_unique<TCaptureQueue>(
        budget, [to](const TCaptureQueue::Item& i) { return to->write(i.data, i.length); });
    for (std::uint32_t n = 0; n < 5; ++n)
        ASSERT_TRUE(queue->push(numbered(n).data(), kBuffer));
    // The first write is under way, and hangs.
    for (int i = 0; i < 5000 && to->begun.load() == 0; ++i)
        std::this_thread::sleep_for(1ms);
    EXPECT_FALSE(queue->waitIdle(std::chrono::steady_clock::now() + 50ms));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(queue->abandon()); // a write was in progress
    EXPECT_EQ(queue->dropped(), 5u); // the hung one and the four behind it
    EXPECT_FALSE(queue->push(numbered(5).data(), kBuffer));
    EXPECT_EQ(queue->dropped(), 6u);
    queue.reset(); // no join of the hung writer
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    EXPECT_EQ(budget->used(), kBuffer); // the hung buffer is still held
    to->hold = false; // the write returns at last
    for (int i = 0; i < 500 && budget->used() > 0; ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(budget->used(), 0u);
    EXPECT_EQ(to->received().size(), 1u);
}

// Ending a queue whose write does not return waits a bounded time.
TEST(CaptureQueue, EndingAQueueWithAHungWriteIsBounded) {
    auto to = std::make_shared<Destination>();
    to->hold = true;
    auto queue = std::make_unique<TCaptureQueue>(
        std::make_shared<TQueueBudget>(16 * kBuffer), [to](const TCaptureQueue::Item& i) { return to->write(i.data, i.length); });
    ASSERT_TRUE(queue->push(numbered(0).data(), kBuffer));
    for (int i = 0; i < 5000 && to->begun.load() == 0; ++i)
        std::this_thread::sleep_for(1ms);
    const auto start = std::chrono::steady_clock::now();
    queue.reset();
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, TCaptureQueue::kEndWait - 100ms);
    EXPECT_LT(took, TCaptureQueue::kEndWait + 2s);
    to->hold = false;
}

} // namespace
} // namespace ardyn
