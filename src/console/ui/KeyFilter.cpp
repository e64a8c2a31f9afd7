/*
 * Screens typed characters in line edits. decimal and hex mark a field with a property and install
 * the same filter object, whose eventFilter reads the mark to choose the check.
 */
#include "console/ui/KeyFilter.h"

#include "console/CheckClass.h"

#include <QKeyEvent>
#include <QLineEdit>

namespace ardyn {

bool isServiceKey(const QKeyEvent* key) {
    // The modifiers must match exactly, so Ctrl+Shift+F12 does not count.
    return key->key() == Qt::Key_F12 && key->modifiers() == Qt::ControlModifier;
}


namespace {
const char* const kHexProperty = "ardynHexField";
}

bool isFilteredCharacter(const QKeyEvent& key) {
    // Tab, Delete and Escape can carry a control character as text, so they are excluded by key
    // code.
    if (key.text().isEmpty() || key.key() == Qt::Key_Tab || key.key() == Qt::Key_Backtab ||
        key.key() == Qt::Key_Delete || key.key() == Qt::Key_Escape)
        return false;
    return !(key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
}

void TKeyFilter::decimal(QLineEdit* edit) {
    edit->setProperty(kHexProperty, false);
    edit->installEventFilter(this);
}

void TKeyFilter::hex(QLineEdit* edit) {
    edit->setProperty(kHexProperty, true);
    edit->installEventFilter(this);
}

bool TKeyFilter::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (!isFilteredCharacter(*key))
        return false;
    QChar ch = key->text().at(0);
    // Enter passes so that the field can still emit returnPressed.
    if (ch == QChar(TCheckClass::kEnter))
        return false;
    const bool accepted = watched->property(kHexProperty).toBool() ? check_.CheckHex(ch) : check_.CheckInt(ch);
    // Returning true swallows the key, hence the inversion.
    return !accepted;
}

} // namespace ardyn
