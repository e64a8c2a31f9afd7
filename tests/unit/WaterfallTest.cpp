// The waterfall's computation: a line joins every block (a one-block burst
// survives the maximum, the mean is the mean), the history keeps the
// newest lines within its cap and keeps a lone strong bin when it reduces a
// wide spectrum, a row of pixels takes the largest level it covers, and the
// floor follows the noise, not the carriers.

#include "display/Waterfall.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using namespace ardyn;

namespace {

TEST(Waterfall, ALineJoinsEveryBlock) {
    TWaterfallAccumulator acc;
    std::vector<float> quiet(64, -80.0f), burst(64, -80.0f), line;
    burst[17] = -20;
    for (const auto& [join, expected] : {std::pair{TWaterfallJoin::Maximum, -20.0f},
                                         std::pair{TWaterfallJoin::Average, (-20.0f - 9 * 80.0f) / 10}}) {
        acc.setJoin(join);
        for (int b = 0; b < 10; ++b)
            acc.enter(b == 6 ? burst.data() : quiet.data(), quiet.size());
        EXPECT_EQ(acc.blocks(), 10);
        ASSERT_EQ(acc.take(line), 10);
        EXPECT_FLOAT_EQ(line[17], expected);
        EXPECT_FLOAT_EQ(line[16], -80.0f);
        EXPECT_EQ(acc.take(line), 0) << "a line taken starts the next";
    }
    // A block of another length starts the line anew.
    acc.enter(burst.data(), 64);
    acc.enter(quiet.data(), 32);
    EXPECT_EQ(acc.take(line), 1);
    EXPECT_EQ(line.size(), 32u);
}

TEST(Waterfall, HistoryKeepsTheNewestLinesWithinItsCap) {
    // Room for three lines of the widest kind.
    TWaterfallHistory history(3 * (TWaterfallHistory::kMaxColumns * 2 + sizeof(TWaterfallLine)));
    ASSERT_EQ(history.capacity(), 3u);
    std::vector<float> levels(8192, -90.0f);
    for (int t = 0; t < 5; ++t) {
        levels[1000 + t] = -10.0f - t; // one strong bin per line
        history.add(levels.data(), levels.size(), -4096, 1, 1000 + t, 3);
        levels[1000 + t] = -90.0f;
    }
    ASSERT_EQ(history.size(), 3u);
    for (std::size_t age = 0; age < 3; ++age) {
        const TWaterfallLine& line = history.line(age);
        const int t = 4 - static_cast<int>(age);
        EXPECT_EQ(line.utcMs, 1000 + t);
        // 8192 bins in 4096 columns of two: the strong bin is kept.
        ASSERT_EQ(line.level.size(), 4096u);
        EXPECT_DOUBLE_EQ(line.dx, 2.0);
        EXPECT_EQ(line.level[static_cast<std::size_t>((1000 + t) / 2)], (-10 - t) * 100);
        EXPECT_EQ(line.level[0], -9000);
    }
}

TEST(Waterfall, ARowTakesTheLargestLevelOfEachPixel) {
    TWaterfallLine line;
    line.level.assign(1000, -9000);
    line.level[501] = -1000; // x 501.5 in columns of 1 from 0
    line.x0 = 0;
    line.dx = 1;
    TWaterfallColours colours;
    colours.setScale(-90, 80);
    TWaterfallRow row;
    struct Case {
        double from, to;
        int pixels;
        int hotPixel; // -1: none shown
    };
    // Wider pixels than columns (the peak in pixel 501 / 10), narrower
    // (one column over several pixels), a view beyond the line.
    const Case cases[] = {{0, 1000, 100, 50}, {500, 504, 16, 6}, {2000, 3000, 10, -1}};
    for (const Case& c : cases) {
        std::vector<std::uint32_t> out(static_cast<std::size_t>(c.pixels));
        row.render(line, c.from, c.to, c.pixels, colours, out.data());
        for (int p = 0; p < c.pixels; ++p) {
            const bool hot = c.hotPixel >= 0 && (p == c.hotPixel || (c.to - c.from < c.pixels && p >= 4 && p < 8));
            EXPECT_EQ(out[static_cast<std::size_t>(p)], hot ? colours.colourOf(-1000) : colours.colourOf(-9000))
                << c.from << " pixel " << p;
        }
    }
    // Zoomed far out: 4000 columns in 10 pixels (more than a run takes at
    // once), the hot column in the first pixel; the pixels past the line.
    TWaterfallLine wide;
    wide.level.assign(4000, -9000);
    wide.level[700] = -1000;
    wide.dx = 1;
    std::vector<std::uint32_t> few(10);
    row.render(wide, 0, 8000, 10, colours, few.data());
    for (int p = 0; p < 10; ++p)
        EXPECT_EQ(few[static_cast<std::size_t>(p)], p == 0 ? colours.colourOf(-1000) : colours.colourOf(-9000)) << p;
    // Levels below the floor and above the range's top take the ends of the map.
    EXPECT_EQ(colours.indexOf(-20000), 0);
    EXPECT_EQ(colours.indexOf(5000), 255);
}

TEST(Waterfall, TheFloorFollowsTheNoiseNotTheCarriers) {
    std::mt19937 rng(5);
    std::normal_distribution<float> noise(-100.0f, 2.0f);
    std::vector<float> line(8192);
    TWaterfallFloor floor;
    float f = 0;
    for (int t = 0; t < 60; ++t) {
        for (float& v : line)
            v = noise(rng);
        // A third of the band taken by strong carriers.
        for (std::size_t k = 1000; k < 3700; ++k)
            line[k] = -40;
        f = floor.follow(line);
    }
    EXPECT_NEAR(f, -100 - TWaterfallFloor::kMarginDb, 1.0);
}

} // namespace
