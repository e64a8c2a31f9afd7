#pragma once

// The counter synchronisation's wire format: fixed 32-byte messages (command
// code, text length, up to 30 characters of text), the reader that cuts a
// TCP byte stream into them, the time texts the stations exchange and the
// check of a host name before it reaches a system command.

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace ardyn {

#pragma pack(push, 1)
struct TNWMsg {
    std::uint8_t cmd = 0;
    std::uint8_t strLen = 0;
    char str[30] = {};
};
#pragma pack(pop)
static_assert(sizeof(TNWMsg) == 32);

// Commands of the synchronising station.
enum SyncCommand : std::uint8_t {
    syncSetClockFromServer = 1,
    syncSetClockFromHost = 2,
    syncReportTime = 3,
    syncRestartCounterAt = 4,
    syncReportCounterStart = 5,
    syncStopCounter = 6,
};
inline bool isSyncCommand(std::uint8_t cmd) { return cmd >= 1 && cmd <= 6; }

// A message of code cmd carrying text (cut to 30 characters; zero-padded).
TNWMsg makeSyncMessage(std::uint8_t cmd, const QString& text = {});
// The text up to its first zero byte, at most 30 characters.
QString syncMessageText(const TNWMsg& msg);
QByteArray syncMessageBytes(const TNWMsg& msg);

// Cuts a byte stream into whole messages: every whole message that has
// arrived is taken, a partial one is kept until the rest comes.
class TNWMsgReader {
public:
    void append(const QByteArray& bytes);
    // The next whole message, if any.
    std::optional<TNWMsg> next();
    std::size_t pending() const { return buffer_.size() - offset_; }

private:
    QByteArray buffer_;
    qsizetype offset_ = 0;
};

// "yyyy.MM.dd hh:mm:ss.zzz": the common instant of command 4 and the times
// in responses (clock, counter start).
QString syncTimeText(const QDateTime& t);
// "hh:mm:ss.zzz": the counter start shown on the client.
QString syncCounterTimeText(const QDateTime& t);
// The common instant as the client reads it; none when it is not one.
std::optional<QDateTime> parseSyncInstant(const QString& text);

// A plain host name or IPv4 address (letters, digits, '.', '-'): the only
// texts that reach the clock-setting command.
bool isPlainHost(const QString& host);

} // namespace ardyn
