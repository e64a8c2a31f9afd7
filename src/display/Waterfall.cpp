#include "display/Waterfall.h"
#include "display/VectorLoops.h"

#include <algorithm>
#include <cmath>

namespace ardyn {

// --- Accumulator ------------------------------------------------------------

void TWaterfallAccumulator::setJoin(TWaterfallJoin join) {
    if (join == join_)
        return;
    join_ = join;
    blocks_ = 0;
}

void TWaterfallAccumulator::enter(const float* levels, std::size_t bins) {
    if (acc_.size() != bins) {
        acc_.assign(bins, 0.0f);
        blocks_ = 0;
    }
    float* a = acc_.data();
    if (blocks_ == 0) {
        std::copy(levels, levels + bins, a);
    } else if (join_ == TWaterfallJoin::Maximum) {
        for (std::size_t k = 0; k < bins; ++k)
            a[k] = std::max(a[k], levels[k]);
    } else {
        for (std::size_t k = 0; k < bins; ++k)
            a[k] += levels[k];
    }
    ++blocks_;
}

int TWaterfallAccumulator::take(std::vector<float>& line) {
    const int held = blocks_;
    if (held == 0)
        return 0;
    line.resize(acc_.size());
    if (join_ == TWaterfallJoin::Average) {
        const float inverse = 1.0f / static_cast<float>(held);
        for (std::size_t k = 0; k < acc_.size(); ++k)
            line[k] = acc_[k] * inverse;
    } else {
        std::copy(acc_.begin(), acc_.end(), line.begin());
    }
    blocks_ = 0;
    return held;
}

// --- History ----------------------------------------------------------------

TWaterfallHistory::TWaterfallHistory(std::size_t capBytes)
    : capBytes_(capBytes),
      capacity_(std::max<std::size_t>(1, capBytes / (kMaxColumns * sizeof(std::int16_t) + sizeof(TWaterfallLine)))) {}

ARDYN_VECTOR_CLONES
void TWaterfallHistory::add(const float* levels, std::size_t count, double x0, double dx, std::int64_t utcMs,
                            int blocks, float floorDb, bool maximum) {
    if (ring_.size() < capacity_ && next_ == ring_.size())
        ring_.emplace_back();
    TWaterfallLine& line = ring_[next_];
    next_ = (next_ + 1) % capacity_;
    size_ = std::min(size_ + 1, capacity_);
    const std::size_t group = std::max<std::size_t>(1, (count + kMaxColumns - 1) / kMaxColumns);
    const std::size_t columns = count == 0 ? 0 : (count + group - 1) / group;
    line.level.resize(columns);
    // Hundredths of a dB, rounded half away from zero, held in 16 bits
    // (conversions by truncation after the sign's half, so the loops
    // vectorise). The product is held within 16 bits before it is
    // converted, so that no level converts out of range: +inf and huge
    // levels take the top, -inf and NaN (no comparison holds) the bottom.
    const auto centi = [](float db) {
        float c = db * 100.0f;
        c = c > -32768.0f ? c : -32768.0f;
        c = c < 32767.0f ? c : 32767.0f;
        return static_cast<std::int16_t>(static_cast<std::int32_t>(c + std::copysign(0.5f, c)));
    };
    // The larger of two levels, a NaN never taken over a number.
    const auto larger = [](float a, float b) { return b > a || a != a ? b : a; };
    std::int16_t* out = line.level.data();
    if (group == 1) {
        for (std::size_t c = 0; c < columns; ++c)
            out[c] = centi(levels[c]);
    } else if (group == 2 && count % 2 == 0) {
        for (std::size_t c = 0; c < columns; ++c)
            out[c] = centi(larger(levels[2 * c], levels[2 * c + 1]));
    } else {
        for (std::size_t c = 0; c < columns; ++c) {
            const std::size_t from = c * group;
            const std::size_t to = std::min(count, from + group);
            float m = levels[from];
            for (std::size_t k = from + 1; k < to; ++k)
                m = larger(m, levels[k]);
            out[c] = centi(m);
        }
    }
    // Column c covers the points of its bins: from half a bin before the first.
    line.x0 = x0 - dx / 2;
    line.dx = dx * static_cast<double>(group);
    line.utcMs = utcMs;
    line.blocks = blocks;
    line.maximum = maximum;
    line.floorCenti = std::isfinite(floorDb) ? static_cast<std::int32_t>(std::lround(std::clamp(floorDb, -1e6f, 1e6f) * 100.0f))
                                             : TWaterfallLine::kNoFloor;
    // The usual count: the median of the newest lines' blocks before this
    // one (a line is measured against the lines the same rate made).
    constexpr std::size_t kRecent = 31;
    if (recentBlocks_.empty()) {
        line.usualBlocks = blocks;
    } else {
        int sorted[kRecent];
        const std::size_t n = recentBlocks_.size();
        std::copy(recentBlocks_.begin(), recentBlocks_.end(), sorted);
        std::nth_element(sorted, sorted + n / 2, sorted + n);
        line.usualBlocks = sorted[n / 2];
    }
    if (recentBlocks_.size() < kRecent) {
        recentBlocks_.push_back(blocks);
    } else {
        recentBlocks_[recentNext_] = blocks;
        recentNext_ = (recentNext_ + 1) % kRecent;
    }
}

double TWaterfallHistory::lineRate(std::int64_t nowMs, std::int64_t windowMs) const {
    if (windowMs <= 0)
        return 0;
    std::size_t within = 0;
    while (within < size_ && line(within).utcMs > nowMs - windowMs)
        ++within;
    if (within < 2)
        return 0;
    // Over the lines' own span while they keep coming; once the wait for
    // the next is longer than two of their intervals, over the time since
    // the oldest, so the rate falls when lines stop.
    const std::int64_t newest = line(0).utcMs;
    const std::int64_t oldest = line(within - 1).utcMs;
    const double interval = static_cast<double>(newest - oldest) / static_cast<double>(within - 1);
    if (interval > 0 && static_cast<double>(nowMs - newest) <= 2 * interval)
        return 1000.0 / interval;
    const std::int64_t since = nowMs - oldest;
    return since > 0 ? static_cast<double>(within) * 1000.0 / static_cast<double>(since) : 0;
}

const TWaterfallLine& TWaterfallHistory::line(std::size_t age) const {
    return ring_[(next_ + capacity_ - 1 - age) % capacity_];
}

void TWaterfallHistory::clear() {
    ring_.clear();
    next_ = 0;
    size_ = 0;
    recentBlocks_.clear();
    recentNext_ = 0;
}

// --- Colours ----------------------------------------------------------------

TWaterfallColours::TWaterfallColours() {
    // Black through blue, cyan, yellow and red to white: the receiver
    // consoles' usual ramp, dark for the noise, bright for strong lines.
    struct Stop {
        float at;
        int r, g, b;
    };
    static const Stop stops[] = {{0.0f, 0, 0, 0},      {0.15f, 0, 0, 140},  {0.35f, 0, 90, 255}, {0.5f, 0, 230, 230},
                                 {0.65f, 255, 255, 0}, {0.85f, 255, 40, 0}, {1.0f, 255, 255, 255}};
    for (int i = 0; i < 256; ++i) {
        const float t = static_cast<float>(i) / 255.0f;
        std::size_t s = 0;
        while (s + 2 < std::size(stops) && t > stops[s + 1].at)
            ++s;
        const Stop& a = stops[s];
        const Stop& b = stops[s + 1];
        const float u = std::clamp((t - a.at) / (b.at - a.at), 0.0f, 1.0f);
        const auto mix = [u](int x, int y) { return static_cast<std::uint32_t>(std::lround(x + (y - x) * u)); };
        table_[i] = 0xFF000000u | (mix(a.r, b.r) << 16) | (mix(a.g, b.g) << 8) | mix(a.b, b.b);
    }
    setScale(floor_, range_);
}

void TWaterfallColours::setScale(float floorDb, float rangeDb) {
    if (!std::isfinite(floorDb) || !std::isfinite(rangeDb))
        return;
    // Within what centi-dB in 32 bits hold.
    floor_ = std::clamp(floorDb, -1e6f, 1e6f);
    range_ = std::clamp(rangeDb, 1.0f, 1e6f);
    floorCenti_ = static_cast<std::int32_t>(std::lround(floor_ * 100.0f));
    perCenti_ = 255.0f / (range_ * 100.0f);
}

// --- Floor ------------------------------------------------------------------

float TWaterfallFloor::follow(const float* levels, std::size_t count) {
    // The noise moves slowly: every fourth line is looked at.
    if (count == 0 || (known_ && ++skipped_ % 4 != 0))
        return floor_;
    // The lower quartile of at most 256 evenly spread bins: in the noise
    // while carriers take less than three quarters of the band.
    const std::size_t stride = std::max<std::size_t>(1, count / 256);
    scratch_.clear();
    for (std::size_t k = 0; k < count; k += stride)
        if (std::isfinite(levels[k]))
            scratch_.push_back(std::clamp(levels[k], -1000.0f, 1000.0f));
    if (scratch_.empty())
        return floor_;
    auto quartile = scratch_.begin() + static_cast<std::ptrdiff_t>(scratch_.size() / 4);
    std::nth_element(scratch_.begin(), quartile, scratch_.end());
    const float target = *quartile - kMarginDb;
    floor_ = known_ ? floor_ + 0.3f * (target - floor_) : target;
    known_ = true;
    return floor_;
}

// --- Row --------------------------------------------------------------------

void TWaterfallRow::map(const TWaterfallLine& line, double from, double to, int pixels) {
    from_ = from;
    to_ = to;
    x0_ = line.x0;
    dx_ = line.dx;
    columns_ = line.level.size();
    pixels_ = pixels;
    first_.resize(static_cast<std::size_t>(pixels));
    last_.resize(static_cast<std::size_t>(pixels));
    const double w = (to - from) / pixels;
    const auto columns = static_cast<std::int64_t>(columns_);
    for (int p = 0; p < pixels; ++p) {
        const double a = from + p * w;
        const double b = a + w;
        // The columns whose centres lie in [a, b); the one under the pixel's
        // centre when none does.
        // Held within the line (one column beyond each end) as doubles
        // before they become integers: a view of any width converts in range.
        const auto column = [&](double c) {
            return static_cast<std::int64_t>(std::clamp(c, -1.0, static_cast<double>(columns) + 1.0));
        };
        auto c0 = column(std::ceil((a - x0_) / dx_ - 0.5));
        auto c1 = column(std::ceil((b - x0_) / dx_ - 0.5));
        if (c1 <= c0) {
            c0 = column(std::floor(((a + b) / 2 - x0_) / dx_));
            c1 = c0 + 1;
        }
        c0 = std::clamp<std::int64_t>(c0, 0, columns);
        c1 = std::clamp<std::int64_t>(c1, 0, columns);
        first_[static_cast<std::size_t>(p)] = static_cast<std::int32_t>(c0);
        last_[static_cast<std::size_t>(p)] = static_cast<std::int32_t>(c1);
    }
    // Inside the line a pixel takes the whole columns per pixel or one more.
    narrowest_ = static_cast<std::int32_t>(std::clamp(std::floor(w / dx_), 1.0, static_cast<double>(columns) + 1.0));
}

namespace {
constexpr std::int16_t kNothing = -32768;
}

ARDYN_VECTOR_CLONES
void TWaterfallRow::render(const TWaterfallLine& line, double from, double to, int pixels,
                           const TWaterfallColours& colours, std::int32_t floorCenti, std::uint32_t* out) {
    if (pixels <= 0)
        return;
    if (pixels != pixels_ || from != from_ || to != to_ || line.x0 != x0_ || line.dx != dx_ ||
        line.level.size() != columns_)
        map(line, from, to, pixels);
    reduced_.resize(static_cast<std::size_t>(pixels));
    const std::int16_t* level = line.level.data();
    // Inside the line pixels are narrowest_ or narrowest_ + 1 columns wide:
    // the maximum over every run of that many columns, and over one more,
    // from each column on, with contiguous loads that vectorise; a pixel
    // then reads the run of its width at its first column. Pixels cut by
    // the line's ends, and views with more columns a pixel than the runs
    // are made for, go through their columns one by one.
    constexpr std::int32_t kLongestRun = 64;
    const std::int32_t narrow = std::clamp<std::int32_t>(narrowest_, 1, kLongestRun);
    // The columns widened to 32 bits, a run's worth of nothing after them.
    const std::size_t padded = columns_ + static_cast<std::size_t>(narrow) + 1;
    wide_.resize(padded);
    std::int32_t* w = wide_.data();
    for (std::size_t c = 0; c < columns_; ++c)
        w[c] = level[c];
    for (std::size_t c = columns_; c < padded; ++c)
        w[c] = kNothing;
    const std::size_t n = columns_;
    run_.resize(2 * n + 2);
    std::int32_t* __restrict shortRun = run_.data();
    std::int32_t* __restrict longRun = run_.data() + n + 1;
    const std::int32_t* __restrict wide = w;
    for (std::size_t c = 0; c < n; ++c)
        shortRun[c] = wide[c];
    for (std::int32_t k = 1; k < narrow; ++k)
        for (std::size_t c = 0; c < n; ++c)
            shortRun[c] = std::max(shortRun[c], wide[c + static_cast<std::size_t>(k)]);
    for (std::size_t c = 0; c < n; ++c)
        longRun[c] = std::max(shortRun[c], wide[c + static_cast<std::size_t>(narrow)]);
    shortRun[n] = longRun[n] = kNothing;
    std::int32_t* __restrict m = reduced_.data();
    for (int p = 0; p < pixels; ++p) {
        const std::int32_t a = first_[static_cast<std::size_t>(p)];
        const std::int32_t width = last_[static_cast<std::size_t>(p)] - a;
        if (static_cast<std::uint32_t>(width - narrow) <= 1u) { // narrow or one more
            // Both runs read, one kept: no branch on the width's alternation.
            const std::int32_t s0 = shortRun[a];
            const std::int32_t s1 = longRun[a];
            m[p] = width > narrow ? s1 : s0;
            continue;
        }
        std::int32_t v = kNothing;
        for (std::int32_t c = a; c < a + width; ++c)
            v = std::max(v, wide[c]);
        m[p] = v;
    }
    // Colours: the level's place on the map in fixed point (16 fraction
    // bits), held within the map, looked up.
    const std::uint32_t* __restrict table = colours.table();
    const std::int64_t floor = floorCenti;
    const auto scale = static_cast<std::int64_t>(std::lround(static_cast<double>(colours.perCenti()) * 65536.0));
    for (int p = 0; p < pixels; ++p) {
        const std::int64_t i = ((static_cast<std::int64_t>(m[p]) - floor) * scale) >> 16;
        out[p] = table[i < 0 ? 0 : (i > 255 ? 255 : i)];
    }
}

void TWaterfallRow::markFewerBlocks(std::uint32_t* out, int pixels) {
    for (int p = std::max(0, pixels - kMarkPixels); p < pixels; ++p)
        out[p] = kMarkColour;
}

// --- Wheel ------------------------------------------------------------------

int TWheelLines::take(int angleDelta) {
    constexpr int kAnglePerLine = kAnglePerNotch / kLinesPerNotch;
    const std::int64_t total = static_cast<std::int64_t>(rest_) + angleDelta;
    const std::int64_t lines = total / kAnglePerLine; // towards zero: the rest keeps its sign
    rest_ = static_cast<int>(total - lines * kAnglePerLine);
    return static_cast<int>(std::clamp<std::int64_t>(lines, INT32_MIN / 2, INT32_MAX / 2));
}

} // namespace ardyn
