// Fuzz target: the burst list's framing and measuring of an IQ stream as it
// arrives (the board's I/Q output). The first bytes pick the marks, the
// modulation and the symbol rate; the rest is the stream, fed whole and cut
// into chunks, and with chunks missed (gaps). Checked: the same bursts
// either way, in order, inside the stream (with gaps: numbers, positions and
// times rising), each with a length within the stream and measures that are
// numbers (or NaN where the modulation has none), never infinite; the
// measurement of the stream's symbol words in either form the same; the end
// by power within the symbols, never before the unique word.

#include "signal/BurstCollector.h"
#include "signal/BurstMeasure.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using namespace ardyn;

std::vector<TBurstRow> collected(const TBurstCollector::Setup& setup, const std::vector<std::uint32_t>& words,
                                 const std::uint8_t* cuts, std::size_t cutCount) {
    TBurstCollector collector(setup);
    std::vector<TBurstRow> rows;
    const auto take = [&](TBurstRow row, std::vector<std::complex<float>> symbols) {
        if (symbols.size() != row.symbols)
            std::abort();
        rows.push_back(row);
    };
    std::size_t at = 0, cut = 0;
    while (at < words.size()) {
        const std::size_t chunk =
            cutCount == 0 ? words.size() : std::min<std::size_t>(cuts[cut++ % cutCount] * 3u + 1, words.size() - at);
        collector.feed(words.data() + at, chunk, 1000, take);
        at += chunk;
    }
    return rows;
}

// The stream with every third chunk missed (a gap of its length): the rows
// keep the stream's order - numbers, positions and start times rising - and
// lie inside the stream.
void checkWithGaps(const TBurstCollector::Setup& setup, const std::vector<std::uint32_t>& words,
                   const std::uint8_t* cuts, std::size_t cutCount) {
    TBurstCollector collector(setup);
    std::vector<TBurstRow> rows;
    std::size_t at = 0, cut = 0;
    while (at < words.size()) {
        const std::size_t chunk = std::min<std::size_t>(cuts[cut % cutCount] * 3u + 1, words.size() - at);
        if (cut++ % 3 == 2)
            collector.gap(chunk);
        else
            collector.feed(words.data() + at, chunk, 1000, [&](TBurstRow row, std::vector<std::complex<float>>) {
                rows.push_back(row);
            });
        at += chunk;
    }
    if (collector.samples() != words.size())
        std::abort();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].position >= words.size() || rows[i].number == 0)
            std::abort();
        if (i > 0 && (rows[i].number <= rows[i - 1].number || rows[i].position <= rows[i - 1].position ||
                      rows[i].utcMs < rows[i - 1].utcMs))
            std::abort();
    }
}

void check(const TBurstRow& r, std::size_t words) {
    if (r.position >= words || r.symbols == 0 || r.symbols > words)
        std::abort();
    for (const double v : {r.measures.powerDbfs, r.measures.merDb, r.measures.evmPercent, r.measures.offsetHz})
        if (std::isinf(v))
            std::abort();
    if (std::isnan(r.measures.powerDbfs))
        std::abort();
}

bool same(double a, double b) {
    return (std::isnan(a) && std::isnan(b)) || a == b;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 8 || size > (1 << 18))
        return 0;
    static const TSignalType kModulations[] = {stBPSK, stQPSK, st8PSK, stQAM16, stPI2BPSK, stQAM64};
    TBurstCollector::Setup setup;
    setup.marks = static_cast<TBurstMarks>(data[0] % 3);
    setup.modulation = kModulations[data[1] % (sizeof kModulations / sizeof kModulations[0])];
    setup.symbolRateHz = 1000.0 * (1 + data[2]);
    setup.sampleRateHz = 2 * setup.symbolRateHz;
    const std::uint8_t* stream = data + 4;
    const std::size_t bytes = size - 4;
    std::vector<std::uint32_t> words(bytes / 4);
    std::memcpy(words.data(), stream, words.size() * 4);
    const auto whole = collected(setup, words, nullptr, 0);
    const auto chunked = collected(setup, words, stream, std::min<std::size_t>(bytes, 16));
    checkWithGaps(setup, words, stream, std::min<std::size_t>(bytes, 16));
    if (whole.size() != chunked.size())
        std::abort();
    for (std::size_t i = 0; i < whole.size(); ++i) {
        check(whole[i], words.size());
        if (whole[i].position != chunked[i].position || whole[i].symbols != chunked[i].symbols)
            std::abort();
        if (i > 0 && whole[i].position <= whole[i - 1].position)
            std::abort();
    }
    // The measurement alone, of the stream's symbol words read as symbols,
    // interleaved and taken apart (zero to a whole block).
    std::vector<std::complex<float>> symbols;
    for (std::size_t i = 0; i + 1 < words.size(); i += 2)
        symbols.emplace_back(static_cast<float>(static_cast<std::int16_t>(words[i] & 0xFFFF)),
                             static_cast<float>(static_cast<std::int16_t>(words[i] >> 16)));
    const TBurstMeasures m = measureBurst(symbols.data(), symbols.size(), setup.modulation, setup.symbolRateHz);
    for (const double v : {m.powerDbfs, m.merDb, m.evmPercent, m.offsetHz})
        if (std::isinf(v))
            std::abort();
    const std::size_t padded = (symbols.size() + kMeasureBlock - 1) / kMeasureBlock * kMeasureBlock;
    std::vector<float> i(padded, 0.0f), q(padded, 0.0f), power(symbols.size());
    for (std::size_t k = 0; k < symbols.size(); ++k) {
        i[k] = symbols[k].real();
        q[k] = symbols[k].imag();
        power[k] = std::norm(symbols[k]);
    }
    const TBurstMeasures apart = measureBurst(i.data(), q.data(), symbols.size(), setup.modulation, setup.symbolRateHz);
    if (!same(m.powerDbfs, apart.powerDbfs) || !same(m.merDb, apart.merDb) || !same(m.offsetHz, apart.offsetHz))
        std::abort();
    const std::size_t end = burstEndByPower(power.data(), power.size(), setup.modulation);
    if (end > power.size() || end < std::min<std::size_t>(power.size(), 32))
        std::abort();
    return 0;
}
