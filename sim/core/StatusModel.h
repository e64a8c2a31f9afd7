#pragma once

// The board's status as the decoder library reports it: synchronisation
// records, bit error rate and gain readings, derived from how close each
// channel's carrier and clock are to a carrier of the scene and from the
// levels the front end sees.

#include "BoardState.h"
#include "Scene.h"

#include <cstdint>

namespace ardyn::sim {

struct ChannelLock {
    const Carrier* carrier = nullptr; // the carrier the channel locked to
    double carrierError = 0;          // |carrier offset| / lock tolerance, 0 .. 1
    double clockError = 0;            // |clock offset| / lock tolerance, 0 .. 1
};

ChannelLock channelLock(const Scene& scene, const FrontEnd& fe, const ChannelState& ch);

// Es/N0 in dB after the loss that a carrier or clock offset inside the lock
// range causes (up to 6 dB each at the edge of the range).
double effectiveEsN0(const ChannelLock& lock);

// Bit error rate at the decoder input: 0.5 without lock, else the uncoded
// rate of the carrier's modulation at the effective Es/N0.
double bitErrorRate(const ChannelLock& lock);

TSyncStatusRecord syncRecord(const ChannelLock& lock, bool directWay);

// Input level of the front end and of a channel's band, dB over the noise
// density of one kHz.
double inputLevelDb(const Scene& scene, const FrontEnd& fe);
double channelLevelDb(const Scene& scene, const FrontEnd& fe, const ChannelState& ch);

// dB per step of the first stage's attenuator: 0.5 on converters of type 3
// and above (their attenuation code), 2 on older ones.
double attenuatorStepDb(int converterType);

TGCValuesRecord gainReadings(const Scene& scene, const FrontEnd& fe, const DecoderState& dec,
                             int channel);

} // namespace ardyn::sim
