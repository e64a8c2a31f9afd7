// The plot helper's geometry: the Y range's hysteresis and band, the
// cursors at the level crossings around a click, and the reduction to
// pixel columns that keeps every peak.

#include "display/ScopeGeometry.h"

#include <gtest/gtest.h>

#include <vector>

using namespace ardyn;

namespace {

TEST(ScopeGeometry, YRangeMovesOnlyBeyondItsThresholds) {
    TScopeYRange r; // band 100, up space 1, down space 0, thresholds 2
    auto [lo, hi] = r.follow(-80, -10);
    EXPECT_EQ(lo, -82);
    EXPECT_EQ(hi, -80 + 100 + 1 + 2); // a span below the band shows the band
    // The maximum moves by 2 at most: the axis stays.
    EXPECT_EQ(r.follow(-80, 21).second, hi);
    r.ScopeOldYMax = 30;
    EXPECT_EQ(r.follow(-80, 32).second, 30 + 1 + 2);
    EXPECT_EQ(r.follow(-80, 32.5).second, 32.5 + 1 + 2);
    EXPECT_EQ(r.follow(-77.9, 32.5).first, -77.9 - 2);
}

TEST(ScopeGeometry, CursorsBracketAPeakAtTheClickedLevel) {
    // A triangle peak at x = 10 (values 0..10..0) over x = 0..20.
    std::vector<double> xs, ys;
    for (int i = 0; i <= 20; ++i) {
        xs.push_back(i);
        ys.push_back(10 - std::abs(i - 10));
    }
    auto c = levelCrossings(xs.data(), ys.data(), 21, 0, 20, 10.5, 7);
    ASSERT_TRUE(c);
    // The points just inside the crossings (values 8 on either side of 7).
    EXPECT_EQ(c->first, 8);
    EXPECT_EQ(c->second, 12);
    // A level the curve never crosses within the visible edges: nothing.
    EXPECT_FALSE(levelCrossings(xs.data(), ys.data(), 21, 0, 20, 10.5, 11));
    EXPECT_FALSE(levelCrossings(xs.data(), ys.data(), 21, 8, 12, 10.5, 1));
    // A click outside the points: nothing.
    EXPECT_FALSE(levelCrossings(xs.data(), ys.data(), 21, 0, 20, 25, 5));
}

// A carrier 30 dB above a flat floor whose top ripples by 2 dB: the edges
// are where it falls to the floor, not the ripples; a level in the noise or
// above the curve gives nothing.
TEST(ScopeGeometry, AutomaticMarkersStandAtTheSignalsEdges) {
    std::vector<double> xs(101), ys(101, -100.0);
    for (int i = 0; i <= 100; ++i) {
        xs[static_cast<std::size_t>(i)] = i;
        if (i >= 30 && i <= 70)
            ys[static_cast<std::size_t>(i)] = -70 + ((i % 4 == 0) ? -2 : 0); // ripples of 2 dB
    }
    const auto edges = edgeCrossings(xs.data(), ys.data(), 101, 0, 100, 50, -71, 3);
    ASSERT_TRUE(edges);
    EXPECT_EQ(edges->first, 30);
    EXPECT_EQ(edges->second, 70);
    // Without hysteresis a ripple would be taken for an edge.
    const auto rippled = levelCrossings(xs.data(), ys.data(), 101, 0, 100, 50, -71);
    ASSERT_TRUE(rippled);
    EXPECT_GT(rippled->first, 40);
    EXPECT_FALSE(edgeCrossings(xs.data(), ys.data(), 101, 0, 100, 50, -60, 3)); // above the curve
    EXPECT_FALSE(edgeCrossings(xs.data(), ys.data(), 101, 40, 60, 50, -80, 3)); // edges out of view
    EXPECT_EQ(visibleMedian(xs.data(), ys.data(), 101, 0, 100), -100);
    EXPECT_FALSE(visibleMedian(xs.data(), ys.data(), 101, 200, 300));
}

TEST(ScopeGeometry, ReductionKeepsEveryPeakAndPassesFewPointsAsTheyAre) {
    const int n = 32768;
    std::vector<double> xs(n), ys(n, -90.0);
    for (int i = 0; i < n; ++i)
        xs[i] = i;
    ys[12345] = -3;  // a one-point peak
    ys[20000] = -140; // a one-point dip
    std::vector<double> ox, oy;
    reduceToColumns(xs.data(), ys.data(), n, 0, n - 1, 800, ox, oy);
    EXPECT_LE(ox.size(), 2u * 801);
    EXPECT_EQ(*std::max_element(oy.begin(), oy.end()), -3);
    EXPECT_EQ(*std::min_element(oy.begin(), oy.end()), -140);
    EXPECT_TRUE(std::is_sorted(ox.begin(), ox.end()));
    // Zoomed in to a few points: all of them, one beyond each edge.
    reduceToColumns(xs.data(), ys.data(), n, 100, 110, 800, ox, oy);
    EXPECT_EQ(ox.front(), 99);
    EXPECT_EQ(ox.back(), 111);
    EXPECT_EQ(ox.size(), 13u);
}

} // namespace
