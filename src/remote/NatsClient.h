#pragma once

// A supervisor's side of the fleet's message bus, for ardyn-ctl and the
// tools: requests to one station, the stations' last status from the
// stream, the messages as they come, and the stream's replay. Each call
// waits at most its time-out; nothing here runs in a console.

#include "remote/NatsLibrary.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

typedef struct __natsConnection natsConnection;
typedef struct __jsCtx jsCtx;

namespace ardyn {

struct TNatsMessage {
    QByteArray subject;
    QByteArray payload;
    std::uint64_t sequence = 0; // in the stream (0: not from the stream)
    std::int64_t storedNs = 0;  // when the stream took it (ns since the epoch; 0: not from the stream)
};

class TNatsClient {
public:
    // Connects to the first of the servers that answers within the
    // time-out; nothing, with the server's or library's reason, otherwise.
    static std::unique_ptr<TNatsClient> connect(const QStringList& servers, const QString& credentials,
                                                const QString& nkey, int timeoutMs, QString* error);
    ~TNatsClient();
    TNatsClient(const TNatsClient&) = delete;
    TNatsClient& operator=(const TNatsClient&) = delete;

    // One request and its reply.
    std::optional<QByteArray> request(const QByteArray& subject, const QByteArray& payload, int timeoutMs,
                                      QString* error);
    bool publish(const QByteArray& subject, const QByteArray& payload);
    bool flush(int timeoutMs);

    // The last message of every subject matching filter that the stream
    // keeps; nothing when the server has no such stream.
    std::optional<std::vector<TNatsMessage>> lastPerSubject(const QByteArray& filter, int timeoutMs, QString* error);
    // The stream's messages of filter since a time (ns since the epoch), in
    // the stream's order.
    std::optional<std::vector<TNatsMessage>> replay(const QByteArray& filter, std::int64_t sinceNs, int timeoutMs,
                                                   QString* error);
    // The messages of a subject (wildcards allowed) as they come, for a
    // while (durationMs) or until take returns false (durationMs < 0: no end).
    bool listen(const QByteArray& subject, int durationMs,
                const std::function<bool(const TNatsMessage&)>& take, QString* error);

private:
    TNatsClient() = default;
    std::optional<std::vector<TNatsMessage>> fromStream(const QByteArray& filter, int policy, std::int64_t sinceNs,
                                                        int timeoutMs, QString* error);

    TNatsLibraryUse library_; // first made, last gone
    natsConnection* connection_ = nullptr;
    jsCtx* js_ = nullptr;
};

} // namespace ardyn
