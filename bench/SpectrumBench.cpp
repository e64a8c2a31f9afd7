// The spectrum window's block procedure against the transform it is built
// around. Subject: one block through the whole procedure (conversion,
// scaling, n-th power, window, transform, magnitude, dB, moving average,
// reference). Reference: a bare fftwf_execute of a plan of the same size on
// split complex data, the irreducible cost. Targets: harmonic 1 at most 1.6
// times the reference (N = 32768 and 1024), harmonic 4 at most 2.0.
// The panorama's block (32768 IQ samples, 65536 real values) against the
// bare complex transform of 65536 points that its sequence of primitives
// names (target 1.6), and, for the record, against the bare real transform
// of the same values that the block is built on.

#include "RatioReporter.h"
#include "display/PanoramaEngine.h"
#include "display/SpectrumEngine.h"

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

void spectrumBlock(benchmark::State& state, std::uint32_t n, std::uint16_t harm) {
    ardyn::TSpectrumEngine engine;
    engine.FFT_Destroy();
    engine.FFT_Init(n, 20);
    engine.Harm = harm;
    const auto block = iqBlock(n);
    for (auto _ : state) {
        engine.spectrumBlock(block.data());
        benchmark::DoNotOptimize(engine.averaged()[1]);
    }
}

void bareTransform(benchmark::State& state, int n) {
    float* a = fftwf_alloc_real(static_cast<std::size_t>(4 * n));
    fftwf_iodim dim{n, 1, 1};
    fftwf_plan plan = fftwf_plan_guru_split_dft(1, &dim, 0, nullptr, a, a + n, a + 2 * n, a + 3 * n, FFTW_MEASURE);
    std::mt19937 rng(1);
    std::normal_distribution<float> g;
    for (int k = 0; k < 2 * n; ++k)
        a[k] = g(rng);
    for (auto _ : state) {
        fftwf_execute(plan);
        benchmark::DoNotOptimize(a[2 * n + 1]);
    }
    fftwf_destroy_plan(plan);
    fftwf_free(a);
}

void panoramaBlock(benchmark::State& state) {
    ardyn::TPanoramaEngine engine;
    const auto block = iqBlock(ardyn::TPanoramaEngine::kBlockSamples);
    engine.block(block.data(), true); // buffers and plan made outside the loop
    for (auto _ : state) {
        engine.block(block.data(), true);
        benchmark::DoNotOptimize(engine.averaged()[1]);
    }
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

const bool registered = [] {
    benchmark::RegisterBenchmark("panorama_block_65536/subject", panoramaBlock);
    benchmark::RegisterBenchmark("panorama_block_65536/reference", [](benchmark::State& s) { bareTransform(s, 65536); });
    benchmark::RegisterBenchmark("panorama_block_65536_vs_real/subject", panoramaBlock);
    benchmark::RegisterBenchmark("panorama_block_65536_vs_real/reference",
                                 [](benchmark::State& s) { bareRealTransform(s, 65536); });
    for (const auto& [name, n, harm] : {std::tuple{"spectrum_block_h1_32768", 32768u, std::uint16_t{0}},
                                        std::tuple{"spectrum_block_h1_1024", 1024u, std::uint16_t{0}},
                                        std::tuple{"spectrum_block_h4_32768", 32768u, std::uint16_t{3}}}) {
        benchmark::RegisterBenchmark((std::string(name) + "/subject").c_str(),
                                     [n = n, harm = harm](benchmark::State& s) { spectrumBlock(s, n, harm); });
        benchmark::RegisterBenchmark((std::string(name) + "/reference").c_str(),
                                     [n = n](benchmark::State& s) { bareTransform(s, static_cast<int>(n)); });
    }
    return true;
}();

} // namespace

int main(int argc, char** argv) {
    return ardyn::bench::runWithRatios(argc, argv);
}
