// The capture threads' buffer counting: which buffers a pass takes (the
// newest whole ones), from which ring slots, and what it counts lost, also
// across transfers stopped and started again.

#include "capture/RingArithmetic.h"
#include "capture/StreamRing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <random>
#include <tuple>
#include <utility>
#include <vector>

namespace ardyn {
namespace {

TEST(RingArithmetic, APassTakesTheNewestWholeBuffersAndCountsTheRest) {
    struct Row {
        const char* what;
        std::uint32_t irq, last, n;
        std::uint32_t taken, lost;
    };
    const Row rows[] = {
        {"two new of four", 12, 10, 4, 2, 0},
        {"three new: all whole", 13, 10, 4, 3, 0},
        {"exactly N: the newest N - 1 are whole", 14, 10, 4, 3, 1},
        {"N + 1", 15, 10, 4, 3, 2},
        {"nine new", 19, 10, 4, 3, 6},
        {"32-bit wrap 0xFFFFFFFF to 1", 1, 0xFFFFFFFFu, 4, 2, 0},
        {"0x1FF to 0x201", 0x201, 0x1FF, 4, 2, 0},
        {"nothing new", 7, 7, 4, 0, 0},
        {"eight a channel, five new", 15, 10, 8, 5, 0},
        {"eight a channel, ten new", 20, 10, 8, 7, 3},
        {"more than a counter's low byte holds", 310, 10, 8, 7, 293},
        {"a ring of one buffer is never whole", 11, 10, 1, 0, 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(ringTaken(r.irq, r.last, r.n), r.taken);
        EXPECT_EQ(ringLost(r.irq, r.last, r.n), r.lost);
        TRingFollower follower(r.n);
        follower.begin(r.last, {});
        EXPECT_EQ(follower.pass(r.irq, {}).lost, r.lost);
        std::vector<std::uint32_t> numbers;
        TRingFollower::Buffer b;
        while (follower.next(b)) {
            EXPECT_TRUE(follower.whole(b, r.irq, {})) << b.number;
            numbers.push_back(b.number);
        }
        std::vector<std::uint32_t> newest(r.taken);
        std::iota(newest.begin(), newest.end(), r.irq - r.taken); // oldest first, up to irq - 1
        EXPECT_EQ(numbers, newest);
    }
}

TEST(RingArithmetic, SlotsCountFromTheTransfersBase) {
    EXPECT_EQ(ringSlot(100, 100, 4), 0u);
    EXPECT_EQ(ringSlot(103, 100, 4), 3u);
    EXPECT_EQ(ringSlot(104, 100, 4), 0u);
    EXPECT_EQ(ringSlot(109, 100, 8), 1u);
    // A counter that wrapped since the transfer began keeps the order.
    EXPECT_EQ(ringSlot(0xFFFFFFFEu, 0xFFFFFFFEu, 4), 0u);
    EXPECT_EQ(ringSlot(1, 0xFFFFFFFEu, 4), 3u);
    // Stops that fill nothing in between begin no transfer.
    const TTransferMark m1 = nextTransferMark({}, 100, false);
    EXPECT_EQ(m1, (TTransferMark{1, 100, false}));
    EXPECT_EQ(nextTransferMark(m1, 100, true), m1);
    EXPECT_EQ(nextTransferMark(m1, 105, true), (TTransferMark{2, 105, true}));
    for (const TTransferMark m : {TTransferMark{7, 0xFFFFFFF0u, true}, TTransferMark{0x7FFFFFFFu, 3, false}})
        EXPECT_EQ(unpackTransferMark(packTransferMark(m)), m);
}

// A model of a board's DMA ring: the board fills one buffer at a time into
// the next slot and counts it once it is done; a transfer stopped and
// started again fills from the first slot while the counter goes on.
struct ModelRing {
    static constexpr std::int64_t kTorn = -1;
    explicit ModelRing(std::uint32_t n) : slots(n, kTorn), writes(n, 0) {}
    std::vector<std::int64_t> slots;   // the buffer number each slot holds whole
    std::vector<std::uint64_t> writes; // writes begun into each slot
    std::uint32_t counter = 0xFFFFFFF0u; // near the wrap
    std::uint32_t position = 0;
    bool running = false;
    TTransferMark mark{};
    void begin() { // the DMA starts writing into the slot at position
        slots[position] = kTorn;
        ++writes[position];
    }
    void start() {
        position = 0;
        running = true;
        begin();
    }
    // The buffer being filled is left torn; the mark is taken with the counter standing.
    void stop(bool recordingGoesOn) {
        running = false;
        mark = nextTransferMark(mark, counter, recordingGoesOn);
    }
    void step() {
        if (!running)
            return;
        slots[position] = counter;
        ++counter;
        position = (position + 1) % static_cast<std::uint32_t>(slots.size());
        begin();
    }
};

// The follower against the model of the ring: a reader, held up for a random while before a pass and
// while it copies each buffer, follows with the follower. Every buffer the
// follower calls whole after its copy was never touched by the board during
// the copy; every buffer filled is taken or counted lost exactly once; and a
// reader whose pass the board does not disturb takes the newest N - 1.
TEST(RingArithmetic, TheFollowerKeepsWhatIsWholeAndCountsEveryBufferOnce) {
    for (const std::uint32_t n : {2u, 4u, 8u}) {
        SCOPED_TRACE(n);
        ModelRing board(n);
        std::mt19937 random(20261216u + n);
        const auto chance = [&](int percent) { return static_cast<int>(random() % 100) < percent; };
        const auto steps = [&](std::uint32_t most) {
            const std::uint32_t k = random() % (most + 1);
            for (std::uint32_t i = 0; i < k; ++i) {
                if (chance(2)) {
                    board.stop(chance(80));
                    if (chance(80))
                        board.start();
                } else if (!board.running && chance(30)) {
                    board.start();
                } else {
                    board.step();
                }
            }
        };
        board.start();
        TRingFollower follower(n);
        const std::uint32_t first = board.counter;
        follower.begin(board.counter, board.mark);
        std::uint64_t taken = 0, lost = 0, passedOver = 0;
        std::int64_t lastTaken = -1;
        TTransferMark previous = board.mark;
        int undisturbed = 0;
        for (int round = 0; round < 4000; ++round) {
            steps(3 * n);
            const TTransferMark mark = board.mark;
            const TRingFollower::Pass p = follower.pass(board.counter, mark);
            lost += p.lost;
            passedOver += p.passedOver;
            // Now and then the board fills nothing while the pass runs: in a
            // transfer that went on since the last pass, each buffer handed
            // out is then whole.
            const bool steady = chance(30);
            const bool sameTransfer = mark == previous;
            previous = mark;
            TRingFollower::Buffer b;
            while (follower.next(b)) {
                ASSERT_LT(b.slot, n);
                if (!steady)
                    steps(2);
                if (!follower.whole(b, board.counter, board.mark)) {
                    ASSERT_FALSE(steady && sameTransfer) << "buffer " << b.number << " left out undisturbed";
                    ++lost;
                    continue;
                }
                ASSERT_EQ(board.slots[b.slot], static_cast<std::int64_t>(b.number))
                    << "buffer " << b.number << " called whole in slot " << b.slot;
                const std::uint64_t writesBefore = board.writes[b.slot];
                if (!steady)
                    steps(2); // the copy
                if (!follower.whole(b, board.counter, board.mark)) {
                    ++lost;
                    continue;
                }
                ASSERT_EQ(board.writes[b.slot], writesBefore) << "buffer " << b.number << " written over in its copy";
                ASSERT_GT(static_cast<std::int64_t>(b.number - first), lastTaken) << "out of order";
                lastTaken = static_cast<std::int64_t>(b.number - first);
                ++taken;
                undisturbed += steady && sameTransfer;
            }
        }
        EXPECT_GT(undisturbed, 100);
        // A last pass with the board standing still accounts for the rest.
        board.stop(true);
        lost += follower.pass(board.counter, board.mark).lost;
        TRingFollower::Buffer b;
        while (follower.next(b)) {
            if (follower.whole(b, board.counter, board.mark))
                ++taken;
            else
                ++lost;
        }
        EXPECT_EQ(taken + lost + passedOver, static_cast<std::uint64_t>(board.counter - first));
        EXPECT_GT(passedOver, 0u);
        EXPECT_GT(taken, 0u);
    }
}

// A reader held up while the ring fills keeps the newest N - 1 buffers, also
// across a stop and start of the transfer that a recording runs through (the
// new one fills from the first slot: what it has reached is lost, the rest
// of the old ring is kept). Without a recording going on, what the ended
// transfer filled is no recording's: the displays may still have it.
TEST(RingArithmetic, AHeldUpReaderKeepsTheNewestAcrossAStopAndStart) {
    TRingFollower follower(4);
    follower.begin(100, {1, 100, false}); // the transfer began at 100: buffer 100 in slot 0
    EXPECT_EQ(follower.pass(102, {1, 100, false}).lost, 0u);
    TRingFollower::Buffer b;
    ASSERT_TRUE(follower.next(b));
    EXPECT_EQ(b.number, 100u);
    EXPECT_EQ(b.slot, 0u);
    ASSERT_TRUE(follower.next(b));
    EXPECT_EQ(b.number, 101u);
    EXPECT_FALSE(follower.next(b));
    // Buffers 102 .. 106 filled (slots 2, 3, 0, 1, 2), stopped at 107, started
    // again: buffer 107 in slot 0 done, 108 being filled into slot 1.
    TRingFollower other = follower;
    const TTransferMark restarted{2, 107, true};
    const TRingFollower::Pass p = follower.pass(108, restarted);
    EXPECT_EQ(p.lost, 2u); // 102, 103 were overwritten before the stop
    EXPECT_EQ(p.passedOver, 0u);
    std::vector<std::pair<std::uint32_t, bool>> seen; // number, whole now
    while (follower.next(b))
        seen.emplace_back(b.number, follower.whole(b, 108, restarted));
    // 104 (slot 0) and 105 (slot 1) are reached by the new transfer, 106 (slot 2) is whole; then 107.
    EXPECT_EQ(seen, (std::vector<std::pair<std::uint32_t, bool>>{{104, false}, {105, false}, {106, true}, {107, true}}));

    const TRingFollower::Pass q = other.pass(108, {2, 107, false});
    EXPECT_EQ(q.lost, 0u);
    EXPECT_EQ(q.passedOver, 2u); // 102, 103
    std::vector<std::tuple<std::uint32_t, bool, bool>> shown; // number, whole now, a recording's
    while (other.next(b))
        shown.emplace_back(b.number, other.whole(b, 108, {2, 107, false}), b.recording);
    EXPECT_EQ(shown, (std::vector<std::tuple<std::uint32_t, bool, bool>>{
                         {104, false, false}, {105, false, false}, {106, true, false}, {107, true, true}}));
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
