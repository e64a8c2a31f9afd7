/*
 * Keeps a bounded history of bursts and reports on it. Each added row enters at the back of a
 * deque; the row limit then removes whole rows from the front, and the memory cap takes only the
 * symbols from the oldest rows left. The byte total, the index of the first row still holding
 * symbols and the dropped count must change together with the deque. Statistics and CSV walk the
 * same rows through one filter, so they agree on which bursts count.
 */
#include "display/BurstList.h"

#include <QDateTime>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace ardyn {

using cf = std::complex<float>;

// --- Table --------------------------------------------------------------

bool TBurstTable::Filter::passes(const TBurstRow& row) const {
    // Both ends of each range are inclusive. A NaN power fails the comparisons, so such a row is
    // rejected even by the default filter.
    return row.symbols >= minSymbols && row.symbols <= maxSymbols && row.measures.powerDbfs >= minPowerDbfs &&
           row.measures.powerDbfs <= maxPowerDbfs;
}

void TBurstTable::add(TBurstRow row, std::vector<cf> symbols) {
    symbolBytes_ += symbols.size() * sizeof(cf);
    rows_.push_back({row, std::make_shared<const std::vector<cf>>(std::move(symbols))});
    while (rows_.size() > maxRows_) {
        // Rows whose symbols were already released report 0 bytes, so nothing is subtracted twice.
        symbolBytes_ -= rows_.front().bytes();
        rows_.pop_front();
        ++dropped_;
        // Removing the front shifts every index down by one, so this keeps pointing at the same
        // row.
        firstWithSymbols_ = firstWithSymbols_ > 0 ? firstWithSymbols_ - 1 : 0;
    }
    // The oldest rows give their symbols back first.
    while (symbolBytes_ > kSymbolBytes && firstWithSymbols_ + 1 < rows_.size()) {
        Kept& kept = rows_[firstWithSymbols_++];
        // The size must be read before the reset, after which bytes() returns 0. The loop
        // condition spares the newest row, even when it alone exceeds the cap.
        symbolBytes_ -= kept.bytes();
        kept.symbols.reset();
    }
}

const std::vector<cf>& TBurstTable::symbolsOf(std::size_t i) const {
    static const std::vector<cf> none;
    return rows_[i].symbols ? *rows_[i].symbols : none;
}

void TBurstTable::clear() {
    // Cleared rows count as dropped, so added() does not go backwards.
    dropped_ += rows_.size();
    rows_.clear();
    symbolBytes_ = 0;
    firstWithSymbols_ = 0;
}

TBurstTable::Statistics TBurstTable::statistics(const Filter& filter, double sampleRateHz) const {
    Statistics s;
    struct Sum {
        Column& column;
        double total = 0;
        void take(double v) {
            // NaN measures are skipped, so a column's count can be below the number of passing
            // rows; with no values its mean stays NaN.
            if (std::isnan(v))
                return;
            column.min = column.count == 0 ? v : std::min(column.min, v);
            column.max = column.count == 0 ? v : std::max(column.max, v);
            ++column.count;
            total += v;
        }
        void finish() {
            if (column.count > 0)
                column.mean = total / static_cast<double>(column.count);
        }
    };
    Sum symbols{s.symbols}, power{s.power}, mer{s.mer}, evm{s.evm}, offset{s.offset};
    for (const Kept& k : rows_) {
        if (!filter.passes(k.row))
            continue;
        ++s.count;
        symbols.take(k.row.symbols);
        power.take(k.row.measures.powerDbfs);
        mer.take(k.row.measures.merDb);
        evm.take(k.row.measures.evmPercent);
        offset.take(k.row.measures.offsetHz);
    }
    for (Sum* sum : {&symbols, &power, &mer, &evm, &offset})
        sum->finish();
    // From the stream's numbers and positions, not from the rows seen: rows
    // the list did not get (gaps, a busy machine) do not lower it.
    if (rows_.size() >= 2 && sampleRateHz > 0) {
        const TBurstRow& first = rows_.front().row;
        const TBurstRow& last = rows_.back().row;
        if (last.position > first.position && last.number > first.number) {
            const double bursts = static_cast<double>(last.number - first.number);
            const double seconds = static_cast<double>(last.position - first.position) / sampleRateHz;
            // For example, numbers 10 to 110 over 2 seconds give 50 bursts a second; if 30 of 60
            // rows pass, the result is 25.
            s.ratePerSecond = bursts / seconds * static_cast<double>(s.count) / static_cast<double>(rows_.size());
        }
    }
    return s;
}

QString burstUtcText(std::int64_t utcMs) {
    return QDateTime::fromMSecsSinceEpoch(utcMs, Qt::UTC).toString(QStringLiteral("yyyy-MM-ddThh:mm:ss.zzzZ"));
}

QString TBurstTable::csv(const Filter& filter) const {
    // A value that rounds to zero is written 0, never -0.0.
    const auto number = [](double v, int decimals) {
        if (std::isnan(v))
            return QString();
        const double unit = std::pow(10.0, decimals);
        double rounded = std::round(v * unit) / unit;
        // Negative zero equals 0, so -0.004 at two decimals has its sign removed here.
        if (rounded == 0)
            rounded = 0;
        return QString::number(rounded, 'f', decimals);
    };
    QStringList lines{QStringLiteral("number,start_utc,position,symbols,power_dbfs,mer_db,evm_percent,offset_hz")};
    for (const Kept& k : rows_) {
        if (!filter.passes(k.row))
            continue;
        const TBurstRow& r = k.row;
        lines << QStringList{QString::number(r.number),
                             burstUtcText(r.utcMs),
                             QString::number(r.position),
                             QString::number(r.symbols),
                             number(r.measures.powerDbfs, 2),
                             number(r.measures.merDb, 2),
                             number(r.measures.evmPercent, 2),
                             number(r.measures.offsetHz, 1)}
                     .join(QLatin1Char(','));
    }
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

} // namespace ardyn
