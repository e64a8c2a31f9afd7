#pragma once

// Where a spectrum raised to the n-th power shows the symbol clock: the
// power turns the carrier into a line (at n times its offset) and the
// symbols into a pair of lines at the symbol rate on either side of it.
// The IQ samples come at twice the channel's clock, so the spectrum is a
// circle of twice the clock: a symbol rate above the clock folds back and
// its pair stands at twice the clock minus the rate. The signal's own width
// (TSignalWidth) tells which of the folds the rate is.
//
// Spectra are in transform bin order (bin 0 at the channel's carrier), in
// dB; frequencies in kHz from the channel's carrier.

#include <cstdint>
#include <optional>

namespace ardyn {

struct TClockLinePair {
    double carrierKHz = 0;   // the carrier's line
    double lowerKHz = 0;     // the pair, below and above the carrier's line (folded into the span)
    double upperKHz = 0;
    double halfDistanceKHz = 0; // each line's distance from the carrier's line
    float levelAboveNoiseDb = 0; // the weaker line's
};

// The strongest pair of lines symmetric about the carrier's line, each
// standing marginDb above the spectrum's noise floor (its median bin), with
// the carrier's line standing so too; nothing when there is none.
std::optional<TClockLinePair> findClockLinePair(const float* P, std::uint32_t N, double stepX, float marginDb);

// The pair the operator's two markers point at: the highest bin within
// searchBins of each marker (and short of half the way to the other), each
// a line standing marginDb above the noise
// (not a slope running out of the search), the two symmetric about the
// carrier's line within a few bins; nothing otherwise.
std::optional<TClockLinePair> clockLinePairAt(const float* P, std::uint32_t N, double stepX, double markerA,
                                              double markerB, float marginDb, int searchBins = 500);

// The symbol rate a pair at halfDistance stands for, in samples at twice
// channelClock: halfDistance itself, or one of its folds (2kC +- d), the
// one nearest the signal's width when that is known (in kHz, with its
// standard error).
struct TRateOfPair {
    enum class Kind {
        Rate,        // rate: the pair's symbol rate
        Undecided,   // rate and otherRate: the width lies too near the middle between them to tell
        NotTheClock, // the nearest fold lies more than kWidthTolerance from the width: not
                     // the signal's clock (a weaker pair of its power, or another signal's)
    };
    Kind kind = Kind::Rate;
    double rate = 0;
    double otherRate = 0;
};
inline constexpr double kWidthTolerance = 0.2;
// Standard errors of the width the middle between two folds must lie beyond.
inline constexpr double kFoldSigmas = 2.5;
TRateOfPair symbolRateOfPair(double halfDistanceKHz, double channelClockKHz, std::optional<double> signalWidthKHz,
                             double signalWidthSigmaKHz = 0);

} // namespace ardyn
