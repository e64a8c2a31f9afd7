// The simulated board: what its DMA channels carry (the IQ and demodulated
// data jobs, their rates and the fillers of the DMA engine).

#include "Board.h"

#include "DriverParameters.h"
#include "StatusModel.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cctype>
#include <cmath>
#include <cstring>

namespace ardyn::sim {

// A disabled route wins over everything else. With an enabled one, startStop 1 runs any kind,
// while kinds 1, 2 and 5 also run without it as long as spectrumMode is zero.
bool Board::iqRunning() const {
    const TDataChannelRecord& r = dec_.iqRoute;
    if (!r.enable)
        return false;
    // Recordings stream; the spectrum's clock gate stops the output.
    return r.startStop == 1 || ((r.kind == 1 || r.kind == 2 || r.kind == 5) && r.spectrumMode == 0);
}

// Gathers by value what the stream needs to fill a buffer, because prepareFill's filler keeps the
// job and uses it after the engine has released its lock.
IqJob Board::iqJob() const {
    IqJob job;
    const std::uint8_t ch = dec_.iqChannel;
    const ChannelState& c = dec_.ch[ch];
    job.kind = dec_.iqRoute.kind;
    job.channel = ch;
    // streamRate falls back to the same 1000 kHz; the two must agree, or the pace would not fit
    // the content.
    job.clockKHz = c.clockKHz > 0 ? c.clockKHz : 1000;
    job.frontEnd = frontEnd();
    job.channelRfKHz = job.frontEnd.channelRf(c.carrierKHz > 0 ? c.carrierKHz : dec_.centralKHz);
    job.carrierTracking = c.pll.carrierTracking != 0;
    job.clockTracking = c.pll.clockTracking != 0;
    job.directWay = dec_.mode == modeDw;
    job.correlatorMatches = true;
    job.gateWords = 0;
    if (c.correlator.size() == sizeof(TCorrelatorRecord)) {
        TCorrelatorRecord r{};
        std::memcpy(&r, c.correlator.data(), sizeof r);
        job.gateWords = r.packetLength;
        if (dec_.mode == modeMch || dec_.mode == modeSwStd || dec_.mode == modeSw7000) {
            // The correlator detects the bursts whose unique word matches under its mask.
            const ChannelLock lock = channelLock(scene_, job.frontEnd, c);
            // XOR leaves the bits that differ and the mask drops the ignored ones: 1010 against
            // 1000 under mask 1101 leaves 0000, a match. Without a carrier nothing matches, so the
            // null test comes first.
            job.correlatorMatches =
                lock.carrier && ((lock.carrier->config().uniqueWordI ^ r.iWord) & r.mask) == 0 &&
                ((lock.carrier->config().uniqueWordQ ^ r.qWord) & r.mask) == 0;
        }
    } else if (dec_.mode == modeMch || dec_.mode == modeSwStd || dec_.mode == modeSw7000) {
        job.correlatorMatches = false; // no correlator loaded
    }
    return job;
}

// Lists the channels that DMA channel d carries. The job's three vectors run in parallel, so they
// grow only through add. An empty job means no output, and streamRate then gives 0.
DmdJob Board::dmdJob(int d) const {
    DmdJob job;
    const bool multi = multiChannelOutput(dec_, cfg_);
    // The routing record of the DMA channel's owner (channel 0 for the
    // board's single output) sets the bit order.
    const auto add = [&](int ch, int owner) {
        job.channels.push_back(ch);
        job.epochs.push_back(dec_.ch[ch].dmdEpoch);
        job.reverseBits.push_back(dec_.ch[owner].dmdRoute.bitReversal != 0);
    };
    const auto routed = [&](int ch) {
        const TDataChannelRecord& r = dec_.ch[ch].dmdRoute;
        return r.enable && (r.kind == 3 || r.kind == 6);
    };
    if (multi) {
        // Even DMA channels map to d / 2, so d = 6 carries channel 3; odd ones get an empty job.
        const int ch = d / 2;
        if (d % 2 == 0 && ch < kSimChannels && routed(ch) && (dec_.channelMask >> ch & 1))
            add(ch, ch);
    } else if (d == 0 && routed(0)) {
        // One decoder output for the board: the channels of the mask, interleaved.
        for (int ch = 0; ch < kSimChannels; ++ch) {
            if (dec_.channelMask >> ch & 1)
                add(ch, 0);
        }
    }
    return job;
}

// The engine divides a buffer's bytes by this rate to get its interval: 50000 bytes at 1000000 per
// second fall due every 50 ms. A rate of 0 leaves the channel unscheduled.
double Board::streamRate(int d) {
    if (d == 1) {
        if (!iqRunning())
            return 0;
        const ChannelState& c = dec_.ch[dec_.iqChannel];
        return iqBytesPerSecond(dec_.iqRoute.kind, c.clockKHz > 0 ? c.clockKHz : 1000, frontEnd());
    }
    const DmdJob job = dmdJob(d);
    double rate = 0;
    for (const int ch : job.channels) {
        const double clock = dec_.ch[ch].clockKHz > 0 ? dec_.ch[ch].clockKHz : 1000;
        rate += dmdBytesPerSecond(clock, channelBitsPerSymbol(dec_, ch), channelCodeRate(dec_, ch));
    }
    return rate;
}

// The engine calls this under its lock for each due buffer but runs the filler after releasing it.
// Fillers therefore capture copies and stream pointers, not dec_, and what they point to must
// outlive them.
DmaSource::Filler Board::prepareFill(int d) {
    if (sim_.content == Content::Counter) {
        // The stream's position is the generator thread's alone.
        std::uint64_t* position = &contentPositions_[static_cast<std::size_t>(d) % contentPositions_.size()];
        return [d, position](std::uint8_t* dst, std::size_t bytes) {
            // Goes bytewise to a word boundary, then by whole words, then bytewise again, so the
            // sequence continues across buffers of any size. From position 5, 20 bytes are 3
            // single bytes, two words and 1 last byte.
            std::size_t i = 0;
            for (; i < bytes && *position % 8 != 0; ++i, ++*position)
                dst[i] = static_cast<std::uint8_t>(counterWord(d, *position / 8) >> (8 * (*position % 8)));
            for (; i + 8 <= bytes; i += 8, *position += 8) {
                const std::uint64_t word = counterWord(d, *position / 8); // little-endian host
                std::memcpy(dst + i, &word, 8);
            }
            for (; i < bytes; ++i, ++*position)
                dst[i] = static_cast<std::uint8_t>(counterWord(d, *position / 8) >> (8 * (*position % 8)));
        };
    }
    if (d == 1) {
        const IqJob job = iqJob();
        if (job.kind == kindAdc) {
            const FrontEnd fe = job.frontEnd;
            AdcStream* adc = adcStream_.get();
            return [adc, fe](std::uint8_t* dst, std::size_t bytes) {
                adc->fill(fe, reinterpret_cast<std::int16_t*>(dst), bytes / 2);
            };
        }
        IqStream* iq = iqStream_.get();
        return [iq, job](std::uint8_t* dst, std::size_t bytes) { iq->fill(job, dst, bytes); };
    }
    const DmdJob job = dmdJob(d);
    DmdStream* stream = dmdStreams_[static_cast<std::size_t>(d / 2) % kSimChannels].get();
    return [stream, job](std::uint8_t* dst, std::size_t bytes) { stream->fill(job, dst, bytes); };
}

} // namespace ardyn::sim

