// The capture threads' buffer counting: which ring slots a pass takes, and
// what it loses, for the IQ thread (32-bit counters, remainder modulo N)
// and the demodulated-data threads (low bytes, whole pass dropped).

#include "capture/RingArithmetic.h"
#include "capture/StreamRing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <vector>

namespace ardyn {
namespace {

TEST(RingArithmetic, IqAndDmdPassesAsOneTable) {
    struct Row {
        const char* what;
        std::uint32_t irq, last, n;
        std::uint32_t iqBlocks, iqLost, dmdBlocks;
    };
    const Row rows[] = {
        {"two new of four", 12, 10, 4, 2, 0, 2},
        {"three new", 13, 10, 4, 3, 0, 3},
        {"exactly N: none taken, all lost", 14, 10, 4, 0, 4, 4},
        {"N + 1: one taken", 15, 10, 4, 1, 4, 5},
        {"32-bit wrap 0xFFFFFFFF to 1", 1, 0xFFFFFFFFu, 4, 2, 0, 2},
        {"low bytes 0xFF to 0x01 (0x1FF to 0x201)", 0x201, 0x1FF, 4, 2, 0, 2},
        {"nothing new", 7, 7, 4, 0, 0, 0},
        {"eight buffers a channel", 20, 10, 8, 2, 8, 10},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(iqBlocks(r.irq, r.last, r.n), r.iqBlocks);
        EXPECT_EQ(iqLost(r.irq, r.last, r.n), r.iqLost);
        EXPECT_EQ(dmdBlocks(r.irq, r.last), r.dmdBlocks);
    }
}

TEST(RingArithmetic, SlotsFollowTheRingFromTheTransferStart) {
    // The IQ ring after a stop at ring position 3 starts again at slot 0.
    EXPECT_EQ(iqSlot(3, 3, 4), 0u);
    EXPECT_EQ(iqSlot(0, 3, 4), 1u);
    EXPECT_EQ(iqSlot(2, 0, 4), 2u);
    // A demodulated-data pass: the i-th new buffer since the preparation.
    EXPECT_EQ(dmdSlot(100, 100, 1, 4), 0u);
    EXPECT_EQ(dmdSlot(100, 100, 3, 4), 2u);
    EXPECT_EQ(dmdSlot(103, 100, 1, 4), 3u);
    EXPECT_EQ(dmdSlot(104, 100, 1, 4), 0u);
    // A counter that wrapped since the preparation keeps the order.
    EXPECT_EQ(dmdSlot(2, 0xFFFFFFFEu, 1, 4), 0u);
    EXPECT_EQ(dmdSlot(3, 0xFFFFFFFEu, 1, 4), 1u);
}

// The network ring takes whole buffers or none; what comes out is exactly
// what went in, in order, also across the end of the ring; a discard counts
// the buffers it drops, one cut off by the end of a connection included.
TEST(StreamRing, WholeBuffersInOrderAndCountedDrops) {
    TStreamRing ring(1000);
    std::vector<std::uint8_t> out;
    const auto drain = [&](std::size_t most) {
        while (most > 0) {
            const auto part = ring.readable();
            if (part.empty())
                break;
            const std::size_t n = std::min(most, part.size());
            out.insert(out.end(), part.begin(), part.begin() + static_cast<std::ptrdiff_t>(n));
            ring.consume(n);
            most -= n;
        }
    };
    std::vector<std::uint8_t> in(300);
    std::uint8_t next = 0;
    std::vector<std::uint8_t> expected;
    for (int k = 0; k < 3; ++k) {
        for (auto& b : in)
            b = next++;
        ASSERT_TRUE(ring.write(in.data(), in.size()));
        expected.insert(expected.end(), in.begin(), in.end());
    }
    for (auto& b : in)
        b = next++;
    EXPECT_FALSE(ring.write(in.data(), in.size())); // 1200 > 1000: refused whole
    EXPECT_EQ(ring.pending(), 900u);
    drain(450);
    for (auto& b : in)
        b = next++;
    ASSERT_TRUE(ring.write(in.data(), in.size())); // wraps round the end
    expected.insert(expected.end(), in.begin(), in.end());
    drain(10000);
    EXPECT_EQ(out, expected);

    // Two buffers waiting, the first half sent: the end of the connection drops both.
    ASSERT_TRUE(ring.write(in.data(), in.size()));
    ASSERT_TRUE(ring.write(in.data(), in.size()));
    EXPECT_EQ(ring.toBoundary(), 0u);
    drain(150);
    EXPECT_EQ(ring.toBoundary(), 150u); // the rest of the buffer in progress
    EXPECT_EQ(ring.discard(), 2u);
    EXPECT_EQ(ring.pending(), 0u);
    EXPECT_TRUE(ring.readable().empty());
}

} // namespace
} // namespace ardyn
