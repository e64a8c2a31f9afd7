#pragma once

// Lists and spin boxes that apply their value to the board at once must not
// change under a mouse wheel that only passes over them: they take the focus
// on a click or Tab only, and the wheel only while they have the focus (it
// then scrolls whatever lies under them instead).

class QWidget;

namespace ardyn {

// Guards every list and spin box inside root, present now.
void guardWheel(QWidget* root);

} // namespace ardyn
