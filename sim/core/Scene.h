#pragma once

// The signal scene at run time: carriers with their symbol streams, and the
// board's front end that maps RF frequencies to what a channel or the ADC sees.

#include "Constellation.h"
#include "PulseTable.h"
#include "SimConfig.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace ardyn::sim {

// Length of a burst's unique word in symbols.
inline constexpr int kUniqueWordSymbols = 32;

class Carrier {
public:
    Carrier(const CarrierConfig& config, std::uint64_t seed);

    const CarrierConfig& config() const { return cfg_; }
    double frequencyKHz() const { return cfg_.frequencyKHz; }
    double symbolRateKHz() const { return cfg_.symbolRateKHz; }
    bool bursty() const { return period_ > 0; }
    std::int64_t periodSymbols() const { return period_; }
    std::int64_t burstSymbols() const { return length_; }
    // Power relative to a noise density of 1 per kHz: Es/N0 times the symbol rate.
    double power() const;
    // Symbol k (unit average energy); zero between bursts.
    cf symbolAt(std::int64_t k) const;
    // True when symbol k is the first of a burst.
    bool burstStartsAt(std::int64_t k) const { return bursty() && mod(k) == 0; }
    // Start phase and symbol offset of this carrier (fixed per run).
    double phase() const { return phase_; }
    std::int64_t symbolOffset() const { return offset_; }

    const PulseTable& transmitPulse() const { return *rrc_; }
    const PulseTable& matchedPulse() const { return *rc_; }
    const Constellation& constellation() const { return constellation_; }

private:
    std::int64_t mod(std::int64_t k) const {
        const std::int64_t r = k % period_;
        return r < 0 ? r + period_ : r;
    }

    CarrierConfig cfg_;
    Constellation constellation_;
    std::shared_ptr<PulseTable> rrc_, rc_;
    std::int64_t period_ = 0;
    std::int64_t length_ = 0;
    std::uint64_t seed_;
    double phase_;
    std::int64_t offset_;
};

using Scene = std::vector<Carrier>;

Scene buildScene(const SimConfig& config);

// The board's front end as the signal sees it. The input mode follows the
// central frequency: at 500 MHz and above the L-band converter (the central
// frequency is the converter's), below it an IF input whose centre is the
// central frequency and where the scene's reference RF lies.
struct FrontEnd {
    double centralKHz = 1000000;
    double referenceKHz = 1000000;
    int boardType = 30;
    int converterType = 5;

    bool lBand() const { return centralKHz >= 500000; }
    double sampleRateKHz() const { return wideband() ? 280000 : 186666.667; }
    double ifBandwidthKHz() const { return wideband() ? 110000 : 72000; }
    bool wideband() const { return boardType == 30 && converterType >= 5; }

    // RF frequency that a channel tuned to carrierKHz receives.
    double channelRf(double carrierKHz) const {
        return lBand() ? carrierKHz : carrierKHz - centralKHz + referenceKHz;
    }
    // True when the front end's filter passes a carrier.
    bool passes(const Carrier& c) const;
    // Frequency of a carrier in the ADC's real samples (before folding).
    double adcFrequency(double rfKHz) const;
};

// Which carrier a channel tuned to rfKHz with clock clockKHz has locked to,
// if any: carrier within 3 % of its symbol rate, clock within 1 %, Es/N0 of
// at least 3 dB, passed by the front end. The closest such carrier wins.
const Carrier* lockedCarrier(const Scene& scene, const FrontEnd& fe, double rfKHz, double clockKHz);

inline constexpr double kCarrierLockFraction = 0.03;
inline constexpr double kClockLockFraction = 0.01;

} // namespace ardyn::sim
