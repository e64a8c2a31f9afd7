/*
 * Puts one event filter, owned by root, on the combo and spin boxes found under it; the filter
 * holds back wheel events from a box without the focus.
 */
#include "window_kit/WheelGuard.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QEvent>
#include <QWidget>

namespace ardyn {

namespace {

class WheelOnlyWithFocus : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Wheel) {
            auto* widget = static_cast<QWidget*>(watched);
            if (!widget->hasFocus()) {
                event->ignore(); // passed on to the widgets underneath
                return true;
            }
        }
        return false;
    }
};

} // namespace

void guardWheel(QWidget* root) {
    auto* guard = new WheelOnlyWithFocus(root);
    const auto protect = [guard](QWidget* w) {
        // Replaces the wheel focus these boxes have by default, under which turning the wheel
        // would itself give the focus and so pass the filter.
        w->setFocusPolicy(Qt::StrongFocus);
        w->installEventFilter(guard);
    };
    for (QComboBox* box : root->findChildren<QComboBox*>())
        protect(box);
    for (QAbstractSpinBox* box : root->findChildren<QAbstractSpinBox*>())
        protect(box);
}

} // namespace ardyn
