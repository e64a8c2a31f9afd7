#pragma once

// The key filter of a window's numeric and hexadecimal fields: a typed
// character that the input check refuses is swallowed with the check's
// message. Cursor, focus and deleting keys and the editing shortcuts pass;
// what they put into a field is checked when it is stored.

#include <QObject>

class QKeyEvent;
class QLineEdit;

namespace ardyn {

class TCheckClass;

// The service key combination of the main and options windows: Ctrl+F12.
bool isServiceKey(const QKeyEvent* key);

// True when the key types a character the filters have to check.
bool isFilteredCharacter(const QKeyEvent& key);

// Installs on a field what refuses a paste or a drop of text whose
// characters the field's key check would refuse (the field keeps its text).
void refuseForeignText(QLineEdit* edit, bool hex);

class TKeyFilter : public QObject {
public:
    explicit TKeyFilter(TCheckClass& check, QObject* parent = nullptr) : QObject(parent), check_(check) {}

    void decimal(QLineEdit* edit);
    void hex(QLineEdit* edit);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TCheckClass& check_;
};

} // namespace ardyn
