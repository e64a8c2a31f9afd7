/*
 * Turns arrays of curve points into what a plot needs: axis limits, cursor positions, signal
 * levels, a thinned copy of the points and a label position. The functions don't call one another
 * and keep nothing between calls; only TScopeYRange carries state, its last accepted extremes.
 * Edge search, level fit and reduction find the visible range by binary search, so xs must ascend
 * there, while the median tests each point. Cursor positions are X values of existing points,
 * never interpolated.
 */
#include "display/ScopeGeometry.h"

#include <vector>

#include <algorithm>
#include <cmath>

namespace ardyn {

std::pair<double, double> TScopeYRange::follow(double newMin, double newMax) {
    if (std::abs(newMax - ScopeOldYMax) > YUpThresh)
        ScopeOldYMax = newMax;
    // Each extreme is tested against its last accepted value, not the previous drawing's, so slow
    // drift still moves the axis once it adds up to more than the threshold.
    if (std::abs(newMin - ScopeOldYMin) > YDownThresh)
        ScopeOldYMin = newMin;
    // The widened maximum is stored too. With the defaults, data of -40 to -10 gives a maximum of
    // 60 and an axis of -42 to 63; repeating the call gives the same result.
    if (ScopeOldYMax - ScopeOldYMin < YAxeBand)
        ScopeOldYMax = ScopeOldYMin + YAxeBand;
    // The thresholds are added to the margins because data may pass a remembered extreme by that
    // much before the axis follows.
    return {ScopeOldYMin - YDownSpace - YDownThresh, ScopeOldYMax + YUpSpace + YUpThresh};
}

std::optional<std::pair<double, double>> levelCrossings(const double* xs, const double* ys, int count, double xMin,
                                                        double xMax, double x, double y) {
    int a = -1, b = -1, c = -1;
    for (int i = 1; i < count; ++i) {
        if (xs[i - 1] <= xMin && xMin <= xs[i])
            a = i;
        if (xs[i - 1] <= x && x <= xs[i])
            b = i;
        if (xs[i - 1] <= xMax && xMax <= xs[i])
            c = i;
    }
    // An index stays -1 when no pair of neighbouring points encloses its X, so a visible range
    // reaching beyond the data gives no result.
    if (a < 0 || b < 0 || c < 0)
        return std::nullopt;
    // Left: the curve rises through the level.
    int d = b;
    if (b < a + 1)
        return std::nullopt;
    while (d > a && !(ys[d - 1] <= y && y <= ys[d]))
        --d;
    if (d == a)
        return std::nullopt;
    // Right: the curve falls through it.
    int r = b;
    if (b > c - 1)
        return std::nullopt;
    while (r < c && !(ys[r + 1] <= y && y <= ys[r]))
        ++r;
    if (r == c)
        return std::nullopt;
    return std::pair{xs[d], xs[r]};
}

std::optional<std::pair<double, double>> edgeCrossings(const double* xs, const double* ys, int count, double xMin,
                                                       double xMax, double x, double y, double hysteresis) {
    // The visible points and the clicked one.
    const auto first = std::lower_bound(xs, xs + count, xMin) - xs;
    const auto last = (std::upper_bound(xs, xs + count, xMax) - xs) - 1;
    const auto at = std::lower_bound(xs, xs + count, x) - xs;
    // The range tests come first: at equals count when x lies beyond the last point, and ys[at]
    // must not be read then.
    if (first > last || at < first || at > last || ys[at] < y)
        return std::nullopt;
    // With y 10, hysteresis 3 and levels 2, 8, 11, 9, 12, 6 clicked at 11, low is 7: the walks
    // stop at 2 and 6, passing over the 9, and the cursors land on 11 and 12.
    const double low = y - std::max(0.0, hysteresis);
    auto left = at;
    while (left >= first && ys[left] > low)
        --left;
    auto right = at;
    while (right <= last && ys[right] > low)
        ++right;
    if (left < first || right > last)
        return std::nullopt;
    // From the edge back toward the click: the first point at or above y.
    auto d = left + 1;
    while (ys[d] < y)
        ++d;
    auto r = right - 1;
    while (ys[r] < y)
        --r;
    return std::pair{xs[d], xs[r]};
}

std::optional<std::pair<double, double>> traceLevels(const double* xs, const double* ys, int count, double xMin,
                                                     double xMax) {
    const auto first = std::lower_bound(xs, xs + count, xMin) - xs;
    const auto last = std::upper_bound(xs, xs + count, xMax) - xs;
    if (last <= first)
        return std::nullopt;
    // The value at the lowest percent (index size / 100 in sorted order):
    // the largest of the size / 100 + 1 smallest, kept in a heap over one
    // pass; most levels lie above its top and cost one comparison.
    const auto keep = static_cast<std::size_t>(last - first) / 100 + 1;
    std::vector<double> lowest;
    lowest.reserve(keep);
    double top = ys[first];
    for (auto i = first; i < last; ++i) {
        const double y = ys[i];
        top = std::max(top, y);
        // The heap has its largest value in front. For 250 points keep is 3, so the front ends as
        // the third smallest; below 100 points it is the plain minimum.
        if (lowest.size() < keep) {
            lowest.push_back(y);
            std::push_heap(lowest.begin(), lowest.end());
        } else if (y < lowest.front()) {
            std::pop_heap(lowest.begin(), lowest.end());
            lowest.back() = y;
            std::push_heap(lowest.begin(), lowest.end());
        }
    }
    return std::pair{lowest.front(), top};
}

std::optional<double> visibleMedian(const double* xs, const double* ys, int count, double xMin, double xMax) {
    std::vector<double> seen;
    for (int i = 0; i < count; ++i) {
        if (xs[i] >= xMin && xs[i] <= xMax)
            seen.push_back(ys[i]);
    }
    if (seen.empty())
        return std::nullopt;
    const auto middle = seen.begin() + static_cast<std::ptrdiff_t>(seen.size() / 2);
    // Only the middle element needs its sorted place; an even count gives the upper of the two
    // middle values.
    std::nth_element(seen.begin(), middle, seen.end());
    return *middle;
}

void reduceToColumns(const double* xs, const double* ys, int count, double xLo, double xHi, int columns,
                     std::vector<double>& outX, std::vector<double>& outY) {
    outX.clear();
    outY.clear();
    if (count <= 0)
        return;
    const int first = static_cast<int>(std::lower_bound(xs, xs + count, xLo) - xs);
    const int last = static_cast<int>(std::upper_bound(xs, xs + count, xHi) - xs); // one past
    // One point beyond each edge keeps the line running to the plot's border.
    const int from = std::max(0, first - 1);
    const int to = std::min(count, last + 1);
    if (to - from <= 2 * std::max(columns, 1) || xHi <= xLo) {
        outX.assign(xs + from, xs + to);
        outY.assign(ys + from, ys + to);
        return;
    }
    const double width = (xHi - xLo) / columns;
    int i = from;
    while (i < to) {
        // Floor, not truncation, puts the extra point left of xLo in column -1 instead of merging
        // it into column 0.
        const auto column = static_cast<long long>(std::floor((xs[i] - xLo) / width));
        int lo = i, hi = i;
        int j = i + 1;
        while (j < to && static_cast<long long>(std::floor((xs[j] - xLo) / width)) == column) {
            if (ys[j] < ys[lo])
                lo = j;
            if (ys[j] > ys[hi])
                hi = j;
            ++j;
        }
        // Emitting by index keeps outX ascending; a column whose extremes are the same point gives
        // one point.
        const int p = std::min(lo, hi), q = std::max(lo, hi);
        outX.push_back(xs[p]);
        outY.push_back(ys[p]);
        if (q != p) {
            outX.push_back(xs[q]);
            outY.push_back(ys[q]);
        }
        i = j;
    }
}

TLabelPlace placeBesideLine(double lineX, double width, double gap, double areaLeft, double areaRight, bool preferLeft) {
    const double leftOfLine = lineX - gap - width;
    const double rightOfLine = lineX + gap;
    const bool fitsLeft = leftOfLine >= areaLeft;
    const bool fitsRight = rightOfLine + width <= areaRight;
    bool onLeft = preferLeft;
    if (onLeft && !fitsLeft && fitsRight)
        onLeft = false;
    else if (!onLeft && !fitsRight && fitsLeft)
        onLeft = true;
    double left = onLeft ? leftOfLine : rightOfLine;
    // Wider than either side leaves: as far in as the area allows, the left
    // edge first when even the area is too narrow.
    left = std::min(left, areaRight - width);
    // Applied last so that the left limit wins: a 120 wide label in an area of 0 to 100 is first
    // moved to -20 or less, then to 0.
    left = std::max(left, areaLeft);
    return {left, onLeft};
}

} // namespace ardyn
