/*
 * Offers a message to the remote control and shows it in the local box only when it is not taken
 * over.
 */
#include "app/MessageRouting.h"

namespace ardyn {

void TRemoteControl::SendCmd(RC_CMD, const QString&) {}

int TRemoteControl::MsgDlg(MsgKind DlgType, const QString& Msg) {
    // An empty TakeOver is tested first, because calling an empty std::function throws.
    return TakeOver && TakeOver(DlgType, Msg) ? RC_STS_HANDLED : RC_STS_UNSUPPORTED_MODE;
}

int RoutedMessageDlg(TRemoteControl& remote, IMessageBox& box, const QString& Msg, MsgKind DlgType,
                     MsgButtons Buttons) {
    if (remote.MsgDlg(DlgType, Msg) != RC_STS_UNSUPPORTED_MODE)
        return rrHandledRemotely;

    MessageRequest request;
    request.kind = DlgType;
    request.text = Msg;
    request.caption = standardCaption(DlgType);
    switch (DlgType) {
    case MsgKind::Error:
        request.icon = MsgIcon::Error;
        break;
    case MsgKind::Warning:
        request.icon = MsgIcon::Warning;
        break;
    // The icon is set explicitly because ByKind would give a confirmation a question mark.
    case MsgKind::Confirmation:
    case MsgKind::Information:
        request.icon = MsgIcon::Information;
        break;
    case MsgKind::Custom:
        request.icon = MsgIcon::None;
        break;
    }
    // Yes/No is reduced to a lone OK, so the result can only tell Cancel from everything else.
    request.buttons = Buttons == MsgButtons::OkCancel ? MsgButtons::OkCancel : MsgButtons::Ok;
    const MessageResult result = box.show(request);
    return result.answer == MsgAnswer::Cancel ? rrCancel : rrOk;
}

} // namespace ardyn
