// The burst list's table: the newest rows kept within their count and the
// symbols within their memory, the filter, the statistics per column and
// the CSV; a burst's end found where its power falls.

#include "display/BurstList.h"

#include <gtest/gtest.h>

#include <QStringList>

using namespace ardyn;

namespace {

TBurstRow rowOf(std::uint64_t number, std::int64_t utcMs, std::uint32_t symbols, double power, double mer) {
    TBurstRow r;
    r.number = number;
    r.utcMs = utcMs;
    r.position = number * 4000;
    r.symbols = symbols;
    r.measures.powerDbfs = power;
    r.measures.merDb = mer;
    r.measures.evmPercent = 100 * std::pow(10, -mer / 20);
    r.measures.offsetHz = number % 2 == 0 ? 100 : -100;
    return r;
}

TEST(BurstTable, KeepsTheNewestRowsFiltersAndSumsUp) {
    TBurstTable table(4);
    for (std::uint64_t n = 1; n <= 6; ++n)
        table.add(rowOf(n, 1000 * static_cast<std::int64_t>(n), n % 2 == 0 ? 1600 : 800, -2.0 - static_cast<double>(n), 10),
                  std::vector<std::complex<float>>(10));
    ASSERT_EQ(table.size(), 4u);
    EXPECT_EQ(table.row(0).number, 3u);
    EXPECT_EQ(table.dropped(), 2u);

    const auto all = table.statistics({}, 4000);
    EXPECT_EQ(all.count, 4u);
    EXPECT_DOUBLE_EQ(all.ratePerSecond, 1.0); // 3 intervals over 3 s
    EXPECT_DOUBLE_EQ(all.power.min, -8);
    EXPECT_DOUBLE_EQ(all.power.max, -5);
    EXPECT_DOUBLE_EQ(all.power.mean, -6.5);
    EXPECT_DOUBLE_EQ(all.offset.mean, 0);

    TBurstTable::Filter longOnes;
    longOnes.minSymbols = 1000;
    const auto longStats = table.statistics(longOnes, 4000);
    EXPECT_EQ(longStats.count, 2u);
    EXPECT_DOUBLE_EQ(longStats.symbols.min, 1600);
    TBurstTable::Filter strong;
    strong.minPowerDbfs = -6.5;
    EXPECT_EQ(table.statistics(strong, 4000).count, 2u);

    const QStringList csv = table.csv(longOnes).trimmed().split(QLatin1Char('\n'));
    ASSERT_EQ(csv.size(), 3);
    EXPECT_EQ(csv[0].toStdString(), "number,start_utc,position,symbols,power_dbfs,mer_db,evm_percent,offset_hz");
    EXPECT_EQ(csv[1].toStdString(), "4,1970-01-01T00:00:04.000Z,16000,1600,-6.00,10.00,31.62,100.0");

    // An offset just below zero is written 0.0, not -0.0.
    TBurstRow still = rowOf(7, 7000, 1600, -3, 12);
    still.measures.offsetHz = -0.04;
    table.add(still, {});
    EXPECT_TRUE(table.csv({}).trimmed().endsWith(QStringLiteral(",0.0"))) << table.csv({}).toStdString();
}

// The rate is the carrier's, from the stream's numbers and places: rows the
// list did not get (numbers 4 to 9 here, lost in gaps) do not lower it, and
// a filter gives the share of the carrier's bursts that pass it.
TEST(BurstTable, RateFromTheStreamsNumbersAndPlaces) {
    struct Case {
        const char* what;
        std::vector<std::uint64_t> numbers; // at 4000 samples a number
        double minPower;                    // rows of even numbers are the strong ones
        double rate;                        // at 4000 samples/s
    };
    const Case cases[] = {
        {"every burst listed", {1, 2, 3, 4, 5}, -1e9, 1.0},
        {"bursts 4 to 9 not listed", {1, 2, 3, 10, 11}, -1e9, 1.0},
        {"the strong two of five", {1, 2, 3, 10, 11}, -4.5, 0.4},
        {"one row: no rate", {7}, -1e9, NAN},
    };
    for (const Case& c : cases) {
        TBurstTable table;
        for (const std::uint64_t n : c.numbers)
            table.add(rowOf(n, 0, 1600, n % 2 == 0 ? -4 : -5, 12), {});
        TBurstTable::Filter f;
        f.minPowerDbfs = c.minPower;
        const double rate = table.statistics(f, 4000).ratePerSecond;
        if (std::isnan(c.rate)) {
            EXPECT_TRUE(std::isnan(rate)) << c.what;
        } else {
            EXPECT_NEAR(rate, c.rate, 1e-12) << c.what;
        }
    }
}

// A copy (the paused list's) keeps its rows and their symbols while the
// table goes on and lets them go.
TEST(BurstTable, ACopyKeepsItsRowsAndSymbols) {
    TBurstTable table(3);
    for (std::uint64_t n = 1; n <= 3; ++n)
        table.add(rowOf(n, 0, 1600, -3, 12), std::vector<std::complex<float>>(5, {float(n), 0}));
    const TBurstTable held = table;
    for (std::uint64_t n = 4; n <= 9; ++n)
        table.add(rowOf(n, 0, 1600, -3, 12), std::vector<std::complex<float>>(5));
    ASSERT_EQ(held.size(), 3u);
    EXPECT_EQ(held.row(0).number, 1u);
    EXPECT_EQ(held.symbolsOf(2).front().real(), 3.0f);
    EXPECT_EQ(table.row(0).number, 7u);
    EXPECT_EQ(held.added(), 3u);
    EXPECT_EQ(table.added(), 9u);
}

TEST(BurstTable, OldRowsGiveTheirSymbolsBackFirst) {
    TBurstTable table(100);
    const std::size_t perRow = TBurstTable::kSymbolBytes / sizeof(std::complex<float>) / 3;
    for (std::uint64_t n = 1; n <= 5; ++n)
        table.add(rowOf(n, 0, 1600, -3, 12), std::vector<std::complex<float>>(perRow));
    ASSERT_EQ(table.size(), 5u);
    EXPECT_TRUE(table.symbolsOf(0).empty());
    EXPECT_TRUE(table.symbolsOf(1).empty());
    for (std::size_t i = 2; i < 5; ++i)
        EXPECT_EQ(table.symbolsOf(i).size(), perRow) << i;
}

// A burst's end where its power falls: the last symbols of a burst may be
// weak (16-QAM's inner points: a fifth of the mean power), the first after
// it strong noise; neither moves the end.
TEST(BurstEnd, WhereThePowerFalls) {
    struct Case {
        const char* what;
        TSignalType modulation;
        std::vector<std::pair<std::size_t, float>> changed; // symbol, power
        std::size_t end;
    };
    const Case cases[] = {
        {"plain", stQPSK, {}, 100},
        {"weak symbols before the end, strong noise after it", stQPSK, {{97, 0.3f}, {104, 0.5f}}, 100},
        {"16-QAM's inner points at the end", stQAM16, {{96, 0.2f}, {97, 0.2f}, {98, 0.2f}, {99, 0.2f}}, 100},
        {"strong noise right after the end", stQAM16, {{100, 0.06f}}, 100},
    };
    for (const Case& c : cases) {
        // 100 symbols of a burst at power 1 (its unique word first), noise at 0.01 after it.
        std::vector<float> power(300, 0.01f);
        for (std::size_t k = 0; k < 100; ++k)
            power[k] = 1.0f;
        for (std::size_t k = 100; k < power.size(); k += 7)
            power[k] = 0.02f; // the noise varies
        for (const auto& [k, p] : c.changed)
            power[k] = p;
        EXPECT_EQ(burstEndByPower(power.data(), power.size(), c.modulation), c.end) << c.what;
    }
    const std::vector<float> short_(20, 1.0f);
    EXPECT_EQ(burstEndByPower(short_.data(), short_.size(), stQPSK), 20u); // shorter than a unique word: all of it
}

} // namespace
