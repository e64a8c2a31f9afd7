/*
 * Places and sizes secondary windows within the screen's free area, closes them on Escape and
 * fills channel lists. The functions keep no state of their own; what must last, such as the
 * Escape filter or the click handler, hangs on the widget passed in and goes with it.
 */
#include "window_kit/WindowParts.h"

#include "device/ArdynHWClass.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QListWidget>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace ardyn {

void placeBesideParent(QWidget* window) {
    const QWidget* parent = window->parentWidget();
    if (window->isVisible() || !parent)
        return;
    // Sized first, as the placing below needs the final width and height.
    window->adjustSize();
    const QRect frame = parent->frameGeometry();
    QRect r(QPoint(0, 0), window->size());
    const QScreen* screen = parent->screen();
    const QRect area = screen ? screen->availableGeometry() : QRect(frame.topLeft(), r.size());
    r.moveTopLeft(QPoint(frame.right() + 8, frame.top()));
    // No room on the right: centred over the parent instead, then clamped like any other position.
    if (r.right() > area.right())
        r.moveCenter(frame.center());
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp
    // forbids; a window wider than the area starts at its left edge.
    r.moveLeft(std::clamp(r.left(), area.left(), std::max(area.left(), area.right() - r.width())));
    r.moveTop(std::clamp(r.top(), area.top(), std::max(area.top(), area.bottom() - r.height())));
    window->move(r.topLeft());
}

void showBesideParent(QWidget* window) {
    placeBesideParent(window);
    window->show();
    window->raise();
    window->activateWindow();
}

void growWithinScreen(QWidget* window, QSize wanted) {
    // Grows only, except that the screen's limit below has the last word: on 1920 by 1080 free
    // pixels the result is at most 1904 by 1032.
    QSize size = window->size().expandedTo(wanted);
    if (const QScreen* screen = window->screen()) {
        const QRect room = screen->availableGeometry();
        // The frame and title the window manager adds are left room for.
        size = size.boundedTo(QSize(room.width() - 16, room.height() - 48));
        // A window that would reach past the screen's edge moves back onto it.
        const QPoint at(std::clamp(window->x(), room.left(), std::max(room.left(), room.right() - size.width())),
                        std::clamp(window->y(), room.top(), std::max(room.top(), room.bottom() - size.height())));
        if (at != window->pos())
            window->move(at);
    }
    if (size != window->size())
        window->resize(size);
}

QListWidget* makeChannelList(QWidget* owner, std::function<TArdynHWClass*()> hw) {
    auto* list = new QListWidget(owner);
    list->setObjectName(QStringLiteral("lbActiveChannel"));
    for (int i = 1; i <= 8; ++i)
        list->addItem(QStringLiteral("Канал %1").arg(i));
    list->setFixedWidth(owner->fontMetrics().horizontalAdvance(QStringLiteral("Channel 8")) + 24);
    // Asks hw() at each click, so the controller may change or be absent. Rows count from 0: the
    // item shown with 1 sends 0.
    QObject::connect(list, &QListWidget::itemClicked, owner, [list, hw = std::move(hw)](QListWidgetItem* item) {
        if (TArdynHWClass* controller = hw())
            controller->setCurrentChannel(static_cast<std::uint8_t>(list->row(item)));
    });
    return list;
}

namespace {

// Sees the key presses that reach the window itself: those its children
// did not take (a list, an edit) pass up to it.
class EscapeCloses : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            static_cast<QWidget*>(watched)->close();
            return true;
        }
        return false;
    }
};

} // namespace

void closeOnEscape(QWidget* window) {
    window->installEventFilter(new EscapeCloses(window));
}

void fillChannelNames(QComboBox* list, int channelCount, int language) {
    // No selection (-1) counts as the first entry.
    const int keep = std::max(0, list->currentIndex());
    list->clear();
    const QString word = language == 1 ? QStringLiteral("Channel") : QStringLiteral("Канал");
    for (int i = 1; i <= channelCount; ++i)
        list->addItem(word + QStringLiteral(" ") + QString::number(i));
    // A kept index of 6 in a list cut to 4 channels becomes 3; with no channels it is -1, nothing
    // selected.
    list->setCurrentIndex(std::min(keep, list->count() - 1));
}

} // namespace ardyn
