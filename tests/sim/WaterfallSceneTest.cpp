// The waterfall against the simulator's scene: the board's IQ words of a
// channel (tracking off, as the spectrum window sets it) go block by block
// through the spectrum's block levels into lines, as the window does; the
// scene's burst timing says which lines must show the burst carrier and
// which must not.

#include "core/Scene.h"
#include "core/SimConfig.h"
#include "core/Streams.h"
#include "display/SpectrumEngine.h"
#include "display/Waterfall.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace ardyn;

namespace {

constexpr double kClockKHz = 1000;     // samples at twice the clock: 2000 per ms
constexpr double kChannelKHz = 990000; // the channel's carrier
constexpr std::uint32_t kBins = 1024;

// A scene of one burst carrier 300 kHz above the channel's carrier.
sim::Scene burstScene(int periodSymbols, int lengthSymbols) {
    const std::string text = "[carrier.b]\nfrequency_khz = 990300\nsymbol_rate_khz = 100\nmodulation = QPSK\n"
                             "esn0_db = 20\nbursts = true\nburst_period_symbols = " +
                             std::to_string(periodSymbols) + "\nburst_length_symbols = " + std::to_string(lengthSymbols) +
                             "\n";
    return sim::buildScene(sim::parseSimConfig(text));
}

struct Lines {
    TWaterfallHistory history;
    std::vector<std::int64_t> firstSample; // of each line, oldest first
};

// blocksPerLine blocks of kBins samples a line, lines lines, as the window
// makes them (maximum of the blocks' levels, drawn order).
Lines makeLines(const sim::Scene& scene, int blocksPerLine, int lines) {
    sim::IqStream stream(scene);
    sim::IqJob job;
    job.kind = sim::kindIq16;
    job.clockKHz = kClockKHz;
    job.channelRfKHz = kChannelKHz;
    job.carrierTracking = false;
    job.clockTracking = false;
    TSpectrumEngine engine;
    engine.FFT_SizeNew = kBins;
    engine.UsredNew = 1;
    engine.NewFFT = true;
    TWaterfallAccumulator acc;
    Lines out;
    std::vector<std::uint8_t> words(std::size_t{kBins} * 4 * static_cast<std::size_t>(blocksPerLine));
    std::vector<float> levels(kBins), line, drawn(kBins);
    for (int l = 0; l < lines; ++l) {
        stream.fill(job, words.data(), words.size());
        engine.intake(words.data(), static_cast<std::uint32_t>(words.size()), static_cast<float>(2 * kClockKHz));
        for (int b = 0; b < blocksPerLine; ++b) {
            engine.blockLevels(reinterpret_cast<const Ipp16sc*>(words.data()) + std::size_t{kBins} * static_cast<std::size_t>(b),
                               levels.data());
            acc.enter(levels.data(), kBins);
        }
        const int blocks = acc.take(line);
        EXPECT_EQ(blocks, blocksPerLine);
        double x0 = 0, step = 0;
        engine.drawnOrder(line.data(), drawn.data(), x0, step);
        out.history.add(drawn.data(), kBins, x0, step, l, blocks);
        out.firstSample.push_back(std::int64_t{l} * blocksPerLine * kBins);
    }
    return out;
}

// The symbols of the carrier that samples [from, to) carry in bursts: the
// count of burst symbols, and of all symbols, by the scene's own timing.
std::pair<double, double> burstSymbols(const sim::Carrier& c, std::int64_t from, std::int64_t to) {
    const double step = c.symbolRateKHz() / (2 * kClockKHz);
    const auto u0 = static_cast<std::int64_t>(std::floor(static_cast<double>(c.symbolOffset()) + step * static_cast<double>(from)));
    const auto u1 = static_cast<std::int64_t>(std::floor(static_cast<double>(c.symbolOffset()) + step * static_cast<double>(to)));
    double in = 0;
    for (std::int64_t k = u0; k < u1; ++k) {
        std::int64_t r = k % c.periodSymbols();
        if (r < 0)
            r += c.periodSymbols();
        in += r < c.burstSymbols() ? 1 : 0;
    }
    return {in, static_cast<double>(u1 - u0)};
}

std::int32_t levelAt(const TWaterfallLine& line, double x) {
    return line.level[static_cast<std::size_t>(std::floor((x - line.x0) / line.dx))];
}

// The highest level within the carrier's band (its symbol rate wide): a
// burst of a few dozen random symbols has a ragged spectrum.
std::int32_t bandTop(const TWaterfallLine& line, double centre, double halfWidth) {
    std::int32_t top = -32768;
    for (double x = centre - halfWidth; x <= centre + halfWidth; x += line.dx)
        top = std::max(top, levelAt(line, x));
    return top;
}

std::int32_t noiseOf(const TWaterfallLine& line) {
    std::vector<std::int16_t> v(line.level);
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

TEST(WaterfallScene, BurstsShowInTheirLinesAtTheirFrequency) {
    const sim::Scene scene = burstScene(3000, 600); // 30 ms period, 6 ms bursts
    constexpr int kBlocks = 4;                       // 2.048 ms a line
    Lines lines = makeLines(scene, kBlocks, 120);
    const double offset = scene[0].frequencyKHz() - kChannelKHz;
    const double bin = 2 * kClockKHz / kBins;
    int shown = 0, quiet = 0;
    double centres = 0;
    for (std::size_t l = 0; l < lines.firstSample.size(); ++l) {
        const TWaterfallLine& line = lines.history.line(lines.firstSample.size() - 1 - l);
        const std::int64_t from = lines.firstSample[l];
        const auto [in, all] = burstSymbols(scene[0], from - 40, from + kBlocks * kBins + 40);
        const std::int32_t noise = noiseOf(line);
        const std::int32_t carrier = levelAt(line, offset);
        if (in == all) { // wholly inside a burst (with the pulse's spread)
            ++shown;
            EXPECT_GT(carrier - noise, 1500) << "line " << l;
            // Where the carrier stands: the centre of its power, over the
            // bins standing halfway (in dB) between its top and the noise.
            std::int32_t top = -32768;
            for (double x = offset - 60; x <= offset + 60; x += bin)
                top = std::max(top, levelAt(line, x));
            double weight = 0, moment = 0;
            for (std::size_t c = 0; c < line.level.size(); ++c) {
                if (line.level[c] >= (top + noise) / 2) {
                    const double x = line.x0 + (static_cast<double>(c) + 0.5) * line.dx;
                    const double p = std::pow(10.0, (line.level[c] - noise) / 1000.0) - 1;
                    weight += p;
                    moment += p * x;
                }
            }
            // Each line within the spread of a spectrum of a few hundred
            // random symbols; their mean within one bin.
            EXPECT_NEAR(moment / weight, offset, 4 * bin) << "line " << l;
            centres += moment / weight;
        } else if (in == 0) {
            ++quiet;
            EXPECT_LT(carrier - noise, 800) << "line " << l;
        }
    }
    EXPECT_GE(shown, 12);
    EXPECT_NEAR(centres / shown, offset, bin);
    EXPECT_GE(quiet, 60);
}

TEST(WaterfallScene, ABurstOfOneBlocksLengthIsNeverMissed) {
    // Bursts as long as one block (1024 samples: 51.2 symbols), 8.5 lines apart.
    const sim::Scene scene = burstScene(1740, 52);
    constexpr int kBlocks = 4;
    Lines lines = makeLines(scene, kBlocks, 1000);
    const double offset = scene[0].frequencyKHz() - kChannelKHz;
    int bursts = 0;
    for (std::size_t l = 0; l < lines.firstSample.size(); ++l) {
        const std::int64_t from = lines.firstSample[l];
        const auto [in, all] = burstSymbols(scene[0], from, from + kBlocks * kBins);
        (void)all;
        if (in < 26) // less than half a burst in this line: its neighbour holds the rest
            continue;
        ++bursts;
        const TWaterfallLine& line = lines.history.line(lines.firstSample.size() - 1 - l);
        EXPECT_GT(bandTop(line, offset, scene[0].symbolRateKHz() / 2) - noiseOf(line), 1000) << "line " << l;
    }
    EXPECT_GE(bursts, 110);
}

} // namespace
