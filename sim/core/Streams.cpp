/*
 * Turns a scene of carriers into the bytes of successive DMA buffers. IqStream::fill chooses by
 * job kind between clock-analysis values, debug words and complex samples from synthesize, which
 * it packs with their marks; AdcStream::fill makes real samples of the whole input band, and
 * DmdStream::fill writes pseudo-random bytes. Both carrier paths build their signal with
 * addShapedCarrier, which adds onto a cleared buffer, and then add noise. Symbol positions and
 * phases are derived from the absolute index sample_, so consecutive buffers join without a jump.
 * synthesize reads that index but leaves moving it to fill, so calling it directly does not
 * advance the stream.
 */
#include "Streams.h"

#include "Noise.h"
#include "Random.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ardyn::sim {

namespace {

constexpr double kTwoPi = 2 * 3.14159265358979323846;
constexpr float kRawRms = 16000.0f;   // complex rms of a channel's raw baseband
constexpr float kAdcRms = 3000.0f;    // rms of the ADC's real samples
constexpr float kClockLine = 8000.0f; // amplitude of the clock-error line
constexpr float kClockNoise = 700.0f;

// Limits come before rounding, because a cast of a larger value to 16 bits would wrap: 40000 gives
// 32767, not a negative number.
std::int16_t saturate(float v) {
    if (v > 32767.0f)
        return 32767;
    if (v < -32768.0f)
        return -32768;
    return static_cast<std::int16_t>(std::lrintf(v));
}

// Takes bits from the low end and pushes them in at the low end of r, so the first one taken ends
// up highest: 0x13 becomes 0xC8.
std::uint8_t reversedBits(std::uint8_t b) {
    std::uint8_t r = 0;
    for (int i = 0; i < 8; ++i)
        r = static_cast<std::uint8_t>((r << 1) | ((b >> i) & 1));
    return r;
}

// Phase of cycles * n reduced to one turn, in radians (exact for large n).
double turnPhase(double cyclesPerSample, std::int64_t n) {
    // Subtracting the floor also folds negative frequencies into one positive turn: -0.25 cycles
    // becomes 0.75, which is 1.5 pi.
    const double cycles = cyclesPerSample * static_cast<double>(n);
    return kTwoPi * (cycles - std::floor(cycles));
}

} // namespace

namespace {

// addShapedCarrier over one block of samples: the block's symbols are made
// once into the scratch vector.
void shapeBlock(const Carrier& c, const PulseTable& pulse, double u0, double step, double amp, double phase,
                double cyclesPerSample, cf* out, std::size_t n, std::vector<cf>& symbols) {
    constexpr int H = PulseTable::kHalfSpan;
    // n must be at least 1, since n - 1 is unsigned; the caller's loop does not run for an empty
    // buffer.
    const double uLast = u0 + step * static_cast<double>(n - 1);
    // A sample at u reads symbols from floor(u) - H + 1 upwards, and one further when its pulse
    // phase rounds over to the next symbol. The range is padded at both ends so that those reads
    // stay inside the scratch vector.
    const std::int64_t mFirst = static_cast<std::int64_t>(std::floor(u0)) - H;
    const std::int64_t mLast = static_cast<std::int64_t>(std::floor(uLast)) + H + 2;
    symbols.resize(static_cast<std::size_t>(mLast - mFirst + 1));
    for (std::int64_t m = mFirst; m <= mLast; ++m)
        symbols[static_cast<std::size_t>(m - mFirst)] = c.symbolAt(m);

    // The phasor carries the amplitude and is advanced by one complex multiplication per sample,
    // which saves a sine and cosine each time. It is kept in double so that rounding builds up
    // slowly.
    std::complex<double> rot = std::polar(static_cast<double>(amp), phase);
    const std::complex<double> rotStep = std::polar(1.0, kTwoPi * cyclesPerSample);
    const cf* sym = symbols.data();
    for (std::size_t i = 0; i < n; ++i) {
        const double u = u0 + step * static_cast<double>(i);
        std::int64_t mc = static_cast<std::int64_t>(std::floor(u));
        // The fraction of a symbol is rounded to the nearest tabulated pulse phase. Just below a
        // whole symbol this gives kPhases itself, which has no place in the table and means phase
        // 0 of the following symbol.
        int p = static_cast<int>((u - static_cast<double>(mc)) * PulseTable::kPhases + 0.5);
        if (p == PulseTable::kPhases) {
            p = 0;
            ++mc;
        }
        const float* taps = pulse.taps(p);
        // Makes s[0] symbol mc - H + 1, so that tap j weights symbol mc - H + 1 + j.
        const cf* s = sym + (mc - H + 1 - mFirst);
        float re = 0, im = 0;
        for (int j = 0; j < PulseTable::kTaps; ++j) {
            re += s[j].real() * taps[j];
            im += s[j].imag() * taps[j];
        }
        const cf r(static_cast<float>(rot.real()), static_cast<float>(rot.imag()));
        out[i] += cf(re, im) * r;
        rot *= rotStep;
        if ((i & 1023) == 1023) // keep the phasor's length at amp
            rot *= amp / std::abs(rot);
    }
}

} // namespace

void addShapedCarrier(const Carrier& c, const PulseTable& pulse, double u0, double step, double amp,
                      double phase, double cyclesPerSample, cf* out, std::size_t n,
                      std::vector<cf>& symbols) {
    // Block by block, so that the symbols held at once stay few whatever the
    // buffer's length.
    constexpr std::size_t kBlock = 4096;
    // For n = 10000 the blocks are 4096, 4096 and 1808 samples long. Position and phase are
    // computed afresh from start for each one, so the rounding error of the running phasor ends
    // with its block.
    for (std::size_t start = 0; start < n; start += kBlock) {
        const std::size_t len = std::min(kBlock, n - start);
        const double cycles = cyclesPerSample * static_cast<double>(start);
        shapeBlock(c, pulse, u0 + step * static_cast<double>(start), step, amp,
                   phase + kTwoPi * (cycles - std::floor(cycles)), cyclesPerSample, out + start, len, symbols);
    }
}

double iqBytesPerSecond(std::uint8_t kind, double clockKHz, const FrontEnd& fe) {
    // Apart from the ADC, the rate is samples per clock times bytes per sample. A 1000 kHz clock
    // gives 4,000,000 bytes per second for 8-bit IQ, 8,000,000 for 16-bit IQ and debug words, and
    // 2,000,000 for clock analysis, which has one 16-bit value per clock. An unknown kind gives 0,
    // so check before dividing by the result.
    switch (kind) {
    case kindAdc:
        return fe.sampleRateKHz() * 1000.0 * 2;
    case kindIq8:
        return 2 * clockKHz * 1000.0 * 2;
    case kindIq16:
    case kindDebug:
        return 2 * clockKHz * 1000.0 * 4;
    case kindClock:
        return clockKHz * 1000.0 * 2;
    default:
        return 0;
    }
}

double dmdBytesPerSecond(double clockKHz, int bitsPerSymbol, double codeRate) {
    // 1000 kHz with 2 bits per symbol at code rate 0.5 gives 125,000 bytes per second.
    return clockKHz * 1000.0 * bitsPerSymbol * codeRate / 8.0;
}

// The debug counter and the noise position are not rewound, so they run on across a reset.
void IqStream::reset() {
    sample_ = 0;
    // Far enough back that the first burst is not gated, yet only half the minimum, so that
    // subtracting it from a sample index cannot overflow.
    lastDetection_ = INT64_MIN / 2;
}

void IqStream::synthesize(const IqJob& job, std::size_t count, std::vector<cf>& out,
                          std::vector<std::uint8_t>& flags) {
    out.assign(count, cf(0, 0));
    flags.assign(count, 0);
    const double fs = 2 * job.clockKHz; // samples per ms
    const NoiseTable& noise = NoiseTable::instance();
    // The position moves on with each call, so that successive buffers do not start at the same
    // noise value.
    const std::uint64_t noiseStart = splitmix64(++noisePos_);

    const Carrier* locked = lockedCarrier(scene_, job.frontEnd, job.channelRfKHz, job.clockKHz);
    if (locked && job.carrierTracking) {
        // Demodulated: the matched filter leaves only this carrier, derotated;
        // with clock tracking the samples fall on half-symbol instants.
        const Carrier& c = *locked;
        const double rate = c.symbolRateKHz();
        // With clock tracking the step is half a symbol whatever the set clock. Without it a clock
        // error shows as drift: 1010 kHz symbols on a 1000 kHz clock give 0.505 symbols per
        // sample, one symbol of slip in 200 samples.
        const double step = job.clockTracking ? 0.5 : rate / fs;
        const double u0 =
            static_cast<double>(c.symbolOffset()) + step * static_cast<double>(sample_);
        // What the tracking leaves of the carrier's error turns the symbols.
        const double residual = c.config().residualHz / 1000.0 / fs; // cycles per sample
        // The level is in dB of power, hence the 20 for an amplitude: -6 dB is about half of
        // kSymbolRms.
        const auto rms = static_cast<float>(kSymbolRms * std::pow(10.0, c.config().levelDb / 20));
        // The residual turns the constellation slowly: 100 Hz at a 1000 kHz clock is 0.00005
        // cycles per sample, one turn in 20,000 samples or 10 ms.
        addShapedCarrier(c, c.matchedPulse(), u0, step, rms, turnPhase(residual, sample_), residual,
                         out.data(), count, symbols_);
        const float sigma =
            rms / std::sqrt(2.0f * static_cast<float>(std::pow(10.0, c.config().esn0Db / 10)));
        for (std::size_t i = 0; i < count; ++i)
            out[i] += noise.at(noiseStart + i) * sigma;

        if (c.bursty() && (job.correlatorMatches || job.directWay)) {
            // Bursts that start in this buffer, or (for their end mark) that
            // started in an earlier one and end in this one.
            const std::int64_t period = c.periodSymbols();
            const double uLast = u0 + step * static_cast<double>(count - 1);
            // A burst that began up to its own length before this buffer can still end inside it,
            // so DirectWay starts the search that much earlier.
            const std::int64_t lookBack = job.directWay ? c.burstSymbols() : 0;
            std::int64_t m = static_cast<std::int64_t>(std::ceil(u0)) - lookBack;
            std::int64_t r = m % period;
            // The remainder is negative for a negative m, so it is brought into 0 .. period - 1
            // before m is raised to a multiple of the period, where bursts start. With period 100,
            // m = 250 moves to 300 and m = -30 moves to 0.
            if (r < 0)
                r += period;
            if (r)
                m += period - r;
            const auto indexOf = [&](double u) {
                return static_cast<std::int64_t>(std::llround((u - u0) / step));
            };
            const auto inBuffer = [&](std::int64_t i) {
                return i >= 0 && i < static_cast<std::int64_t>(count);
            };
            for (; static_cast<double>(m) <= uLast; m += period) {
                const std::int64_t i = indexOf(static_cast<double>(m));
                // Start and end are tested separately because a burst can have one of them outside
                // the buffer. The end mark goes one burst length after the start, and this path
                // neither applies the gate nor changes lastDetection_.
                if (job.directWay) {
                    const std::int64_t e = indexOf(static_cast<double>(m + c.burstSymbols()));
                    if (inBuffer(i))
                        flags[static_cast<std::size_t>(i)] |= 1;
                    if (inBuffer(e))
                        flags[static_cast<std::size_t>(e)] |= 2;
                    continue;
                }
                if (!inBuffer(i))
                    continue;
                // The gate is measured in absolute samples, so it holds across buffers. A
                // suppressed burst does not renew it: with gateWords 3000 and bursts at 0, 2000
                // and 4000, the first and the last are marked.
                const std::int64_t absolute = sample_ + i;
                if (job.gateWords > 0 &&
                    absolute - lastDetection_ < static_cast<std::int64_t>(job.gateWords))
                    continue;
                lastDetection_ = absolute;
                flags[static_cast<std::size_t>(i)] |= 1;
            }
        }
        return;
    }

    // Not demodulated: the channel's band as received, mixed down by the
    // channel's carrier and sampled at twice its clock.
    double density = 1; // noise density per kHz in the sampled band
    double total = 0;   // power of the carriers shaped here
    struct InBand {
        const Carrier* c;
        double offset;
    };
    std::vector<InBand> inBand;
    for (const Carrier& c : scene_) {
        const double offset = c.frequencyKHz() - job.channelRfKHz;
        // Half the occupied width, roll-off included. A carrier of 1000 kHz and roll-off 0.2
        // reaches 600 kHz to either side, so at fs = 2000 it still counts with its centre 1600 kHz
        // away.
        const double halfWidth = c.symbolRateKHz() * (1 + c.config().rolloff) / 2;
        if (!job.frontEnd.passes(c) || std::fabs(offset) > fs / 2 + halfWidth)
            continue;
        // A carrier many symbols wide per sample is, in so narrow a band, a
        // rise of the noise floor by its spectral density.
        if (c.symbolRateKHz() / fs > kMaxShapedSymbolsPerSample) {
            // Such a carrier enters total through density below, not through its own power. Power
            // 40000 spread over 40000 kHz adds 1 to the density and so doubles the basic floor.
            density += c.power() / c.symbolRateKHz();
            continue;
        }
        inBand.push_back({&c, offset});
        total += c.power();
    }
    // Signal and noise are scaled together to a fixed rms, so a strong neighbour lowers everything
    // else. With noise alone the total is density * fs, and each component gets about 11,300.
    total += density * fs;
    const double gain = kRawRms / std::sqrt(total);
    for (const auto& [c, offset] : inBand) {
        const double step = c->symbolRateKHz() / fs;
        const double u0 =
            static_cast<double>(c->symbolOffset()) + step * static_cast<double>(sample_);
        const double cycles = offset / fs;
        addShapedCarrier(
            *c, c->transmitPulse(), u0, step, static_cast<float>(gain * std::sqrt(c->power())),
            c->phase() + turnPhase(cycles, sample_), cycles, out.data(), count, symbols_);
    }
    const float sigma = static_cast<float>(gain * std::sqrt(density * fs / 2));
    for (std::size_t i = 0; i < count; ++i)
        out[i] += noise.at(noiseStart + i) * sigma;
}

void IqStream::fillClockAnalysis(const IqJob& job, std::int16_t* dst, std::size_t values) {
    // A real sequence at the channel's clock rate with a line at the clock
    // error, when a carrier is close enough for the analysis to see it.
    const NoiseTable& noise = NoiseTable::instance();
    const std::uint64_t noiseStart = splitmix64(++noisePos_);
    double error = 0;
    bool line = false;
    // The first carrier in scene order that fits is taken. One of 1000 kHz must lie within 100 kHz
    // of the tuned RF and 200 kHz of the set clock.
    for (const Carrier& c : scene_) {
        const double rate = c.symbolRateKHz();
        if (std::fabs(c.frequencyKHz() - job.channelRfKHz) <= 0.1 * rate &&
            std::fabs(job.clockKHz - rate) <= 0.2 * rate && job.frontEnd.passes(c)) {
            error = job.clockKHz - rate;
            line = true;
            break;
        }
    }
    // There is one value per clock, so the error is divided by the clock itself: 1010 kHz against
    // 1000 gives a turn in 101 values. The cosine is the same for either sign of the error, and an
    // exact clock leaves a constant offset of kClockLine.
    const double cycles = error / job.clockKHz;
    for (std::size_t i = 0; i < values; ++i) {
        // One complex noise value serves two outputs, its real part the even one and its imaginary
        // part the odd one.
        float v = kClockNoise * noise.at(noiseStart + i / 2).real();
        if (i & 1)
            v = kClockNoise * noise.at(noiseStart + i / 2).imag();
        if (line)
            v += kClockLine * static_cast<float>(std::cos(
                                  turnPhase(cycles, sample_ + static_cast<std::int64_t>(i))));
        dst[i] = saturate(v);
    }
    // The index counts values here, one per clock, while fill moves the same index by complex
    // samples, two per clock.
    sample_ += static_cast<std::int64_t>(values);
}

void IqStream::fill(const IqJob& job, std::uint8_t* dst, std::size_t bytes) {
    if (job.kind == kindClock) {
        fillClockAnalysis(job, reinterpret_cast<std::int16_t*>(dst), bytes / 2);
        return;
    }
    if (job.kind == kindDebug) {
        // Debug output: 32-bit words of the channel number (high byte) and a
        // 24-bit counter that continues from buffer to buffer.
        for (std::size_t w = 0; w < bytes / 4; ++w) {
            // The counter is raised first, so channel 3 starts with 0x03000001; the mask lets it
            // wrap without touching the channel byte. This branch returns without moving sample_.
            const std::uint32_t word =
                (static_cast<std::uint32_t>(job.channel) << 24) | (++debugCounter_ & 0xFFFFFFu);
            std::memcpy(dst + 4 * w, &word, 4);
        }
        return;
    }

    // Kinds not handled above, other than 8-bit IQ, are packed as 16-bit IQ. Trailing bytes that
    // do not fill a sample are left as they were.
    const std::size_t bytesPerSample = job.kind == kindIq8 ? 2 : 4;
    const std::size_t count = bytes / bytesPerSample;
    synthesize(job, count, samples_, flags_);
    const bool e3 = job.frontEnd.boardType == 30;
    for (std::size_t i = 0; i < count; ++i) {
        // Parity comes from the absolute index, so the marks keep alternating after a buffer with
        // an odd number of samples.
        const bool symbolTimed = ((sample_ + static_cast<std::int64_t>(i)) & 1) == 0;
        if (job.kind == kindIq8) {
            // Two signed bytes: I then Q; bit 0 of I marks the symbol-timed sample.
            std::int16_t iv = saturate(samples_[i].real() / 256.0f);
            std::int16_t qv = saturate(samples_[i].imag() / 256.0f);
            iv = static_cast<std::int16_t>(std::clamp<int>(iv, -128, 127) & ~1);
            qv = static_cast<std::int16_t>(std::clamp<int>(qv, -128, 127));
            dst[2 * i] = static_cast<std::uint8_t>(iv | (symbolTimed ? 1 : 0));
            dst[2 * i + 1] = static_cast<std::uint8_t>(qv);
            continue;
        }
        // Low half-word I, high half-word Q; their five low bits carry marks.
        std::uint16_t iv = static_cast<std::uint16_t>(saturate(samples_[i].real())) & 0xFFE0u;
        // Clearing five bits of the two's complement value rounds down to a multiple of 32, so -5
        // becomes -32.
        std::uint16_t qv = static_cast<std::uint16_t>(saturate(samples_[i].imag())) & 0xFFE0u;
        if (symbolTimed)
            iv |= 0x0001;
        const std::uint8_t f = flags_[i];
        if (job.directWay) {
            if (f & 1)
                (e3 ? iv : qv) |= e3 ? 0x0002 : 0x0010;
            if (f & 2)
                (e3 ? iv : qv) |= e3 ? 0x0004 : 0x0001;
        } else if (f & 1) {
            iv |= 0x0010;
        }
        const std::uint32_t word =
            static_cast<std::uint32_t>(iv) | (static_cast<std::uint32_t>(qv) << 16);
        std::memcpy(dst + 4 * i, &word, 4);
    }
    // Moved once the buffer is packed, since both synthesize and the parity test above count from
    // the old value.
    sample_ += static_cast<std::int64_t>(count);
}

void AdcStream::fill(const FrontEnd& fe, std::int16_t* dst, std::size_t count) {
    const double fs = fe.sampleRateKHz();
    acc_.assign(count, 0.0f);
    double total = fs / 2; // noise over 0 .. fs/2
    for (const Carrier& c : scene_) {
        if (fe.passes(c))
            total += c.power();
    }
    // The total includes the noise, so it stays above zero with no carriers, and a further carrier
    // lowers the level of the others.
    const double gain = kAdcRms / std::sqrt(total);

    for (const Carrier& c : scene_) {
        if (!fe.passes(c))
            continue;
        // The carrier's baseband at 8 samples per symbol, then interpolated
        // to the ADC's instants and moved to its frequency in the samples.
        const double perSample = 8 * c.symbolRateKHz() / fs; // baseband samples per ADC sample
        const double x0 = perSample * static_cast<double>(sample_);
        const std::int64_t j0 = static_cast<std::int64_t>(std::floor(x0));
        // The 2 extra samples cover the interpolation, which reads the neighbour j + 1. With
        // perSample 0.08, 1000 samples from position 0 need j0 = 0 to j1 = 82.
        const std::int64_t j1 =
            static_cast<std::int64_t>(std::floor(x0 + perSample * static_cast<double>(count))) + 2;
        const std::size_t nb = static_cast<std::size_t>(j1 - j0 + 1);
        baseband_.assign(nb, cf(0, 0));
        // Made at unit amplitude and zero frequency, because the loop below applies level and
        // mixing at the ADC's rate. The start is j0 eighths of a symbol, which ties the grid to
        // the absolute position.
        addShapedCarrier(c, c.transmitPulse(),
                         static_cast<double>(c.symbolOffset()) + static_cast<double>(j0) / 8, 0.125,
                         1.0f, 0, 0, baseband_.data(), nb, symbols_);

        const double f = fe.adcFrequency(c.frequencyKHz());
        const double cycles = f / fs;
        // A real sample keeps just one component of the mixed signal, which halves its power; the
        // 2 makes up for that.
        const double amp = gain * std::sqrt(2 * c.power());
        std::complex<double> rot = std::polar(amp, c.phase() + turnPhase(cycles, sample_));
        const std::complex<double> rotStep = std::polar(1.0, kTwoPi * cycles);
        for (std::size_t i = 0; i < count; ++i) {
            const double x = x0 + perSample * static_cast<double>(i) - static_cast<double>(j0);
            const std::size_t j = static_cast<std::size_t>(x);
            const float frac = static_cast<float>(x - static_cast<double>(j));
            const cf v = baseband_[j] * (1 - frac) + baseband_[j + 1] * frac;
            acc_[i] += v.real() * static_cast<float>(rot.real()) -
                       v.imag() * static_cast<float>(rot.imag());
            rot *= rotStep;
            if ((i & 1023) == 1023)
                rot *= amp / std::abs(rot);
        }
    }
    const NoiseTable& noise = NoiseTable::instance();
    const std::uint64_t noiseStart = splitmix64(++noisePos_);
    // Unlike in synthesize the noise power is not split in two, as each real sample carries the
    // whole of it.
    const float sigma = static_cast<float>(gain * std::sqrt(fs / 2));
    for (std::size_t i = 0; i < count; ++i) {
        const auto& n = noise.at(noiseStart + i / 2);
        dst[i] = saturate(acc_[i] + sigma * ((i & 1) ? n.imag() : n.real()));
    }
    sample_ += static_cast<std::int64_t>(count);
}

void DmdStream::fill(const DmdJob& job, std::uint8_t* dst, std::size_t bytes) {
    const std::size_t n = job.channels.size();
    if (n == 0) {
        std::memset(dst, 0, bytes);
        return;
    }
    for (std::size_t k = 0; k < n; ++k) {
        // There are eight slots, so channel numbers that differ by 8 share one state. The epochs
        // and reverseBits lists must be as long as channels, since k indexes them too.
        Channel& ch = channels_[job.channels[k] & 7];
        // A slot starts with epoch ~0, so the first job with another epoch seeds it. An unchanged
        // epoch continues the sequence from the previous buffer.
        if (ch.epoch != job.epochs[k]) {
            ch.epoch = job.epochs[k];
            ch.state = Prbs31(dmdSeedOfChannel(job.channels[k])).state();
        }
    }
    for (std::size_t w = 0; w < bytes / 4; ++w) {
        // The word count runs on between buffers to keep the interleaving: with three channels and
        // four words, the next buffer starts with the second channel.
        const std::size_t k = (nextWord_++) % n;
        Channel& ch = channels_[job.channels[k] & 7];
        Prbs31 prbs(ch.state);
        for (int b = 0; b < 4; ++b) {
            std::uint8_t byte = prbs.nextByte();
            // Reversal changes the byte written, not the generator's state.
            if (job.reverseBits[k])
                byte = reversedBits(byte);
            dst[4 * w + static_cast<std::size_t>(b)] = byte;
        }
        ch.state = prbs.state();
    }
    // Lets a later job with several channels begin at its first one.
    if (n == 1)
        nextWord_ = 0;
}

} // namespace ardyn::sim
