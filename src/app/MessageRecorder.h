#pragma once

#include "app/MessageBox.h"

#include <QStringList>

#include <deque>
#include <vector>

namespace ardyn {

// A message box for tests: records every request and answers from a script;
// when the script is used up it gives the safe answer.
class MessageRecorder : public IMessageBox {
public:
    MessageResult show(const MessageRequest& request) override;

    // Queues the answer to the next message.
    void script(MsgAnswer answer, bool checkBoxChecked = false);

    const std::vector<MessageRequest>& shown() const { return shown_; }
    QStringList texts() const;
    void clear();

private:
    std::vector<MessageRequest> shown_;
    std::deque<MessageResult> script_;
};

} // namespace ardyn
