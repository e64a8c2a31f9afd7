#include "display/Waterfall.h"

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

void TWaterfallHistory::add(const float* levels, std::size_t count, double x0, double dx, std::int64_t utcMs,
                            int blocks) {
    if (ring_.size() < capacity_ && next_ == ring_.size())
        ring_.emplace_back();
    TWaterfallLine& line = ring_[next_];
    next_ = (next_ + 1) % capacity_;
    size_ = std::min(size_ + 1, capacity_);
    const std::size_t group = std::max<std::size_t>(1, (count + kMaxColumns - 1) / kMaxColumns);
    const std::size_t columns = count == 0 ? 0 : (count + group - 1) / group;
    line.level.resize(columns);
    for (std::size_t c = 0; c < columns; ++c) {
        const std::size_t from = c * group;
        const std::size_t to = std::min(count, from + group);
        float m = levels[from];
        for (std::size_t k = from + 1; k < to; ++k)
            m = std::max(m, levels[k]);
        const float centi = std::clamp(m * 100.0f, -32768.0f, 32767.0f);
        line.level[c] = static_cast<std::int16_t>(std::lround(centi));
    }
    line.x0 = x0;
    line.dx = dx * static_cast<double>(group);
    line.utcMs = utcMs;
    line.blocks = blocks;
}

const TWaterfallLine& TWaterfallHistory::line(std::size_t age) const {
    return ring_[(next_ + capacity_ - 1 - age) % capacity_];
}

void TWaterfallHistory::clear() {
    ring_.clear();
    next_ = 0;
    size_ = 0;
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
    floor_ = floorDb;
    range_ = std::max(rangeDb, 1.0f);
    floorCenti_ = static_cast<std::int32_t>(std::lround(floor_ * 100.0f));
    perCenti_ = 255.0f / (range_ * 100.0f);
}

int TWaterfallColours::indexOf(std::int32_t centiDb) const {
    const float i = static_cast<float>(centiDb - floorCenti_) * perCenti_;
    return static_cast<int>(std::clamp(i, 0.0f, 255.0f));
}

std::uint32_t TWaterfallColours::colourOf(std::int32_t centiDb) const {
    return table_[indexOf(centiDb)];
}

// --- Floor ------------------------------------------------------------------

float TWaterfallFloor::follow(const std::vector<float>& levels) {
    if (levels.empty())
        return floor_;
    // The median of at most 512 evenly spread bins: the noise's level, which
    // carriers occupying less than half of the band do not move.
    const std::size_t stride = std::max<std::size_t>(1, levels.size() / 512);
    scratch_.clear();
    for (std::size_t k = 0; k < levels.size(); k += stride)
        scratch_.push_back(levels[k]);
    auto middle = scratch_.begin() + static_cast<std::ptrdiff_t>(scratch_.size() / 2);
    std::nth_element(scratch_.begin(), middle, scratch_.end());
    const float target = *middle - kMarginDb;
    floor_ = known_ ? floor_ + 0.1f * (target - floor_) : target;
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
        auto c0 = static_cast<std::int64_t>(std::ceil((a - x0_) / dx_ - 0.5));
        auto c1 = static_cast<std::int64_t>(std::ceil((b - x0_) / dx_ - 0.5));
        if (c1 <= c0) {
            c0 = static_cast<std::int64_t>(std::floor(((a + b) / 2 - x0_) / dx_));
            c1 = c0 + 1;
        }
        c0 = std::clamp<std::int64_t>(c0, 0, columns);
        c1 = std::clamp<std::int64_t>(c1, 0, columns);
        first_[static_cast<std::size_t>(p)] = static_cast<std::int32_t>(c0);
        last_[static_cast<std::size_t>(p)] = static_cast<std::int32_t>(c1);
    }
}

void TWaterfallRow::render(const TWaterfallLine& line, double from, double to, int pixels,
                           const TWaterfallColours& colours, std::uint32_t* out) {
    if (pixels <= 0)
        return;
    if (pixels != pixels_ || from != from_ || to != to_ || line.x0 != x0_ || line.dx != dx_ ||
        line.level.size() != columns_)
        map(line, from, to, pixels);
    reduced_.resize(static_cast<std::size_t>(pixels));
    const std::int16_t* level = line.level.data();
    constexpr std::int16_t kNothing = -32768;
    for (int p = 0; p < pixels; ++p) {
        std::int16_t m = kNothing;
        for (std::int32_t c = first_[static_cast<std::size_t>(p)]; c < last_[static_cast<std::size_t>(p)]; ++c)
            m = std::max(m, level[c]);
        reduced_[static_cast<std::size_t>(p)] = m;
    }
    const std::uint32_t lowest = colours.table()[0];
    for (int p = 0; p < pixels; ++p) {
        const std::int16_t m = reduced_[static_cast<std::size_t>(p)];
        out[p] = m == kNothing ? lowest : colours.colourOf(m);
    }
}

} // namespace ardyn
