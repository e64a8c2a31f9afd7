#pragma once

// The waterfall's computation, apart from any widget: the blocks of one
// line joined (their maximum, so that a burst shorter than a line still
// shows, or their mean), the history of lines kept within a memory cap for
// scrolling back, the colour map with its floor following the noise, and a
// line drawn into one row of pixels: reduced to the pixel columns of the
// visible frequency range first, coloured after.

#include <cstddef>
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
// (the points of its bins, each half a bin either side), its UTC time and
// its blocks.
struct TWaterfallLine {
    std::vector<std::int16_t> level; // centi-dB
    double x0 = 0;
    double dx = 1;
    std::int64_t utcMs = 0;
    int blocks = 0;
    bool empty() const { return level.empty(); }
    double xEnd() const { return x0 + dx * static_cast<double>(level.size()); }
};

class TWaterfallHistory {
public:
    // A line is kept with at most this many columns (neighbouring bins
    // joined by their maximum when the spectrum has more).
    static constexpr std::size_t kMaxColumns = 4096;
    static constexpr std::size_t kDefaultCapBytes = std::size_t{64} << 20;

    explicit TWaterfallHistory(std::size_t capBytes = kDefaultCapBytes);

    // A line of count levels (dB), point i at x0 + i dx.
    void add(const float* levels, std::size_t count, double x0, double dx, std::int64_t utcMs, int blocks);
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
};

// Levels to colours: 256 colours from the floor to floor + range (dB).
class TWaterfallColours {
public:
    TWaterfallColours();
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
// every fourth line, smoothed over lines, a margin below it.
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
// view and the line's geometry stay.
class TWaterfallRow {
public:
    void render(const TWaterfallLine& line, double from, double to, int pixels, const TWaterfallColours& colours,
                std::uint32_t* out);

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

} // namespace ardyn
