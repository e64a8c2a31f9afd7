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

std::vector<TBurstRow> listOf(const Case& c, double rateKHz, int period, int length, int buffers,
                              int dropped = -1, std::uint64_t* cut = nullptr) {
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
    std::vector<TBurstRow> rows;
    std::vector<std::uint32_t> words(32768);
    for (int b = 0; b < buffers; ++b) {
        stream.fill(job, reinterpret_cast<std::uint8_t*>(words.data()), words.size() * 4);
        if (b == dropped) { // a buffer the reader did not get
            collector.gap(words.size());
            continue;
        }
        collector.feed(words.data(), words.size(), 1000 * b, [&](TBurstRow row, std::vector<std::complex<float>>) {
            rows.push_back(row);
        });
    }
    if (cut)
        *cut = collector.cutByGaps();
    return rows;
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
    std::uint64_t cut = 0;
    const auto rows = listOf(c, 1000, 2000, 1600, 6, 3, &cut);
    EXPECT_EQ(cut, 2u); // at 96000 (the gap from 98304 on) and at 128000 (to 131200, the stream back at 131072)
    ASSERT_GE(rows.size(), 35u);
    for (const TBurstRow& r : rows) {
        EXPECT_EQ(r.symbols, 1600u);
        EXPECT_EQ((r.position - rows[0].position) % 4000, 0u) << r.number;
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
