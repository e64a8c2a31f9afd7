#pragma once

// A test's side of the control socket: one request and its answer (the
// answer carrying the request's id), and the objects that came meanwhile.

#include "remote/RemoteProtocol.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QTest>

#include <functional>

namespace ardyn::test {

// Reads what came and hands every whole line's JSON object to take.
inline void readObjects(QLocalSocket& socket, TRemoteLineReader& reader,
                        const std::function<void(const QJsonObject&)>& take) {
    reader.append(socket.readAll());
    while (const auto line = reader.next())
        take(QJsonDocument::fromJson(*line).object());
}

// Sends the request with the next id and waits (10 s at most) for its answer;
// other lines that come meanwhile are passed over.
inline QJsonObject askOnSocket(QLocalSocket& socket, TRemoteLineReader& reader, int& lastId, QJsonObject request) {
    request.insert(QStringLiteral("id"), ++lastId);
    socket.write(remoteLine(request));
    QJsonObject answer;
    (void)QTest::qWaitFor(
        [&] {
            readObjects(socket, reader, [&](const QJsonObject& o) {
                if (o.value(QStringLiteral("id")).toInt() == lastId)
                    answer = o;
            });
            return !answer.isEmpty();
        },
        10000);
    return answer;
}

} // namespace ardyn::test
