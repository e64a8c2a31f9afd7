// Fuzz target: the burst-mark scan of an IQ stream as it arrives (the
// receiving host's stream 8 comes from the network). The first byte picks
// the marks; the rest is the stream, scanned whole by the plain-word kernel
// and by the widest kernel (the same bursts with the same power), and cut
// into chunks (each chunk's length from its first byte) by the widest kernel
// (the same bursts; the power is estimated from other samples): in order,
// inside the stream, none shorter than a unique word but the last.

#include "capture/BurstMarkScanner.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

using ardyn::TBurstMarkScanner;
using ardyn::TMarkedBurst;

std::vector<TMarkedBurst> scanned(TBurstMarkScanner::Marks marks, const std::uint8_t* data, std::size_t size,
                                  bool chunked) {
    TBurstMarkScanner scanner(marks);
    std::vector<TMarkedBurst> found;
    const auto take = [&](const TMarkedBurst& b) { found.push_back(b); };
    if (!chunked) {
        scanner.scan(data, size, take);
    } else {
        std::size_t at = 0;
        while (at < size) {
            const std::size_t chunk = std::min<std::size_t>(data[at] * 7u + 1, size - at);
            scanner.scan(data + at, chunk, take);
            at += chunk;
        }
    }
    if (const auto last = scanner.finish())
        found.push_back(*last);
    return found;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    const auto marks = static_cast<TBurstMarkScanner::Marks>(data[0] % 3);
    ++data;
    --size;
    TBurstMarkScanner::useKernel(TBurstMarkScanner::Kernel::Scalar);
    const auto plain = scanned(marks, data, size, false);
    TBurstMarkScanner::useKernel(TBurstMarkScanner::Kernel::Best);
    const auto fast = scanned(marks, data, size, false);
    const auto cut = scanned(marks, data, size, true);
    if (plain.size() != fast.size() || plain.size() != cut.size())
        std::abort();
    const std::uint64_t samples = size / 4;
    std::uint64_t previousEnd = 0;
    for (std::size_t i = 0; i < plain.size(); ++i) {
        const TMarkedBurst& a = plain[i];
        const TMarkedBurst& b = fast[i];
        if (a.start != b.start || a.count != b.count || a.peakDbfs != b.peakDbfs || a.meanDbfs != b.meanDbfs)
            std::abort();
        if (a.start != cut[i].start || a.count != cut[i].count)
            std::abort();
        if (a.start < previousEnd || a.count == 0 || a.start + a.count > samples)
            std::abort();
        if (i + 1 < plain.size() && a.count < TBurstMarkScanner::kMinBurstSamples)
            std::abort();
        previousEnd = a.start + a.count;
    }
    return 0;
}
