/*
 * Checks the calculations behind the status readouts and the gain steps: size, error rate and gain
 * texts, the choice of the lock flag, the code rate counts and the new gain values. The tests fill
 * plain status records by hand and compare exact results, so no board takes part.
 * TCodeRateStatistics carries its rings and refresh counter from tick to tick, so the order and
 * number of ticks matter there. The gain steps instead start from the reported status and write
 * into the structure passed in.
 */
#include "app/AppContext.h"
#include "app/MessageRecorder.h"
#include "console_logic/CodeRateStatistics.h"
#include "console_logic/GainStepping.h"
#include "console_logic/StatusTexts.h"

#include "support/QtPrinters.h"
#include <gtest/gtest.h>

using namespace ardyn;

namespace {

TEST(StatusTexts, RecordedSizeThresholds) {
    // A larger unit starts only above its threshold, so 1024 stays in bytes and 1025 becomes 1 КБ.
    // The figure is rounded to a whole number: 1536 / 1024 = 1.5 shows as 2.
    const std::pair<std::uint64_t, const char*> rows[] = {
        {0, "0 Б"},          {1024, "1024 Б"},       {1025, "1 КБ"},
        {1536, "2 КБ"},      {1048576, "1024 КБ"},   {1048577, "1 МБ"},
        {5u << 20, "5 МБ"},  {(5u << 20) + (1u << 19), "6 МБ"},
    };
    for (const auto& [bytes, text] : rows)
        EXPECT_EQ(recordedSizeText(bytes), QString::fromUtf8(text)) << bytes;
}

TEST(StatusTexts, BerAndGainReadouts) {
    EXPECT_EQ(berText(1.234e-5), QStringLiteral("1.23E-05"));
    EXPECT_EQ(berText(0.5), QStringLiteral("5.00E-01"));

    MessageRecorder box;
    AppContext ctx(box);
    ctx.UiLanguage = 1;
    TARUStatus st;
    st.ARU1Hard = 12;
    st.ARU1Soft = 7;
    // The old and new fields hold different values, so the text shows which were read: type 2
    // prints the whole numbers 12 and 7, type 5 prints these with one decimal, 12.46 as 12.5.
    st.ARU1Hard_NewLConv = 12.46;
    st.ARU1Soft_NewLConv = -31.04;
    st.ARU2[3] = 6.95;
    const TGainTexts oldConverter = gainTexts(ctx.Strings, st, 2, 3);
    EXPECT_EQ(oldConverter.hard, QStringLiteral("AGC1 = 12 дБ"));
    EXPECT_EQ(oldConverter.soft, QStringLiteral("7"));
    EXPECT_EQ(oldConverter.aru2, QStringLiteral("AGC2 = 7.0 дБ"));
    const TGainTexts newConverter = gainTexts(ctx.Strings, st, 5, 3);
    EXPECT_EQ(newConverter.hard, QStringLiteral("AGC1 = 12.5 дБ"));
    EXPECT_EQ(newConverter.soft, QStringLiteral("-31.0"));
    // The same Strings object follows the change of UiLanguage; only the label differs, the unit
    // is дБ both times.
    ctx.UiLanguage = 0;
    EXPECT_EQ(gainTexts(ctx.Strings, st, 2, 3).hard, QStringLiteral("АРУ1 = 12 дБ"));
}

TEST(StatusTexts, LockLedByte) {
    // Bytes 0 and 1 differ, so the result tells which of them was read.
    const TSyncStatusRecord record{{1, 0, 1, 1, 0}};
    EXPECT_EQ(lockFlag(record, 30, tmMCH), 0);       // new boards: byte 1
    EXPECT_EQ(lockFlag(record, 28, tmIDirect), 0);
    EXPECT_EQ(lockFlag(record, 30, tmDirectWay), 1); // DirectWay: byte 0
    EXPECT_EQ(lockFlag(record, 18, tmMCH), 1);       // other boards: byte 0
}

// Builds records where one channel has byte 0 set and each rate r marked in byte 1 + r, so rate 2
// sets byte 3. Rates must lie in 0 to 3 and the channel in 0 to 7; the other channels stay zero.
std::array<TSyncStatusRecord, 8> withFlags(int channel, std::initializer_list<int> rates) {
    std::array<TSyncStatusRecord, 8> records{};
    records[static_cast<std::size_t>(channel)].flags[0] = 1;
    for (const int r : rates)
        records[static_cast<std::size_t>(channel)].flags[1 + r] = 1;
    return records;
}

TEST(CodeRateStatistics, FullRingCountedAtTheRefresh) {
    TCodeRateStatistics stats;
    const auto twoThirds = withFlags(1, {2});
    for (int tick = 1; tick < 100; ++tick)
        EXPECT_FALSE(stats.tick(twoThirds, 3, 250)) << tick;
    EXPECT_FALSE(stats.full(1)); // 99 samples: the row stays empty
    // The 100th tick does two things at once: it fills the ring of 100 samples and, at 250 ms a
    // tick, reaches the refresh time, after which the refresh counter is back at 0.
    EXPECT_TRUE(stats.tick(twoThirds, 3, 250)); // 25 s
    EXPECT_TRUE(stats.full(1));
    EXPECT_EQ(stats.counts(1), (std::array<int, 4>{0, 0, 100, 0}));
    EXPECT_EQ(stats.channel(1).current, 2);
    EXPECT_EQ(stats.channel(0).current, TCodeRateStatistics::kNone);
    EXPECT_FALSE(stats.full(0));
    EXPECT_EQ(stats.refreshCounter(), 0);
}

TEST(CodeRateStatistics, SeveralFlagsInOneTick) {
    TCodeRateStatistics stats;
    stats.tick(withFlags(0, {0, 1, 2, 3}), 8, 250);
    // Each flag is a sample of its own, stored in rising order of rate, so one tick advances the
    // index by 4 and the last rate, 3, becomes the current one.
    EXPECT_EQ(stats.channel(0).index, 4u);
    EXPECT_EQ(stats.channel(0).current, 3);
    EXPECT_EQ(stats.channel(0).ring[0], 0);
    EXPECT_EQ(stats.channel(0).ring[3], 3);
    // A ring near its end takes what fits, then wraps.
    for (int i = 0; i < 24; ++i)
        stats.tick(withFlags(0, {0, 1, 2, 3}), 8, 250);
    EXPECT_TRUE(stats.full(0));
    // 25 ticks of 4 samples make 100, which brings the index back to the start with 25 samples of
    // each rate.
    EXPECT_EQ(stats.channel(0).index, 0u);
    EXPECT_EQ(stats.counts(0), (std::array<int, 4>{25, 25, 25, 25}));
}

TEST(GainStepping, FirstAndSecondStage) {
    TARUStatus st;
    st.ARU1NewLConv_YE = 0;
    st.ARU1Hard = 7;
    st.ARU1Soft = 31;
    struct Case {
        std::uint8_t lcType, hardSoft;
        bool up;
        int att, gain;
    };
    // A -1 for att or gain marks the field that must keep its preset, 99 or 9. Type 5 steps the
    // code in ARU1NewLConv_YE; type 2 changes Att when hardSoft is 0 and Gain when it is 1, where
    // a step down gives 30 x 128 = 3840.
    const Case cases[] = {
        {5, 0, true, 0, -1},   // code 0 - 1 stays 0
        {5, 0, false, 1, -1},  // code 0 + 1
        {2, 0, true, 5, -1},   // ceil((7 + 2) / 2)
        {2, 0, false, 3, -1},  // ceil((7 - 2) / 2)
        {2, 1, true, -1, 3968}, // soft 31 + 1 capped at 31: 31 x 128
        {2, 1, false, -1, 3840},
    };
    for (const Case& c : cases) {
        TARU1 aru1;
        aru1.Att = 99;
        aru1.Gain = 9;
        stepFirstStage(aru1, st, c.lcType, c.hardSoft, c.up);
        EXPECT_EQ(aru1.Att, c.att < 0 ? 99 : c.att);
        EXPECT_EQ(aru1.Gain, c.gain < 0 ? 9 : c.gain);
    }
    st.ARU1Soft = 0;
    TARU1 low;
    stepFirstStage(low, st, 2, 1, false); // -1 below 1 becomes 0
    EXPECT_EQ(low.Gain, 0);

    // The stored word falls as the dB value rises: the lower limit of 1 dB gives 29208, the upper
    // one of 50 dB gives 104.
    TARU2 aru2;
    st.ARU2[2] = 0.2;
    stepSecondStage(aru2, st, 2, false); // below 1 dB: 1 dB
    EXPECT_EQ(aru2.Gain[2], 3651 * 8);   // ceil(4096 x 10^(-1/20)) x 8
    st.ARU2[2] = 49.8;
    stepSecondStage(aru2, st, 2, true); // above 50 dB: 50 dB
    EXPECT_EQ(aru2.Gain[2], 13 * 8);    // ceil(4096 x 10^(-50/20)) x 8
}

} // namespace
