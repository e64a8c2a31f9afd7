#pragma once

// The subjects a console speaks on the fleet's message bus, and what the
// bus's settings must look like. Every subject of a console begins with
// "ardyn.<station>.<serial>.": "status" once a second, "messages" (each
// message shown), "recording" (start and stop), "bursts" (the burst list's
// rows), and "request" where it answers the control socket's requests.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace ardyn {

inline constexpr char kFleetStream[] = "ARDYN";

// A station's name or a board's serial as one token of a subject: letters,
// digits, '-' and '_', 1 to 64 of them (no dots or wildcards, which would
// let one station speak for others).
bool validSubjectToken(const QString& token);

// "ardyn.<station>.<serial>.<kind>".
QByteArray fleetSubject(const QString& station, const QString& serial, const char* kind);

struct TFleetSubject {
    QString station;
    QString serial;
    QString kind;
};
// The parts of a console's subject; nothing for another subject.
std::optional<TFleetSubject> parseFleetSubject(const QByteArray& subject);

// The bus's servers from a setting: URLs separated by commas or blanks, each
// nats:// or tls:// with a host (a port is optional). Nothing, with the
// reason, when one is not such a URL.
std::optional<QStringList> parseFleetServers(const QString& setting, QString* error);

// A request as a message of the bus carries it: one JSON object, a line
// end after it allowed. The line the control socket's server takes.
QByteArray fleetRequestLine(const QByteArray& payload);

// The client library's error text without the place in its source that it
// begins with ("(conn.c:1905): Authorization Violation").
QString natsErrorText(const char* text);

// Whether any of the URLs asks for TLS.
bool fleetServersUseTls(const QStringList& servers);

} // namespace ardyn
