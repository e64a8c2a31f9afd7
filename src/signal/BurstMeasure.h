#pragma once

// A burst measured from its symbol-timed samples: mean power, MER and EVM
// against the channel's modulation, and the carrier offset the demodulator
// left; and, for a burst the board marks no end of, where its power falls.
// The burst framing (BurstFramer.h) calls both for every whole burst.

#include "app/Defines.h"

#include <cmath>
#include <complex>
#include <cstddef>

namespace ardyn {

// One burst's measurements; NaN where the modulation gives no decisions
// (MER, EVM) or no way to take the modulation off (offset).
struct TBurstMeasures {
    double powerDbfs = NAN;  // mean power of its symbols, dB relative to a magnitude of 32768
    double merDb = NAN;      // modulation error ratio against the nearest ideal points
    double evmPercent = NAN; // RMS error vector relative to the mean ideal point
    double offsetHz = NAN;   // residual carrier offset
};

// The symbols are taken in blocks of this many.
inline constexpr std::size_t kMeasureBlock = 32;

// The symbols of one burst (I, Q in sample units) measured for a modulation
// at a symbol rate (Hz). The offset is found in stages on the symbols raised
// to the modulation's order (the turn between sums of 1, 4 and 32 raised
// symbols, each stage on what the earlier ones left); then the symbols are
// decided - the first 32, the unique word, as QPSK against its own points -
// the turn and phase refined from the decisions (a line through the phases
// of blocks of 32), and the error taken against a gain fitted to the
// decisions (least squares), so that noise does not bias it.
// This form takes I and Q apart, each readable and zero from count up to
// the next whole block of kMeasureBlock values.
// What the measurement fitted to a burst (fit, where given): symbol k
// turned back by phase + turn k and scaled by scale is gain times its
// decided point, give or take noise (the error's power a symbol, at that
// scale). Zero where the modulation gives no decisions.
struct TBurstFit {
    double scale = 0, phase = 0, turn = 0;
    std::complex<double> gain = 0;
    double noise = 0;
};
TBurstMeasures measureBurst(const float* i, const float* q, std::size_t count, TSignalType modulation,
                            double symbolRateHz, TBurstFit* fit = nullptr);
// The same of interleaved symbols (no padding needed).
TBurstMeasures measureBurst(const std::complex<float>* symbols, std::size_t count, TSignalType modulation,
                            double symbolRateHz);

// The kernel the measurement runs in: the processor's widest vectors (AVX2
// with fused multiply-add, where it has them) or, for tests and
// comparisons, 128-bit ones. The results agree to their rounding.
enum class TMeasureKernel { Best, Vector128 };
void useMeasureKernel(TMeasureKernel kernel);

// Where a burst without an end mark ends, from the powers (|z|², any unit)
// of its symbols and of those after it: the count of symbols that maximises
// the sum of (power - threshold), at least the unique word's 32. The
// threshold is where a symbol is as likely the modulation's weakest point
// (its inner ring for 16-QAM) as noise, from the unique word's power and the
// noise after the burst; until those are known, a quarter of the weakest
// point's power.
std::size_t burstEndByPower(const float* power, std::size_t count, TSignalType modulation);
// The end by power looked at again with the burst's own fit (measured to
// that end): of the four symbols before it and the four after it (of the
// `available` there are), those whose sum of log-likelihood ratios - a
// decided point of the burst against noise alone - is largest from the
// first of them. A noise sample strong enough to pass for a weak symbol
// by its power seldom lies near a point.
std::size_t burstEndByDecisions(const float* i, const float* q, std::size_t available, std::size_t end,
                                TSignalType modulation, const TBurstFit& fit);

} // namespace ardyn
