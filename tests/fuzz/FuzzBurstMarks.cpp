// Fuzz target: the burst framing of an IQ 16-bit stream as it arrives (the
// receiving host's stream 8 comes from the network; a recording's stream
// from the board). The first byte picks the marks and the modulation, the
// second how often a gap comes; the rest is the stream, framed whole by the
// plain-word kernels and by the widest ones (the same bursts, bit for bit),
// cut into chunks (each chunk's length from its first byte: the same
// bursts), and cut into chunks with gaps between some of them. Checked: in
// order, inside the stream, no burst across a gap, a whole one at least a
// unique word long, a cut one never measured, measures numbers or NaN.

#include "signal/BurstFramer.h"
#include "signal/BurstMarkScanner.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using namespace ardyn;

std::vector<TBurstRecord> framed(const TBurstFramer::Setup& setup, const std::uint8_t* data, std::size_t size,
                                 bool chunked, int gapEvery, std::vector<std::uint64_t>* gaps) {
    TBurstFramer framer(setup);
    std::vector<TBurstRecord> found;
    const auto take = [&](const TBurstRecord& r, const TBurstSymbols& s) {
        if (s.count != r.symbols)
            std::abort();
        found.push_back(r);
    };
    if (!chunked) {
        framer.feed(data, size, take);
    } else {
        std::size_t at = 0;
        int chunk = 0;
        while (at < size) {
            const std::size_t length = std::min<std::size_t>(data[at] * 7u + 1, size - at);
            framer.feed(data + at, length, take);
            at += length;
            if (gapEvery > 0 && ++chunk % gapEvery == 0) {
                framer.gap(take);
                gaps->push_back(framer.samples());
            }
        }
    }
    framer.finish(take);
    return found;
}

bool same(double a, double b) {
    return (std::isnan(a) && std::isnan(b)) || a == b;
}

bool same(const TBurstRecord& a, const TBurstRecord& b) {
    return a.start == b.start && a.count == b.count && a.symbols == b.symbols && a.peakDbfs == b.peakDbfs &&
           a.meanDbfs == b.meanDbfs && a.endMarked == b.endMarked && a.cutAtStart == b.cutAtStart &&
           a.cutAtEnd == b.cutAtEnd && same(a.measures.powerDbfs, b.measures.powerDbfs) &&
           same(a.measures.merDb, b.measures.merDb) && same(a.measures.offsetHz, b.measures.offsetHz);
}

void check(const std::vector<TBurstRecord>& records, std::uint64_t samples, const std::vector<std::uint64_t>& gaps) {
    std::uint64_t previousEnd = 0;
    for (const TBurstRecord& r : records) {
        if (r.start < previousEnd || r.count == 0 || r.start + r.count > samples || r.symbols > r.count)
            std::abort();
        if (r.whole() && r.count < TBurstFramer::kMinSamples)
            std::abort();
        if (!r.whole() && !(std::isnan(r.measures.merDb) && std::isnan(r.measures.powerDbfs)))
            std::abort();
        if (r.peakDbfs < r.meanDbfs || std::isnan(r.peakDbfs) || std::isnan(r.meanDbfs))
            std::abort();
        for (const double v : {r.measures.powerDbfs, r.measures.merDb, r.measures.evmPercent, r.measures.offsetHz})
            if (std::isinf(v))
                std::abort();
        for (const std::uint64_t g : gaps)
            if (r.start < g && r.start + r.count > g)
                std::abort(); // no burst spans a gap
        previousEnd = r.start + r.count;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2 || size > (1 << 20))
        return 0;
    static const TSignalType kModulations[] = {stQPSK, st8PSK, stQAM16, stBPSK, stQAM64};
    TBurstFramer::Setup setup;
    setup.marks = static_cast<TBurstMarks>(data[0] % 3);
    setup.modulation = kModulations[data[0] / 3 % (sizeof kModulations / sizeof kModulations[0])];
    setup.symbolRateHz = 1e6;
    const int gapEvery = 1 + data[1] % 4;
    data += 2;
    size -= 2;
    TBurstMarkScanner::useKernel(TBurstMarkScanner::Kernel::Scalar);
    const auto plain = framed(setup, data, size, false, 0, nullptr);
    TBurstMarkScanner::useKernel(TBurstMarkScanner::Kernel::Best);
    const auto fast = framed(setup, data, size, false, 0, nullptr);
    const auto cut = framed(setup, data, size, true, 0, nullptr);
    std::vector<std::uint64_t> gaps;
    const auto withGaps = framed(setup, data, size, true, gapEvery, &gaps);
    if (plain.size() != fast.size() || plain.size() != cut.size())
        std::abort();
    for (std::size_t i = 0; i < plain.size(); ++i)
        if (!same(plain[i], fast[i]) || !same(plain[i], cut[i]))
            std::abort();
    const std::uint64_t samples = size / 4;
    check(plain, samples, {});
    check(withGaps, samples, gaps);
    return 0;
}
