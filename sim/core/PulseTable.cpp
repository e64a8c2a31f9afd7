/*
 * Evaluates the two pulse formulas and samples them into a bank with one row per fraction of a
 * symbol and one column per contributing symbol. The constructor goes through value(), so the bank
 * holds the same truncated pulse that direct callers see.
 */
#include "PulseTable.h"

#include <cmath>

namespace ardyn::sim {

namespace {

constexpr double kPi = 3.14159265358979323846;

double raisedCosine(double t, double a) {
    if (std::fabs(t) < 1e-12)
        return 1.0;
    // The general formula divides by zero at |t| = 1 / (2a), for instance t = 2 with a = 0.25, so
    // its limit is returned there.
    if (a > 0 && std::fabs(std::fabs(t) - 1.0 / (2 * a)) < 1e-9)
        return kPi / 4 * std::sin(kPi / (2 * a)) / (kPi / (2 * a));
    const double sinc = std::sin(kPi * t) / (kPi * t);
    return sinc * std::cos(kPi * a * t) / (1 - 4 * a * a * t * t);
}

double rootRaisedCosine(double t, double a) {
    if (std::fabs(t) < 1e-12)
        return 1 - a + 4 * a / kPi;
    if (a > 0 && std::fabs(std::fabs(t) - 1.0 / (4 * a)) < 1e-9) {
        return a / std::sqrt(2.0) *
               ((1 + 2 / kPi) * std::sin(kPi / (4 * a)) + (1 - 2 / kPi) * std::cos(kPi / (4 * a)));
    }
    const double num = std::sin(kPi * t * (1 - a)) + 4 * a * t * std::cos(kPi * t * (1 + a));
    const double den = kPi * t * (1 - (4 * a * t) * (4 * a * t));
    return num / den;
}

} // namespace

double PulseTable::value(Shape shape, double rolloff, double t) {
    if (std::fabs(t) >= kHalfSpan)
        return 0;
    return shape == Shape::RaisedCosine ? raisedCosine(t, rolloff) : rootRaisedCosine(t, rolloff);
}

PulseTable::PulseTable(Shape shape, double rolloff) : bank_(kPhases) {
    for (int p = 0; p < kPhases; ++p) {
        const double frac = static_cast<double>(p) / kPhases;
        // At phase 0 the taps fall on t = 3, 2, 1, 0, -1, -2, -3, -4; the last is 0 because
        // value() cuts the pulse at kHalfSpan.
        for (int j = 0; j < kTaps; ++j) {
            // symbol m - kHalfSpan + 1 + j lies (kHalfSpan - 1 - j) + frac before the instant
            const double t = frac + (kHalfSpan - 1 - j);
            bank_[static_cast<std::size_t>(p)][static_cast<std::size_t>(j)] =
                static_cast<float>(value(shape, rolloff, t));
        }
    }
}

} // namespace ardyn::sim
