/*
 * Sizes a hidden window to its contents, derives a spot from the parent's frame and clamps it to
 * the screen.
 */
#include "burst/ui/WindowPlacement.h"

#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace ardyn {

void placeBesideParent(QWidget* window) {
    const QWidget* parent = window->parentWidget();
    if (window->isVisible() || !parent)
        return;
    window->adjustSize();
    const QRect frame = parent->frameGeometry();
    QRect r(QPoint(0, 0), window->size());
    const QScreen* screen = parent->screen();
    // Without a screen, the clamps below yield the parent's top-left corner.
    const QRect area = screen ? screen->availableGeometry() : QRect(frame.topLeft(), r.size());
    r.moveTopLeft(QPoint(frame.right() + 8, frame.top()));
    if (r.right() > area.right())
        r.moveCenter(frame.center());
    // The max keeps clamp's bounds ordered when the window is wider than the area; it then starts
    // at the left edge.
    r.moveLeft(std::clamp(r.left(), area.left(), std::max(area.left(), area.right() - r.width())));
    r.moveTop(std::clamp(r.top(), area.top(), std::max(area.top(), area.bottom() - r.height())));
    window->move(r.topLeft());
}

} // namespace ardyn
