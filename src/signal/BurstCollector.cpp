#include "signal/BurstCollector.h"

#include <algorithm>
#include <cmath>

namespace ardyn {

namespace {
// Distances the period is the median of.
constexpr std::size_t kDistances = 15;
} // namespace

TBurstCollector::TBurstCollector(Setup setup)
    : setup_(setup), framer_({setup.marks, setup.modulation, setup.symbolRateHz, true}) {}

std::optional<double> TBurstCollector::period() const {
    if (distances_.empty())
        return std::nullopt;
    std::vector<std::uint64_t> d(distances_.begin(), distances_.end());
    const auto middle = d.begin() + static_cast<std::ptrdiff_t>(d.size() / 2);
    std::nth_element(d.begin(), middle, d.end());
    return static_cast<double>(*middle);
}

void TBurstCollector::counted(const TBurstRecord& r) {
    if (r.cutAtStart) {
        // Its first sample lies in data not seen: it takes the next number,
        // and the estimate across the gap counts it among the bursts there.
        ++number_;
        ++countedSince_;
        return;
    }
    const std::uint64_t start = r.start + missed_;
    if (lastStart_ && gapSince_) {
        // The bursts whose starts the missing data held: as many periods as
        // lie between the two known starts, less those counted meanwhile.
        if (const std::optional<double> p = period(); p && *p > 0) {
            const auto periods = static_cast<std::uint64_t>(std::llround(static_cast<double>(start - *lastStart_) / *p));
            const std::uint64_t between = periods > 0 ? periods - 1 : 0;
            const std::uint64_t hidden = between > countedSince_ ? between - countedSince_ : 0;
            hidden_ += hidden;
            number_ += hidden;
        } else {
            ++notEstimated_;
        }
    } else if (lastStart_ && countedSince_ == 0) {
        distances_.push_back(start - *lastStart_);
        if (distances_.size() > kDistances)
            distances_.pop_front();
    }
    ++number_;
    lastStart_ = start;
    countedSince_ = 0;
    gapSince_ = false;
}

void TBurstCollector::feed(const std::uint32_t* words, std::size_t count, std::int64_t arrivedUtcMs,
                           const Found& found) {
    if (count == 0)
        return;
    const double msPerSample = 1000.0 / setup_.sampleRateHz;
    if (!utcAtZeroMs_) // back from the newest word's arrival, at the stream's rate
        utcAtZeroMs_ = static_cast<double>(arrivedUtcMs) - static_cast<double>(samples() + count - 1) * msPerSample;
    framer_.feed(reinterpret_cast<const std::uint8_t*>(words), 4 * count,
                 [&](const TBurstRecord& r, const TBurstSymbols& s) {
                     if (r.whole() && r.symbols < TBurstFramer::kMinSymbols)
                         return; // no burst
                     counted(r);
                     if (!r.whole())
                         return;
                     TBurstRow row;
                     row.number = number_;
                     row.position = r.start + missed_;
                     row.symbols = r.symbols;
                     row.measures = r.measures;
                     row.endMarked = r.endMarked;
                     row.utcMs = std::llround(*utcAtZeroMs_ + static_cast<double>(row.position) * msPerSample);
                     std::vector<std::complex<float>> symbols(s.count);
                     for (std::size_t k = 0; k < s.count; ++k)
                         symbols[k] = {s.i[k], s.q[k]};
                     if (found)
                         found(row, std::move(symbols));
                 });
}

void TBurstCollector::gap(std::uint64_t samples) {
    if (samples == 0)
        return;
    framer_.gap([this](const TBurstRecord& r, const TBurstSymbols&) { counted(r); });
    missed_ += samples;
    gapSince_ = true;
}

} // namespace ardyn
