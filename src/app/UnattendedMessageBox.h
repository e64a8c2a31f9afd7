#pragma once

#include "app/MessageBox.h"

namespace ardyn {

// For stations without an operator (ARDYN_UNATTENDED=1): shows nothing and
// answers every message with the safe button, leaving check boxes clear.
class UnattendedMessageBox : public IMessageBox {
public:
    MessageResult show(const MessageRequest& request) override {
        return {safeAnswer(request.buttons), false};
    }
};

} // namespace ardyn
