/*
 * Covers the driver's parameter file, from the INI parser up to the class that reads and rewrites
 * channel count, buffers per channel and the list of buffer sizes. Reading reports success through
 * the return value and fills the caller's variables, so a bad or absent value can be told from a
 * real one. Writing goes through the same file and must leave foreign keys in place. The last test
 * checks the arithmetic that keeps counts from the file within a table of 256 entries.
 */
#include "device/DriverRegistry.h"
#include "platform/IniFile.h"
#include "support/TempDir.h"

#include "support/QtPrinters.h"
#include <QFile>
#include <gtest/gtest.h>

using namespace ardyn;

namespace {

TEST(IniDocument, LooksUpIgnoringCaseAndSkipsMalformedLines) {
    // The two spellings of the section are treated as one, and a bad line does not stop the
    // parsing.
    const auto doc = IniDocument::parse("top=1\n[Sec]\nKey = some value ; not a comment\n"
                                        "garbage line\n[sec]\nkey=later\n");
    ASSERT_TRUE(doc);
    // Keys that come before any section header are found under the empty section name.
    EXPECT_EQ(*doc->find("", "TOP"), "1");
    EXPECT_EQ(*doc->find("SEC", "KEY"), "later"); // the last occurrence wins
    // Lines count from 1: "garbage line" follows top, [Sec] and Key, so it is the fourth.
    EXPECT_EQ(doc->firstErrorLine(), 4);
    EXPECT_EQ(doc->find("sec", "missing"), nullptr);
    // Lines far longer than the reader's default line limit are read whole.
    const std::string longValue(100000, '7');
    const auto big = IniDocument::parse("[S]\nk=" + longValue + "\n");
    ASSERT_TRUE(big);
    EXPECT_EQ(*big->find("S", "k"), longValue);
    // Oversized input and NUL bytes are refused.
    EXPECT_FALSE(IniDocument::parse(std::string(2000, 'x'), 1000));
    // The length 10 is given explicitly; without it the string would end at the NUL and the text
    // would look valid.
    EXPECT_FALSE(IniDocument::parse(std::string("[S]\nk=1\0x\n", 10)));
}

TEST(DriverRegistry, ReadsTheDriverParameters) {
    test::TempDir dir;
    // Blanks around the equals sign and after commas are deliberately mixed in, as a person might
    // type them.
    dir.write(QStringLiteral("kvbus.conf"),
              "; written by hand\n[Parameters]\nCHCount = 16\nBuffersPerCH=4\n"
              "CHBufferLENs=1048576, 1048576,131072,4294967295\n");
    const TDriverRegistry reg(dir.file(QStringLiteral("kvbus.conf")));

    std::int32_t value = -1;
    ASSERT_TRUE(reg.getCHCount(value));
    EXPECT_EQ(value, 16);
    ASSERT_TRUE(reg.getBufsPerChannel(value));
    EXPECT_EQ(value, 4);

    std::int32_t sizes[8] = {};
    EXPECT_TRUE(reg.getBuffSize(sizes, 3));
    EXPECT_EQ(sizes[0], 1048576);
    EXPECT_EQ(sizes[2], 131072);
    EXPECT_EQ(sizes[3], 0); // only the count asked for is copied
    EXPECT_TRUE(reg.getBuffSize(sizes, 4));
    // Sizes up to 4294967295 are accepted although the array is signed; the bits are kept, so the
    // caller must convert back to unsigned to see the value.
    EXPECT_EQ(static_cast<std::uint32_t>(sizes[3]), 0xFFFFFFFFu);
    EXPECT_FALSE(reg.getBuffSize(sizes, 5)); // fewer sizes than asked for
}

TEST(DriverRegistry, MissingOrBrokenValuesReadAsAbsent) {
    test::TempDir dir;
    // A marker value: it must still be 7 at the end, which shows that failed reads leave the
    // caller's variable untouched.
    std::int32_t value = 7;
    std::int32_t sizes[4] = {};
    const TDriverRegistry none(dir.file(QStringLiteral("absent.conf")));
    EXPECT_FALSE(none.getCHCount(value));
    EXPECT_FALSE(none.getBuffSize(sizes, 1));

    dir.write(QStringLiteral("bad.conf"), "[Parameters]\nCHCount=sixteen\nCHBufferLENs=1,2,x\n");
    const TDriverRegistry bad(dir.file(QStringLiteral("bad.conf")));
    EXPECT_FALSE(bad.getCHCount(value));
    EXPECT_FALSE(bad.getBufsPerChannel(value));
    // Only the first size is asked for and it is readable, but one bad entry makes the whole list
    // invalid.
    EXPECT_FALSE(bad.getBuffSize(sizes, 1));
    EXPECT_EQ(value, 7);

    EXPECT_FALSE(TDriverRegistry::parseSizeList("1,-2"));
    EXPECT_FALSE(TDriverRegistry::parseSizeList("1,,2"));
    // This is 2 to the power 32, one more than an unsigned 32-bit size can hold.
    EXPECT_FALSE(TDriverRegistry::parseSizeList("4294967296"));
    // An empty text is a valid list without entries, not a failure.
    EXPECT_EQ(TDriverRegistry::parseSizeList("")->size(), 0u);
    // At most 256 sizes (1024 bytes) are read.
    std::string many;
    for (int i = 0; i < 300; ++i)
        many += (i ? "," : "") + std::to_string(i);
    // Surplus entries are dropped when reading: of the 300 given, the first 256 are enough for
    // success.
    EXPECT_EQ(TDriverRegistry::parseSizeList(many)->size(), 256u);
}

TEST(DriverRegistry, WritingReplacesTheFileAndKeepsOtherKeys) {
    test::TempDir dir;
    const QString path = dir.file(QStringLiteral("etc/kvbus.conf")); // folder created on write
    TDriverRegistry reg(path);

    // One size for each buffer of each channel: 16 channels with 4 buffers need 64.
    std::vector<std::int32_t> sizes(64, 1048576);
    ASSERT_TRUE(reg.setChannelParameters(16, 4, sizes.data()));
    std::int32_t count = 0, perChannel = 0;
    ASSERT_TRUE(reg.getCHCount(count));
    ASSERT_TRUE(reg.getBufsPerChannel(perChannel));
    EXPECT_EQ(count, 16);
    EXPECT_EQ(perChannel, 4);
    std::vector<std::int32_t> back(64, 0);
    ASSERT_TRUE(reg.getBuffSize(back.data(), 64));
    EXPECT_EQ(back, sizes);

    // Keys the console does not own survive a rewrite.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Append));
    // "Slot" is appended without a header, so it lands in the section still open at the end of the
    // file, which the lookup below expects to be Parameters.
    f.write("Slot=3\n[Other]\nx=y\n");
    // Closing flushes the added lines to disk, so the rewrite below finds them.
    f.close();
    std::int32_t two[2] = {131072, 262144};
    ASSERT_TRUE(reg.setChannelParameters(2, 1, two));
    const auto doc = IniDocument::load(path.toStdString());
    ASSERT_TRUE(doc);
    EXPECT_EQ(*doc->find("Parameters", "Slot"), "3");
    EXPECT_EQ(*doc->find("Other", "x"), "y");
    EXPECT_EQ(*doc->find("Parameters", "CHBufferLENs"), "131072,262144");
    EXPECT_EQ(*doc->find("Parameters", "CHCount"), "2");

    // More sizes than the table holds are refused, and nothing is written.
    std::vector<std::int32_t> tooMany(300, 1);
    // Writing is stricter than reading: 300 sizes exceed the table's 256 and are refused instead
    // of shortened, so the count from the previous write, 2, remains.
    EXPECT_FALSE(reg.setChannelParameters(300, 1, tooMany.data()));
    ASSERT_TRUE(reg.getCHCount(count));
    EXPECT_EQ(count, 2);
}

} // namespace

namespace ardyn {
namespace {

// Counts from the file are used as they come: huge or negative ones give
// no descriptor entries and no more checks than the table has.
TEST(DriverRegistry, CountsFromTheFileStayInsideTheTable) {
    struct Row {
        std::int32_t channels, buffers;
        std::int64_t described;
        std::int32_t checked;
    };
    // The described count is the product when it lies between 0 and 256, otherwise -1: 64 x 4 is
    // 256 and just fits, 65 x 4 is 260 and does not. The product must be formed in 64 bits, since
    // 2147483647 squared overflows 32. The number to check depends on the buffers alone: 4 gives
    // 8, 2000000000 is held at 256, and the lowest 32-bit number gives 0.
    const Row rows[] = {
        {16, 4, 64, 8},         {16, 2000000000, -1, 256}, {2147483647, 2147483647, -1, 256},
        {-1, 4, -1, 8},         {16, -2147483647 - 1, -1, 0}, {0, 0, 0, 0},
        {64, 4, 256, 8},        {65, 4, -1, 8},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(TDriverRegistry::describedBuffers(r.channels, r.buffers, 256), r.described)
            << r.channels << " x " << r.buffers;
        EXPECT_EQ(TDriverRegistry::buffersToCheck(r.buffers), r.checked) << r.buffers;
    }
}

} // namespace
} // namespace ardyn
