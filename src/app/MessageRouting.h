#pragma once

// Routed message boxes: before a routed message is shown locally it is
// offered to the remote-control object, which may take it over (for a
// console driven from elsewhere): when a control client answers messages
// itself, the local box is not shown.

#include "app/MessageBox.h"

#include <QString>

#include <functional>

namespace ardyn {

enum RC_MODE { RC_MODE_OFF, RC_MODE_MASTER, RC_MODE_SLAVE };
enum RC_CMD { RC_CMD_SET_INFO_MSG, RC_CMD_SET_WARN_MSG, RC_CMD_SET_ERR_MSG };
enum RC_STS { RC_STS_UNSUPPORTED_MODE = 0, RC_STS_HANDLED = 1 };

class TRemoteControl {
public:
    RC_MODE Mode = RC_MODE_OFF;

    // Accepts a command and does nothing.
    void SendCmd(RC_CMD Command, const QString& Params);
    // RC_STS_UNSUPPORTED_MODE: the message was not handled remotely;
    // RC_STS_HANDLED: TakeOver took it (the local box is not shown).
    int MsgDlg(MsgKind DlgType, const QString& Msg);

    // Set by the control socket while it serves clients: takes a routed
    // message over when a client answers messages (true), else false.
    std::function<bool(MsgKind, const QString&)> TakeOver;
};

// Results of RoutedMessageDlg.
enum RoutedResult { rrHandledRemotely = 0, rrOk = 1, rrCancel = 2 };

// Offers the message to the remote control; when it is not taken over, shows
// it locally with the caption and icon of its kind ("Error", "Warning",
// "Confirm" with an information icon, "Information"; a custom box has neither)
// and OK plus Cancel when exactly those were asked for, else OK alone.
int RoutedMessageDlg(TRemoteControl& remote, IMessageBox& box, const QString& Msg, MsgKind DlgType,
                     MsgButtons Buttons);

} // namespace ardyn
