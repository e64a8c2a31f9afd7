#pragma once

#include "app/MessageBox.h"

namespace ardyn {

// The operator's message boxes, shown modally with QMessageBox over the
// active window. Closing a box without a button gives its safe answer.
class QtMessageBox : public IMessageBox {
public:
    MessageResult show(const MessageRequest& request) override;
    std::optional<MessageRequest> openBox() const override;
    bool answerOpenBox(MsgAnswer answer) override;
};

} // namespace ardyn
