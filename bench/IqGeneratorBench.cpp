// The simulator's IQ generator (kind 2, 16-bit IQ words) against a plain
// memcpy of the same bytes. The fastest channel (clock 7600 kHz, two samples
// per symbol) needs 15.2 million complex samples per second in real time.

#include "RatioReporter.h"
#include "core/Scene.h"
#include "core/Streams.h"

#include <cstring>
#include <vector>

namespace {

using namespace ardyn::sim;

constexpr std::size_t kBufferBytes = 131072; // one IQ DMA buffer: 32768 samples

const Scene& scene() {
    static const Scene s = buildScene(defaultSimConfig());
    return s;
}

IqJob job(bool locked) {
    IqJob j;
    j.kind = kindIq16;
    j.frontEnd.boardType = 30;
    j.frontEnd.converterType = 5;
    // The 8PSK carrier of the default scene (1018000 kHz, 5000 kHz), or a
    // channel 100 kHz off it with tracking off (raw band, all carriers near).
    j.clockKHz = 5000;
    j.channelRfKHz = locked ? 1018000 : 1018100;
    j.carrierTracking = locked;
    j.clockTracking = locked;
    return j;
}

void generate(benchmark::State& state, bool locked) {
    IqStream stream(scene());
    std::vector<std::uint8_t> buffer(kBufferBytes);
    const IqJob j = job(locked);
    for (auto _ : state) {
        stream.fill(j, buffer.data(), buffer.size());
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kBufferBytes / 4));
}

void copyReference(benchmark::State& state) {
    std::vector<std::uint8_t> from(kBufferBytes, 1), to(kBufferBytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), kBufferBytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kBufferBytes / 4));
}

BENCHMARK_CAPTURE(generate, demodulated, true)
    ->Name("iq16_demodulated/subject")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(copyReference)->Name("iq16_demodulated/reference")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(generate, raw_band, false)
    ->Name("iq16_raw_band/subject")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(copyReference)->Name("iq16_raw_band/reference")->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    return ardyn::bench::runWithRatios(argc, argv);
}
