/*
 * Paints an LED into a QImage and shows it as a label's pixmap. The colour and state setters store
 * their value and call Draw(), which picks the colour from the active flag and the size from the
 * label, then lets the static drawLed() build the picture. The label is not owned and may be null:
 * the image is then still kept here.
 */
#include "window_kit/MyLedRect.h"

#include <QLabel>
#include <QPixmap>

namespace ardyn {

namespace {

// Swaps the byte order: 0x0000FF has 255 in its low byte and becomes pure red.
QRgb rgbOf(std::uint32_t bgr) {
    return qRgb(static_cast<int>(bgr & 0xFF), static_cast<int>((bgr >> 8) & 0xFF), static_cast<int>((bgr >> 16) & 0xFF));
}

// Clips, as the highlight and edges can fall outside a very small image.
void setPixel(QImage& image, int x, int y, QRgb colour) {
    if (x >= 0 && y >= 0 && x < image.width() && y < image.height())
        image.setPixel(x, y, colour);
}

// A horizontal or vertical line from (x0, y0) towards (x1, y1), the end point
// itself not drawn (as the canvas' LineTo draws).
void line(QImage& image, int x0, int y0, int x1, int y1, QRgb colour) {
    const int dx = x1 > x0 ? 1 : (x1 < x0 ? -1 : 0);
    const int dy = y1 > y0 ? 1 : (y1 < y0 ? -1 : 0);
    // Stops only on meeting the end point exactly, so a slanted line could run on without end.
    for (int x = x0, y = y0; x != x1 || y != y1; x += dx, y += dy)
        setPixel(image, x, y, colour);
}

} // namespace

TMyLedRect::TMyLedRect(QLabel* obj, std::uint32_t ActCol, std::uint32_t InActCol, bool isactive)
    : CActiveColor(ActCol), CInactiveColor(InActCol), CActive(isactive), LedObject(obj) {
    Draw();
}

void TMyLedRect::setActiveColor(std::uint32_t colour) {
    CActiveColor = colour;
    Draw();
}

void TMyLedRect::setInactiveColor(std::uint32_t colour) {
    CInactiveColor = colour;
    Draw();
}

void TMyLedRect::setActive(bool active) {
    CActive = active;
    Draw();
}

void TMyLedRect::setHint(const QString& hint) {
    hint_ = hint;
    if (LedObject)
        LedObject->setToolTip(hint);
}

QImage TMyLedRect::drawLed(int W, int H, std::uint32_t colour) {
    QImage image(W, H, QImage::Format_RGB32);
    image.fill(Qt::white);
    const QRgb fill = rgbOf(colour);
    for (int y = 2; y < H - 2; ++y)
        for (int x = 2; x < W - 2; ++x)
            image.setPixel(x, y, fill);
    const QRgb white = qRgb(255, 255, 255);
    setPixel(image, 3, 3, white);
    setPixel(image, 4, 3, white);
    const QRgb outer = rgbOf(0xB4B4B4), inner = rgbOf(0x878787), light = rgbOf(0xE2E2E2);
    line(image, 0, 0, W - 1, 0, outer);
    line(image, 0, 0, 0, H - 1, outer);
    line(image, 1, 1, W - 2, 1, inner);
    line(image, 1, 1, 1, H - 2, inner);
    // The ends 0 and -1 lie one past the last pixel, since line() leaves its end out: at 18 by 18
    // this edge covers y 16 to 1, the white one after it y 17 to 0.
    line(image, W - 2, H - 2, W - 2, 0, light);
    line(image, W - 2, H - 2, 0, H - 2, light);
    line(image, W - 1, H - 1, W - 1, -1, white);
    line(image, W - 1, H - 1, -1, H - 1, white);
    return image;
}

void TMyLedRect::Draw() {
    const QSize size = LedObject && !LedObject->size().isEmpty() ? LedObject->size() : QSize(18, 18);
    image_ = drawLed(size.width(), size.height(), CActive ? CActiveColor : CInactiveColor);
    if (LedObject)
        LedObject->setPixmap(QPixmap::fromImage(image_));
}

} // namespace ardyn
