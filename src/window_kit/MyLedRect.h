#pragma once

// A small LED drawn into an image control: a filled rectangle in the active
// or inactive colour inside a bevel, with a two-pixel highlight. Colours are
// 0xBBGGRR. Setting a property redraws at once.

#include <QImage>
#include <QString>

#include <cstdint>

class QLabel;

namespace ardyn {

class TMyLedRect {
public:
    TMyLedRect(QLabel* obj, std::uint32_t ActCol, std::uint32_t InActCol, bool isactive);

    std::uint32_t ActiveColor() const { return CActiveColor; }
    std::uint32_t InactiveColor() const { return CInactiveColor; }
    bool Active() const { return CActive; }
    void setActiveColor(std::uint32_t colour);
    void setInactiveColor(std::uint32_t colour);
    void setActive(bool active);
    void setHint(const QString& hint);
    const QString& Hint() const { return hint_; }

    // Draws into the image control (and into image()).
    void Draw();
    const QImage& image() const { return image_; }

    // Draws an LED of the given size and colour into an image.
    static QImage drawLed(int width, int height, std::uint32_t colour);

private:
    std::uint32_t CActiveColor;
    std::uint32_t CInactiveColor;
    bool CActive;
    QLabel* LedObject;
    QString hint_;
    QImage image_;
};

} // namespace ardyn
