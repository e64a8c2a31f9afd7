#pragma once

// The reference a display block is measured against: the same block
// written plainly by hand on FFTW - window, interleaved (or, for the band,
// real) transform, magnitude, 20 log10f vectorised by the C library's
// vector maths, moving average of a ring of spectra - compiled with fast
// maths so that log10f runs 8 values at a time.

#include <fftw3.h>

#include <cstdint>
#include <vector>

namespace ardyn::bench {

class HandPipeline {
public:
    // n complex samples, or (real) 2n real values from n IQ words; power:
    // the samples raised to it before the window (complex only).
    HandPipeline(int n, bool real, int power, int averaging);
    ~HandPipeline();
    HandPipeline(const HandPipeline&) = delete;
    HandPipeline& operator=(const HandPipeline&) = delete;

    // One block of n IQ words (16-bit I then Q).
    void block(const std::int16_t* iq);
    float averaged(int k) const { return average_[static_cast<std::size_t>(k)]; }

private:
    int n_, bins_, power_, averaging_, slot_ = 0;
    bool real_;
    fftwf_plan plan_ = nullptr;
    float* in_ = nullptr;
    fftwf_complex* out_ = nullptr;
    std::vector<float> window_, magnitude_, sum_, average_;
    std::vector<std::vector<float>> ring_;
};

} // namespace ardyn::bench
