#pragma once

#include <QSize>

// Parts the program's secondary windows (burst formats, displays) share.
//
// Where a burst-format window appears: beside its parent window (the main
// window) when the screen has room there, else centred over it, and always
// wholly on the parent's screen.

#include <functional>

class QComboBox;
class QListWidget;
class QWidget;

namespace ardyn {

class TArdynHWClass;

// The channel list "Канал 1" … "Канал 8" of a burst-format window: a click
// makes the channel current in the controller, which then tells every open
// window (and the window refreshes itself as an observer).
QListWidget* makeChannelList(QWidget* owner, std::function<TArdynHWClass*()> hw);

// Does nothing while the window is visible (the operator's place stays).
void placeBesideParent(QWidget* window);
// Brings a tool window up for the operator: placed beside its parent when it
// was hidden, then shown, raised and activated.
void showBesideParent(QWidget* window);

// Makes a window at least the wanted size where its screen has room (a
// part just shown, such as a waterfall or a list, needs it), never larger
// than the screen's available area.
void growWithinScreen(QWidget* window, QSize wanted);

// Esc closes the window (as its close button does).
void closeOnEscape(QWidget* window);

// A display's channel list: "Канал n" / "Channel n" for the board's channels,
// keeping the selected row.
void fillChannelNames(QComboBox* list, int channelCount, int language);

} // namespace ardyn
