/*
 * Turns carrier settings into symbol streams that can be read at any index, and decides what the
 * front end passes and which carrier a channel locks to. The Carrier constructor settles burst
 * timing, start phase and offset from the settings and the seed; symbolAt() then works from the
 * index alone, so symbols can be asked for in any order.
 */
#include "Scene.h"

#include "DecoderTables.h"
#include "Random.h"

#include <cmath>

namespace ardyn::sim {

Carrier::Carrier(const CarrierConfig& config, std::uint64_t seed)
    : cfg_(config), constellation_(config.modulation),
      rrc_(std::make_shared<PulseTable>(PulseTable::Shape::RootRaisedCosine, config.rolloff)),
      rc_(std::make_shared<PulseTable>(PulseTable::Shape::RaisedCosine, config.rolloff)),
      seed_(seed) {
    if (cfg_.kind == BurstKind::Bursts) {
        if (cfg_.atdma) {
            const auto burst = atdmaBurst(cfg_.atdma->data(), cfg_.modulation);
            // Without a usable burst description period_ stays 0, and the carrier then behaves as
            // a continuous one.
            if (burst) {
                period_ = burst->periodSymbols();
                length_ = burst->burstSymbols();
            }
        } else {
            period_ = cfg_.burstPeriodSymbols;
            length_ = cfg_.burstLengthSymbols;
        }
    }
    phase_ = 2 * 3.14159265358979323846 * unitFromHash(splitmix64(seed ^ 0xF00D));
    offset_ = static_cast<std::int64_t>(splitmix64(seed ^ 0xBEEF) % 100000);
    if (period_ > 0)
        offset_ -= offset_ % period_; // bursts start on whole periods of the carrier's own time
}

double Carrier::power() const {
    return std::pow(10.0, cfg_.esn0Db / 10.0) * cfg_.symbolRateKHz;
}

cf Carrier::symbolAt(std::int64_t k) const {
    if (period_ > 0) {
        const std::int64_t pos = mod(k);
        if (pos >= length_)
            return {0, 0};
        if (pos < kUniqueWordSymbols) {
            // The unique word goes out from its top bit, and a set bit gives -1: 0x1ACFFC1D starts
            // with bits 0001, so the first four signs are +, +, +, -.
            const int bit = 31 - static_cast<int>(pos);
            const float i = ((cfg_.uniqueWordI >> bit) & 1) ? -1.0f : 1.0f;
            const float q = ((cfg_.uniqueWordQ >> bit) & 1) ? -1.0f : 1.0f;
            if (bitsPerSymbol(cfg_.modulation) == 1)
                return {i, 0};
            return cf(i, q) * 0.70710678f;
        }
    }
    const std::uint64_t h =
        splitmix64(seed_ ^ static_cast<std::uint64_t>(k) * 0x9E3779B97F4A7C15ULL);
    return constellation_.point(static_cast<std::uint32_t>(h >> 32), k);
}

Scene buildScene(const SimConfig& config) {
    Scene scene;
    std::uint64_t i = 0;
    // A carrier's seed depends on its position in the list, so inserting one changes the streams
    // of those after it.
    for (const auto& c : config.carriers)
        scene.emplace_back(c, splitmix64(config.seed + 7919 * ++i));
    return scene;
}

bool FrontEnd::passes(const Carrier& c) const {
    const double centre = lBand() ? centralKHz : referenceKHz;
    return std::fabs(c.frequencyKHz() - centre) <= ifBandwidthKHz() / 2;
}

double FrontEnd::adcFrequency(double rfKHz) const {
    if (lBand()) {
        // The converter puts the central frequency at a quarter of the sample
        // rate; converters of type 5 and above invert the spectrum.
        const double offset = rfKHz - centralKHz;
        // At 280000 kHz sampling, a carrier 5000 kHz above the centre lands at 65000 when
        // inverted.
        return sampleRateKHz() / 4 + (converterType >= 5 ? -offset : offset);
    }
    return centralKHz + (rfKHz - referenceKHz);
}

// The result points into scene, so it must not outlive that vector or a change to its elements'
// storage.
const Carrier* lockedCarrier(const Scene& scene, const FrontEnd& fe, double rfKHz,
                             double clockKHz) {
    const Carrier* best = nullptr;
    double bestDistance = 0;
    for (const Carrier& c : scene) {
        const double rate = c.symbolRateKHz();
        const double df = std::fabs(c.frequencyKHz() - rfKHz);
        if (df > kCarrierLockFraction * rate ||
            std::fabs(clockKHz - rate) > kClockLockFraction * rate)
            continue;
        if (c.config().esn0Db < 3 || !fe.passes(c))
            continue;
        // Distance is relative to the symbol rate: 30 kHz off a 2000 kHz carrier (0.015) beats 8
        // kHz off a 400 kHz one (0.02). On a tie the earlier carrier stays.
        const double distance = df / rate;
        if (!best || distance < bestDistance) {
            best = &c;
            bestDistance = distance;
        }
    }
    return best;
}

} // namespace ardyn::sim
