/*
 * Builds and takes apart the dotted subjects of the fleet's bus, checks the server list from the
 * settings, and tidies request payloads and library error texts. Nothing is kept between calls but
 * two compiled patterns. The token check is what the subjects rest on: parsing applies it to the
 * three variable parts, while building joins what it is given unchecked, so names must pass the
 * check before they get there.
 */
#include "remote/NatsSubjects.h"

#include <QRegularExpression>
#include <QUrl>

namespace ardyn {

bool validSubjectToken(const QString& token) {
    if (token.isEmpty() || token.size() > 64)
        return false;
    // Letters and digits of other scripts fail too, so the 64 characters allowed above are also at
    // most 64 bytes in UTF-8.
    for (const QChar c : token) {
        const bool plain = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                           (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                           (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('-') ||
                           c == QLatin1Char('_');
        if (!plain)
            return false;
    }
    return true;
}

QByteArray fleetSubject(const QString& station, const QString& serial, const char* kind) {
    return QByteArrayLiteral("ardyn.") + station.toUtf8() + '.' + serial.toUtf8() + '.' + kind;
}

std::optional<TFleetSubject> parseFleetSubject(const QByteArray& subject) {
    const QList<QByteArray> parts = subject.split('.');
    // "ardyn.north.17.status" gives four parts. A dot more or less changes the count and is
    // refused here; "ardyn..17.status" still has four and fails below on its empty station.
    if (parts.size() != 4 || parts.at(0) != "ardyn")
        return std::nullopt;
    TFleetSubject s{QString::fromUtf8(parts.at(1)), QString::fromUtf8(parts.at(2)), QString::fromUtf8(parts.at(3))};
    if (!validSubjectToken(s.station) || !validSubjectToken(s.serial) || !validSubjectToken(s.kind))
        return std::nullopt;
    return s;
}

std::optional<QStringList> parseFleetServers(const QString& setting, QString* error) {
    QStringList servers;
    static const QRegularExpression kSeparators(QStringLiteral("[,\\s]+"));
    // Empty parts are skipped, so a blank setting gives an empty list, not an error.
    for (const QString& item : setting.split(kSeparators, Qt::SkipEmptyParts)) {
        // A password in a URL would stand in the settings and the logs: it
        // is refused without being repeated.
        if (item.contains(QLatin1Char('@'))) {
            if (error)
                *error = QStringLiteral("a server URL carries no user or password; name a credentials file instead");
            return std::nullopt;
        }
        const QUrl url(item, QUrl::StrictMode);
        const QString scheme = url.scheme().toLower();
        if (!url.isValid() || (scheme != QLatin1String("nats") && scheme != QLatin1String("tls")) ||
            url.host().isEmpty() || !url.path().isEmpty() || url.hasQuery() || url.hasFragment()) {
            if (error)
                *error = QStringLiteral("\"%1\" is no server URL (nats://host:port or tls://host:port)").arg(item);
            return std::nullopt;
        }
        servers << item;
    }
    return servers;
}

QByteArray fleetRequestLine(const QByteArray& payload) {
    QByteArray line = payload;
    // A loop, since "\r\n" is two bytes to take off; line ends inside the payload stay.
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    return line;
}

QString natsErrorText(const char* text) {
    QString t = QString::fromUtf8(text ? text : "").trimmed();
    static const QRegularExpression kPlace(QStringLiteral("^\\([^)]*\\):\\s*"));
    // The pattern is anchored to the beginning, so brackets later in the text stay.
    t.remove(kPlace);
    return t;
}

bool fleetServersUseTls(const QStringList& servers) {
    for (const QString& s : servers) {
        if (s.startsWith(QLatin1String("tls://"), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

} // namespace ardyn
