// The vector diagram's computation: geometry, packet-length clamps, the
// words drawn (whole block, a burst by its start marker, a DirectWay burst
// by its start and end flags), the symbol-timed sample of each pair and the
// error vector against a known signal-to-noise ratio.

#include "device/ChannelParam.h"
#include "display/VectorEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

using namespace ardyn;

namespace {

TEST(VectorEngine, GeometryAndPacketLength) {
    const auto g = TVectGeometry::forWidth(740);
    EXPECT_DOUBLE_EQ(g.Scale, 0.01);
    EXPECT_EQ(g.Center, 370);
    EXPECT_EQ(g.CirclX1 - g.Center, 328); // 327.67 pixels, rounded
    EXPECT_NEAR(2 * kQamInnerLevel * g.Scale, 163.7, 0.01);
    EXPECT_EQ(g.x(-32767), 370 - 328);
    EXPECT_EQ(g.y(32767), 370 - 328); // upwards
    const std::pair<std::int64_t, std::uint32_t> lengths[] = {{5, 16}, {16, 16}, {6000, 6000}, {7000, 6000}, {-1, 6000}};
    for (const auto& [typed, kept] : lengths)
        EXPECT_EQ(tiaPacketLengthOf(typed), kept) << typed;
    TChannelParam p;
    p.UWord.PacketLength = 300;
    p.Speed = 1;
    EXPECT_EQ(burstLengthOf(tmMCH, p), 200u);
    p.ATdma.correlatorPacketLength = 1788;
    EXPECT_EQ(burstLengthOf(tmATdma, p), 1788u);
    EXPECT_EQ(burstLengthOf(tmDirectWay, p), 0u);
}

TEST(VectorEngine, WordsDrawnByMode) {
    struct Case {
        const char* what;
        std::vector<std::pair<int, std::uint32_t>> flags; // word, bits
        bool packet;
        TmTDMA mode;
        bool e3;
        std::uint32_t burst, tia;
        int first, count; // count -1: nothing drawn
    };
    const Case cases[] = {
        {"whole block", {}, false, tmMCH, false, 0, 6000, 0, 39},
        {"burst of its length", {{3, 0x10}}, true, tmATdma, false, 10, 6000, 3, 10},
        {"ended by the next start", {{3, 0x10}, {8, 0x10}}, true, tmATdma, false, 10, 6000, 3, 5},
        {"the word after the start is not examined", {{3, 0x10}, {4, 0x10}}, true, tmATdma, false, 10, 6000, 3, 10},
        {"no start marker", {}, true, tmATdma, false, 10, 6000, 0, -1},
        {"block ends before the burst", {{35, 0x10}}, true, tmATdma, false, 10, 6000, 0, -1},
        {"DirectWay start and end", {{2, 1u << 20}, {9, 1u << 16}}, true, tmDirectWay, false, 0, 6000, 2, 7},
        {"DirectWay cut to the packet length", {{2, 1u << 20}, {9, 1u << 16}}, true, tmDirectWay, false, 0, 4, 2, 4},
        {"DirectWay end before start forgotten", {{1, 1u << 16}, {2, 1u << 20}, {12, 1u << 16}}, true, tmDirectWay, false, 0, 6000, 2, 10},
        {"DirectWay on the E3", {{2, 1u << 1}, {9, 1u << 2}}, true, tmDirectWay, true, 0, 6000, 2, 7},
        {"DirectWay without an end", {{2, 1u << 20}}, true, tmDirectWay, false, 0, 6000, 0, -1},
    };
    for (const Case& c : cases) {
        std::vector<std::uint32_t> words(40, 0);
        for (const auto& [i, bits] : c.flags)
            words[static_cast<std::size_t>(i)] |= bits;
        const auto r = selectWords(words.data(), 39, c.packet, burstMarksOf(c.mode, c.e3 ? 30 : 18), c.burst, c.tia);
        if (c.count < 0) {
            EXPECT_FALSE(r) << c.what;
            continue;
        }
        ASSERT_TRUE(r) << c.what;
        EXPECT_EQ(r->first, c.first) << c.what;
        EXPECT_EQ(r->count, c.count) << c.what;
    }
}

TEST(VectorEngine, SymbolSampleOfEachPair) {
    // Pair 0: the first word is symbol-timed; pair 1: the second is. Each
    // value read without its marks, in the middle of its step of 32 (the
    // board's value lies somewhere in it): 96 + marks is 112, 0 + marks 16,
    // -32 + marks -16.
    const std::uint32_t words[] = {(96u << 16) | 0x11u, (200u << 16) | 0u, (300u << 16) | 0u,
                                   (0xFFE0u << 16) | 0x0800u | 0x13u};
    const auto p = symbolPoints(words, {0, 4});
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[0].high, 112);
    EXPECT_EQ(p[0].low, 16);
    EXPECT_EQ(p[1].high, -16);
    EXPECT_EQ(p[1].low, 2048 + 16);
}

TEST(VectorEngine, ErrorVectorFollowsTheSignalToNoiseRatio) {
    for (double snrDb : {10.0, 20.0}) {
        std::mt19937 rng(static_cast<unsigned>(snrDb));
        const double a = 25883 / std::sqrt(2.0);
        const double sigma = 25883 * std::pow(10.0, -snrDb / 20) / std::sqrt(2.0);
        std::normal_distribution<double> noise(0, sigma);
        std::vector<TIqPoint> points;
        for (int k = 0; k < 20000; ++k) {
            const double i = (rng() & 1 ? a : -a) + noise(rng);
            const double q = (rng() & 1 ? a : -a) + noise(rng);
            points.push_back({static_cast<std::int16_t>(std::lround(i)), static_cast<std::int16_t>(std::lround(q))});
        }
        const auto e = errorVector(points, stQPSK);
        ASSERT_TRUE(e);
        EXPECT_NEAR(e->merDb, snrDb, snrDb < 15 ? 1.0 : 0.5);
        EXPECT_NEAR(e->evmPercent, 100 * std::pow(10.0, -e->merDb / 20), 1e-9);
    }
    EXPECT_FALSE(errorVector({{1, 1}}, stQPSK)); // too few points
    EXPECT_FALSE(errorVector(std::vector<TIqPoint>(20, TIqPoint{1, 1}), stQAM64)); // no ideal points known
}

} // namespace
