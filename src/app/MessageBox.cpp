/*
 * Holds the fixed tables and shortcuts around the message box interface. The switches turn kinds,
 * buttons and answers into captions, log names and a harmless answer; in each, the last case
 * breaks out to the return below the switch, which also covers a value outside the enum. The show
 * and ask helpers fill in a request, pass it to the given box and leave the display to it.
 */
#include "app/MessageBox.h"

namespace ardyn {

QString standardCaption(MsgKind kind) {
    switch (kind) {
    case MsgKind::Error:
        return QStringLiteral("Error");
    case MsgKind::Warning:
        return QStringLiteral("Warning");
    case MsgKind::Information:
        return QStringLiteral("Information");
    case MsgKind::Confirmation:
        return QStringLiteral("Confirm");
    case MsgKind::Custom:
        break;
    }
    return {};
}

// A box with a single OK button has no refusing answer, so OK is returned there.
MsgAnswer safeAnswer(MsgButtons buttons) {
    switch (buttons) {
    case MsgButtons::YesNo:
        return MsgAnswer::No;
    case MsgButtons::OkCancel:
        return MsgAnswer::Cancel;
    case MsgButtons::Ok:
        break;
    }
    return MsgAnswer::Ok;
}

const char* kindName(MsgKind kind) {
    switch (kind) {
    case MsgKind::Error:
        return "error";
    case MsgKind::Warning:
        return "warning";
    case MsgKind::Information:
        return "information";
    case MsgKind::Confirmation:
        return "confirmation";
    case MsgKind::Custom:
        break;
    }
    return "custom";
}

const char* buttonsName(MsgButtons buttons) {
    switch (buttons) {
    case MsgButtons::OkCancel:
        return "ok+cancel";
    case MsgButtons::YesNo:
        return "yes+no";
    case MsgButtons::Ok:
        break;
    }
    return "ok";
}

const char* answerName(MsgAnswer answer) {
    switch (answer) {
    case MsgAnswer::Cancel:
        return "cancel";
    case MsgAnswer::Yes:
        return "yes";
    case MsgAnswer::No:
        return "no";
    case MsgAnswer::Ok:
        break;
    }
    return "ok";
}

void showError(IMessageBox& box, const QString& text) {
    box.show({MsgKind::Error, text, MsgButtons::Ok});
}

void showWarning(IMessageBox& box, const QString& text) {
    box.show({MsgKind::Warning, text, MsgButtons::Ok});
}

void showInformation(IMessageBox& box, const QString& text) {
    box.show({MsgKind::Information, text, MsgButtons::Ok});
}

bool askYesNo(IMessageBox& box, MsgKind kind, const QString& text, MsgAnswer defaultAnswer) {
    MessageRequest request{kind, text, MsgButtons::YesNo};
    // Yes is left unset rather than stored, so the request looks like one that names no default
    // button.
    if (defaultAnswer != MsgAnswer::Yes)
        request.defaultAnswer = defaultAnswer;
    // Any answer other than Yes, Cancel included, counts as a refusal.
    return box.show(request).answer == MsgAnswer::Yes;
}

} // namespace ardyn
