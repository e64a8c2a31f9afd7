#include "display/BurstList.h"

#include <QDateTime>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace ardyn {

using cf = std::complex<float>;

// --- Table --------------------------------------------------------------

bool TBurstTable::Filter::passes(const TBurstRow& row) const {
    return row.symbols >= minSymbols && row.symbols <= maxSymbols && row.measures.powerDbfs >= minPowerDbfs &&
           row.measures.powerDbfs <= maxPowerDbfs;
}

void TBurstTable::add(TBurstRow row, std::vector<cf> symbols) {
    symbolBytes_ += symbols.size() * sizeof(cf);
    rows_.push_back({row, std::move(symbols)});
    while (rows_.size() > maxRows_) {
        symbolBytes_ -= rows_.front().symbols.size() * sizeof(cf);
        rows_.pop_front();
        ++dropped_;
        firstWithSymbols_ = firstWithSymbols_ > 0 ? firstWithSymbols_ - 1 : 0;
    }
    // The oldest rows give their symbols back first.
    while (symbolBytes_ > kSymbolBytes && firstWithSymbols_ + 1 < rows_.size()) {
        auto& kept = rows_[firstWithSymbols_++].symbols;
        symbolBytes_ -= kept.size() * sizeof(cf);
        kept = {};
    }
}

void TBurstTable::clear() {
    dropped_ += rows_.size();
    rows_.clear();
    symbolBytes_ = 0;
    firstWithSymbols_ = 0;
}

TBurstTable::Statistics TBurstTable::statistics(const Filter& filter) const {
    Statistics s;
    struct Sum {
        Column& column;
        double total = 0;
        void take(double v) {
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
    std::int64_t first = 0, last = 0;
    for (const Kept& k : rows_) {
        if (!filter.passes(k.row))
            continue;
        if (s.count == 0)
            first = k.row.utcMs;
        last = k.row.utcMs;
        ++s.count;
        symbols.take(k.row.symbols);
        power.take(k.row.measures.powerDbfs);
        mer.take(k.row.measures.merDb);
        evm.take(k.row.measures.evmPercent);
        offset.take(k.row.measures.offsetHz);
    }
    for (Sum* sum : {&symbols, &power, &mer, &evm, &offset})
        sum->finish();
    if (s.count >= 2 && last > first)
        s.ratePerSecond = static_cast<double>(s.count - 1) * 1000.0 / static_cast<double>(last - first);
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
