// Fuzz target: the signal scene built from a parsed simulator configuration.
// The configuration is the input; the scene's data (IQ of each kind, ADC
// samples) and status readings are made for a channel tuned to each of its
// first carriers, as a console would tune it.

#include "core/Scene.h"
#include "core/SimConfig.h"
#include "core/StatusModel.h"
#include "core/Streams.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ardyn::sim;
    if (size > 8192)
        return 0;
    const SimConfig config = parseSimConfig(std::string(reinterpret_cast<const char*>(data), size));
    const Scene scene = buildScene(config);
    const int converter = config.boards.empty() ? 5 : config.boards[0].converterType;
    const int type = config.boards.empty() ? 30 : config.boards[0].type;
    std::vector<std::uint8_t> buffer(2048);
    std::vector<std::int16_t> adc(1024);
    IqStream iq(scene);
    AdcStream band(scene);
    for (std::size_t k = 0; k < scene.size() && k < 3; ++k) {
        const Carrier& carrier = scene[k];
        // The console tunes within its limits: a clock of 1 .. 7600 kHz.
        const double rate = carrier.symbolRateKHz();
        const double clock = std::isfinite(rate) ? std::clamp(rate, 1.0, 7600.0) : 1000.0;
        IqJob job;
        job.channel = 0;
        job.clockKHz = clock;
        job.channelRfKHz = std::isfinite(carrier.frequencyKHz()) ? carrier.frequencyKHz() : 1000000;
        job.frontEnd.boardType = type;
        job.frontEnd.converterType = converter;
        job.frontEnd.centralKHz = std::clamp(job.channelRfKHz, 950000.0, 2150000.0);
        for (const std::uint8_t kind : {kindIq8, kindIq16, kindClock, kindDebug}) {
            job.kind = kind;
            iq.fill(job, buffer.data(), buffer.size());
        }
        band.fill(job.frontEnd, adc.data(), adc.size());

        DecoderState dec;
        dec.centralKHz = job.frontEnd.centralKHz;
        dec.ch[0].carrierKHz = job.channelRfKHz;
        dec.ch[0].clockKHz = clock;
        const ChannelLock lock = channelLock(scene, job.frontEnd, dec.ch[0]);
        const double ber = bitErrorRate(lock);
        if (!(ber >= 0 && ber <= 0.5))
            std::abort();
        (void)syncRecord(lock, k % 2 == 1);
        (void)gainReadings(scene, job.frontEnd, dec, 0);
    }
    return 0;
}
