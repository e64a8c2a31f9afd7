/*
 * Turns commands and times into the stations' 32-byte messages and back. Outgoing text passes
 * through makeSyncMessage and syncMessageBytes; incoming bytes gather in a TNWMsgReader until a
 * whole message can be copied out, and syncMessageText then reads its text. The time texts carry
 * no zone, and parseSyncInstant takes them as local time.
 */
#include "sync/SyncMessage.h"

#include <QRegularExpression>

#include <cstring>

namespace ardyn {

TNWMsg makeSyncMessage(std::uint8_t cmd, const QString& text) {
    TNWMsg msg;
    msg.cmd = cmd;
    // Latin-1 is one byte per character, so cutting at 30 bytes cuts at 30 characters; the unused
    // end of str keeps its zeros.
    const QByteArray bytes = text.toLatin1().left(static_cast<qsizetype>(sizeof msg.str));
    std::memcpy(msg.str, bytes.constData(), static_cast<std::size_t>(bytes.size()));
    msg.strLen = static_cast<std::uint8_t>(bytes.size());
    return msg;
}

QString syncMessageText(const TNWMsg& msg) {
    // strLen is not consulted: the first zero byte ends the text, and a text of 30 characters has
    // none.
    const void* zero = std::memchr(msg.str, 0, sizeof msg.str);
    const auto length = zero ? static_cast<qsizetype>(static_cast<const char*>(zero) - msg.str)
                             : static_cast<qsizetype>(sizeof msg.str);
    return QString::fromLatin1(msg.str, length);
}

QByteArray syncMessageBytes(const TNWMsg& msg) {
    return QByteArray(reinterpret_cast<const char*>(&msg), sizeof msg);
}

void TNWMsgReader::append(const QByteArray& bytes) {
    // What was taken is dropped before the buffer grows.
    if (offset_ > 0) {
        buffer_.remove(0, offset_);
        offset_ = 0;
    }
    buffer_.append(bytes);
}

std::optional<TNWMsg> TNWMsgReader::next() {
    if (buffer_.size() - offset_ < static_cast<qsizetype>(sizeof(TNWMsg)))
        return std::nullopt;
    TNWMsg msg;
    std::memcpy(&msg, buffer_.constData() + offset_, sizeof msg);
    // With 70 bytes buffered, two calls move offset_ to 64 and the third finds 6 bytes, too few,
    // which wait for the next append.
    offset_ += static_cast<qsizetype>(sizeof msg);
    return msg;
}

QString syncTimeText(const QDateTime& t) {
    return t.toString(QStringLiteral("yyyy.MM.dd hh:mm:ss.zzz"));
}

QString syncCounterTimeText(const QDateTime& t) {
    return t.toString(QStringLiteral("hh:mm:ss.zzz"));
}

std::optional<QDateTime> parseSyncInstant(const QString& text) {
    static const QRegularExpression pattern(
        QStringLiteral(R"(^\s*(\d{1,4})\.(\d{1,2})\.(\d{1,2}) (\d{1,2}):(\d{1,2}):(\d{1,2})(?:\.(\d{1,3}))?\s*$)"));
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const auto n = [&](int i) { return m.captured(i).toInt(); };
    const QString ms = m.captured(7);
    const QDate date(n(1), n(2), n(3));
    const QTime time(n(4), n(5), n(6), ms.isEmpty() ? 0 : ms.toInt());
    // The pattern alone would let 30 February or hour 25 through.
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time);
}

bool isPlainHost(const QString& host) {
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9.\\-]+$"));
    return !host.isEmpty() && host.size() <= 253 && plain.match(host).hasMatch() && !host.startsWith(QLatin1Char('-'));
}

} // namespace ardyn
