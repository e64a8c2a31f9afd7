// The display blocks against what they are built around, in the same run.
// "<block>/subject" against "<block>/reference": one block through the whole
// procedure (conversion, scaling, n-th power, window, transform, magnitude,
// dB, moving average; the reference taken off when the average is read, once
// per 8 blocks, as drawing reads it) against a bare fftwf_execute of the fastest
// plan of the same size (interleaved complex; real for the band). Targets:
// harmonic 1 at most 1.6 times (N = 32768 and 1024), harmonic 4 at most 2.0.
// "<block>_vs_hand": the same block against the same work written plainly
// by hand on FFTW with the C library's vectorised log10f (bench/
// HandPipeline); target at most 1, that is, at or above its throughput.
// "waterfall_line_8192_to_1200": one waterfall line (history, floor, pixel
// columns, colours, ring row) against the bare transform of the 8192-point
// block that feeds it (target at most 0.25), and against that block's whole
// procedure ("waterfall_line_vs_block_8192").
// "burst_measure_1000" (QPSK) and "_16qam": the measurement of one burst of
// 1000 symbols, as the burst list and a recording's sidecar measure every
// burst, against the bare transform of 1024 points; target at most 10.
// "signal_width_32768": what the signal's width (the fold of a clock-line
// pair) adds to each 32768-point block the spectrum shows behind a power,
// against that block's own procedure at harmonic 4; target at most 0.75.

#include "HandPipeline.h"
#include "RatioReporter.h"
#include "display/BurstList.h"
#include "display/PanoramaEngine.h"
#include "display/SignalWidth.h"
#include "display/SpectrumEngine.h"
#include "display/Waterfall.h"

#include <fftw3.h>

#include <random>
#include <string>
#include <vector>

namespace {

std::vector<ardyn::Ipp16sc> iqBlock(std::size_t n) {
    std::mt19937 rng(1);
    std::uniform_int_distribution<int> d(-12000, 12000);
    std::vector<ardyn::Ipp16sc> v(n);
    for (auto& s : v)
        s = {static_cast<std::int16_t>(d(rng)), static_cast<std::int16_t>(d(rng))};
    return v;
}

void signalWidth(benchmark::State& state) {
    ardyn::TSignalWidth width;
    const auto block = iqBlock(32768);
    for (auto _ : state) {
        width.add(block.data(), block.size());
        benchmark::DoNotOptimize(width.weight());
    }
}

void spectrumBlock(benchmark::State& state, std::uint32_t n, std::uint16_t harm) {
    ardyn::TSpectrumEngine engine;
    engine.FFT_Destroy();
    engine.FFT_Init(n, 20);
    engine.Harm = harm;
    const auto block = iqBlock(n);
    // The window reads the average when it draws (every 40 ms at most),
    // while blocks come faster (at 7600 kHz some 230 a second of 32768
    // points): the average is read here once per 8 blocks.
    std::uint32_t taken = 0;
    for (auto _ : state) {
        engine.spectrumBlock(block.data());
        if (++taken % 8 == 0)
            benchmark::DoNotOptimize(engine.averaged()[1]);
    }
    state.SetItemsProcessed(state.iterations() * n);
}

// The fastest plan of n complex points: interleaved, measured.
void bareTransform(benchmark::State& state, int n) {
    fftwf_complex* in = fftwf_alloc_complex(static_cast<std::size_t>(n));
    fftwf_complex* out = fftwf_alloc_complex(static_cast<std::size_t>(n));
    fftwf_plan plan = fftwf_plan_dft_1d(n, in, out, FFTW_FORWARD, FFTW_MEASURE);
    std::mt19937 rng(1);
    std::normal_distribution<float> g;
    for (int k = 0; k < n; ++k) {
        in[k][0] = g(rng);
        in[k][1] = g(rng);
    }
    for (auto _ : state) {
        fftwf_execute(plan);
        benchmark::DoNotOptimize(out[1][0]);
    }
    fftwf_destroy_plan(plan);
    fftwf_free(out);
    fftwf_free(in);
}

void handPipeline(benchmark::State& state, int n, bool real, int power) {
    ardyn::bench::HandPipeline pipeline(n, real, power, 20);
    const auto block = iqBlock(static_cast<std::size_t>(n));
    const auto* words = reinterpret_cast<const std::int16_t*>(block.data());
    for (auto _ : state) {
        pipeline.block(words);
        benchmark::DoNotOptimize(pipeline.averaged(1));
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void panoramaBlock(benchmark::State& state) {
    ardyn::TPanoramaEngine engine;
    const auto block = iqBlock(ardyn::TPanoramaEngine::kBlockSamples);
    engine.block(block.data(), true); // buffers and plan made outside the loop
    for (auto _ : state) {
        engine.block(block.data(), true);
        benchmark::DoNotOptimize(engine.averaged()[1]);
    }
    state.SetItemsProcessed(state.iterations() * ardyn::TPanoramaEngine::kBlockSamples);
}

void bareRealTransform(benchmark::State& state, int n) {
    float* in = fftwf_alloc_real(static_cast<std::size_t>(n));
    fftwf_complex* out = fftwf_alloc_complex(static_cast<std::size_t>(n / 2 + 1));
    fftwf_plan plan = fftwf_plan_dft_r2c_1d(n, in, out, FFTW_MEASURE);
    std::mt19937 rng(1);
    std::normal_distribution<float> g;
    for (int k = 0; k < n; ++k)
        in[k] = g(rng);
    for (auto _ : state) {
        fftwf_execute(plan);
        benchmark::DoNotOptimize(out[1][0]);
    }
    fftwf_destroy_plan(plan);
    fftwf_free(out);
    fftwf_free(in);
}

// One waterfall line as the window makes it: 8192 levels into the history
// (reduced to columns), the floor followed, the line reduced to 1200 pixel
// columns of a zoomed view and coloured into a row of the ring image.
void waterfallLine(benchmark::State& state) {
    constexpr int kBins = 8192, kPixels = 1200, kRows = 300;
    std::mt19937 rng(1);
    std::normal_distribution<float> g(-90.0f, 3.0f);
    std::vector<float> levels(kBins);
    for (float& v : levels)
        v = g(rng);
    // The history in its steady state: full, each new line taking the
    // oldest one's place (a smaller cap than the window's, to fill it fast).
    ardyn::TWaterfallHistory history(std::size_t{16} << 20);
    for (std::size_t k = 0; k < history.capacity(); ++k)
        history.add(levels.data(), kBins, -4000, 1000.0 / 1024, 0, 4);
    ardyn::TWaterfallFloor floor;
    ardyn::TWaterfallColours colours;
    ardyn::TWaterfallRow row;
    std::vector<std::uint32_t> ring(std::size_t{kPixels} * kRows);
    int head = 0;
    std::int64_t t = 0;
    for (auto _ : state) {
        history.add(levels.data(), kBins, -4000, 1000.0 / 1024, ++t, 4);
        colours.setScale(floor.follow(levels), 40);
        head = (head + kRows - 1) % kRows;
        row.render(history.line(0), -3000, 3000, kPixels, colours, ring.data() + std::size_t{kPixels} * static_cast<std::size_t>(head));
        benchmark::DoNotOptimize(ring[std::size_t{kPixels} * static_cast<std::size_t>(head)]);
    }
}

// One burst of 1000 symbols at 12 dB (QPSK) or 20 dB (16-QAM) with a
// residual offset, measured as the burst list and a recording's sidecar
// measure every burst (power, offset, phase, decisions, MER and EVM), from
// its I and Q apart as the framing hands them over.
void burstMeasure(benchmark::State& state, ardyn::TSignalType modulation) {
    std::mt19937 rng(3);
    const bool qam = modulation == ardyn::stQAM16;
    std::normal_distribution<float> noise(0.0f, qam ? 0.0707f : 0.177f);
    std::vector<float> i(1024, 0.0f), q(1024, 0.0f); // zero to a whole block of 32
    for (std::size_t k = 0; k < 1000; ++k) {
        const float turn = 0.002f * static_cast<float>(k);
        std::complex<float> point = std::polar(1.0f, 0.7854f * static_cast<float>(2 * (rng() % 4) + 1));
        if (qam)
            point = std::complex<float>(static_cast<float>(2 * (rng() % 4)) - 3.0f, static_cast<float>(2 * (rng() % 4)) - 3.0f) /
                    std::sqrt(10.0f);
        const std::complex<float> z = (point * std::polar(1.0f, turn) + std::complex<float>(noise(rng), noise(rng))) * 20000.0f;
        i[k] = z.real();
        q[k] = z.imag();
    }
    for (auto _ : state) {
        const auto m = ardyn::measureBurst(i.data(), q.data(), 1000, modulation, 1e6);
        benchmark::DoNotOptimize(m.merDb);
    }
}

const bool registered = [] {
    benchmark::RegisterBenchmark("burst_measure_1000/subject", [](benchmark::State& s) { burstMeasure(s, ardyn::stQPSK); });
    benchmark::RegisterBenchmark("burst_measure_1000/reference", [](benchmark::State& s) { bareTransform(s, 1024); });
    benchmark::RegisterBenchmark("burst_measure_1000_16qam/subject", [](benchmark::State& s) { burstMeasure(s, ardyn::stQAM16); });
    benchmark::RegisterBenchmark("burst_measure_1000_16qam/reference", [](benchmark::State& s) { bareTransform(s, 1024); });
    benchmark::RegisterBenchmark("waterfall_line_8192_to_1200/subject", waterfallLine);
    benchmark::RegisterBenchmark("waterfall_line_8192_to_1200/reference", [](benchmark::State& s) { bareTransform(s, 8192); });
    benchmark::RegisterBenchmark("waterfall_line_vs_block_8192/subject", waterfallLine);
    benchmark::RegisterBenchmark("waterfall_line_vs_block_8192/reference",
                                 [](benchmark::State& s) { spectrumBlock(s, 8192, 0); });
    constexpr int kBand = static_cast<int>(ardyn::TPanoramaEngine::kBlockSamples);
    benchmark::RegisterBenchmark("panorama_block_65536_vs_real/subject", panoramaBlock);
    benchmark::RegisterBenchmark("panorama_block_65536_vs_real/reference",
                                 [](benchmark::State& s) { bareRealTransform(s, 2 * kBand); });
    benchmark::RegisterBenchmark("panorama_block_65536_vs_hand/subject", panoramaBlock);
    benchmark::RegisterBenchmark("panorama_block_65536_vs_hand/reference",
                                 [](benchmark::State& s) { handPipeline(s, kBand, true, 1); });
    for (const auto& [name, n, harm] : {std::tuple{"spectrum_block_h1_32768", 32768u, std::uint16_t{0}},
                                        std::tuple{"spectrum_block_h1_1024", 1024u, std::uint16_t{0}},
                                        std::tuple{"spectrum_block_h4_32768", 32768u, std::uint16_t{3}}}) {
        const auto subject = [n = n, harm = harm](benchmark::State& s) { spectrumBlock(s, n, harm); };
        benchmark::RegisterBenchmark((std::string(name) + "/subject").c_str(), subject);
        benchmark::RegisterBenchmark((std::string(name) + "/reference").c_str(),
                                     [n = n](benchmark::State& s) { bareTransform(s, static_cast<int>(n)); });
        benchmark::RegisterBenchmark((std::string(name) + "_vs_hand/subject").c_str(), subject);
        benchmark::RegisterBenchmark((std::string(name) + "_vs_hand/reference").c_str(), [n = n, harm = harm](benchmark::State& s) {
            handPipeline(s, static_cast<int>(n), false, harm + 1);
        });
    }
    benchmark::RegisterBenchmark("signal_width_32768/subject", signalWidth);
    benchmark::RegisterBenchmark("signal_width_32768/reference", [](benchmark::State& s) { spectrumBlock(s, 32768, 3); });
    return true;
}();

} // namespace

int main(int argc, char** argv) {
    return ardyn::bench::runWithRatios(argc, argv);
}
