/*
 * Both directions of the line protocol: bytes are cut into lines, a line is parsed into a request,
 * and answers are built as objects and written back as lines. The reader holds the only state, the
 * bytes not yet handed out; its user appends what arrived, calls next() until it gives nothing,
 * then looks at overflowed(). The parser reports failures in its result, with the id where one was
 * read, so that the error answer can repeat it.
 */
#include "remote/RemoteProtocol.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <cmath>

namespace ardyn {

TRemoteParse parseRemoteRequest(const QByteArray& line) {
    TRemoteParse parsed;
    if (line.size() > kRemoteMaxLine) {
        parsed.error = QStringLiteral("line too long");
        return parsed;
    }
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError) {
        parsed.error = QStringLiteral("not JSON: ") + error.errorString();
        return parsed;
    }
    if (!document.isObject()) {
        parsed.error = QStringLiteral("a request is a JSON object");
        return parsed;
    }
    const QJsonObject object = document.object();
    const QJsonValue id = object.value(QStringLiteral("id"));
    // The id is read before "request" is checked, so a request without a name is still answered
    // under its id. A null id counts as none.
    if (!id.isUndefined() && !id.isNull()) {
        if (!id.isDouble() && !id.isString()) {
            parsed.error = QStringLiteral("\"id\" is a number or a text");
            return parsed;
        }
        parsed.id = id;
    }
    const QJsonValue request = object.value(QStringLiteral("request"));
    if (!request.isString() || request.toString().isEmpty()) {
        parsed.error = QStringLiteral("\"request\" names what is asked for");
        return parsed;
    }
    parsed.request = TRemoteRequest{parsed.id, request.toString(), object};
    return parsed;
}

bool TRemoteLineReader::append(const QByteArray& bytes) {
    // An overflow is final: the beginning of the long line is gone, so what follows could not be
    // cut at the right place.
    if (overflowed_)
        return false;
    buffer_.append(bytes);
    const qsizetype end = buffer_.indexOf('\n', scanned_);
    const qsizetype lineLength = end < 0 ? buffer_.size() : end;
    // Up to 65537 bytes pass with the default length. If the extra byte is no CR,
    // parseRemoteRequest refuses the line instead.
    if (lineLength > maxLine_ + 1) { // a CR may stand before the line end
        overflowed_ = true;
        buffer_.clear();
        return false;
    }
    return true;
}

std::optional<QByteArray> TRemoteLineReader::next() {
    const qsizetype end = buffer_.indexOf('\n', scanned_);
    if (end < 0) {
        // The next search begins here, so a long line arriving in small pieces is not searched
        // from its start each time.
        scanned_ = buffer_.size();
        return std::nullopt;
    }
    QByteArray line = buffer_.left(end);
    buffer_.remove(0, end + 1);
    // The bytes that moved to the front have not been searched yet.
    scanned_ = 0;
    if (line.endsWith('\r'))
        line.chop(1);
    // The next line may have come with this one: it is checked on the next call.
    if (const qsizetype nextEnd = buffer_.indexOf('\n'); (nextEnd < 0 ? buffer_.size() : nextEnd) > maxLine_ + 1) {
        // The line already cut is still returned, so the requests before the long one are handled
        // before the overflow is acted on.
        overflowed_ = true;
        buffer_.clear();
    }
    return line;
}

QByteArray remoteLine(const QJsonObject& object) {
    // Line ends inside texts are escaped in JSON, so the one appended below is the only one in the
    // line.
    QByteArray line = QJsonDocument(object).toJson(QJsonDocument::Compact);
    line.append('\n');
    return line;
}

QJsonObject remoteAnswer(const QJsonValue& id, bool ok) {
    QJsonObject answer;
    if (!id.isNull() && !id.isUndefined())
        answer.insert(QStringLiteral("id"), id);
    answer.insert(QStringLiteral("ok"), ok);
    return answer;
}

QJsonObject remoteError(const QJsonValue& id, const QString& error) {
    QJsonObject answer = remoteAnswer(id, false);
    answer.insert(QStringLiteral("error"), error);
    return answer;
}

QJsonObject remoteLineTooLong() {
    return remoteError(QJsonValue(), QStringLiteral("line too long (at most %1 bytes)").arg(kRemoteMaxLine));
}

bool remoteRequestTooLong(const QByteArray& request) {
    // Counts down without copying the payload: 65536 bytes followed by "\r\n" are still short
    // enough.
    qsizetype size = request.size();
    while (size > 0 && (request[size - 1] == '\n' || request[size - 1] == '\r'))
        --size;
    return size > kRemoteMaxLine;
}

QJsonObject remoteMessage(const MessageRequest& request, int number) {
    // The server adds "event" and, when an answer is awaited, "question" to this object.
    QJsonObject message;
    message.insert(QStringLiteral("number"), number);
    message.insert(QStringLiteral("kind"), QString::fromLatin1(kindName(request.kind)));
    message.insert(QStringLiteral("buttons"), QString::fromLatin1(buttonsName(request.buttons)));
    message.insert(QStringLiteral("text"), request.text);
    return message;
}

std::optional<MsgAnswer> remoteAnswerOfWord(const QString& word) {
    for (const MsgAnswer answer : {MsgAnswer::Ok, MsgAnswer::Cancel, MsgAnswer::Yes, MsgAnswer::No}) {
        if (word.compare(QLatin1String(answerName(answer)), Qt::CaseInsensitive) == 0)
            return answer;
    }
    return std::nullopt;
}

std::optional<std::int64_t> remoteWholeNumber(const QJsonValue& value, std::int64_t lo, std::int64_t hi) {
    // A number written as text is refused: 3 and 3.0 give 3, while "3" and 3.5 give nothing.
    if (!value.isDouble())
        return std::nullopt;
    const double n = value.toDouble();
    // NaN and infinities fail the range test too.
    if (!(n >= static_cast<double>(lo) && n <= static_cast<double>(hi)) || std::floor(n) != n)
        return std::nullopt;
    return static_cast<std::int64_t>(n);
}

} // namespace ardyn
