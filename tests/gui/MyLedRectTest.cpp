/*
 * Checks the LED drawing in two ways: a static draw call is compared with a character map of the
 * expected pixels, and an LED bound to a label must show each property change in the label's
 * pixmap at once.
 */
#include "window_kit/MyLedRect.h"

#include <QLabel>
#include <gtest/gtest.h>

using namespace ardyn;

namespace {

// An 8 x 6 LED drawn in 0x0000FF (red as 0xBBGGRR), pixel by pixel: the fill
// from (2, 2) to (5, 3), the highlight at (3, 3) and (4, 3), and the bevel
// lines, each without its end point.
TEST(MyLedRect, DrawsPixelExact) {
    const char* const expected[] = {
        "BBBBBBBw",
        "BDDDDDLw",
        "BDccccLw",
        "BDcwwcLw",
        "BLLLLLLw",
        "wwwwwwww",
    };
    const QImage image = TMyLedRect::drawLed(8, 6, 0x0000FF);
    // Stops the test on a wrong size, so the loops below read only pixels inside the image.
    ASSERT_EQ(image.size(), QSize(8, 6));
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 8; ++x) {
            QRgb want = 0;
            switch (expected[y][x]) {
            case 'B': want = qRgb(0xB4, 0xB4, 0xB4); break;
            case 'D': want = qRgb(0x87, 0x87, 0x87); break;
            case 'L': want = qRgb(0xE2, 0xE2, 0xE2); break;
            case 'c': want = qRgb(0xFF, 0x00, 0x00); break;
            default: want = qRgb(0xFF, 0xFF, 0xFF); break;
            }
            EXPECT_EQ(image.pixel(x, y), want) << "pixel " << x << "," << y;
        }
    }
}

TEST(MyLedRect, PropertiesRedrawTheImage) {
    QLabel image;
    image.setFixedSize(18, 18);
    TMyLedRect led(&image, 0x00FF00, 0x005500, false);
    // Fetches the label's pixmap again on each call, so every check sees the latest drawing.
    const auto centre = [&] { return image.pixmap().toImage().pixel(9, 9); };
    EXPECT_EQ(centre(), qRgb(0, 0x55, 0));
    led.setActive(true);
    EXPECT_EQ(centre(), qRgb(0, 0xFF, 0));
    led.setActiveColor(0xFF0000); // blue
    EXPECT_EQ(centre(), qRgb(0, 0, 0xFF));
    // The LED goes inactive first, because the inactive colour shows at the centre only in that
    // state.
    led.setActive(false);
    led.setInactiveColor(0x808080);
    EXPECT_EQ(centre(), qRgb(0x80, 0x80, 0x80));
    led.setHint(QStringLiteral("ADC overflow"));
    EXPECT_EQ(image.toolTip(), QStringLiteral("ADC overflow"));
}

} // namespace
