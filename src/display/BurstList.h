#pragma once

// The burst list's rows (framed and measured by capture/BurstCollector): the
// newest kept with their symbols, a filter, statistics per column and CSV.
// No widget here.

#include "signal/BurstCollector.h"

#include <QString>

#include <cmath>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace ardyn {

// The kept rows: the newest up to a count, the symbols of the newest up to a
// memory cap (for drawing a chosen burst), a filter and statistics. A copy
// shares the symbols (a paused list holds a copy while the table goes on).
class TBurstTable {
public:
    static constexpr std::size_t kDefaultRows = 5000;
    static constexpr std::size_t kSymbolBytes = std::size_t{16} << 20;

    struct Filter {
        std::uint32_t minSymbols = 0;
        std::uint32_t maxSymbols = 0xFFFFFFFFu;
        double minPowerDbfs = -1e9;
        double maxPowerDbfs = 1e9;
        bool passes(const TBurstRow& row) const;
    };
    struct Column {
        std::size_t count = 0;
        double min = NAN, mean = NAN, max = NAN;
    };
    struct Statistics {
        std::size_t count = 0;
        // The carrier's bursts a second of the stream that pass the filter:
        // the bursts the stream held between the first and the last row
        // (their numbers), over the samples between them, times the share of
        // the rows that pass.
        double ratePerSecond = NAN;
        Column symbols, power, mer, evm, offset;
    };

    explicit TBurstTable(std::size_t maxRows = kDefaultRows) : maxRows_(maxRows) {}
    void add(TBurstRow row, std::vector<std::complex<float>> symbols);
    void clear();
    std::size_t size() const { return rows_.size(); }
    const TBurstRow& row(std::size_t i) const { return rows_[i].row; } // 0 the oldest kept
    // The symbols kept for a row (empty once the memory cap let them go).
    const std::vector<std::complex<float>>& symbolsOf(std::size_t i) const;
    // Rows removed from the front since the table began (to follow a row's index).
    std::uint64_t dropped() const { return dropped_; }
    // Rows added since the table began (the next row's index in its life).
    std::uint64_t added() const { return dropped_ + rows_.size(); }
    // sampleRateHz: the stream's, which the rows' positions count.
    Statistics statistics(const Filter& filter, double sampleRateHz) const;
    // The rows that pass the filter as CSV (header first), UTC with ms.
    QString csv(const Filter& filter) const;

private:
    struct Kept {
        TBurstRow row;
        std::shared_ptr<const std::vector<std::complex<float>>> symbols; // null once given back
        std::size_t bytes() const { return symbols ? symbols->size() * sizeof(std::complex<float>) : 0; }
    };
    std::size_t maxRows_;
    std::deque<Kept> rows_;
    std::size_t symbolBytes_ = 0;
    std::size_t firstWithSymbols_ = 0; // rows before it have given their symbols back
    std::uint64_t dropped_ = 0;
};

// A start time as the list shows it: ISO 8601 UTC with milliseconds.
QString burstUtcText(std::int64_t utcMs);

} // namespace ardyn
