#pragma once

// The waterfall's computation, apart from any widget: the blocks of one
// line joined (their maximum, so that a burst shorter than a line still
// shows, or their mean), the history of lines kept within a memory cap for
// scrolling back, the colour map with its floor following the noise, and a
// line drawn into one row of pixels: reduced to the pixel columns of the
// visible frequency range first, coloured after. Levels that are not
// finite (a log of zero, a NaN) or beyond what 16 bits of centi-dB hold
// are held at the ends of that range and never reach the floor.

#include <cstddef>
#include <climits>
#include <limits>
#include <cstdint>
#include <vector>

namespace ardyn {

enum class TWaterfallJoin : std::uint8_t { Maximum = 0, Average = 1 };

// The blocks that arrived since the previous line.
class TWaterfallAccumulator {
public:
    // The way of joining; a change starts the line anew.
    void setJoin(TWaterfallJoin join);
    TWaterfallJoin join() const { return join_; }
    // One block's levels (dB). A block of another length starts the line anew.
    void enter(const float* levels, std::size_t bins);
    // How many blocks the line holds so far.
    int blocks() const { return blocks_; }
    // The line: the joined levels into `line`; returns the blocks it held
    // (0: none came, `line` untouched) and starts the next line.
    int take(std::vector<float>& line);

private:
    TWaterfallJoin join_ = TWaterfallJoin::Maximum;
    std::vector<float> acc_;
    int blocks_ = 0;
};

// One line of the history: levels in hundredths of a dB over equally spaced
// columns, column c covering [x0 + c dx, x0 + (c + 1) dx) in the plot's unit
// (the points of its bins, each half a bin either side), its UTC time, its
// blocks against the usual count of the lines before it, how they were
// joined, and the colour floor that followed the noise when it came.
struct TWaterfallLine {
    // No floor of its own (the scale was set, not following the noise).
    static constexpr std::int32_t kNoFloor = INT32_MIN;
    std::vector<std::int16_t> level; // centi-dB
    double x0 = 0;
    double dx = 1;
    std::int64_t utcMs = 0;
    int blocks = 0;
    int usualBlocks = 0; // the median blocks of the lines before it
    bool maximum = false; // its blocks joined by their maximum
    std::int32_t floorCenti = kNoFloor;
    bool empty() const { return level.empty(); }
    double xEnd() const { return x0 + dx * static_cast<double>(level.size()); }
    // A line of maxima over at most three quarters of the usual blocks: its
    // levels are lower for the shorter look, not for a quieter signal (a
    // block or so less, as a rate that does not divide the blocks' gives
    // by turns, looks the same and is not marked).
    bool fewerBlocks() const { return maximum && 4 * blocks <= 3 * usualBlocks; }
};

class TWaterfallHistory {
public:
    // A line is kept with at most this many columns (neighbouring bins
    // joined by their maximum when the spectrum has more).
    static constexpr std::size_t kMaxColumns = 4096;
    static constexpr std::size_t kDefaultCapBytes = std::size_t{64} << 20;

    explicit TWaterfallHistory(std::size_t capBytes = kDefaultCapBytes);

    // A line of count levels (dB), point i at x0 + i dx; its colour floor
    // (dB; NaN: none of its own) and whether its blocks were joined by
    // their maximum.
    void add(const float* levels, std::size_t count, double x0, double dx, std::int64_t utcMs, int blocks,
             float floorDb = std::numeric_limits<float>::quiet_NaN(), bool maximum = false);
    // Lines a second that came within windowMs before nowMs: over their
    // own span while they keep coming, falling when they stop.
    double lineRate(std::int64_t nowMs, std::int64_t windowMs = 2000) const;
    // How many lines are held, and the most the cap allows.
    std::size_t size() const { return size_; }
    std::size_t capacity() const { return capacity_; }
    std::size_t capBytes() const { return capBytes_; }
    // Line by age: 0 the newest. Age must be below size().
    const TWaterfallLine& line(std::size_t age) const;
    void clear();

private:
    std::size_t capBytes_;
    std::size_t capacity_;
    std::vector<TWaterfallLine> ring_;
    std::size_t next_ = 0;
    std::size_t size_ = 0;
    std::vector<int> recentBlocks_; // of the newest lines, for their usual count
    std::size_t recentNext_ = 0;
};

// Levels to colours: 256 colours from the floor to floor + range (dB).
class TWaterfallColours {
public:
    TWaterfallColours();
    // A floor or range that is not finite leaves the scale as it was.
    void setScale(float floorDb, float rangeDb);
    float floorDb() const { return floor_; }
    float rangeDb() const { return range_; }
    // 0xAARRGGBB of a level in centi-dB.
    std::uint32_t colourOf(std::int32_t centiDb) const { return table_[indexOf(centiDb)]; }
    const std::uint32_t* table() const { return table_; }
    std::int32_t floorCenti() const { return floorCenti_; }
    float perCenti() const { return perCenti_; }
    // The map's index of a level (0 .. 255).
    int indexOf(std::int32_t centiDb) const {
        const float i = static_cast<float>(centiDb - floorCenti_) * perCenti_;
        return static_cast<int>(i < 0.0f ? 0.0f : (i > 255.0f ? 255.0f : i));
    }

private:
    std::uint32_t table_[256];
    float floor_ = -100;
    float range_ = 60;
    std::int32_t floorCenti_ = -10000;
    float perCenti_ = 255.0f / 6000.0f;
};

// The floor that follows the noise: the lower quartile of the levels of
// every fourth line, smoothed over lines, a margin below it. Levels that
// are not finite are passed over; a line without a finite level leaves it.
class TWaterfallFloor {
public:
    static constexpr float kMarginDb = 6;
    // The floor after one more line (its levels, dB).
    float follow(const float* levels, std::size_t count);
    float follow(const std::vector<float>& levels) { return follow(levels.data(), levels.size()); }
    void reset() { known_ = false; }

private:
    bool known_ = false;
    unsigned skipped_ = 0;
    float floor_ = 0;
    std::vector<float> scratch_;
};

// One row of pixels: pixel p covers [from + p w, from + (p + 1) w), w =
// (to - from) / pixels; it takes the largest level of the line's columns
// inside (the column under its centre when it is narrower than a column);
// outside the line it is the lowest colour. The mapping is kept while the
// view and the line's geometry stay; a view of any width (zoomed out to
// 1e12 and beyond) maps within the line's columns.
class TWaterfallRow {
public:
    // Coloured from the colours' floor.
    void render(const TWaterfallLine& line, double from, double to, int pixels, const TWaterfallColours& colours,
                std::uint32_t* out) {
        render(line, from, to, pixels, colours, colours.floorCenti(), out);
    }
    // Coloured from floorCenti (a line's own floor).
    void render(const TWaterfallLine& line, double from, double to, int pixels, const TWaterfallColours& colours,
                std::int32_t floorCenti, std::uint32_t* out);
    // The mark of a line that holds fewer blocks than usual: the last
    // kMarkPixels of its row in a colour the map does not have.
    static constexpr int kMarkPixels = 4;
    static constexpr std::uint32_t kMarkColour = 0xFFFF00FFu;
    static void markFewerBlocks(std::uint32_t* out, int pixels);

private:
    void map(const TWaterfallLine& line, double from, double to, int pixels);
    // For each pixel the first column and the column after its last (equal: none).
    std::vector<std::int32_t> first_, last_;
    std::int32_t narrowest_ = 0; // the whole columns a pixel covers (at least 1)
    double from_ = 0, to_ = 0, x0_ = 0, dx_ = 0;
    std::size_t columns_ = 0;
    int pixels_ = 0;
    std::vector<std::int32_t> reduced_, wide_, run_;
};

// The mouse wheel's steps into lines: 120 of a wheel's angle (one notch)
// is ten lines; a touchpad's smaller deltas add up until they make a line.
class TWheelLines {
public:
    static constexpr int kAnglePerNotch = 120;
    static constexpr int kLinesPerNotch = 10;
    // Lines for one more delta (positive: up, towards newer lines).
    int take(int angleDelta);
    void reset() { rest_ = 0; }

private:
    int rest_ = 0; // of angle not yet a whole line
};

} // namespace ardyn
