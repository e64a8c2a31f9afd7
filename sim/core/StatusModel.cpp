#include "StatusModel.h"

#include "Constellation.h"

#include <algorithm>
#include <cmath>

namespace ardyn::sim {

namespace {

double q(double x) {
    return 0.5 * std::erfc(x / std::sqrt(2.0));
}

} // namespace

ChannelLock channelLock(const Scene& scene, const FrontEnd& fe, const ChannelState& ch) {
    ChannelLock lock;
    if (ch.carrierKHz <= 0 || ch.clockKHz <= 0)
        return lock;
    const double rf = fe.channelRf(ch.carrierKHz);
    lock.carrier = lockedCarrier(scene, fe, rf, ch.clockKHz);
    if (lock.carrier) {
        const double rate = lock.carrier->symbolRateKHz();
        lock.carrierError =
            std::fabs(lock.carrier->frequencyKHz() - rf) / (kCarrierLockFraction * rate);
        lock.clockError = std::fabs(ch.clockKHz - rate) / (kClockLockFraction * rate);
    }
    return lock;
}

double effectiveEsN0(const ChannelLock& lock) {
    if (!lock.carrier)
        return -100;
    return lock.carrier->config().esn0Db - 6 * lock.carrierError * lock.carrierError -
           6 * lock.clockError * lock.clockError;
}

double bitErrorRate(const ChannelLock& lock) {
    if (!lock.carrier)
        return 0.5;
    const double es = std::pow(10.0, effectiveEsN0(lock) / 10);
    double ber = 0.5;
    switch (bitsPerSymbol(lock.carrier->config().modulation)) {
    case 1:
        ber = q(std::sqrt(2 * es));
        break;
    case 2:
        ber = q(std::sqrt(es));
        break;
    case 3:
        ber = 2 * q(std::sqrt(2 * es) * std::sin(3.14159265358979 / 8)) / 3;
        break;
    default:
        ber = 0.75 * q(std::sqrt(es / 5));
        break;
    }
    return std::min(ber, 0.5);
}

TSyncStatusRecord syncRecord(const ChannelLock& lock, bool directWay) {
    TSyncStatusRecord r{};
    if (!lock.carrier)
        return r;
    r.flags[0] = 1;
    if (directWay) {
        r.flags[1 + std::clamp(lock.carrier->config().dwCodeRate, 0, 3)] = 1;
    } else {
        r.flags[1] = 1;
        r.flags[2] = 1; // carrier loop locked
        r.flags[3] = 1; // clock loop locked
    }
    return r;
}

double inputLevelDb(const Scene& scene, const FrontEnd& fe) {
    double power = fe.ifBandwidthKHz();
    for (const Carrier& c : scene) {
        if (fe.passes(c))
            power += c.power();
    }
    return 10 * std::log10(power);
}

double channelLevelDb(const Scene& scene, const FrontEnd& fe, const ChannelState& ch) {
    const double clock = ch.clockKHz > 0 ? ch.clockKHz : 1000;
    double power = 2 * clock;
    const double rf = fe.channelRf(ch.carrierKHz);
    for (const Carrier& c : scene) {
        if (fe.passes(c) && std::fabs(c.frequencyKHz() - rf) < clock)
            power += c.power();
    }
    return 10 * std::log10(power);
}

double attenuatorStepDb(int converterType) {
    return converterType >= 3 ? 0.5 : 2.0;
}

TGCValuesRecord gainReadings(const Scene& scene, const FrontEnd& fe, const DecoderState& dec,
                             int channel) {
    TGCValuesRecord r{};
    const double input = inputLevelDb(scene, fe);

    // First stage: the attenuator (hard, dB) keeps the converter's output
    // level, the digital stage (soft, dB) trims it. Converters of type 3 and
    // above set and report their attenuation as a code of 0.5 dB steps; older
    // ones take the attenuator in steps of 2 dB. Set by hand, the attenuator
    // is read back in the same unit, so a manual setting holds the reading.
    double hard = std::clamp(input - 30, 0.0, 50.0);
    double soft = std::clamp(12 + (55 - input) / 2, 0.0, 31.0);
    bool overload = false;
    if (dec.gc1.manual) {
        hard = dec.gc1.attenuator * attenuatorStepDb(fe.converterType);
        soft = dec.gc1.gain / 128.0;
        overload = input - hard > 45;
    }
    r.converterAttenuation =
        static_cast<std::uint32_t>(std::clamp(std::lround(hard / 0.5), 0L, 127L));
    if (dec.gc1.manual)
        r.converterAttenuation = dec.gc1.attenuator;
    r.hard = hard;
    r.soft = soft;
    r.stage1Overload = overload ? 1 : 0;

    // Second stage: gain x dB (1 .. 50) that brings the channel's band to the
    // threshold; its code is 4096 * 10^(-x/20).
    const ChannelState& ch = dec.ch[channel];
    double x;
    if (ch.gc2.manual) {
        const double code = ch.gc2.gain / 8.0;
        x = code > 0 ? -20 * std::log10(code / 4096.0) : 60;
    } else {
        const double threshold = ch.gc2.threshold > 0 ? ch.gc2.threshold : 14000;
        x = 60 - channelLevelDb(scene, fe, ch) + 20 * std::log10(threshold / 14000.0);
        x = std::clamp(x, 1.0, 50.0);
    }
    r.stage2Gain = x;
    r.stage2Code = static_cast<std::uint32_t>(std::ceil(4096 * std::pow(10.0, -x / 20)));
    return r;
}

} // namespace ardyn::sim
