#pragma once

// The data the board's DMA channels carry, generated buffer by buffer:
// the IQ output of the current channel (ADC samples, IQ 8 or 16 bits,
// clock analysis, debug counter) and the decoders' output bytes.

#include "Scene.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ardyn::sim {

// IQ output kinds (the data-channel record's kind).
enum IqKind : std::uint8_t { kindAdc = 0, kindIq8 = 1, kindIq16 = 2, kindClock = 4, kindDebug = 5 };

// What the IQ DMA channel carries, as set up when a buffer is made.
struct IqJob {
    std::uint8_t kind = kindIq16;
    int channel = 0;
    double clockKHz = 1000;        // the channel's clock
    double channelRfKHz = 1000000; // RF the channel is tuned to
    FrontEnd frontEnd;
    bool carrierTracking = true;
    bool clockTracking = true;
    bool directWay = false;        // DirectWay burst start/end marks instead of the correlator mark
    bool correlatorMatches = true; // the loaded correlator detects this carrier's bursts
    std::uint32_t gateWords = 0;   // after a detection, none for this many words
};

// A carrier wider than this many symbols per sample of a channel's band is
// made as the noise it looks like there, not symbol by symbol.
inline constexpr double kMaxShapedSymbolsPerSample = 32;

// Bytes per second of an IQ kind for a channel clock (kHz); ADC at the front end's rate.
double iqBytesPerSecond(std::uint8_t kind, double clockKHz, const FrontEnd& fe);

class IqStream {
public:
    explicit IqStream(const Scene& scene) : scene_(scene) {}
    void reset();
    void fill(const IqJob& job, std::uint8_t* dst, std::size_t bytes);

    // Complex samples of a channel before packing (kinds 1 and 2), with the
    // burst marks in flags: bit 0 burst start, bit 1 burst end. Exposed for
    // the benchmark and tests.
    void synthesize(const IqJob& job, std::size_t count, std::vector<cf>& out,
                    std::vector<std::uint8_t>& flags);

private:
    void fillClockAnalysis(const IqJob& job, std::int16_t* dst, std::size_t values);

    const Scene& scene_;
    std::int64_t sample_ = 0; // absolute index of the next sample
    std::int64_t lastDetection_ = INT64_MIN / 2;
    std::uint32_t debugCounter_ = 0;
    std::uint64_t noisePos_ = 0;
    std::vector<cf> samples_;
    std::vector<cf> symbols_;
    std::vector<std::uint8_t> flags_;
};

// The ADC's real samples of the whole input band (kind 0).
class AdcStream {
public:
    explicit AdcStream(const Scene& scene) : scene_(scene) {}
    void reset() { sample_ = 0; }
    void fill(const FrontEnd& fe, std::int16_t* dst, std::size_t count);

private:
    const Scene& scene_;
    std::int64_t sample_ = 0;
    std::uint64_t noisePos_ = 7;
    std::vector<float> acc_;
    std::vector<cf> baseband_;
    std::vector<cf> symbols_;
};

// Decoder output: a PRBS-31 byte stream per channel. One stream carries one
// channel, or several channels interleaved word by word (4 bytes) in
// ascending channel order.
struct DmdJob {
    std::vector<int> channels;
    std::vector<std::uint64_t> epochs; // a channel's stream restarts when its epoch changes
    std::vector<bool> reverseBits;
};

class DmdStream {
public:
    void fill(const DmdJob& job, std::uint8_t* dst, std::size_t bytes);

private:
    struct Channel {
        std::uint64_t epoch = ~0ULL;
        std::uint32_t state = 0;
    };
    Channel channels_[8];
    std::size_t nextWord_ = 0;
};

// Bytes per second of decoder output for a clock (kHz), bits per symbol and code rate.
double dmdBytesPerSecond(double clockKHz, int bitsPerSymbol, double codeRate);

// Adds amp * sum_m a_m p(u_i - m) * exp(j(phase + 2 pi cycles i)) to out[i],
// with u_i = u0 + i * step symbols of carrier c.
void addShapedCarrier(const Carrier& c, const PulseTable& pulse, double u0, double step, double amp,
                      double phase, double cyclesPerSample, cf* out, std::size_t n,
                      std::vector<cf>& symbolScratch);

} // namespace ardyn::sim
