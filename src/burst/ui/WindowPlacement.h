#pragma once

// Where a burst-format window appears: beside its parent window (the main
// window) when the screen has room there, else centred over it, and always
// wholly on the parent's screen.

class QWidget;

namespace ardyn {

// Does nothing while the window is visible (the operator's place stays).
void placeBesideParent(QWidget* window);

} // namespace ardyn
