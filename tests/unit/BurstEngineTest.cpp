// The burst-format engines: the packet statistics (detections, distances,
// merge, best result, chart range), the iDirect unique-word table and the
// field conversions of the burst-format windows.

#include "burst/BurstLengthStatistics.h"
#include "console_logic/ConversionError.h"
#include "burst/IDirectTable.h"

#include "support/QtPrinters.h"
#include <gtest/gtest.h>

#include <vector>

using namespace ardyn;

namespace {

// IQ words with bit 4 set at the given word positions.
std::vector<std::uint8_t> blockWithDetections(std::uint32_t words, const std::vector<std::uint32_t>& at) {
    // The detection bit sits in the first byte of each four-byte word. With the low bits set
    // everywhere, a scan that tested one of them instead would find a detection in every word.
    std::vector<std::uint8_t> block(std::size_t{words} * 4, 0x0F); // low bits set, bit 4 clear
    // Positions are not checked against the block, so each must be below words.
    for (std::uint32_t i : at)
        block[std::size_t{i} * 4] |= 0x10;
    return block;
}

// Detections spaced by the given distances, starting at word 0.
std::vector<std::uint32_t> spaced(const std::vector<std::uint32_t>& distances) {
    // Gives one position more than there are distances: {100, 101} becomes 0, 100, 201.
    std::vector<std::uint32_t> at{0};
    for (std::uint32_t d : distances)
        at.push_back(at.back() + d);
    return at;
}

TEST(BurstLengthStatistics, CloserDetectionsAreNotCountedButBecomeTheReference) {
    TBurstLengthStatistics s;
    // 0 -> 50 is closer than 100: not counted; 50 -> 170 is 120.
    const auto block = blockWithDetections(400, {0, 50, 170, 290});
    // The last three arguments are the least distance counted, the minimum count for merging and
    // the target. Two distances are short of the target of 10, so scan returns false.
    EXPECT_FALSE(s.scan(block.data(), static_cast<std::uint32_t>(block.size()), 100, 0, 10));
    EXPECT_EQ(s.elements(), (std::vector<TLengthElement>{{120, 2}}));
    // A block without detections changes nothing; counts accumulate over blocks.
    const auto empty = blockWithDetections(400, {});
    EXPECT_FALSE(s.scan(empty.data(), static_cast<std::uint32_t>(empty.size()), 100, 0, 10));
    EXPECT_EQ(s.elements(), (std::vector<TLengthElement>{{120, 2}}));
    // A distance never spans two blocks.
    const auto next = blockWithDetections(400, {10, 130});
    // The last detection of the first block was at word 290, yet only 130 - 10 = 120 is added
    // here.
    EXPECT_FALSE(s.scan(next.data(), static_cast<std::uint32_t>(next.size()), 100, 0, 10));
    EXPECT_EQ(s.elements(), (std::vector<TLengthElement>{{120, 3}}));
}

TEST(BurstLengthStatistics, StopsAtTheTargetAndStartsAfreshNextTime) {
    TBurstLengthStatistics s;
    // Eleven detections, the last at word 1500. Ten distances are on offer, but scan stops
    // counting at the fourth.
    const auto block = blockWithDetections(2000, spaced(std::vector<std::uint32_t>(10, 150)));
    // Target 4 with minimum count 2: reached at the fourth distance.
    EXPECT_TRUE(s.scan(block.data(), static_cast<std::uint32_t>(block.size()), 100, 2, 4));
    EXPECT_EQ(s.elements(), (std::vector<TLengthElement>{{150, 4}}));
    const auto r = s.evaluate(2);
    EXPECT_EQ(r.best, (TLengthElement{150, 4}));
    const auto other = blockWithDetections(2000, {0, 300});
    // The target was reached before, so the four distances of 150 are gone and only the new 300 is
    // there.
    s.scan(other.data(), static_cast<std::uint32_t>(other.size()), 100, 2, 4);
    EXPECT_EQ(s.elements(), (std::vector<TLengthElement>{{300, 1}}));
}

TEST(BurstLengthStatistics, MergeOfNeighbours) {
    struct Case {
        const char* what;
        std::vector<TLengthElement> in;
        std::int32_t minCount;
        std::vector<TLengthElement> out;
    };
    // Pairs are taken from the shortest length up, and an emptied entry stays in the list with
    // count 0. In the run, 99 and 100 tie at 6, so 100 gets 12; 12 beats the 8 of 101 and becomes
    // 20; 101, now 0, is below the minimum of 5, so 102 keeps its 9. With no minimum, 1 + 2 = 3 at
    // 100 then ties with the 3 at 101, which ends with 6.
    const Case cases[] = {
        {"larger count takes both", {{100, 12}, {101, 9}}, 5, {{100, 21}, {101, 0}}},
        {"a tie goes to the longer", {{100, 7}, {101, 7}}, 5, {{100, 0}, {101, 14}}},
        {"below the minimum count stays", {{100, 12}, {101, 4}}, 5, {{100, 12}, {101, 4}}},
        {"not neighbours", {{100, 12}, {102, 9}}, 5, {{100, 12}, {102, 9}}},
        {"a merged count moves on along a run", {{99, 6}, {100, 6}, {101, 8}, {102, 9}},
         5, {{99, 0}, {100, 20}, {101, 0}, {102, 9}}},
        {"with no minimum every neighbour pair merges", {{99, 1}, {100, 2}, {101, 3}},
         0, {{99, 0}, {100, 0}, {101, 6}}},
    };
    for (const Case& c : cases) {
        auto v = c.in;
        TBurstLengthStatistics::mergeNeighbours(v, c.minCount);
        EXPECT_EQ(v, c.out) << c.what;
    }
}

TEST(BurstLengthStatistics, ResultsOfTheMergeExamples) {
    struct Case {
        std::int32_t m, p; // p: the packets count the display follows
        std::uint32_t n100, n101;
        TLengthElement best;
        std::int32_t total, percent;
        std::vector<TLengthElement> bars;
    };
    // In both cases the two lengths reach the minimum of 5 and merge, so one length holds all
    // packets: 12 + 9 = 21 at 100, or 7 + 7 = 14 at 101 because of the tie. The emptied length
    // gets no bar.
    const Case cases[] = {
        {5, 20, 12, 9, {100, 21}, 21, 100, {{100, 21}}},
        {5, 14, 7, 7, {101, 14}, 14, 100, {{101, 14}}},
    };
    for (const Case& c : cases) {
        std::vector<std::uint32_t> distances(c.n100, 100);
        distances.insert(distances.end(), c.n101, 101);
        const auto block = blockWithDetections(4000, spaced(distances));
        TBurstLengthStatistics s;
        // The counts as gathered (the target not yet reached), then the display.
        ASSERT_FALSE(s.scan(block.data(), static_cast<std::uint32_t>(block.size()), 50, c.m, 1000)) << c.p;
        const auto r = s.evaluate(c.m);
        EXPECT_EQ(r.best, c.best) << c.p;
        EXPECT_EQ(r.total, c.total) << c.p;
        EXPECT_EQ(r.percent, c.percent) << c.p;
        EXPECT_EQ(r.bars, c.bars) << c.p;
    }
}

TEST(BurstLengthStatistics, BestIsTheFirstOfTheLargestAndPercentRoundsHalvesToEven) {
    // 200 x5, 300 x5, 400 x6: best 400, 6 of 16 = 37.5 % -> 38 (halves to even).
    std::vector<std::uint32_t> d;
    for (int i = 0; i < 5; ++i)
        d.insert(d.end(), {200, 300});
    d.insert(d.end(), 6, 400);
    const auto block = blockWithDetections(8000, spaced(d));
    TBurstLengthStatistics s;
    // The target of 16 equals the number of distances, so the last one reaches it. The lengths are
    // no neighbours, so nothing merges and the counts stay 5, 5 and 6.
    ASSERT_TRUE(s.scan(block.data(), static_cast<std::uint32_t>(block.size()), 100, 5, 16));
    auto r = s.evaluate(5);
    EXPECT_EQ(r.best, (TLengthElement{400, 6}));
    EXPECT_EQ(r.percent, 38);
    EXPECT_EQ(r.maxLen, 400);
    // The table starts with the best result, although 400 is the last in length order.
    EXPECT_EQ(r.table.front(), (TLengthElement{400, 6}));
    // Equal counts: the first in length order is the best; 5 of 10 -> 50.
    std::vector<std::uint32_t> even;
    // 300 comes first in the stream, so a best of 200 shows that length decides and not arrival.
    for (int i = 0; i < 5; ++i)
        even.insert(even.end(), {300, 200});
    const auto evenBlock = blockWithDetections(8000, spaced(even));
    TBurstLengthStatistics t;
    ASSERT_TRUE(t.scan(evenBlock.data(), static_cast<std::uint32_t>(evenBlock.size()), 100, 5, 10));
    r = t.evaluate(5);
    EXPECT_EQ(r.best, (TLengthElement{200, 5}));
    EXPECT_EQ(r.percent, 50);
}

TEST(PlotXRange, ShrinksBackAfterTwentyDisplays) {
    // The range leaves a tenth of room on each side: 2000 gives an upper end of 2200, and at the
    // twentieth call 1000 gives 1100 and 600 gives 540.
    TPlotXRange x;
    EXPECT_EQ(x.update(2000, 600).second, 2200.0);
    for (int i = 2; i <= 19; ++i)
        EXPECT_EQ(x.update(1000, 600).second, 2200.0) << i; // the widest stays
    const auto [low, high] = x.update(1000, 600);        // the twentieth
    EXPECT_DOUBLE_EQ(low, 540.0);
    EXPECT_DOUBLE_EQ(high, 1100.0);
}

// The number set here comes back as rates[].row, which lets a test tell which row a rate came
// from.
TIDirRow row(std::int32_t number, std::uint8_t modulation, std::uint32_t uw, std::uint8_t rate) {
    TIDirRow r;
    r.number = number;
    r.record.modulation = modulation;
    r.record.uwId = uw;
    r.record.codeRate = rate;
    return r;
}

TEST(IDirectTable, RatesGroupUnderTheirUniqueWordInRowOrder) {
    // Row 2 has another modulation: it is passed over and does not count as left out. Row 4 joins
    // row 1 under 0x2A01 although row 3 stands between them.
    const std::vector<TIDirRow> rows = {row(1, 2, 0x2A01, 0), row(2, 3, 0x2A01, 2), row(3, 2, 0x2A02, 3),
                                        row(4, 2, 0x2A01, 2)};
    // Starts at -1, so the 0 expected below must have been written by the call.
    int leftOut = -1;
    const TIDirUWTable t = buildIDirUWTable(rows, 2, leftOut);
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0].uwId, 0x2A01u);
    ASSERT_EQ(t[0].rates.size(), 2u);
    EXPECT_EQ(t[0].rates[0].row, 1);
    EXPECT_EQ(t[0].rates[1].row, 4);
    EXPECT_EQ(t[1].uwId, 0x2A02u);
    EXPECT_EQ(leftOut, 0);
    EXPECT_TRUE(buildIDirUWTable(rows, 7, leftOut).empty()); // a modulation without rows
}

TEST(IDirectTable, RowsBeyondTheLimitsAreLeftOutAndCounted) {
    std::vector<TIDirRow> rows;
    int n = 1;
    for (std::uint32_t uw = 0; uw < 24; ++uw) // 24 unique words: two too many
        rows.push_back(row(n++, 2, 0x100 + uw, 0));
    // These nine come on top of the rate the word got in the loop above, ten in all. Code rate 0
    // occurs three times among them: repeated rates are not merged, and each row takes a place.
    for (int r = 0; r < 9; ++r) // a ninth rate for the first word
        rows.push_back(row(n++, 2, 0x100, static_cast<std::uint8_t>(r % 8)));
    int leftOut = 0;
    const TIDirUWTable t = buildIDirUWTable(rows, 2, leftOut);
    EXPECT_EQ(t.size(), kMaxUniqueWords);
    EXPECT_EQ(t[0].rates.size(), kMaxCodeRates);
    // The first word keeps 8 of its 10 rates, and the last two words, 0x116 and 0x117, find no
    // place.
    EXPECT_EQ(leftOut, 2 + 2); // two words, and the 9th and 10th rate of the first
}

TEST(IDirectTable, PuncturePatternAndUniqueWordTexts) {
    // The pattern is the number in binary without leading zeros.
    EXPECT_EQ(puncturePatternText(5), QStringLiteral("101"));
    EXPECT_EQ(puncturePatternText(0), QStringLiteral("0"));
    // Spaces are skipped and do not count as bits; 1x0 below is read as 110, which is 6.
    EXPECT_EQ(puncturePatternValue(QStringLiteral("1 0 1")), 5);
    EXPECT_EQ(puncturePatternValue(QStringLiteral("1x0")), 6); // any other character is a 1 bit
    // Hex digits of either case pass, also an odd number of them; empty text, a space or another
    // letter does not.
    EXPECT_TRUE(isValidUWText(QStringLiteral("0c33AbF")));
    for (const char* bad : {"", "0C 33", "0G"})
        EXPECT_FALSE(isValidUWText(QString::fromLatin1(bad))) << bad;
    EXPECT_EQ(idirCodeRateName(7), QStringLiteral("7/8"));
    EXPECT_TRUE(idirCodeRateName(8).isEmpty());
}

TEST(ConversionError, StrToIntTakesDecimalAndDollarHex) {
    EXPECT_EQ(StrToInt(QStringLiteral(" 42")), 42);
    EXPECT_EQ(StrToInt(QStringLiteral("-7")), -7);
    // Dollar hex may fill all 32 bits and is taken as a signed pattern, hence -1. Decimal must fit
    // the signed range, so 2147483648 throws, as does $100000000, which needs 33 bits.
    EXPECT_EQ(StrToInt(QStringLiteral("$FFFFFFFF")), -1);
    EXPECT_EQ(StrToInt(QStringLiteral("$1acffc1d")), 0x1ACFFC1D);
    for (const char* bad : {"", "12a", "$", "$100000000", "2147483648"})
        EXPECT_THROW(StrToInt(QString::fromLatin1(bad)), TConversionError) << bad;
}

} // namespace
