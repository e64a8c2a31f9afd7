/*
 * Chooses the process's message box from two environment variables and can wrap it in a logger.
 * The wrapper lets the inner box get its answer first, then appends request and answer as one JSON
 * line. The inner box must not be null, since calls are forwarded to it unchecked.
 */
#include "app/MessageLog.h"

#include "app/UnattendedMessageBox.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

namespace ardyn {

namespace {

// A JSON string literal with its quotes, escaped by Qt's JSON writer.
QByteArray jsonString(const QString& text) {
    // The text goes through a one-element array: a"b becomes ["a\"b"], and cutting the first and
    // last byte leaves "a\"b".
    QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2); // strip the array's brackets
}

} // namespace

LoggedMessageBox::LoggedMessageBox(std::unique_ptr<IMessageBox> inner, QString logPath)
    : inner_(std::move(inner)), logPath_(std::move(logPath)) {}

QByteArray LoggedMessageBox::jsonLine(const QString& time, const MessageRequest& request,
                                      const MessageResult& result) {
    // Kind, buttons and answer are fixed plain names and need no escaping; time and text go
    // through jsonString.
    QByteArray line = "{\"time\":" + jsonString(time) + ",\"kind\":\"" + kindName(request.kind) +
                      "\",\"text\":" + jsonString(request.text) + ",\"buttons\":\"" +
                      buttonsName(request.buttons) + "\",\"answer\":\"" +
                      answerName(result.answer) + "\"";
    if (!request.checkBoxText.isEmpty()) {
        line += ",\"checkBox\":" + jsonString(request.checkBoxText) +
                ",\"checked\":" + (result.checkBoxChecked ? "true" : "false");
    }
    line += '}';
    return line;
}

MessageResult LoggedMessageBox::show(const MessageRequest& request) {
    // Runs before the lock is taken: a box may wait long, and a second one shown meanwhile through
    // this object would deadlock on the mutex. The logged time is thus that of the answer.
    const MessageResult result = inner_->show(request);
    const QString time = QDateTime::currentDateTime().toString(Qt::ISODateWithMs);
    const QByteArray line = jsonLine(time, request, result) + '\n';
    std::lock_guard lock(mutex_);
    QFile file(logPath_);
    // If the file cannot be opened, the entry is dropped and the caller still gets the answer.
    if (file.open(QIODevice::WriteOnly | QIODevice::Append))
        file.write(line);
    return result;
}

bool unattendedRequested() {
    return qEnvironmentVariable("ARDYN_UNATTENDED") == QLatin1String("1");
}

std::unique_ptr<IMessageBox> wrapWithMessageLog(std::unique_ptr<IMessageBox> box) {
    const QString logPath = qEnvironmentVariable("ARDYN_MESSAGE_LOG");
    if (logPath.isEmpty())
        return box;
    return std::make_unique<LoggedMessageBox>(std::move(box), logPath);
}

std::unique_ptr<IMessageBox>
selectMessageBox(const std::function<std::unique_ptr<IMessageBox>()>& makeInteractive) {
    std::unique_ptr<IMessageBox> box;
    // makeInteractive is not called in unattended mode, so no interactive box is created.
    if (unattendedRequested())
        box = std::make_unique<UnattendedMessageBox>();
    else
        box = makeInteractive();
    return wrapWithMessageLog(std::move(box));
}

} // namespace ardyn
