/*
 * Checks number conversions both ways: shortest plain decimals, rounded display formats, and
 * parsers that give no value for malformed or out-of-range text. Formatted results are compared as
 * exact texts, which pins rounding, signs and the switch to an exponent.
 */
#include "app/NumberText.h"

#include "support/QtPrinters.h"
#include <gtest/gtest.h>

using namespace ardyn;

namespace {

TEST(NumberText, ShortestDecimalHasNoExponent) {
    // Shortest means the fewest digits that still read back as the same double: 0.1 + 0.2 needs
    // 17, as it is not the double nearest to 0.3. Negative zero loses its sign.
    const std::pair<double, const char*> rows[] = {
        {2150, "2150"},
        {4.4, "4.4"},
        {0.00001, "0.00001"},
        {7.6, "7.6"},
        {-0.0, "0"},
        {1e21, "1000000000000000000000"},
        {186666.667, "186666.667"},
        {0.1 + 0.2, "0.30000000000000004"},
    };
    for (const auto& [value, text] : rows)
        EXPECT_EQ(shortestDecimal(value), QString::fromLatin1(text));
}

TEST(NumberText, DisplayFormats) {
    struct Row {
        QString text;
        const char* expected;
    };
    // The second argument of formatGeneral counts significant digits, and rounding comes before
    // the choice of form: 9999.99 at 4 becomes 10000, five digits before the point, hence 1E4. The
    // last argument of formatExponent is the least number of exponent digits, so 1e-100 still
    // shows three.
    const Row rows[] = {
        {formatGeneral(1000), "1000"},
        {formatGeneral(1230), "1230"},
        {formatGeneral(1500000.125, 11), "1500000.125"},
        {formatGeneral(1234567.8912345, 11), "1234567.8912"},
        {formatGeneral(0.1, 4), "0.1"},
        {formatGeneral(0.00001, 4), "0.00001"},
        {formatGeneral(0.000001, 4), "1E-6"},
        {formatGeneral(123456, 4), "1.235E5"},
        {formatGeneral(-2.5), "-2.5"},
        {formatGeneral(0), "0"},
        {formatGeneral(9999.99, 4), "1E4"},
        {formatExponent(1.234e-5, 3, 2), "1.23E-05"},
        {formatExponent(0, 3, 2), "0.00E+00"},
        {formatExponent(0.5, 3, 2), "5.00E-01"},
        {formatExponent(9.999e-3, 3, 2), "1.00E-02"},
        {formatExponent(1e-100, 3, 2), "1.00E-100"},
        {formatFixed(12.34, 1), "12.3"},
        {formatFixed(-0.04, 1), "0.0"},
        {formatFixed(7, 0), "7"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.text, QString::fromLatin1(row.expected));
}

TEST(NumberText, StrictParsers) {
    // The lowest value fits although 2147483648 without the sign does not, so the range check must
    // take the sign into account.
    EXPECT_EQ(parseDecimalInt32(QStringLiteral("-2147483648")), INT32_MIN);
    EXPECT_EQ(parseDecimalInt32(QStringLiteral("+12")), 12);
    EXPECT_FALSE(parseDecimalInt32(QStringLiteral("2147483648")));
    EXPECT_FALSE(parseDecimalInt32(QStringLiteral(" 1")));
    EXPECT_FALSE(parseDecimalInt32(QStringLiteral("1 ")));
    EXPECT_FALSE(parseDecimalInt32(QStringLiteral("-")));
    EXPECT_FALSE(parseDecimalInt32(QStringLiteral("--1")));
    EXPECT_FALSE(parseDecimalInt32(QStringLiteral("١٢"))); // digits of another script

    EXPECT_EQ(parseHex64(QStringLiteral("ffffFFFFffffFFFF")), UINT64_MAX);
    EXPECT_FALSE(parseHex64(QStringLiteral("1ffffFFFFffffFFFF")));
    EXPECT_FALSE(parseHex64(QStringLiteral("-1")));
    EXPECT_FALSE(parseHex64(QStringLiteral("0x10")));

    // Unlike the integer parser, this one allows blanks around the number, and digits may be
    // missing on one side of the point.
    EXPECT_EQ(parseDecimalDouble(QStringLiteral(" 1.5 ")), 1.5);
    EXPECT_EQ(parseDecimalDouble(QStringLiteral(".5")), 0.5);
    EXPECT_EQ(parseDecimalDouble(QStringLiteral("5.")), 5.0);
    EXPECT_EQ(parseDecimalDouble(QStringLiteral("-2E-3")), -0.002);
    // Refuses the special names and the hexadecimal form that C's strtod takes; 1e999 overflows
    // and counts as a failure, not as infinity.
    for (const char* bad : {"", ".", "1e", "nan", "inf", "0x1p3", "1,5", "1e999", "1.2.3"})
        EXPECT_FALSE(parseDecimalDouble(QString::fromLatin1(bad))) << bad;
}

} // namespace
