#pragma once

// The control socket's protocol: one JSON object per line in both
// directions. A request names what it wants in "request" and may carry an
// "id" (a number or a text) that its answer repeats; an answer carries "ok"
// and, when it failed, "error". Events (messages the console shows) carry
// "event" instead of "id".

#include "app/MessageBox.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <cstdint>
#include <optional>

namespace ardyn {

// Longest request line taken (without its line end); a longer one closes the connection.
inline constexpr qsizetype kRemoteMaxLine = 64 * 1024;

struct TRemoteRequest {
    QJsonValue id;     // null when the request has none
    QString request;   // "status", "get", "set", ...
    QJsonObject body;  // the whole object, with its arguments
    // It came over the fleet's bus (not the station's own control socket).
    bool overBus = false;
};

struct TRemoteParse {
    std::optional<TRemoteRequest> request;
    QJsonValue id;     // the id, when one could be read, for the error answer
    QString error;     // why the line is no request
};

// Reads one request line (its line end removed).
TRemoteParse parseRemoteRequest(const QByteArray& line);

// Cuts a byte stream into lines (LF, an optional CR before it dropped).
class TRemoteLineReader {
public:
    // maxLine: the longest line taken (a client reading the console's
    // answers takes longer ones than the console takes requests).
    explicit TRemoteLineReader(qsizetype maxLine = kRemoteMaxLine) : maxLine_(maxLine) {}
    // Takes bytes; false once a line has grown beyond the longest taken.
    bool append(const QByteArray& bytes);
    // The next whole line, if one is there.
    std::optional<QByteArray> next();
    bool overflowed() const { return overflowed_; }

private:
    QByteArray buffer_;
    qsizetype scanned_ = 0; // bytes of buffer_ already known to hold no line end
    bool overflowed_ = false;
    qsizetype maxLine_;
};

// One object as a protocol line (compact JSON and a line end).
QByteArray remoteLine(const QJsonObject& object);
// The beginning of an answer: the request's id (when it had one) and "ok".
QJsonObject remoteAnswer(const QJsonValue& id, bool ok);
// A failed answer with its reason.
QJsonObject remoteError(const QJsonValue& id, const QString& error);
// The answer to a request longer than kRemoteMaxLine (its id is not read).
QJsonObject remoteLineTooLong();
// Whether a request, its line ends removed, is longer than kRemoteMaxLine.
bool remoteRequestTooLong(const QByteArray& request);
// A message as the protocol shows it: its catalogue number (-1: none), kind,
// buttons and text.
QJsonObject remoteMessage(const MessageRequest& request, int number);
// "ok", "cancel", "yes", "no" (any case); nothing for another word.
std::optional<MsgAnswer> remoteAnswerOfWord(const QString& word);
// A whole number of a request from lo to hi (both within 2^53); nothing for
// another type, a fraction, or a number out of the range, which is checked
// before anything is converted.
std::optional<std::int64_t> remoteWholeNumber(const QJsonValue& value, std::int64_t lo, std::int64_t hi);

} // namespace ardyn
