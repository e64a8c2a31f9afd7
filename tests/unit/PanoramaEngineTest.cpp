// The panorama computation: the band of each input mode (cut bins, view
// band), the drawn points and their frequencies, the carrier and clock taken
// from two cursors, the marker's peak search, and the block procedure
// against the plain sequence of primitives (complex transform of the 2N
// interleaved values), with the converter's inverted order and a zero
// input entering as -300 dB.

#include "display/PanoramaEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

using namespace ardyn;

namespace {

constexpr std::uint32_t N = TPanoramaEngine::kBlockSamples;

TEST(PanoramaEngine, InputModes) {
    struct Case {
        int demMode;
        double fs;
        double ifBand;
        float fd;
        int cut;
        int k;
    };
    // Input mode 0 draws the board's IF band: 72 MHz of the ARDYN-E's 93.3,
    // 110 MHz of the ARDYN-E3's 140; never more than the digitised half.
    const Case cases[] = {
        {0, 186666.667, 72000, 72000.0f, 3745, 1},
        {0, 280000, 110000, 110000.0f, 3511, 1},
        {0, 186666.667, 110000, 93333.3335f, 0, 1},
        {1, 186666.667, 72000, 93333.3335f, 0, 1},
        {2, 186666.667, 72000, 46666.668f, 0, 2},
    };
    for (const Case& c : cases) {
        const auto b = TPanoramaEngine::inputMode(c.demMode, c.fs, c.ifBand, 1000000, N);
        EXPECT_FLOAT_EQ(b.Fd, c.fd) << c.demMode << " " << c.ifBand;
        EXPECT_EQ(b.CutPointCnt, c.cut) << c.demMode << " " << c.ifBand;
        EXPECT_EQ(b.K_PCH, c.k);
    }
}

// Input mode 0: 72 MHz around the central frequency, cut further to the view band.
TEST(PanoramaEngine, LBandDrawingIsTheViewBandAroundTheCentre) {
    std::vector<float> p(2 * N);
    for (std::uint32_t i = 0; i < 2 * N; ++i)
        p[i] = static_cast<float>(i);
    std::vector<double> xs(2 * N), ys(2 * N);
    const double fs = 186666.667;
    const auto band = TPanoramaEngine::inputMode(0, fs, 72000, 1000000, N);
    double step = 0;
    for (const auto& [viewBand, width] : {std::pair{72.0, 72000.0}, std::pair{10.0, 10000.0}}) {
        const int n = TPanoramaEngine::drawPointsL(p.data(), N, fs, band, 1000000, viewBand, xs.data(), ys.data(), step);
        EXPECT_NEAR(step, fs / 2 / N, 1e-9);
        EXPECT_NEAR(xs[n - 1] - xs[0], width, 4 * step) << viewBand;
        EXPECT_NEAR((xs[0] + xs[n - 1]) / 2, 1000000, 2 * step) << viewBand;
        // Bin N/2 (a quarter of the sample rate) is drawn at the central frequency.
        const int mid = static_cast<int>(std::lround((1000000 - xs[0]) / step));
        EXPECT_NEAR(ys[mid], N / 2, 1) << viewBand;
    }
}

// Modes 1 and 2: bins N .. 2N-1 labelled Fs/2 .. Fs, and N/2 .. N-1 labelled 46666.668 ...
TEST(PanoramaEngine, IfDrawingsLabelTheirBins) {
    std::vector<float> p(2 * N);
    for (std::uint32_t i = 0; i < 2 * N; ++i)
        p[i] = static_cast<float>(i);
    std::vector<double> xs(2 * N), ys(2 * N);
    double step = 0;
    const auto if140 = TPanoramaEngine::inputMode(1, 186666.667, 72000, 0, N);
    int n = TPanoramaEngine::drawPoints(p.data(), N, if140, xs.data(), ys.data(), step);
    EXPECT_EQ(n, static_cast<int>(N));
    EXPECT_EQ(ys[0], N);
    EXPECT_EQ(ys[n - 1], 2 * N - 1);
    EXPECT_NEAR(xs[0], 93333.3335, 0.01);
    const auto if70 = TPanoramaEngine::inputMode(2, 186666.667, 72000, 0, N);
    n = TPanoramaEngine::drawPoints(p.data(), N, if70, xs.data(), ys.data(), step);
    EXPECT_EQ(n, static_cast<int>(N / 2));
    EXPECT_EQ(ys[0], N / 2);
    EXPECT_EQ(ys[n - 1], N - 1);
    EXPECT_NEAR(xs[n - 1], 93333.336 - step, 0.01);
}

TEST(PanoramaEngine, TakeOverAndViewBand) {
    struct Case {
        double x0, x1, carrier, clock;
        bool outOfRange;
    };
    const Case cases[] = {
        {1000000, 1000512, 1000256, 512, false},
        {990000.1234, 991000.5678, 990500.346, 1000.444, false},
        {1000000, 1000005, 1000002.5, 1000, true},
        {1000000, 1000005.7, 1000002.85, 5.7, false},
        {1000000, 1060000, 1030000, 60000, false},
        {1000000, 1060000.5, 1030000.25, 1000, true},
    };
    for (const Case& c : cases) {
        const auto t = TPanoramaEngine::takeOver(c.x0, c.x1);
        EXPECT_NEAR(t.CarrFreq, c.carrier, 1e-6) << c.x0 << " " << c.x1;
        EXPECT_NEAR(t.ClockFreq, c.clock, 1e-6) << c.x0 << " " << c.x1;
        EXPECT_EQ(t.widthOutOfRange, c.outOfRange) << c.x0 << " " << c.x1;
    }
    const std::pair<double, double> bands[] = {{0.5, 1}, {1, 1}, {30, 30}, {72, 72}, {72.5, 72}, {1e9, 72}};
    for (const auto& [typed, held] : bands)
        EXPECT_EQ(TPanoramaEngine::viewBandOf(typed, 72), held) << typed;
}

TEST(PanoramaEngine, PeakNearTheMarker) {
    const double xs[] = {0, 10, 20, 30, 40, 50, 60};
    const double ys[] = {-5, -2000, 7, 3, 7, 9, -1};
    // Within (c - r/2, c + r/2) and the visible span; first of equal values.
    EXPECT_EQ(TPanoramaEngine::peakNear(xs, ys, 7, 30, 30, 0, 60), 20.0);
    EXPECT_EQ(TPanoramaEngine::peakNear(xs, ys, 7, 30, 60, 0, 60), 50.0);
    EXPECT_EQ(TPanoramaEngine::peakNear(xs, ys, 7, 30, 60, 0, 45), 20.0);
    // The range is at least the points' spacing; nothing above -1000: none.
    EXPECT_EQ(TPanoramaEngine::peakNear(xs, ys, 7, 10, 1, 0, 60), std::nullopt);
    EXPECT_EQ(TPanoramaEngine::peakNear(xs, ys, 7, 18, 1, 0, 60), 20.0);
}

// The plain sequence: interleave, divide by 16384, window, complex
// transform of 2N points divided by 2N, magnitude, dB.
std::vector<float> referenceDb(const std::vector<Ipp16sc>& block) {
    const int m = static_cast<int>(2 * N);
    std::vector<float> re(m), im(m, 0), outRe(m), outIm(m), mag(m), db(m);
    for (std::uint32_t k = 0; k < N; ++k) {
        re[2 * k] = block[k].re / 16384.0f;
        re[2 * k + 1] = block[k].im / 16384.0f;
    }
    EXPECT_EQ(ippsWinBlackmanStd_32f_I(re.data(), m), 0);
    IppsFFTSpec_C_32f* plan = nullptr;
    EXPECT_EQ(ippsFFTInitAlloc_C_32f(&plan, 16, IPP_FFT_DIV_FWD_BY_N, ippAlgHintNone), 0);
    EXPECT_EQ(ippsFFTFwd_CToC_32f(re.data(), im.data(), outRe.data(), outIm.data(), plan, nullptr), 0);
    ippsFFTFree_C_32f(plan);
    ippsMagnitude_32f(outRe.data(), outIm.data(), mag.data(), m);
    for (float& v : mag)
        v = v == 0 ? 1e-15f : v;
    ippsLog10_32f_A24(mag.data(), db.data(), m);
    for (float& v : db)
        v *= 20;
    return db;
}

std::vector<Ipp16sc> realTone(double cyclesPerRealSample, double noise, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::normal_distribution<double> g(0, noise);
    std::vector<Ipp16sc> block(N);
    for (std::uint32_t k = 0; k < N; ++k) {
        const auto value = [&](std::uint32_t i) {
            return static_cast<std::int16_t>(std::lround(8000 * std::cos(2 * std::numbers::pi * cyclesPerRealSample * i) + g(rng)));
        };
        block[k] = {value(2 * k), value(2 * k + 1)};
    }
    return block;
}

TEST(PanoramaEngine, BlockMatchesThePrimitiveSequenceAndAverages) {
    TPanoramaEngine engine;
    engine.UsredNew = 2;
    engine.Reference = 3;
    const auto a = realTone(0.1, 300, 1), b = realTone(0.1, 300, 2);
    engine.block(a.data(), false);
    engine.block(b.data(), false);
    ASSERT_EQ(engine.size(), N);
    const auto ra = referenceDb(a), rb = referenceDb(b);
    int worst = 0;
    double worstError = 0;
    for (std::uint32_t k = 0; k < 2 * N; ++k) {
        const double expected = (ra[k] + rb[k]) / 2 - 3;
        const double error = std::abs(engine.averaged()[k] - expected);
        if (error > worstError) {
            worstError = error;
            worst = static_cast<int>(k);
        }
    }
    // Within the rounding of single-precision transforms: the engine's and the
    // reference's plans are each chosen by measuring, and on a busy machine
    // they may differ, which moves the weakest bins by about 0.01 dB.
    EXPECT_LT(worstError, 0.02) << "bin " << worst;
    // The tone at 0.1 cycles per real sample: bin 0.1 * 2N and its mirror.
    const float* p = engine.averaged();
    const auto peak = std::max_element(p, p + N) - p;
    EXPECT_NEAR(static_cast<double>(peak), 0.1 * 2 * N, 1);
    EXPECT_EQ(p[2 * N - peak], p[peak]);
}

TEST(PanoramaEngine, InvertingConverterAndZeroInput) {
    TPanoramaEngine straight, inverted;
    straight.UsredNew = inverted.UsredNew = 1;
    const auto a = realTone(0.2, 100, 3);
    straight.block(a.data(), false);
    inverted.block(a.data(), true);
    for (std::uint32_t i = 0; i < N; ++i)
        ASSERT_EQ(inverted.averaged()[i], straight.averaged()[N - 1 - i]) << i;
    for (std::uint32_t i = N; i < 2 * N; ++i)
        ASSERT_EQ(inverted.averaged()[i], straight.averaged()[i]) << i;
    const std::vector<Ipp16sc> zero(N, Ipp16sc{0, 0});
    TPanoramaEngine silent;
    silent.UsredNew = 1;
    silent.block(zero.data(), false);
    EXPECT_FLOAT_EQ(silent.averaged()[0], -300.0f);
    EXPECT_FLOAT_EQ(silent.averaged()[N + 5], -300.0f);
}

// A new averaging takes effect with the next block (the ring starts anew).
TEST(PanoramaEngine, NewAveragingReinitialises) {
    TPanoramaEngine engine;
    engine.UsredNew = 4;
    const auto a = realTone(0.05, 200, 4);
    engine.block(a.data(), false);
    EXPECT_EQ(engine.averaging(), 4);
    const float quarter = engine.averaged()[100];
    engine.UsredNew = 1;
    engine.NewFFT = true;
    engine.block(a.data(), false);
    EXPECT_EQ(engine.averaging(), 1);
    EXPECT_NEAR(engine.averaged()[100] - quarter, engine.averaged()[100] * 3 / 4, 1e-3);
}

} // namespace
