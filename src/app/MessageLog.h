#pragma once

#include "app/MessageBox.h"

#include <QString>

#include <functional>
#include <memory>
#include <mutex>

namespace ardyn {

// Wraps a message box and appends every message with its answer to a file,
// one JSON object per line:
// {"time":"...","kind":"...","text":"...","buttons":"...","answer":"..."}
// (plus "checkBox" and "checked" when the box has a check box).
class LoggedMessageBox : public IMessageBox {
public:
    LoggedMessageBox(std::unique_ptr<IMessageBox> inner, QString logPath);
    MessageResult show(const MessageRequest& request) override;
    std::optional<MessageRequest> openBox() const override { return inner_->openBox(); }
    bool answerOpenBox(MsgAnswer answer) override { return inner_->answerOpenBox(answer); }

    // The line written for one message, without the line end.
    static QByteArray jsonLine(const QString& time, const MessageRequest& request,
                               const MessageResult& result);

private:
    std::unique_ptr<IMessageBox> inner_;
    QString logPath_;
    std::mutex mutex_;
};

// The message box of this process: unattended when ARDYN_UNATTENDED is "1",
// else the one makeInteractive() returns; logged when ARDYN_MESSAGE_LOG
// names a file.
std::unique_ptr<IMessageBox>
selectMessageBox(const std::function<std::unique_ptr<IMessageBox>()>& makeInteractive);

std::unique_ptr<IMessageBox> wrapWithMessageLog(std::unique_ptr<IMessageBox> box);
bool unattendedRequested();

} // namespace ardyn
