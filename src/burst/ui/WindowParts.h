#pragma once

// Parts the burst-format windows share.
//
// Where a burst-format window appears: beside its parent window (the main
// window) when the screen has room there, else centred over it, and always
// wholly on the parent's screen.

#include <functional>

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

} // namespace ardyn
