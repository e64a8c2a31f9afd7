/*
 * Sums the power spectra of short Blackman-windowed runs and reads the signal's width out of the
 * sum. add() feeds power_ and counts the spectra in weight_, width() only reads the two, and
 * reset() clears them together, as the error estimate needs them in step. The transform's plan is
 * made at the first add() with enough samples and outlives a reset().
 */
#include "display/SignalWidth.h"

#include <algorithm>
#include <cmath>

namespace ardyn {

namespace {
constexpr int kOrder = 10; // 2^10 = kPoints
static_assert(1 << kOrder == TSignalWidth::kPoints);
} // namespace

// The transform is planned with the first block, not with the window.
TSignalWidth::TSignalWidth() : in_(kPoints), out_(kPoints), power_(kPoints, 0.0) {}

TSignalWidth::~TSignalWidth() {
    if (plan_)
        ippsFFTFree_C_32fc(plan_);
}

void TSignalWidth::reset() {
    std::fill(power_.begin(), power_.end(), 0.0);
    weight_ = 0;
}

void TSignalWidth::add(const Ipp16sc* samples, std::size_t count) {
    if (!samples || count < kPoints)
        return;
    if (!plan_)
        CheckIppStatus(ippsFFTInitAlloc_C_32fc(&plan_, kOrder, IPP_FFT_DIV_FWD_BY_N, ippAlgHintNone));
    const float* window = blackmanCoefficients(kPoints);
    const std::size_t whole = count / kPoints;
    const std::size_t runs = std::min(whole, kRunsPerBlock);
    // The runs are spread evenly over the block: 131072 samples hold 128 runs, 32 are taken, and a
    // stride of 4 starts them at samples 0, 4096, 8192 and so on.
    const std::size_t stride = runs > 0 ? whole / runs : 1;
    for (std::size_t r = 0; r < runs; ++r) {
        const Ipp16sc* run = samples + r * stride * kPoints;
        for (int k = 0; k < kPoints; ++k) {
            in_[k].re = static_cast<float>(run[k].re) * window[k];
            in_[k].im = static_cast<float>(run[k].im) * window[k];
        }
        CheckIppStatus(fftForwardUnscaled(in_.data(), out_.data(), plan_));
        for (int k = 0; k < kPoints; ++k)
            power_[k] += static_cast<double>(out_[k].re) * out_[k].re + static_cast<double>(out_[k].im) * out_[k].im;
        weight_ += 1;
        if (weight_ >= kMemory) {
            // Older spectra fade: the sum follows a retuned channel.
            for (double& p : power_)
                p /= 2;
            weight_ /= 2;
        }
    }
}

std::optional<TSignalWidth::Estimate> TSignalWidth::width(double span, double centre) const {
    // Fewer spectra leave the middle's level too uncertain to tell folds apart.
    constexpr double kEnoughSpectra = 256;
    if (weight_ < kEnoughSpectra || span <= 0)
        return std::nullopt;
    const double bin = span / kPoints;
    // Distance round the sampled band, which closes on itself: with a span of 1024 and a centre of
    // 500, bin 524 stands for -500, which is 1000 away one way and 24 the other.
    const auto distance = [&](int k) {
        const int signedBin = k < kPoints / 2 ? k : k - kPoints;
        double d = std::fmod(std::abs(signedBin * bin - centre), span);
        return std::min(d, span - d);
    };
    double middle = 0, noise = 0;
    int middleBins = 0, noiseBins = 0;
    for (int k = 0; k < kPoints; ++k) {
        const double d = distance(k);
        if (d < 0.25 * span / 2) {
            middle += power_[k];
            ++middleBins;
        } else if (d > 0.85 * span / 2) {
            noise += power_[k];
            ++noiseBins;
        }
    }
    if (middleBins == 0 || noiseBins == 0)
        return std::nullopt;
    middle /= middleBins;
    noise /= noiseBins;
    if (middle < 2 * noise)
        return std::nullopt;
    double above = 0;
    for (int k = 0; k < kPoints; ++k)
        above += power_[k] - noise;
    // Area over height: 3000 above the noise in 1 kHz bins, over a middle 10 above it, gives 300
    // kHz. A common scale in power_ cancels, so the unscaled transform will do.
    const double kHz = above * bin / (middle - noise);
    constexpr double kBinsApart = 1.73;
    constexpr double kShape = 5e-4;
    const double statistical = kBinsApart / (weight_ * middleBins);
    return Estimate{kHz, kHz * std::sqrt(statistical + kShape * kShape)};
}

} // namespace ardyn
