/*
 * Sets one setting through the widget that shows it. The registry item gives the widget's object
 * name and its kind; the kind decides how the JSON value is read and whether the widget is
 * clicked, selected, set or typed into. A control that cannot be reached is refused before it is
 * touched, and typed text that the field alters is rolled back. The returned string is empty on
 * success and otherwise holds the reason for the refusal.
 */
#include "OperatorInput.h"

#include "program/SettingsRegistry.h"
#include "remote/RemoteArguments.h"
#include "remote/RemoteProtocol.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSpinBox>
#include <QStackedWidget>

namespace ardyn {

namespace {

// Types text into a field key by key (each key meets the field's key
// filter, as the operator's would), then Enter when asked. A key the filter
// refused leaves the field as it was, and nothing is entered: false. A
// hexadecimal field may show the digits in upper case.
bool typeInto(QLineEdit* edit, const QString& text, TTyping typing, Qt::CaseSensitivity cs) {
    const QString before = edit->text();
    edit->setFocus();
    edit->selectAll();
    edit->del();
    for (const QChar c : text) {
        // The key code is 0 and only the text carries the character. sendEvent delivers
        // synchronously, so the event may live on the stack and the field is up to date after each
        // key.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(edit, &press);
    }
    // Comparing the whole text also catches a partly accepted entry: "12a" in a digits-only field
    // leaves "12", which differs, so the old text returns.
    if (edit->text().compare(text, cs) != 0) {
        edit->setText(before);
        return false;
    }
    if (typing == TTyping::WithEnter) {
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(edit, &enter);
    }
    return true;
}

// The control can be reached in its window: enabled, and neither it nor a
// panel around it hidden (the pages of a tab control take turns and count
// as shown).
bool reachable(const QWidget* control, const QWidget* host) {
    for (const QWidget* w = control; w && w != host; w = w->parentWidget()) {
        // isHidden is true only for a widget hidden explicitly, so a control in a window not yet
        // shown still counts as reachable. A QStackedWidget hides its pages that are not current,
        // hence the exception.
        if (w->isHidden() && !qobject_cast<const QStackedWidget*>(w->parentWidget()))
            return false;
    }
    // Qt disables children along with their parent, so this covers disabled panels too.
    return control->isEnabled();
}

} // namespace

QJsonObject remoteListItem(const QComboBox* list, int index) {
    return QJsonObject{{QStringLiteral("index"), index},
                       {QStringLiteral("text"), list && index >= 0 && index < list->count() ? list->itemText(index) : QString()}};
}

QString setSettingControl(QWidget* host, const TSettingItem& item, const QJsonValue& value, TTyping typing) {
    const QString field = QString::fromLatin1(item.name);
    // Several names may be joined by '|'. A choice has one button for each word, in the same
    // order; the other kinds use the first name.
    const QStringList controls = QString::fromLatin1(item.control).split(QLatin1Char('|'));
    const QString unreachable = QStringLiteral("\"%1\" cannot be changed in this mode or state").arg(field);
    switch (item.kind) {
    case TSettingKind::Check: {
        auto* box = host->findChild<QAbstractButton*>(controls.first());
        const std::optional<bool> on = remoteBool(value);
        if (!box || !on)
            return QStringLiteral("\"%1\" is true or false").arg(field);
        if (!reachable(box, host))
            return unreachable;
        // A click toggles a check box, so it is sent only when the state differs.
        if (box->isChecked() != *on)
            box->click();
        return {};
    }
    case TSettingKind::Choice: {
        const QStringList words = QString::fromLatin1(item.words).split(QLatin1Char('|'));
        // The position of the word picks the button: with words "a|b", the value " B " becomes
        // "b", index 1, and so the second control name. Only the value is lowered, so the registry
        // words must be in lower case.
        const qsizetype i = words.indexOf(remoteFieldText(value).trimmed().toLower());
        auto* button = i >= 0 ? host->findChild<QAbstractButton*>(controls.value(i)) : nullptr;
        if (!button)
            return QStringLiteral("\"%1\" is %2").arg(field, words.join(QStringLiteral(" or ")));
        if (!reachable(button, host))
            return unreachable;
        if (!button->isChecked())
            button->click();
        return {};
    }
    case TSettingKind::List: {
        auto* list = host->findChild<QComboBox*>(controls.first());
        if (!list)
            return QStringLiteral("\"%1\" has no list here").arg(field);
        // A JSON number is taken as an index; one that does not fit becomes -1 and ends in the
        // refusal below.
        int index = value.isDouble() ? static_cast<int>(remoteWholeNumber(value, 0, list->count() - 1).value_or(-1)) : -1;
        if (value.isString()) {
            // Item text wins over an index, ignoring case. With items "1", "2", "4" the string "2"
            // selects the second item, index 1; "0" matches no item and is then read as index 0.
            index = list->findText(value.toString(), Qt::MatchFixedString);
            bool number = false;
            const int n = value.toString().toInt(&number);
            if (index < 0 && number)
                index = n;
        }
        // An index parsed from a string has not been checked against the list until here.
        if (index < 0 || index >= list->count()) {
            QStringList items;
            for (int i = 0; i < list->count(); ++i)
                items << list->itemText(i);
            return QStringLiteral("\"%1\" has no item \"%2\" (items: %3)")
                .arg(field, remoteFieldText(value), items.join(QStringLiteral(", ")));
        }
        if (!reachable(list, host))
            return unreachable;
        list->setCurrentIndex(index);
        // setCurrentIndex does not emit activated, which Qt keeps for a choice made by the user,
        // so it is emitted by hand for handlers that listen to it.
        emit list->activated(index);
        return {};
    }
    case TSettingKind::Spin: {
        auto* spin = host->findChild<QSpinBox*>(controls.first());
        if (!spin)
            return QStringLiteral("\"%1\" has no control here").arg(field);
        // The limits come from the spin box itself. setValue would silently clamp a number beyond
        // them, so the range is checked first and the caller gets a refusal instead.
        const auto n = remoteWholeNumber(value.isString() ? QJsonValue(value.toString().toDouble()) : value,
                                         spin->minimum(), spin->maximum());
        if (!n)
            return QStringLiteral("\"%1\" is a whole number from %2 to %3").arg(field).arg(spin->minimum()).arg(spin->maximum());
        if (!reachable(spin, host))
            return unreachable;
        spin->setValue(static_cast<int>(*n));
        return {};
    }
    case TSettingKind::Number:
    case TSettingKind::Hex:
    case TSettingKind::Text: {
        auto* edit = host->findChild<QLineEdit*>(controls.first());
        const QString text = remoteFieldText(value);
        if (!edit)
            return QStringLiteral("\"%1\" has no field here").arg(field);
        // A read-only field ignores typed keys, so it counts as unreachable.
        if (!reachable(edit, host) || edit->isReadOnly())
            return unreachable;
        // The comma expression runs the conversion for its flag alone, and only for the Number
        // kind. It comes before any typing, so the field is still untouched on refusal.
        if (bool number = true; item.kind == TSettingKind::Number && (text.trimmed().toDouble(&number), !number))
            return QStringLiteral("\"%1\" takes a number, not \"%2\"; nothing changed").arg(field, text);
        if (!typeInto(edit, text, typing, item.kind == TSettingKind::Hex ? Qt::CaseInsensitive : Qt::CaseSensitive))
            return QStringLiteral("\"%1\" does not take \"%2\"; nothing changed").arg(field, text);
        return {};
    }
    }
    return {};
}

} // namespace ardyn
