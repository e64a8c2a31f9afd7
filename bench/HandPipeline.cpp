/*
 * Turns blocks of 16-bit IQ words into decibel spectra and a moving average of the latest ones.
 * The constructor prepares the plan, window and zeroed ring once; each block() call reuses them
 * and leaves the result that averaged() reads. Calls share these buffers, so blocks must come one
 * at a time and in order.
 */
#include "HandPipeline.h"

#include <cmath>
#include <numbers>

namespace ardyn::bench {

HandPipeline::HandPipeline(int n, bool real, int power, int averaging)
    : n_(n), bins_(real ? n + 1 : n), power_(power), averaging_(averaging), real_(real) {
    const int points = real ? 2 * n : n;
    in_ = fftwf_alloc_real(static_cast<std::size_t>(2 * n));
    // A real transform of 2n values yields n + 1 bins; the complex one fills just the first n.
    out_ = fftwf_alloc_complex(static_cast<std::size_t>(n + 1));
    plan_ = real ? fftwf_plan_dft_r2c_1d(points, in_, out_, FFTW_MEASURE)
                 : fftwf_plan_dft_1d(points, reinterpret_cast<fftwf_complex*>(in_), out_, FFTW_FORWARD, FFTW_MEASURE);
    window_.resize(static_cast<std::size_t>(points));
    // Dividing by the length offsets the window's growing sum, so a tone keeps about the same
    // level at any size.
    for (int k = 0; k < points; ++k)
        window_[static_cast<std::size_t>(k)] =
            static_cast<float>((0.42 - 0.5 * std::cos(2 * std::numbers::pi * k / (points - 1)) +
                                0.08 * std::cos(4 * std::numbers::pi * k / (points - 1))) /
                               points / 16384.0);
    magnitude_.resize(static_cast<std::size_t>(bins_));
    sum_.assign(static_cast<std::size_t>(bins_), 0.0f);
    average_.resize(static_cast<std::size_t>(bins_));
    ring_.assign(static_cast<std::size_t>(averaging), std::vector<float>(static_cast<std::size_t>(bins_), 0.0f));
}

HandPipeline::~HandPipeline() {
    fftwf_destroy_plan(plan_);
    fftwf_free(out_);
    fftwf_free(in_);
}

__attribute__((target_clones("avx2", "default"))) void HandPipeline::block(const std::int16_t* iq) {
    const float* w = window_.data();
    if (real_) {
        for (int k = 0; k < 2 * n_; ++k)
            in_[k] = static_cast<float>(iq[k]) * w[k];
    } else if (power_ <= 1) {
        for (int k = 0; k < n_; ++k) {
            in_[2 * k] = static_cast<float>(iq[2 * k]) * w[k];
            in_[2 * k + 1] = static_cast<float>(iq[2 * k + 1]) * w[k];
        }
    } else {
        for (int k = 0; k < n_; ++k) {
            const float re = iq[2 * k], im = iq[2 * k + 1];
            float pr = re, pi = im;
            // Power 4 multiplies three times; t keeps the old pr alive until pi is computed.
            for (int p = 1; p < power_; ++p) {
                const float t = pr * re - pi * im;
                pi = pr * im + pi * re;
                pr = t;
            }
            in_[2 * k] = pr * w[k];
            in_[2 * k + 1] = pi * w[k];
        }
    }
    fftwf_execute(plan_);
    float* m = magnitude_.data();
    for (int k = 0; k < bins_; ++k)
        m[k] = std::sqrt(out_[k][0] * out_[k][0] + out_[k][1] * out_[k][1]);
    // The tiny addend holds a zero bin at -300 dB; minus infinity would spoil the running sum for
    // good.
    for (int k = 0; k < bins_; ++k)
        m[k] = 20.0f * log10f(m[k] + 1e-15f);
    float* slot = ring_[static_cast<std::size_t>(slot_)].data();
    float* sum = sum_.data();
    float* average = average_.data();
    const float inverse = 1.0f / static_cast<float>(averaging_);
    // The slot holds the spectrum from averaging_ blocks ago, zero at first: with averaging 4, a
    // first block at -40 dB averages to -10.
    for (int k = 0; k < bins_; ++k) {
        sum[k] += m[k] - slot[k];
        slot[k] = m[k];
        average[k] = sum[k] * inverse;
    }
    slot_ = (slot_ + 1) % averaging_;
}

} // namespace ardyn::bench
