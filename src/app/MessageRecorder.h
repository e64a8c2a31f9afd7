#pragma once

#include "app/MessageBox.h"

#include <QStringList>

#include <deque>
#include <functional>
#include <vector>

namespace ardyn {

// A message box for tests: records every request and answers from a script;
// when the script is used up it gives the safe answer.
class MessageRecorder : public IMessageBox {
public:
    MessageResult show(const MessageRequest& request) override;

    // Queues the answer to the next message.
    void script(MsgAnswer answer, bool checkBoxChecked = false);

    // Runs while a box is "open" (after it is recorded, before it is
    // answered), as the event loop of a modal box would run other events.
    std::function<void()> whileShown;

    std::optional<MessageRequest> openBox() const override;
    bool answerOpenBox(MsgAnswer answer) override;

    const std::vector<MessageRequest>& shown() const { return shown_; }
    QStringList texts() const;
    void clear();

private:
    std::vector<MessageRequest> shown_;
    std::deque<MessageResult> script_;
    // The boxes "open" now (while whileShown runs), and an answer given from
    // outside to the latest.
    std::vector<MessageRequest> open_;
    std::optional<MsgAnswer> answeredFromOutside_;
};

} // namespace ardyn
