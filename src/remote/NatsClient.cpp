/*
 * Blocking calls to a NATS server over a single connection. connect builds the library's options,
 * opens the connection and returns the object that owns it. request, publish, flush and listen use
 * that connection directly, while lastPerSubject and replay go through fromStream, which makes the
 * JetStream context at its first use and keeps it. A lost connection is not made anew: a new
 * client is needed then. Failures come back as false or an empty optional.
 */
#include "remote/NatsClient.h"

#include "remote/NatsSubjects.h"

#include <nats/nats.h>

#include <chrono>

namespace ardyn {

namespace {

// The library keeps its last error per thread, so this is called on the thread of the failed call,
// before another library call can replace the text.
QString reasonOf(natsStatus s) {
    const char* why = nats_GetLastError(nullptr);
    return why && *why ? natsErrorText(why) : QString::fromUtf8(natsStatus_GetText(s));
}

void setError(QString* error, const QString& text) {
    if (error)
        *error = text;
}

// Copies subject and data, so the caller may destroy msg at once. Only messages delivered by
// JetStream carry metadata; for others sequence and storedNs stay 0.
TNatsMessage messageOf(natsMsg* msg) {
    TNatsMessage m;
    m.subject = QByteArray(natsMsg_GetSubject(msg));
    m.payload = QByteArray(natsMsg_GetData(msg), natsMsg_GetDataLength(msg));
    jsMsgMetaData* meta = nullptr;
    if (natsMsg_GetMetaData(&meta, msg) == NATS_OK && meta) {
        m.sequence = meta->Sequence.Stream;
        m.storedNs = meta->Timestamp;
        jsMsgMetaData_Destroy(meta);
    }
    return m;
}

} // namespace

std::unique_ptr<TNatsClient> TNatsClient::connect(const QStringList& servers, const QString& credentials,
                                                  const QString& nkey, int timeoutMs, QString* error) {
    // urls owns the bytes that pointers refers to, so it has to live until the servers are set.
    std::vector<QByteArray> urls;
    std::vector<const char*> pointers;
    for (const QString& s : servers)
        urls.push_back(s.toUtf8());
    for (const QByteArray& u : urls)
        pointers.push_back(u.constData());
    const QByteArray creds = credentials.toUtf8();
    const QByteArray key = nkey.toUtf8();
    natsOptions* options = nullptr;
    natsStatus s = natsOptions_Create(&options);
    if (s == NATS_OK)
        s = natsOptions_SetServers(options, pointers.data(), static_cast<int>(pointers.size()));
    if (s == NATS_OK && fleetServersUseTls(servers))
        s = natsOptions_SetSecure(options, true);
    if (s == NATS_OK)
        s = natsOptions_SetTimeout(options, timeoutMs);
    // Without reconnection a lost server closes the connection, which is how listen gets to know
    // of it.
    if (s == NATS_OK)
        s = natsOptions_SetAllowReconnect(options, false);
    if (s == NATS_OK)
        s = natsOptions_SetName(options, "ardyn-ctl");
    // With an nkey, credentials names the file that holds its seed; without one, it names a
    // credentials file with both the token and the seed. Empty credentials set neither.
    if (s == NATS_OK && !creds.isEmpty())
        s = key.isEmpty() ? natsOptions_SetUserCredentialsFromFiles(options, creds.constData(), nullptr)
                          : natsOptions_SetNKeyFromSeed(options, key.constData(), creds.constData());
    std::unique_ptr<TNatsClient> client(new TNatsClient);
    if (s == NATS_OK)
        s = natsConnection_Connect(&client->connection_, options);
    if (s != NATS_OK) {
        setError(error, reasonOf(s));
        natsOptions_Destroy(options);
        client->connection_ = nullptr;
        return nullptr;
    }
    natsOptions_Destroy(options);
    return client;
}

// The JetStream context goes before the connection it was made from. library_ is released after
// this body, as members are.
TNatsClient::~TNatsClient() {
    jsCtx_Destroy(js_);
    if (connection_) {
        natsConnection_Close(connection_);
        natsConnection_Destroy(connection_);
    }
}

std::optional<QByteArray> TNatsClient::request(const QByteArray& subject, const QByteArray& payload, int timeoutMs,
                                               QString* error) {
    natsMsg* reply = nullptr;
    const natsStatus s = natsConnection_Request(&reply, connection_, subject.constData(), payload.constData(),
                                                static_cast<int>(payload.size()), timeoutMs);
    if (s != NATS_OK) {
        // No responders is reported by the server at once, without waiting for timeoutMs.
        setError(error, s == NATS_NO_RESPONDERS ? QStringLiteral("no console answers on %1").arg(QString::fromUtf8(subject))
                        : s == NATS_TIMEOUT     ? QStringLiteral("no answer within %1 ms").arg(timeoutMs)
                                                : reasonOf(s));
        return std::nullopt;
    }
    QByteArray answer(natsMsg_GetData(reply), natsMsg_GetDataLength(reply));
    natsMsg_Destroy(reply);
    return answer;
}

// True means that the library took the message, not that the server has it; flush makes sure of
// that.
bool TNatsClient::publish(const QByteArray& subject, const QByteArray& payload) {
    return natsConnection_Publish(connection_, subject.constData(), payload.constData(),
                                  static_cast<int>(payload.size())) == NATS_OK;
}

// Waits for the server's answer to a ping, which comes after it has read what was published
// before.
bool TNatsClient::flush(int timeoutMs) {
    return natsConnection_FlushTimeout(connection_, timeoutMs) == NATS_OK;
}

std::optional<std::vector<TNatsMessage>> TNatsClient::fromStream(const QByteArray& filter, int policy,
                                                                 std::int64_t sinceNs, int timeoutMs, QString* error) {
    jsOptions jsOpts;
    jsOptions_Init(&jsOpts);
    jsOpts.Wait = timeoutMs;
    // The context is made once, but the calls below get this call's own jsOpts and so its
    // time-out.
    if (!js_ && natsConnection_JetStream(&js_, connection_, &jsOpts) != NATS_OK) {
        setError(error, QStringLiteral("the server has no JetStream"));
        return std::nullopt;
    }
    jsSubOptions so;
    jsSubOptions_Init(&so);
    so.Stream = kFleetStream;
    // An ordered consumer is temporary and needs no acknowledgements; the library makes it again
    // when it finds a gap in the sequence.
    so.Ordered = true;
    so.Config.DeliverPolicy = static_cast<jsDeliverPolicy>(policy);
    so.Config.OptStartTime = sinceNs;
    jsErrCode jerr = static_cast<jsErrCode>(0);
    natsSubscription* sub = nullptr;
    natsStatus s = js_SubscribeSync(&sub, js_, filter.constData(), &jsOpts, &so, &jerr);
    if (s != NATS_OK) {
        setError(error, QStringLiteral("no stream %1 on the server: %2").arg(QLatin1String(kFleetStream), reasonOf(s)));
        return std::nullopt;
    }
    std::vector<TNatsMessage> messages;
    jsConsumerInfo* info = nullptr;
    std::uint64_t pending = 0;
    if (natsSubscription_GetConsumerInfo(&info, sub, &jsOpts, &jerr) == NATS_OK && info) {
        // What is still to be sent plus what was already sent before the question was answered:
        // with 10 matching messages and 3 of them delivered, 7 + 3 = 10.
        pending = info->NumPending + info->Delivered.Consumer;
        jsConsumerInfo_Destroy(info);
    }
    // The consumer knows how many messages it has for us; each comes within the time-out.
    while (messages.size() < pending) {
        natsMsg* msg = nullptr;
        // timeoutMs holds for each message, not for the whole list. If one does not come, those
        // collected so far are returned.
        if (natsSubscription_NextMsg(&msg, sub, timeoutMs) != NATS_OK)
            break;
        messages.push_back(messageOf(msg));
        natsMsg_Destroy(msg);
    }
    natsSubscription_Unsubscribe(sub);
    natsSubscription_Destroy(sub);
    return messages;
}

std::optional<std::vector<TNatsMessage>> TNatsClient::lastPerSubject(const QByteArray& filter, int timeoutMs,
                                                                     QString* error) {
    // The start time is not used by this policy, hence the 0.
    return fromStream(filter, js_DeliverLastPerSubject, 0, timeoutMs, error);
}

std::optional<std::vector<TNatsMessage>> TNatsClient::replay(const QByteArray& filter, std::int64_t sinceNs,
                                                            int timeoutMs, QString* error) {
    return fromStream(filter, js_DeliverByStartTime, sinceNs, timeoutMs, error);
}

// Returns true when the time is up or take has had enough, false when subscribing fails or the
// connection breaks.
bool TNatsClient::listen(const QByteArray& subject, int durationMs,
                         const std::function<bool(const TNatsMessage&)>& take, QString* error) {
    natsSubscription* sub = nullptr;
    natsStatus s = natsConnection_SubscribeSync(&sub, connection_, subject.constData());
    if (s != NATS_OK) {
        setError(error, reasonOf(s));
        return false;
    }
    // Up to 1048576 messages or 256 MiB may wait while take is busy.
    natsSubscription_SetPendingLimits(sub, 1 << 20, 256 << 20);
    // The server knows the subscription before the time starts to run, so the duration does not
    // include this wait.
    natsConnection_FlushTimeout(connection_, 2000);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(durationMs);
    bool ok = true;
    for (;;) {
        // Waits in slices of at most 250 ms: a duration of 600 gives about 250, 250 and 100. With
        // 0 the loop ends before a message is taken.
        std::int64_t wait = 250;
        if (durationMs >= 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
            if (left <= 0)
                break;
            wait = std::min<std::int64_t>(wait, left);
        }
        natsMsg* msg = nullptr;
        s = natsSubscription_NextMsg(&msg, sub, wait);
        if (s == NATS_OK) {
            const bool going = take(messageOf(msg));
            natsMsg_Destroy(msg);
            if (!going)
                break;
        } else if (s != NATS_TIMEOUT) {
            setError(error, s == NATS_CONNECTION_CLOSED ? QStringLiteral("the server closed the connection") : reasonOf(s));
            ok = false;
            break;
        }
    }
    natsSubscription_Unsubscribe(sub);
    natsSubscription_Destroy(sub);
    return ok;
}

} // namespace ardyn
