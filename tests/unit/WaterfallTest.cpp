// The waterfall's computation: a line joins every block (a one-block burst
// survives the maximum, the mean is the mean), the history keeps the
// newest lines within its cap and keeps a lone strong bin when it reduces a
// wide spectrum, a row of pixels takes the largest level it covers (at any
// zoom), the floor follows the noise, not the carriers, levels that are not
// finite or out of range are held within the scale, the history says its
// real line rate and which lines hold fewer blocks than usual.

#include "display/Waterfall.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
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

// Zoomed out far (the plot's axis taken to 1e12 kHz and beyond): every
// pixel still maps within the line, the one holding the line shows its
// strongest column, however far from the pixel's centre.
TEST(Waterfall, AFarZoomedOutViewStillShowsTheLine) {
    TWaterfallLine line;
    line.level.assign(4096, -9000);
    line.level[3000] = -1000;
    line.x0 = -4.1;
    line.dx = 0.002; // a narrow spectrum's columns
    TWaterfallColours colours;
    colours.setScale(-90, 80);
    TWaterfallRow row;
    struct Case {
        double from, to;
    };
    const Case cases[] = {{-5e11, 5e11}, {-5e19, 5e19}, {-1e12, 1e12 / 3}, {-4.2, 5e20}};
    for (const Case& c : cases) {
        constexpr int kPixels = 1201;
        std::vector<std::uint32_t> out(kPixels);
        row.render(line, c.from, c.to, kPixels, colours, out.data());
        const double w = (c.to - c.from) / kPixels;
        const auto hot = static_cast<int>(std::floor((line.x0 + 3000.5 * line.dx - c.from) / w));
        for (int p = 0; p < kPixels; ++p)
            ASSERT_EQ(out[static_cast<std::size_t>(p)], p == hot ? colours.colourOf(-1000) : colours.colourOf(-9000))
                << "view " << c.from << " .. " << c.to << " pixel " << p;
    }
}

// A line of -inf (the log of an empty block), NaN, +inf or a huge level: held
// at the scale's ends, never wrapped, and the floor stays what the noise made.
TEST(Waterfall, LevelsThatAreNotFiniteAreHeldWithinTheScale) {
    constexpr float kInf = std::numeric_limits<float>::infinity();
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float level;
        std::int16_t held; // centi-dB
    };
    const Case cases[] = {{kInf, 32767}, {1e30f, 32767}, {400.0f, 32767}, {-kInf, -32768},
                          {-1e30f, -32768}, {kNaN, -32768}, {-95.5f, -9550}};
    for (const Case& c : cases) {
        TWaterfallHistory history(std::size_t{1} << 20);
        // Alone, and beside a number in a pair of bins the history joins.
        std::vector<float> one(16, c.level), paired(2 * TWaterfallHistory::kMaxColumns, -120.0f);
        paired[10] = c.level;
        history.add(one.data(), one.size(), 0, 1, 0, 1);
        EXPECT_EQ(history.line(0).level[3], c.held) << c.level;
        history.add(paired.data(), paired.size(), 0, 1, 0, 1);
        EXPECT_EQ(history.line(0).level[5], std::max<std::int16_t>(c.held, -12000)) << c.level << " beside -120 dB";
    }

    std::mt19937 rng(7);
    std::normal_distribution<float> noise(-100.0f, 2.0f);
    std::vector<float> line(4096);
    TWaterfallFloor floor;
    float before = 0;
    for (int t = 0; t < 40; ++t) {
        for (float& v : line)
            v = noise(rng);
        before = floor.follow(line);
    }
    for (const float bad : {-kInf, kNaN, kInf}) {
        for (int t = 0; t < 8; ++t) {
            std::fill(line.begin(), line.end(), bad);
            EXPECT_FLOAT_EQ(floor.follow(line), before) << "a line of " << bad << " leaves the floor";
        }
        for (int t = 0; t < 8; ++t) {
            for (std::size_t k = 0; k < line.size(); ++k)
                line[k] = k % 3 == 0 ? bad : noise(rng);
            before = floor.follow(line);
            ASSERT_TRUE(std::isfinite(before)) << bad;
            EXPECT_NEAR(before, -100 - TWaterfallFloor::kMarginDb, 2.0) << "every third bin " << bad;
        }
    }
    // A scale asked for with a floor or range that is not finite stays.
    TWaterfallColours colours;
    colours.setScale(-90, 40);
    for (const auto& [f, r] : {std::pair{kNaN, 40.0f}, std::pair{-kInf, 40.0f}, std::pair{-90.0f, kInf}}) {
        colours.setScale(f, r);
        EXPECT_EQ(colours.floorCenti(), -9000);
        EXPECT_FLOAT_EQ(colours.rangeDb(), 40.0f);
    }
}

// The rate lines really come at (a line needs a block, so it is at most the
// rate set), and the lines of maxima that hold fewer blocks than the lines
// before them.
TEST(Waterfall, TheHistorySaysItsRateAndItsShortLines) {
    struct RateCase {
        int lines;
        std::int64_t apartMs;
        std::int64_t sinceLastMs; // now after the newest line
        double rate;
    };
    const RateCase rates[] = {{100, 90, 5, 1000.0 / 90}, {100, 40, 30, 25},  {6, 40, 10, 25},
                              {100, 40, 500, 38 * 1000.0 / 1980}, {100, 40, 3000, 0}, {1, 40, 10, 0}};
    for (const RateCase& c : rates) {
        TWaterfallHistory history(std::size_t{4} << 20);
        std::vector<float> levels(64, -90.0f);
        for (int k = 0; k < c.lines; ++k)
            history.add(levels.data(), levels.size(), 0, 1, 1'000'000 + k * c.apartMs, 1);
        const std::int64_t now = 1'000'000 + (c.lines - 1) * c.apartMs + c.sinceLastMs;
        EXPECT_NEAR(history.lineRate(now), c.rate, 0.05) << c.lines << " lines " << c.apartMs << " ms apart";
    }

    TWaterfallHistory history(std::size_t{4} << 20);
    std::vector<float> levels(64, -90.0f);
    // Marked: at most three quarters of the usual blocks, joined by maximum.
    const int blocks[] = {8, 8, 8, 8, 2, 8, 5, 7, 6, 9};
    for (int k = 0; k < 10; ++k)
        history.add(levels.data(), levels.size(), 0, 1, k, blocks[k], -96.0f, k != 6);
    const bool fewer[] = {false, false, false, false, true, false, false /* joined by the mean */, false, true, false};
    for (int k = 0; k < 10; ++k) {
        const TWaterfallLine& line = history.line(static_cast<std::size_t>(9 - k));
        EXPECT_EQ(line.fewerBlocks(), fewer[k]) << "line " << k << " of " << blocks[k] << " blocks";
        EXPECT_EQ(line.floorCenti, -9600);
    }
}

// The wheel's angle into lines of history: a notch is ten lines, a
// touchpad's small deltas add up, either way.
TEST(Waterfall, WheelDeltasAddUpToLines) {
    struct Case {
        std::vector<int> deltas;
        int lines;
    };
    const Case cases[] = {{{120}, 10}, {{-240}, -20}, {{15, 15, 15, 15, 15, 15, 15, 15}, 10},
                          {{5, 5, 5}, 1}, {{30, -30, 30}, 2}, {{-7, -7, 2}, -1}, {{11}, 0}};
    for (const Case& c : cases) {
        TWheelLines wheel;
        int lines = 0;
        for (const int d : c.deltas)
            lines += wheel.take(d);
        EXPECT_EQ(lines, c.lines) << c.deltas.size() << " deltas from " << c.deltas[0];
    }
}

} // namespace
