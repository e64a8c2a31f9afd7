#pragma once

// The width of the signal in a channel's IQ samples, as its power over its
// level in the middle of the band: for a carrier shaped by a root-raised
// cosine that is its symbol rate, whatever the roll-off. The spectrum window
// keeps it while a power of the signal is shown, to tell which fold of the
// sampled spectrum a pair of clock lines is (ClockLines.h).

#include "display/SignalPrimitives.h"

#include <cstddef>
#include <optional>
#include <vector>

namespace ardyn {

class TSignalWidth {
public:
    // Points of each short spectrum; a block is taken in runs of this many samples.
    static constexpr int kPoints = 1024;
    // Spectra a block gives at most (runs spread over it), and how many the
    // sum holds before it halves (a few seconds of a channel).
    static constexpr std::size_t kRunsPerBlock = 32;
    static constexpr std::size_t kMemory = 16384;

    TSignalWidth();
    ~TSignalWidth();
    TSignalWidth(const TSignalWidth&) = delete;
    TSignalWidth& operator=(const TSignalWidth&) = delete;

    void reset();
    // count IQ samples (16-bit I then Q) of the signal itself (not raised to a power).
    void add(const Ipp16sc* samples, std::size_t count);
    // Spectra in the sum (after halvings, the weight it holds).
    double weight() const { return weight_; }

    struct Estimate {
        double kHz = 0;
        // Its standard error: the middle's level averaged over its bins and
        // spectra (Blackman bins 1.73 apart are independent), and half a thousandth
        // for the shape of a carrier that is not quite the raised cosine.
        double sigmaKHz = 0;
    };
    // The width (kHz) for samples at spanKHz per ms, the band's middle at
    // centreKHz from the channel's carrier: the power above the noise (the
    // level farthest from the middle) over the level in the middle. Nothing
    // before enough spectra, or when the middle is not clearly above the noise.
    std::optional<Estimate> width(double spanKHz, double centreKHz) const;

private:
    IppsFFTSpec_C_32fc* plan_ = nullptr;
    std::vector<Ipp32fc> in_, out_;
    std::vector<double> power_;
    double weight_ = 0;
};

} // namespace ardyn
