// The clock lines of a power of the signal against the simulator's scene:
// the board's IQ words of a channel (tracking off, as the spectrum window
// sets it) go block by block through the spectrum's average and the
// signal's width, as the window takes them; the pair found, and the pair at
// markers put where the scene's rate puts its lines, give the scene's symbol
// rate, also where the rate lies above the channel's clock and its lines
// fold. Noise, and markers where no lines stand, give nothing.

#include "core/Scene.h"
#include "core/SimConfig.h"
#include "core/Streams.h"
#include "display/ClockLines.h"
#include "display/SpectrumEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

using namespace ardyn;

namespace {

constexpr std::uint32_t kPoints = 32768;
// Blocks of 32768 samples: the signal's width then tells folds 0.5 % apart
// (8192 spectra of 1024 points).
constexpr int kBlocks = 256;

struct Case {
    const char* name;
    const char* modulation;
    double rateKHz;       // the scene's symbol rate (0: no carrier, noise only)
    double esn0Db;
    double clockKHz;      // the channel's
    double offsetKHz;     // the channel's carrier from the scene's
    int harmonic;         // the power the window shows
};

// The averaged spectrum of the channel raised to the harmonic, and the
// engine that holds it (with the signal's width).
struct Averaged {
    TSpectrumEngine engine;
    double stepX = 0;
};

void average(const Case& c, Averaged& out) {
    constexpr double kCarrierKHz = 1005000;
    std::string text = "[carrier.c]\nfrequency_khz = " + std::to_string(kCarrierKHz + 50000 * (c.rateKHz == 0)) +
                       "\nsymbol_rate_khz = " + std::to_string(c.rateKHz == 0 ? 1000 : c.rateKHz) +
                       "\nmodulation = " + c.modulation + "\nesn0_db = " + std::to_string(c.esn0Db) + "\n";
    const sim::Scene scene = sim::buildScene(sim::parseSimConfig(text));
    sim::IqStream stream(scene);
    sim::IqJob job;
    job.kind = sim::kindIq16;
    job.clockKHz = c.clockKHz;
    job.channelRfKHz = kCarrierKHz + c.offsetKHz;
    job.carrierTracking = false;
    job.clockTracking = false;
    TSpectrumEngine& engine = out.engine;
    engine.FFT_SizeNew = kPoints;
    engine.UsredNew = 20;
    engine.Harm = static_cast<std::uint16_t>(c.harmonic - 1);
    engine.NewFFT = true;
    std::vector<std::uint8_t> words(std::size_t{kPoints} * 4);
    for (int b = 0; b < kBlocks; ++b) {
        stream.fill(job, words.data(), words.size());
        engine.intake(words.data(), static_cast<std::uint32_t>(words.size()), static_cast<float>(2 * c.clockKHz));
        ASSERT_TRUE(engine.nextBlock(true));
    }
    out.stepX = 2 * c.clockKHz / kPoints;
}

// Where the scene puts a line at f kHz from the channel's carrier in
// samples at twice the clock: folded into [-C, C).
double folded(double f, double clock) {
    const double circle = 2 * clock;
    return f - circle * std::floor((f + clock) / circle);
}

TEST(ClockLinesScene, APairOfClockLinesGivesTheScenesSymbolRateInEveryFold) {
    const Case cases[] = {
        {"QPSK, 4th power, rate above the clock", "QPSK", 2000, 14, 1990, 0, 4},
        {"QPSK, rate below the clock", "QPSK", 2000, 14, 2150, 0, 4},
        {"QPSK, rate far above the clock", "QPSK", 2000, 14, 1700, 0, 4},
        {"QPSK, off its carrier", "QPSK", 2000, 14, 1990, 4, 4},
        {"BPSK, squared, rate above the clock", "BPSK", 800, 15, 790, -3, 2},
        {"BPSK, rate below the clock", "BPSK", 800, 15, 900, 0, 2},
        {"16-QAM, 4th power, rate above the clock", "16QAM", 300, 22, 295, 0, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Averaged a;
        average(c, a);
        const float* P = a.engine.averaged();
        ASSERT_NE(P, nullptr);
        const double clock = c.clockKHz;
        // The scene's carrier from the channel's, raised to the power.
        const double carrierLine = folded(-c.offsetKHz * c.harmonic, clock);
        const auto expectRate = [&](const TClockLinePair& pair) {
            const auto width = a.engine.signalWidth().width(2 * clock, pair.carrierKHz / c.harmonic);
            ASSERT_TRUE(width);
            const TRateOfPair rate = symbolRateOfPair(pair.halfDistanceKHz, clock, width->kHz, width->sigmaKHz);
            EXPECT_EQ(rate.kind, TRateOfPair::Kind::Rate) << width->kHz << " +- " << width->sigmaKHz;
            EXPECT_NEAR(rate.rate, c.rateKHz, 3 * a.stepX);
        };
        const std::optional<TClockLinePair> pair = findClockLinePair(P, kPoints, a.stepX, 10);
        ASSERT_TRUE(pair);
        EXPECT_NEAR(pair->carrierKHz, carrierLine, 2 * a.stepX);
        expectRate(*pair);
        // Markers a little off the lines the scene's rate makes find the same pair.
        const double lower = folded(carrierLine - c.rateKHz, clock) + 1.5;
        const double upper = folded(carrierLine + c.rateKHz, clock) - 1.5;
        const std::optional<TClockLinePair> marked = clockLinePairAt(P, kPoints, a.stepX, lower, upper, 10);
        ASSERT_TRUE(marked);
        expectRate(*marked);
        // Markers at the band's half-power edges point at no lines.
        EXPECT_FALSE(clockLinePairAt(P, kPoints, a.stepX, carrierLine - c.rateKHz / 2, carrierLine + c.rateKHz / 2, 10));
    }
}

// A clock 0.05 % below the rate: its pair stands 2 kHz inside the span's
// edges, and the rate may be either fold, which the width cannot tell.
TEST(ClockLinesScene, AFoldTooCloseForTheWidthIsNotChosen) {
    const Case c{"QPSK, clock 1 kHz below the rate", "QPSK", 2000, 14, 1999, 0, 4};
    Averaged a;
    average(c, a);
    const std::optional<TClockLinePair> pair = findClockLinePair(a.engine.averaged(), kPoints, a.stepX, 10);
    ASSERT_TRUE(pair);
    const auto width = a.engine.signalWidth().width(2 * c.clockKHz, 0);
    ASSERT_TRUE(width);
    const TRateOfPair rate = symbolRateOfPair(pair->halfDistanceKHz, c.clockKHz, width->kHz, width->sigmaKHz);
    EXPECT_EQ(rate.kind, TRateOfPair::Kind::Undecided) << width->kHz << " +- " << width->sigmaKHz;
    EXPECT_NEAR(std::min(rate.rate, rate.otherRate), 1998, 3 * a.stepX);
    EXPECT_NEAR(std::max(rate.rate, rate.otherRate), 2000, 3 * a.stepX);
}

TEST(ClockLinesScene, NoiseAndTheSignalItselfHaveNoClockLines) {
    const Case cases[] = {
        {"noise, 4th power", "QPSK", 0, 14, 2000, 0, 4},
        {"QPSK, the signal itself", "QPSK", 2000, 14, 1990, 0, 1},
        {"QPSK, squared", "QPSK", 2000, 14, 1990, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Averaged a;
        average(c, a);
        EXPECT_FALSE(findClockLinePair(a.engine.averaged(), kPoints, a.stepX, 10));
        EXPECT_FALSE(clockLinePairAt(a.engine.averaged(), kPoints, a.stepX, -1000, 1000, 10));
    }
}

} // namespace
