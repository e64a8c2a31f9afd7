#pragma once

// Every value an operator sets in the console's windows and that is kept
// between runs, described once: its name for scripts, the window and
// control that hold it, its kind and range, the check and the board call it
// goes through, and the configuration key it is saved under. The control
// socket's "list", "get" and "set" use it; the windows' controls that hold
// no saved value are named with the reason (a readout, a one-off action).

#include <QString>
#include <QStringList>

#include <vector>

namespace ardyn {

enum class TSettingKind {
    Number, // typed digits, then Enter
    Hex,    // typed hexadecimal digits, then Enter
    List,   // an item of a list (text or index)
    Check,  // true or false
    Text,   // typed text, then Enter
    Choice, // one of a group of radio buttons, by word
    Spin,   // a whole number within a range
};

struct TSettingItem {
    const char* name;    // the protocol's name
    const char* window;  // main, options, sync, spectrum, panorama, vector
    const char* control; // the control's object name ("a|b" for a choice: one per word)
    TSettingKind kind;
    bool perChannel;
    const char* range;     // what the value may be, in words
    const char* check;     // the window's check of a value
    const char* boardCall; // the board call it goes through (empty: none)
    const char* key;       // "Config.xml Network/Port", or "board Options/DemMode" (the board's configuration)
    const char* words = nullptr; // a choice's words, "|"-separated, in the order of its controls
};

const std::vector<TSettingItem>& settingsRegistry();
// The item of a name (or of a control's name); null when none.
const TSettingItem* settingItem(const QString& name, bool perChannel);

struct TUnsavedControl {
    const char* window;
    const char* control;
    const char* why;
};
// The windows' controls that hold no saved value, and why.
const std::vector<TUnsavedControl>& unsavedControls();

QString settingKindName(TSettingKind kind);

} // namespace ardyn
