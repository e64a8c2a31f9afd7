/*
 * Turns the framer's bursts into numbered, timed list rows. feed() passes the words to the framer,
 * whose callback drops partial or short bursts, fills a row and hands it with its symbols to
 * found; gap() shifts later positions.
 */
#include "capture/BurstCollector.h"

#include <cmath>

namespace ardyn {

TBurstCollector::TBurstCollector(Setup setup)
    : setup_(setup), framer_({setup.marks, setup.modulation, setup.symbolRateHz, true}) {}

void TBurstCollector::feed(const std::uint32_t* words, std::size_t count, std::int64_t arrivedUtcMs,
                           const Found& found) {
    const double msPerSample = 1000.0 / setup_.sampleRateHz;
    // Taken before the framer gets these words, and without missed_, so it counts on the same
    // scale as r.start.
    const std::uint64_t last = framer_.samples() + count - 1; // the newest word's index
    framer_.feed(reinterpret_cast<const std::uint8_t*>(words), 4 * count,
                 [&](const TBurstRecord& r, const TBurstSymbols& s) {
                     if (!r.whole() || r.symbols < TBurstFramer::kMinSymbols)
                         return;
                     TBurstRow row;
                     // Counted after the filter, so dropped bursts leave no hole in the numbering.
                     row.number = ++number_;
                     row.position = r.start + missed_;
                     row.symbols = r.symbols;
                     row.measures = r.measures;
                     row.endMarked = r.endMarked;
                     // Back from the newest word's arrival, at the stream's rate.
                     const double behind = static_cast<double>(last - r.start);
                     // At 2 MHz, a start 4000 samples behind the last word is dated 2 ms before
                     // arrivedUtcMs.
                     row.utcMs = arrivedUtcMs - static_cast<std::int64_t>(std::llround(behind * msPerSample));
                     std::vector<std::complex<float>> symbols(s.count);
                     for (std::size_t k = 0; k < s.count; ++k)
                         symbols[k] = {s.i[k], s.q[k]};
                     if (found)
                         found(row, std::move(symbols));
                 });
}

void TBurstCollector::gap(std::uint64_t samples) {
    framer_.gap({});
    missed_ += samples;
}

} // namespace ardyn
