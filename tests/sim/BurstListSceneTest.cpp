// The burst list against the simulator's scene: a locked channel's
// demodulated IQ words (as the board delivers them, with its burst marks)
// go through the collector; the scene's burst period and length, its Es/N0,
// its symbols' level and the carrier error its tracking leaves are the truth.

#include "core/Constellation.h"
#include "core/Scene.h"
#include "core/SimConfig.h"
#include "core/Streams.h"
#include "display/BurstList.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

using namespace ardyn;

namespace {

struct Case {
    double esn0Db;
    double residualHz;
    int boardType; // 30: E3 marks in I; 18: marks in Q
    TBurstMarks marks;
    const char* modulation;
    TSignalType type;
};

struct Listed {
    std::vector<TBurstRow> rows;
    std::uint64_t cut = 0, hidden = 0;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> gaps; // [first, end) samples not fed
};

Listed listed(const Case& c, double rateKHz, int period, int length, int buffers, const std::set<int>& dropped,
              std::int64_t msPerBuffer = 1000) {
    const std::string text = "[carrier.b]\nfrequency_khz = 990000\nsymbol_rate_khz = " + std::to_string(rateKHz) +
                             "\nmodulation = " + c.modulation + "\nesn0_db = " + std::to_string(c.esn0Db) +
                             "\nresidual_hz = " + std::to_string(c.residualHz) +
                             "\nbursts = true\nburst_period_symbols = " + std::to_string(period) +
                             "\nburst_length_symbols = " + std::to_string(length) + "\n";
    const sim::Scene scene = sim::buildScene(sim::parseSimConfig(text));
    sim::IqStream stream(scene);
    sim::IqJob job;
    job.kind = sim::kindIq16;
    job.clockKHz = rateKHz;
    job.channelRfKHz = 990000;
    job.frontEnd.boardType = c.boardType;
    job.directWay = c.marks != TBurstMarks::CorrelatorStart;
    TBurstCollector collector({c.marks, c.type, rateKHz * 1000, 2 * rateKHz * 1000});
    Listed out;
    std::vector<std::uint32_t> words(32768);
    for (int b = 0; b < buffers; ++b) {
        stream.fill(job, reinterpret_cast<std::uint8_t*>(words.data()), words.size() * 4);
        if (dropped.count(b) != 0) { // a buffer the reader did not get
            const std::uint64_t at = std::uint64_t{32768} * static_cast<std::uint64_t>(b);
            if (!out.gaps.empty() && out.gaps.back().second == at)
                out.gaps.back().second += words.size();
            else
                out.gaps.emplace_back(at, at + words.size());
            collector.gap(words.size());
            continue;
        }
        // The buffers come late and unevenly (a busy machine): their
        // arrival times say nothing of the stream's time.
        collector.feed(words.data(), words.size(), msPerBuffer * b + (b % 3) * 40,
                       [&](TBurstRow row, std::vector<std::complex<float>>) { out.rows.push_back(row); });
    }
    out.cut = collector.cutByGaps();
    out.hidden = collector.hiddenByGaps();
    return out;
}

std::vector<TBurstRow> listOf(const Case& c, double rateKHz, int period, int length, int buffers) {
    return listed(c, rateKHz, period, length, buffers, {}).rows;
}

TEST(BurstListScene, EveryBurstListedOnceAndMeasuredAsTheSceneMadeIt) {
    constexpr double kRateKHz = 1000;
    constexpr int kPeriod = 2000, kLength = 1600;
    const Case cases[] = {
        {8, 0, 30, TBurstMarks::DirectWayE3, "QPSK", stQPSK},
        {12, 2500, 18, TBurstMarks::DirectWay, "QPSK", stQPSK},
        {18, -4000, 30, TBurstMarks::DirectWayE3, "QPSK", stQPSK},
        {25, 1000, 30, TBurstMarks::DirectWayE3, "QPSK", stQPSK},
        {14, -2000, 30, TBurstMarks::DirectWayE3, "8PSK", st8PSK},
        {20, 500, 18, TBurstMarks::DirectWay, "16QAM", stQAM16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.modulation) + " at Es/N0 " + std::to_string(c.esn0Db) + " dB");
        const int buffers = 8; // 262144 samples: 65 bursts
        const auto rows = listOf(c, kRateKHz, kPeriod, kLength, buffers);
        // Every whole burst of the stream once: one per period, none other.
        const std::uint64_t samples = std::uint64_t{32768} * buffers;
        ASSERT_GE(rows.size(), samples / (2 * kPeriod) - 1);
        ASSERT_LE(rows.size(), samples / (2 * kPeriod));
        const double truthPower =
            10 * std::log10(double{sim::kSymbolRms} * sim::kSymbolRms * (1 + std::pow(10, -c.esn0Db / 10)) /
                            (32768.0 * 32768.0));
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const TBurstRow& r = rows[i];
            if (i > 0) {
                EXPECT_EQ(r.position - rows[i - 1].position, 2u * kPeriod) << "burst " << i;
            }
            EXPECT_EQ(r.symbols, static_cast<std::uint32_t>(kLength)) << "burst " << i;
            EXPECT_TRUE(r.endMarked);
            EXPECT_NEAR(r.measures.powerDbfs, truthPower, 0.5) << "burst " << i;
            EXPECT_NEAR(r.measures.merDb, c.esn0Db, 1.0) << "burst " << i << " offset " << r.measures.offsetHz;
            EXPECT_NEAR(r.measures.offsetHz, c.residualHz, 0.01 * kRateKHz * 1000) << "burst " << i;
            EXPECT_NEAR(r.measures.evmPercent, 100 * std::pow(10, -r.measures.merDb / 20), 1e-6);
        }
    }
}

// A buffer that went by unseen: the bursts it cut - the one it ended, the
// one the stream went on inside - are dropped and counted, never listed
// with a wrong length, and the bursts after it keep their places in the
// stream (whole periods from those before).
TEST(BurstListScene, ABurstCutByAGapIsDroppedNotMismeasured) {
    const Case c{14, 0, 30, TBurstMarks::DirectWayE3, "QPSK", stQPSK};
    const Listed l = listed(c, 1000, 2000, 1600, 6, {3});
    const auto& rows = l.rows;
    EXPECT_EQ(l.cut, 2u); // at 96000 (the gap from 98304 on) and at 128000 (to 131200, the stream back at 131072)
    ASSERT_GE(rows.size(), 35u);
    for (const TBurstRow& r : rows) {
        EXPECT_EQ(r.symbols, 1600u);
        EXPECT_EQ((r.position - rows[0].position) % 4000, 0u) << r.number;
    }
}

// Buffers the reader did not get, one or several in a row: the rows keep
// the stream's places, numbers and time. Each burst is numbered by its
// place in the scene's burst train (the bursts the missing data held
// counted), every burst the missing data touched is counted as cut or
// hidden, the start times follow the positions from one reference however
// the buffers arrived, and the carrier's rate is the scene's.
TEST(BurstListScene, GapsKeepTheStreamsNumbersPlacesTimeAndRate) {
    const Case c{14, 0, 30, TBurstMarks::DirectWayE3, "QPSK", stQPSK};
    constexpr double kRateKHz = 1000;
    constexpr std::uint64_t kPeriodSamples = 4000, kLengthSamples = 3200;
    const std::set<int> patterns[] = {{3}, {3, 4, 5}, {2, 6, 7, 11}};
    for (const std::set<int>& dropped : patterns) {
        SCOPED_TRACE(::testing::PrintToString(dropped));
        const Listed l = listed(c, kRateKHz, 2000, 1600, 14, dropped, 16);
        ASSERT_GE(l.rows.size(), 40u);
        const TBurstRow& first = l.rows.front();
        // The scene's bursts: one every period from the first row's on.
        std::uint64_t lost = 0;
        for (std::uint64_t s = first.position % kPeriodSamples; s < 14u * 32768; s += kPeriodSamples)
            for (const auto& [from, to] : l.gaps)
                if (s < to && s + kLengthSamples > from) {
                    ++lost;
                    break;
                }
        EXPECT_EQ(l.cut + l.hidden, lost);
        EXPECT_GT(l.hidden, 0u);
        for (std::size_t i = 0; i < l.rows.size(); ++i) {
            const TBurstRow& r = l.rows[i];
            ASSERT_EQ((r.position - first.position) % kPeriodSamples, 0u) << r.position;
            EXPECT_EQ(r.number - first.number, (r.position - first.position) / kPeriodSamples) << "at " << r.position;
            // 2000 samples a millisecond, from the first row's time.
            EXPECT_EQ(r.utcMs - first.utcMs,
                      std::llround(static_cast<double>(r.position - first.position) / 2000.0))
                << "at " << r.position;
            if (i > 0) {
                EXPECT_GT(r.utcMs, l.rows[i - 1].utcMs);
            }
        }
        TBurstTable table;
        for (const TBurstRow& r : l.rows)
            table.add(r, {});
        // The scene's 1000 ksym/s over a 2000-symbol period, though fewer rows came.
        EXPECT_NEAR(table.statistics({}, 2 * kRateKHz * 1000).ratePerSecond, 500.0, 0.01);
    }
}

// However fast the stream comes (here 7600 kHz, the board's fastest
// clock, fed at once), every whole burst is measured.
TEST(BurstListScene, EveryBurstIsMeasuredAtTheFastestRate) {
    const Case c{14, 0, 30, TBurstMarks::DirectWayE3, "QPSK", stQPSK};
    const auto rows = listOf(c, 7600, 2000, 1600, 24);
    ASSERT_GE(rows.size(), 190u);
    for (const TBurstRow& r : rows) {
        EXPECT_EQ(r.symbols, 1600u);
        EXPECT_NEAR(r.measures.merDb, c.esn0Db, 1.0);
        EXPECT_FALSE(std::isnan(r.measures.offsetHz));
    }
}

// Start marks only (the correlator's): a burst ends where its power falls,
// at its last symbol (16-QAM's last points may be its weakest).
TEST(BurstListScene, CorrelatorBurstsEndWhereTheirPowerFalls) {
    const Case cases[] = {{10, 0, 30, TBurstMarks::CorrelatorStart, "QPSK", stQPSK},
                          {14, 0, 30, TBurstMarks::CorrelatorStart, "QPSK", stQPSK},
                          {20, 500, 18, TBurstMarks::CorrelatorStart, "16QAM", stQAM16}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.modulation) + " at Es/N0 " + std::to_string(c.esn0Db) + " dB");
        const auto rows = listOf(c, 500, 3000, 1200, 6);
        ASSERT_GE(rows.size(), 30u);
        for (const TBurstRow& r : rows) {
            EXPECT_FALSE(r.endMarked);
            if (c.esn0Db < 12) // the noise of so weak a carrier may hide a last symbol or show one more
                EXPECT_NEAR(r.symbols, 1200, 2);
            else
                EXPECT_EQ(r.symbols, 1200u) << "at " << r.position;
            EXPECT_NEAR(r.measures.merDb, c.esn0Db, 1.0);
        }
    }
}

} // namespace
