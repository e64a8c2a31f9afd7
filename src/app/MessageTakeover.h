#pragma once

// Every message box of the console passes through here: a listener (the
// remote control) hears of each message before it is shown and may take it
// over, answering in the box's place; otherwise the local box shows it.
// Without a listener the local box is all there is.

#include "app/MessageBox.h"

#include <optional>

namespace ardyn {

class IMessageListener {
public:
    virtual ~IMessageListener() = default;
    // A message the console shows: the listener tells whoever follows the
    // messages and answers it itself (the local box is then not shown) or
    // returns nothing.
    virtual std::optional<MessageResult> offer(const MessageRequest& request) = 0;
    // Whether the next message would be taken over (routed boxes ask first).
    virtual bool takesOver() const = 0;
};

class TMessageTakeover : public IMessageBox {
public:
    explicit TMessageTakeover(IMessageBox& local) : local_(local) {}
    MessageResult show(const MessageRequest& request) override;
    // The local box open now, and its answer from elsewhere (a client of the
    // control socket answering a box the station waits on).
    std::optional<MessageRequest> openBox() const override { return local_.openBox(); }
    bool answerOpenBox(MsgAnswer answer) override { return local_.answerOpenBox(answer); }

    // The listener (null: none). It must outlive its registration.
    void setListener(IMessageListener* listener) { listener_ = listener; }
    IMessageListener* listener() const { return listener_; }
    IMessageBox& local() { return local_; }

private:
    IMessageBox& local_;
    IMessageListener* listener_ = nullptr;
};

} // namespace ardyn
