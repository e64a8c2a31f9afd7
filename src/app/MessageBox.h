#pragma once

// The one interface through which the console shows every message box. The
// windows implement it with real dialogs; tests use a recorder with scripted
// answers; unattended stations answer with the safe button. Code below the
// windows never opens a dialog itself.

#include <QString>

#include <optional>

namespace ardyn {

enum class MsgKind { Error, Warning, Information, Confirmation, Custom };
enum class MsgButtons { Ok, OkCancel, YesNo };
enum class MsgAnswer { Ok, Cancel, Yes, No };
// Icon of the box; ByKind picks the kind's usual icon (question mark for a
// confirmation, none for a custom box).
enum class MsgIcon { ByKind, None, Error, Warning, Information, Question };

struct MessageRequest {
    MsgKind kind = MsgKind::Information;
    QString text;
    MsgButtons buttons = MsgButtons::Ok;
    // Empty: the kind's caption ("Error", "Warning", "Information", "Confirm";
    // none for a custom box).
    QString caption;
    MsgIcon icon = MsgIcon::ByKind;
    // Non-empty: a check box with this text under the message (the clock
    // warning's "do not show again").
    QString checkBoxText;
    // Height of the box in pixels; 0 keeps the natural size.
    int height = 0;
    // The button Enter presses: Yes or OK unless a question that replaces or
    // removes something says No (or Cancel).
    std::optional<MsgAnswer> defaultAnswer;
};

struct MessageResult {
    MsgAnswer answer = MsgAnswer::Ok;
    bool checkBoxChecked = false;
};

class IMessageBox {
public:
    virtual ~IMessageBox() = default;
    virtual MessageResult show(const MessageRequest& request) = 0;
    // The box shown now and waiting for its answer (the latest one when
    // boxes stand on one another); nothing when none is open.
    virtual std::optional<MessageRequest> openBox() const { return std::nullopt; }
    // Answers the box shown now as its button would; false when none is open
    // or it has no such button.
    virtual bool answerOpenBox(MsgAnswer) { return false; }
};

// The caption a box of this kind carries when the request names none.
QString standardCaption(MsgKind kind);

// The answer that changes nothing: No for Yes/No, Cancel where Cancel
// exists, else OK.
MsgAnswer safeAnswer(MsgButtons buttons);

// Names used in the message log and in test output.
const char* kindName(MsgKind kind);
const char* buttonsName(MsgButtons buttons);
const char* answerName(MsgAnswer answer);

// Short forms for the common boxes.
void showError(IMessageBox& box, const QString& text);
void showWarning(IMessageBox& box, const QString& text);
void showInformation(IMessageBox& box, const QString& text);
// Yes/No question of the given kind; true when the answer is Yes.
// defaultAnswer: the button Enter presses (No for a question whose Yes
// replaces something).
bool askYesNo(IMessageBox& box, MsgKind kind, const QString& text, MsgAnswer defaultAnswer = MsgAnswer::Yes);

} // namespace ardyn
