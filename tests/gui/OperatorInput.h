#pragma once

// For the tests: a setting of the settings registry set through its
// window's control, as the operator sets it: text typed key by key through
// the field's own key filter, a list item chosen, a box or radio button
// clicked. The window's own apply (its Apply or Load button) comes after, by
// the caller. The console itself never sets a control for a script: scripts
// reach the station model.

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

class QComboBox;
class QWidget;

namespace ardyn {

struct TSettingItem;

// How a field's text is entered.
enum class TTyping {
    WithEnter,    // Enter after the text: the field takes it at once
    WithoutEnter, // the window reads its fields when it applies (Enter would press its default button)
};

// Sets the item's control in host to value. Empty when done; otherwise why
// it was refused (the control keeps what it held).
QString setSettingControl(QWidget* host, const TSettingItem& item, const QJsonValue& value, TTyping typing);

// A list's item as get answers it: its index and text.
QJsonObject remoteListItem(const QComboBox* list, int index);

} // namespace ardyn
