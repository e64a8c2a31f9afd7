// The spectrum computation: the operator's values (averaging, harmonic,
// size), the pacing table, the moving average and reference, the zero bin,
// the peak searches across the centre, and a carrier found at its offset,
// directly and through the 4th power of QPSK symbols.

#include "display/SpectrumEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

using namespace ardyn;

namespace {

TEST(SpectrumEngine, OperatorValues) {
    const std::pair<std::int64_t, std::uint16_t> averaging[] = {{0, 1}, {1, 1}, {20, 20}, {256, 256}, {300, 256}, {65536, 1}, {65537, 1}};
    for (const auto& [typed, used] : averaging)
        EXPECT_EQ(TSpectrumEngine::averagingOf(typed), used) << typed;
    const std::uint16_t harmonics[] = {0, 1, 3, 7, 0, 2, 4, 5, 6, 8, 9, 10, 11, 12, 13, 14, 15};
    for (int item = 0; item < 17; ++item)
        EXPECT_EQ(TSpectrumEngine::harmonicOfItem(item), harmonics[item]) << item;
    EXPECT_EQ(TSpectrumEngine::sizeOfItem(0), 1024u);
    EXPECT_EQ(TSpectrumEngine::sizeOfItem(5), 32768u);
}

TEST(SpectrumEngine, PacingTable) {
    struct Case {
        double t;
        std::uint32_t blocks;
        std::uint8_t step;
        int interval;
    };
    const Case cases[] = {{2.4, 300, 44, 0}, {2.5, 9, 8, 20}, {4.9, 9, 8, 39}, {5, 9, 4, 20},
                          {9.99, 9, 4, 40}, {10, 9, 2, 20}, {19.9, 9, 2, 40}, {20, 9, 1, 20}, {25, 9, 1, 25}};
    for (const Case& c : cases) {
        const auto p = TSpectrumEngine::pacing(c.t, c.blocks);
        EXPECT_EQ(p.step, c.step) << c.t;
        EXPECT_EQ(p.intervalMs, c.interval) << c.t;
    }
}

std::vector<Ipp16sc> tone(std::size_t n, double cyclesPerSample, double amplitude = 8000) {
    std::vector<Ipp16sc> v(n);
    for (std::size_t k = 0; k < n; ++k) {
        const double ph = 2 * std::numbers::pi * cyclesPerSample * static_cast<double>(k);
        v[k] = {static_cast<std::int16_t>(std::lround(amplitude * std::cos(ph))),
                static_cast<std::int16_t>(std::lround(amplitude * std::sin(ph)))};
    }
    return v;
}

TEST(SpectrumEngine, ToneLevelAverageAndReference) {
    TSpectrumEngine e;
    e.FFT_Destroy();
    e.FFT_Init(1024, 4);
    const auto block = tone(1024, 100.0 / 1024); // exactly bin 100
    e.spectrumBlock(block.data());
    // One of four ring slots filled: a quarter of the level.
    const float level = 20 * std::log10(8000.0f / 16384 * 0.42f);
    EXPECT_NEAR(e.averaged()[100], level / 4, 0.05);
    for (int i = 0; i < 3; ++i)
        e.spectrumBlock(block.data());
    EXPECT_NEAR(e.averaged()[100], level, 0.05);
    e.Reference = -10;
    e.spectrumBlock(block.data());
    EXPECT_NEAR(e.averaged()[100], level + 10, 0.05);
    // An all-zero block: every bin enters as -300 dB, never as -inf.
    const std::vector<Ipp16sc> zero(1024, Ipp16sc{0, 0});
    e.Reference = 0;
    for (int i = 0; i < 4; ++i)
        e.spectrumBlock(zero.data());
    EXPECT_FLOAT_EQ(e.averaged()[5], -300.0f);
}

TEST(SpectrumEngine, PeakSearchAcrossTheCentre) {
    std::vector<float> p(16, 0.0f);
    p[14] = 5; // -2 bins
    p[1] = 3;  // +1 bin
    const double step = 10;
    EXPECT_DOUBLE_EQ(TSpectrumEngine::FindPeakFreq(p.data(), 16, step, -30, 30), -20); // c = 13 >= e = 3: wraps
    p[1] = 7;
    EXPECT_DOUBLE_EQ(TSpectrumEngine::FindPeakFreq(p.data(), 16, step, -30, 30), 10);
    EXPECT_DOUBLE_EQ(TSpectrumEngine::FindPeakFreq(p.data(), 16, step, 0, 50), 10); // no wrap
    std::vector<double> ys(2000, 0.0);
    ys[1400] = 9;
    ys[100] = 10; // outside n +- 500
    EXPECT_DOUBLE_EQ(TSpectrumEngine::FindPeakNear(ys.data(), 2000, 1000, 0.5), 700);
}

// QPSK symbols on a carrier offset by f: the 4th power removes the
// modulation and leaves a line at 4 f; the carrier button divides by 4.
TEST(SpectrumEngine, FourthPowerFindsTheCarrierOfQpsk) {
    const double clockKHz = 2000; // the span passed is twice the clock
    const double offsetKHz = 37.3;
    const std::size_t n = 4096;
    std::mt19937 rng(3);
    std::vector<Ipp16sc> iq(n);
    const double rate = 2 * clockKHz; // samples per ms
    double symbolPhase = 0;
    for (std::size_t k = 0; k < n; ++k) {
        if (k % 2 == 0)
            symbolPhase = std::numbers::pi / 4 + std::numbers::pi / 2 * static_cast<int>(rng() % 4);
        const double ph = symbolPhase + 2 * std::numbers::pi * offsetKHz * static_cast<double>(k) / rate;
        iq[k] = {static_cast<std::int16_t>(std::lround(9000 * std::cos(ph))),
                 static_cast<std::int16_t>(std::lround(9000 * std::sin(ph)))};
    }
    TSpectrumEngine e;
    e.FFT_SizeNew = 4096;
    e.UsredNew = 1;
    e.NewFFT = true;
    e.Harm = TSpectrumEngine::harmonicOfItem(2); // "4"
    ASSERT_EQ(e.intake(reinterpret_cast<const std::uint8_t*>(iq.data()), static_cast<std::uint32_t>(n * 4),
                       static_cast<float>(rate)),
              TSpectrumEngine::Intake::Ok);
    ASSERT_TRUE(e.nextBlock(true));
    std::vector<double> xs(n), ys(n);
    double step = 0;
    ASSERT_EQ(e.drawPoints(e.averaged(), true, xs.data(), ys.data(), step), static_cast<int>(n));
    EXPECT_DOUBLE_EQ(step, rate / n);
    const double line = TSpectrumEngine::FindPeakFreq(e.averaged(), static_cast<std::uint32_t>(n), step,
                                                      -rate / 2, rate / 2 - step);
    EXPECT_NEAR(line / 4, offsetKHz, step / 4);
}

TEST(SpectrumEngine, ShortBufferFallsBackTo1024) {
    TSpectrumEngine e;
    e.FFT_SizeNew = 32768;
    e.NewFFT = true;
    const std::vector<Ipp16sc> buffer(4096, Ipp16sc{1, 1});
    EXPECT_EQ(e.intake(reinterpret_cast<const std::uint8_t*>(buffer.data()), 4096 * 4, 200),
              TSpectrumEngine::Intake::BufferTooShort);
    EXPECT_EQ(e.size(), 1024u);
    // 4 blocks of 1024 at 200 samples/ms: 5.12 ms each -> every 4th block, 20 ms apart.
    EXPECT_EQ(e.currentPacing().step, 4);
    EXPECT_EQ(e.currentPacing().intervalMs, 20);
    EXPECT_TRUE(e.nextBlock(true));
    EXPECT_FALSE(e.nextBlock(true));
    // Fewer samples than one block: nothing to show.
    EXPECT_EQ(e.intake(reinterpret_cast<const std::uint8_t*>(buffer.data()), 1000 * 4, 200),
              TSpectrumEngine::Intake::NoWholeBlock);
    EXPECT_FALSE(e.nextBlock(true));
}

} // namespace
