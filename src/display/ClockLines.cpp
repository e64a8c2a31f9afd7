#include "display/ClockLines.h"

#include "display/SpectrumEngine.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace ardyn {

namespace {

// Bin arithmetic on the circle of N bins.
struct Circle {
    std::int64_t n;
    std::int64_t wrap(std::int64_t i) const { return ((i % n) + n) % n; }
    // Signed distance from a to b, in (-n/2, n/2].
    std::int64_t offset(std::int64_t a, std::int64_t b) const {
        std::int64_t d = wrap(b - a);
        return d > n / 2 ? d - n : d;
    }
    double kHz(std::int64_t bin, double stepX) const { return static_cast<double>(offset(0, bin)) * stepX; }
};

// The highest bin within +-reach of centre (first of equals).
std::int64_t peakAround(const float* P, const Circle& c, std::int64_t centre, std::int64_t reach) {
    std::int64_t best = c.wrap(centre);
    for (std::int64_t k = -reach; k <= reach; ++k) {
        const std::int64_t i = c.wrap(centre + k);
        if (P[i] > P[best])
            best = i;
    }
    return best;
}

// A sub-bin carrier and the window's main lobe leave a symmetric pair a bin
// or two apart from exact symmetry.
constexpr std::int64_t kSymmetryBins = 2;

TClockLinePair pairOf(const Circle& c, double stepX, std::int64_t carrier, std::int64_t lower, std::int64_t upper,
                      float levelAboveNoise) {
    TClockLinePair pair;
    pair.carrierKHz = c.kHz(carrier, stepX);
    pair.lowerKHz = c.kHz(lower, stepX);
    pair.upperKHz = c.kHz(upper, stepX);
    pair.halfDistanceKHz = (std::abs(static_cast<double>(c.offset(carrier, lower))) +
                            std::abs(static_cast<double>(c.offset(carrier, upper)))) /
                           2 * stepX;
    pair.levelAboveNoiseDb = levelAboveNoise;
    return pair;
}

} // namespace

std::optional<TClockLinePair> findClockLinePair(const float* P, std::uint32_t N, double stepX, float marginDb) {
    if (!P || N < 64 || stepX <= 0)
        return std::nullopt;
    const Circle c{static_cast<std::int64_t>(N)};
    const float floor = TSpectrumEngine::NoiseFloor(P, N);
    const std::int64_t carrier = std::max_element(P, P + N) - P;
    if (P[carrier] - floor < marginDb)
        return std::nullopt;
    // The carrier line's own skirt is no pair.
    const std::int64_t nearest = std::max<std::int64_t>(16, c.n / 256);
    std::int64_t bestD = -1;
    float bestLevel = -1e30f;
    for (std::int64_t d = nearest; d <= c.n / 2; ++d) {
        const float lo = P[peakAround(P, c, carrier - d, kSymmetryBins)];
        const float hi = P[peakAround(P, c, carrier + d, kSymmetryBins)];
        const float weaker = std::min(lo, hi);
        if (weaker > bestLevel) {
            bestLevel = weaker;
            bestD = d;
        }
    }
    if (bestD < 0 || bestLevel - floor < marginDb)
        return std::nullopt;
    const std::int64_t lower = peakAround(P, c, carrier - bestD, kSymmetryBins);
    const std::int64_t upper = peakAround(P, c, carrier + bestD, kSymmetryBins);
    return pairOf(c, stepX, carrier, lower, upper, bestLevel - floor);
}

std::optional<TClockLinePair> clockLinePairAt(const float* P, std::uint32_t N, double stepX, double markerA,
                                              double markerB, float marginDb, int searchBins) {
    if (!P || N < 64 || stepX <= 0)
        return std::nullopt;
    const Circle c{static_cast<std::int64_t>(N)};
    const float floor = TSpectrumEngine::NoiseFloor(P, N);
    const std::int64_t carrier = std::max_element(P, P + N) - P;
    if (P[carrier] - floor < marginDb)
        return std::nullopt;
    // Each marker's search stops short of the other's, so that two lines
    // close together (a pair folded near the span's edge) are told apart.
    const std::int64_t apart = std::abs(std::llround(markerA / stepX) - std::llround(markerB / stepX));
    const std::int64_t reach = std::clamp<std::int64_t>(std::min<std::int64_t>(searchBins, apart / 2 - 1), 1, c.n / 4);
    // As drawn: from -N/2 to N/2 - 1 bins, the search not running round the span's edge.
    const auto lineNear = [&](double x) -> std::optional<std::int64_t> {
        const std::int64_t at = std::clamp<std::int64_t>(std::llround(x / stepX), -c.n / 2, c.n / 2 - 1);
        const std::int64_t from = std::max(at - reach, -c.n / 2);
        const std::int64_t to = std::min(at + reach, c.n / 2 - 1);
        std::int64_t peak = from;
        for (std::int64_t k = from; k <= to; ++k) {
            if (P[c.wrap(k)] > P[c.wrap(peak)])
                peak = k;
        }
        // A highest bin at the edge of the search is a slope towards
        // something beyond it, not a line at the marker.
        if (peak - from < kSymmetryBins || to - peak < kSymmetryBins)
            return std::nullopt;
        const std::int64_t bin = c.wrap(peak);
        if (P[bin] - floor < marginDb || bin == carrier)
            return std::nullopt;
        return bin;
    };
    const auto a = lineNear(markerA);
    const auto b = lineNear(markerB);
    if (!a || !b || *a == *b)
        return std::nullopt;
    // Symmetric about the carrier's line: its offsets to the two lines cancel.
    const std::int64_t da = c.offset(carrier, *a);
    const std::int64_t db = c.offset(carrier, *b);
    if (std::abs(c.offset(0, c.wrap(da + db))) > 2 * kSymmetryBins)
        return std::nullopt;
    const std::int64_t lower = da < db ? *a : *b;
    const std::int64_t upper = da < db ? *b : *a;
    return pairOf(c, stepX, carrier, lower, upper, std::min(P[*a], P[*b]) - floor);
}

TRateOfPair symbolRateOfPair(double halfDistance, double channelClock, std::optional<double> signalWidth,
                             double sigma) {
    if (!signalWidth || channelClock <= 0 || *signalWidth <= 0)
        return {TRateOfPair::Kind::Rate, halfDistance, 0};
    // The folds of a rate r sampled at 2C stand at |r - 2kC|: the two
    // candidates nearest the width.
    const double circle = 2 * channelClock;
    const double w = *signalWidth;
    double best = halfDistance, second = -1;
    const auto nearer = [&](double a, double b) { return b < 0 || std::abs(a - w) < std::abs(b - w); };
    for (int k = 0; k <= 64; ++k) {
        for (const double rate : {k * circle + halfDistance, k * circle - halfDistance}) {
            if (rate <= 0 || rate == best)
                continue;
            if (nearer(rate, best)) {
                second = best;
                best = rate;
            } else if (nearer(rate, second)) {
                second = rate;
            }
        }
    }
    if (std::abs(best - w) > kWidthTolerance * w)
        return {TRateOfPair::Kind::NotTheClock, best, 0};
    if (second > 0 && std::abs(w - (best + second) / 2) < kFoldSigmas * sigma)
        return {TRateOfPair::Kind::Undecided, best, second};
    return {TRateOfPair::Kind::Rate, best, 0};
}

} // namespace ardyn
