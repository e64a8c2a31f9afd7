/*
 * Checks TBitClass at two jobs: copying the low bits of a source into a range of a 32-bit word,
 * and turning hex text into binary text and back. SetBits and MyBinToHex are static and called
 * without an object, while MyHexToBin needs one built on an AppContext, since it reports a bad
 * character as a message. A MessageRecorder handed to that context catches the message, so a test
 * can read what a user would be shown.
 */
#include "device/BitClass.h"
#include "app/AppContext.h"
#include "app/MessageRecorder.h"

#include "support/QtPrinters.h"
#include <gtest/gtest.h>

using namespace ardyn;

namespace {

TEST(BitClass, SetBitsCopiesLowSourceBitsIntoTheRange) {
    struct Row {
        int from, to;
        std::uint32_t dest, source, result;
    };
    // Source bit 0 lands on the lower bound when that is not negative: 4..7 takes the low four
    // bits of 0xFF and gives 0xF0.
    const Row rows[] = {
        {0, 7, 0xFFFFFF00u, 0xA5u, 0xFFFFFFA5u},
        {4, 7, 0x00000000u, 0xFFu, 0x000000F0u},  // only as many source bits as the range is wide
        {8, 15, 0xFFFFFFFFu, 0x00u, 0xFFFF00FFu}, // zeros are copied too
        {3, 3, 0u, 1u, 8u},
        {7, 3, 0x12345678u, 0xFFu, 0x12345678u}, // ToBit < FromBit: nothing
        {30, 35, 0u, 0xFu, 0xC0000000u},         // positions 32 and up are skipped
        {0, 31, 0u, 0xDEADBEEFu, 0xDEADBEEFu},
        {-2, 1, 0u, 0xFu, 0x3u}, // negative positions are skipped
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.from << ".." << r.to);
        std::uint32_t dest = r.dest;
        TBitClass::SetBits(r.from, r.to, dest, r.source);
        EXPECT_EQ(dest, r.result);
    }
}

TEST(BitClass, HexAndBinaryText) {
    MessageRecorder box;
    AppContext ctx(box);
    const TBitClass bits(ctx);
    EXPECT_EQ(bits.MyHexToBin(QStringLiteral("A5")), QStringLiteral("10100101"));
    EXPECT_EQ(bits.MyHexToBin(QStringLiteral("ffffffff")), QString(32, QLatin1Char('1')));
    // Four binary digits come out for each hex digit, leading zeros included; empty text gives
    // empty text and no message.
    EXPECT_EQ(bits.MyHexToBin(QStringLiteral("0")), QStringLiteral("0000"));
    EXPECT_EQ(bits.MyHexToBin(QString()), QString());
    EXPECT_TRUE(box.shown().empty());

    EXPECT_EQ(TBitClass::MyBinToHex(QStringLiteral("10100101")), QStringLiteral("A5"));
    EXPECT_EQ(TBitClass::MyBinToHex(QStringLiteral("101")),
              QStringLiteral("5")); // padded on the left
    EXPECT_EQ(TBitClass::MyBinToHex(QStringLiteral("11111010")),
              QStringLiteral("FA")); // upper case
    EXPECT_EQ(TBitClass::MyBinToHex(QStringLiteral("1x010001")),
              QStringLiteral("1")); // a bad group gives no digit
    EXPECT_EQ(TBitClass::MyBinToHex(QString()), QString());
}

TEST(BitClass, NonHexCharacterIsReportedThroughTheRoutedBox) {
    MessageRecorder box;
    AppContext ctx(box);
    const TBitClass bits(ctx);
    // One bad character discards the whole result, the good digits before it included.
    EXPECT_EQ(bits.MyHexToBin(QStringLiteral("12G4")), QString());
    ASSERT_EQ(box.shown().size(), 1u);
    const MessageRequest& m = box.shown()[0];
    EXPECT_EQ(m.text, QStringLiteral("12G4is not a valid HEX value."));
    EXPECT_EQ(m.kind, MsgKind::Error);
    EXPECT_EQ(m.caption, QStringLiteral("Error"));
    EXPECT_EQ(m.buttons, MsgButtons::Ok);
}

} // namespace
