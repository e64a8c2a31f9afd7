#pragma once

// What the plot helper of the displays computes without the plot: the Y
// range that follows the data with hysteresis, the automatic placement of
// the two measurement cursors at the level crossings around a click, and
// the reduction of many points to what the plot's pixel columns can show.

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace ardyn {

// The Y axis follows the data's extremes only when they move by more than
// a threshold, and always spans at least a band, plus margins.
struct TScopeYRange {
    double YAxeBand = 100, YUpSpace = 1, YDownSpace = 0, YUpThresh = 2, YDownThresh = 2;
    double ScopeOldYMax = 0, ScopeOldYMin = 0;

    // The data's extremes of one drawing; returns {axis minimum, axis maximum}.
    std::pair<double, double> follow(double newMin, double newMax);
};

// The two cursors bracketing the curve at level y around x: walking left
// from x to where the curve rises through y, and right to where it falls
// through it, within the visible X range. std::nullopt when a crossing is
// missing (the cursors stay where they are). xs ascending.
std::optional<std::pair<double, double>> levelCrossings(const double* xs, const double* ys, int count, double xMin,
                                                        double xMax, double x, double y);

// The edges of the signal the operator clicked into at level y: walking
// out from x, an edge is where the curve has fallen `hysteresis` below y
// (ripples of a carrier's top that dip less than that are not edges); the
// cursor stands at the last point at or above y before it. Nothing when the
// curve at x is below y, or an edge is missing within the visible range.
std::optional<std::pair<double, double>> edgeCrossings(const double* xs, const double* ys, int count, double xMin,
                                                       double xMax, double x, double y, double hysteresis);

// The levels a plot fits: of the points within [xMin, xMax], the lowest
// percent's top (lone empty bins and deep dips left out) and the highest;
// nothing without a point there.
std::optional<std::pair<double, double>> traceLevels(const double* xs, const double* ys, int count, double xMin,
                                                     double xMax);

// The noise floor of the visible part of a curve: its median value.
std::optional<double> visibleMedian(const double* xs, const double* ys, int count, double xMin, double xMax);

// Points of (xs, ys) within [xLo, xHi] for a plot `columns` pixels wide: as
// they are when they are few, else the minimum and the maximum of each
// column (in their order within the column), so every peak stays visible.
void reduceToColumns(const double* xs, const double* ys, int count, double xLo, double xHi, int columns,
                     std::vector<double>& outX, std::vector<double>& outY);

// A value label `width` pixels wide beside a line at pixel lineX, kept whole
// within the plot area [areaLeft, areaRight]: on the side asked for (gap
// pixels off the line) when it fits there, else on the other side, else as
// far in as the area lets it. Its left edge, and whether it stands left of
// the line.
struct TLabelPlace {
    double left = 0;
    bool onLeft = false;
};
TLabelPlace placeBesideLine(double lineX, double width, double gap, double areaLeft, double areaRight, bool preferLeft);

} // namespace ardyn
