/*
 * Turns the detection marks in symbol blocks into a histogram of burst distances. scan gathers
 * distances in lengths_ until enough have come in; evaluate then sorts and merges that same list
 * in place and draws the result from it. A full list is emptied when the next scan begins, so
 * evaluate has to run between the two. TPlotXRange separately steadies the chart's axis from one
 * display to the next.
 */
#include "burst/BurstLengthStatistics.h"

#include "signal/BurstMarks.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace ardyn {

namespace {

std::int32_t qualifyingTotal(const std::vector<TLengthElement>& lengths, std::int32_t minCount) {
    std::int64_t total = 0;
    for (const TLengthElement& e : lengths)
        if (e.count >= minCount)
            total += e.count;
    // Clamped before the cast, so that a sum beyond 32 bits cannot turn into a negative total.
    return static_cast<std::int32_t>(std::min<std::int64_t>(total, INT32_MAX));
}

// count * 100 / total rounded to the nearest integer, halves to even.
std::int32_t percentOf(std::int32_t count, std::int32_t total) {
    if (total <= 0)
        return 0;
    const std::int64_t num = std::int64_t{count} * 100;
    std::int64_t q = num / total;
    const std::int64_t twiceRest = 2 * (num % total);
    // For 3 of 8, 300 / 8 is 37 rest 4, an exact half, and the odd 37 goes up to 38; for 1 of 8,
    // the even 12 stays.
    if (twiceRest > total || (twiceRest == total && (q % 2) != 0))
        ++q;
    return static_cast<std::int32_t>(q);
}

} // namespace

bool TBurstLengthStatistics::scan(const std::uint8_t* data, std::uint32_t bytes, std::int32_t minLength,
                                  std::int32_t minCount, std::int32_t target) {
    if (restart_) {
        lengths_.clear();
        restart_ = false;
    }
    const std::uint32_t words = bytes / 4;
    // No detection yet; being local, this keeps a distance from spanning two blocks.
    std::int64_t previous = -1;
    for (std::uint32_t i = 0; i < words; ++i) {
        std::uint32_t word = 0;
        std::memcpy(&word, data + std::size_t{i} * 4, 4); // the block need not be aligned
        if (!decodeMarks(word, TBurstMarks::CorrelatorStart).start)
            continue;
        if (previous >= 0 && std::int64_t{i} - previous >= minLength) {
            const auto distance = static_cast<std::int32_t>(i - previous);
            auto it = std::find_if(lengths_.begin(), lengths_.end(),
                                   [distance](const TLengthElement& e) { return e.length == distance; });
            if (it != lengths_.end())
                ++it->count;
            else
                lengths_.push_back({distance, 1});
            if (qualifyingTotal(lengths_, minCount) >= target) {
                restart_ = true;
                return true;
            }
        }
        // With minLength 50, detections at words 10, 110, 115 and 210 count the distances 100 and
        // 95, the latter measured from 115.
        previous = i;
    }
    return false;
}

void TBurstLengthStatistics::mergeNeighbours(std::vector<TLengthElement>& v, std::int32_t minCount) {
    // Signed, so that n - 2 goes negative for an empty or one-element list and the loops do not
    // run.
    const auto n = static_cast<std::int64_t>(v.size());
    for (std::int64_t k = 0; k < 2; ++k) {
        for (std::int64_t j = k; j <= n - 2 - k; ++j) {
            TLengthElement& a = v[static_cast<std::size_t>(j)];
            TLengthElement& b = v[static_cast<std::size_t>(j + 1)];
            if (b.length != a.length + 1 || a.count < minCount || b.count < minCount)
                continue;
            // With minCount 2, lengths 10, 11, 12 seen 3, 5, 4 times end as 0, 12, 0: 11 first
            // takes the 3, then the 4. Emptied entries stay in the list.
            const std::int32_t sum = a.count + b.count;
            if (a.count > b.count) {
                a.count = sum;
                b.count = 0;
            } else {
                b.count = sum;
                a.count = 0;
            }
        }
    }
}

TBurstLengthResult TBurstLengthStatistics::evaluate(std::int32_t minCount) {
    std::sort(lengths_.begin(), lengths_.end(),
              [](const TLengthElement& a, const TLengthElement& b) { return a.length < b.length; });
    mergeNeighbours(lengths_, minCount);

    TBurstLengthResult r;
    for (const TLengthElement& e : lengths_) {
        if (e.count < minCount)
            continue;
        r.bars.push_back(e);
        r.maxLen = e.length;
        // The strict comparison leaves the shortest length as best on a tie.
        if (r.bars.size() == 1 || e.count > r.best.count)
            r.best = e;
    }
    r.total = qualifyingTotal(lengths_, minCount);
    r.percent = r.bars.empty() ? 0 : percentOf(r.best.count, r.total);
    r.table = r.bars;
    // Stable, so equal counts stay in length order and the first row agrees with best.
    std::stable_sort(r.table.begin(), r.table.end(),
                     [](const TLengthElement& a, const TLengthElement& b) { return a.count > b.count; });
    return r;
}

std::pair<double, double> TPlotXRange::update(std::int32_t maxLen, std::int32_t minLength) {
    maxLenPlot_ = std::max(maxLenPlot_, maxLen);
    // After a reset, a first display of 400 followed by displays of 300 holds the upper end at 440
    // until the twentieth call, which lowers it to 330.
    if (++counter_ > 19) {
        counter_ = 0;
        maxLenPlot_ = maxLen;
    }
    return {minLength * 0.9, maxLenPlot_ * 1.1};
}

} // namespace ardyn
