#pragma once

// One value of the station that an operator sets in a window and the console
// keeps, described once: its name for scripts, its kind and range, the
// check and the board call it goes through, the configuration key it is
// saved under, whether a remote client may set it, and the two functions
// that read and set it on the station's own objects (the controller, the
// decoder control, the burst-format and program-setting engines). Windows
// and scripts both reach a value through these functions; neither the
// description nor the functions know of a widget.

#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace ardyn {

enum class TItemKind {
    Number, // a decimal number (a JSON number), in `unit`, within [minimum, maximum]
    Whole,  // a whole number (a JSON number without fraction) within [minimum, maximum]
    Hex,    // hexadecimal digits (a JSON string) of at most `width` digits
    List,   // one of `entries`, set and answered by its stable id (a JSON string)
    Flag,   // true or false (a JSON bool)
    Text,   // a text (a JSON string) of at most `maxLength` characters
};

// An item of a list: its id, the same in every interface language, and its
// text as the window shows it in the current language.
struct TListEntry {
    QString id;
    QString text;
};

// What became of a set: refused with the reason (the window's own message
// where the window gives one) and nothing changed, or done.
struct TSetOutcome {
    bool ok = false;
    QString message;
    static TSetOutcome done() { return {true, {}}; }
    static TSetOutcome refused(QString why) { return {false, std::move(why)}; }
};

struct TStationItem {
    QString name;        // the protocol's name ("carrier", "network_port")
    TItemKind kind = TItemKind::Number;
    bool perChannel = false;
    QString window;      // the window that shows it: main, options, uw, atdma, idirect, infinity
    QString unit;        // Number: "kHz", "MHz", "s"...; empty for none
    double minimum = 0;  // Number and Whole
    double maximum = 0;
    int width = 0;       // Hex: most digits
    int maxLength = 0;   // Text: most characters
    QString range;       // what the value may be, in words (documentation)
    QString check;       // the window's check of a value, in words
    QString boardCall;   // the board call it goes through (empty: none)
    QString key;         // "Config.xml Network/Port", or "board Options/DemMode"
    bool remoteSettable = true;
    // The window's own check gives the range's message (a number is passed
    // to it as typed, so that a script hears what the operator would).
    bool windowChecksRange = false;
    // A file's name: a remote client's lies in the station's folders.
    bool namesFile = false;
    // Where the station connects and who receives its data (the fleet's
    // servers and keys, the data server's addresses): not set over the
    // fleet's bus, which could cut the station off with no way back.
    bool stationReach = false;
    // A secret text (a credentials file): `get` answers only whether one is
    // set ("set" or ""), never the text, and a set is confirmed so.
    bool secret = false;

    // The list's entries as they stand now (mode and language dependent
    // texts, stable ids); empty for other kinds.
    std::function<std::vector<TListEntry>()> entries;
    // Whether the station has it at all (the board, the mode); empty: always.
    std::function<bool(int channel)> present;
    // Whether it may be set now (mode, state); empty when it may, else why not.
    std::function<QString(int channel)> unavailable;
    // The value that stands, as a JSON value of the item's kind (a list: its id).
    std::function<QJsonValue(int channel)> get;
    // Sets an already-typed value (a number, an id, a text of the right
    // length): the same check and apply path the window uses, refusing what
    // the check would replace (a default, a crossed limit, a truncation).
    std::function<TSetOutcome(int channel, const QJsonValue& value)> set;
};

QString itemKindName(TItemKind kind);

} // namespace ardyn
