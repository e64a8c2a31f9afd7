#include "window_kit/KeyFilter.h"

#include <QRegularExpression>
#include <QValidator>

#include "console_logic/CheckClass.h"

#include <QKeyEvent>
#include <QLineEdit>

namespace ardyn {

bool isServiceKey(const QKeyEvent* key) {
    return key->key() == Qt::Key_F12 && key->modifiers() == Qt::ControlModifier;
}


namespace {
const char* const kHexProperty = "ardynHexField";
}

bool isFilteredCharacter(const QKeyEvent& key) {
    if (key.text().isEmpty() || key.key() == Qt::Key_Tab || key.key() == Qt::Key_Backtab ||
        key.key() == Qt::Key_Delete || key.key() == Qt::Key_Escape)
        return false;
    return !(key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
}

namespace {

// Typed keys are checked one by one before they reach the field; this sees
// what comes in another way (a paste, a drop) and refuses it whole.
class TForeignTextValidator : public QValidator {
public:
    TForeignTextValidator(bool hex, QObject* parent) : QValidator(parent), hex_(hex) {}
    State validate(QString& input, int&) const override {
        // What the window itself shows may carry a sign or an exponent.
        QString checked = input;
        checked.remove(QRegularExpression(QStringLiteral("[-+eE]")));
        return TCheckClass::textPasses(checked, hex_) ? Acceptable : Invalid;
    }

private:
    bool hex_;
};

} // namespace

void refuseForeignText(QLineEdit* edit, bool hex) {
    edit->setValidator(new TForeignTextValidator(hex, edit));
}

void TKeyFilter::decimal(QLineEdit* edit) {
    edit->setProperty(kHexProperty, false);
    edit->installEventFilter(this);
    refuseForeignText(edit, false);
}

void TKeyFilter::hex(QLineEdit* edit) {
    edit->setProperty(kHexProperty, true);
    edit->installEventFilter(this);
    refuseForeignText(edit, true);
}

bool TKeyFilter::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (!isFilteredCharacter(*key))
        return false;
    QChar ch = key->text().at(0);
    if (ch == QChar(TCheckClass::kEnter))
        return false;
    const bool accepted = watched->property(kHexProperty).toBool() ? check_.CheckHex(ch) : check_.CheckInt(ch);
    return !accepted;
}

} // namespace ardyn
