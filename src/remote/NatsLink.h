#pragma once

// A console's link to the fleet's message bus (NATS). It publishes what the
// console hands it (status, messages, recording events, bursts) from a
// bounded queue on a thread of its own, so neither the user-interface nor
// the capture threads ever wait on the network: when the queue is full an
// item is dropped whole and counted. It answers requests on the console's
// "request" subject by handing each to the user-interface thread and
// publishing the answer as the reply; a request longer than the control
// socket takes is refused at once, from the library's thread. Its own
// thread publishes the station's status once a second: the console's last
// status answer handed over with setStatus, with the time and the link's
// own state of the moment, so the station stays seen by the fleet while the
// console waits on a box or runs a long request. Connecting, losing the
// server and reconnecting happen on the link's own threads; the console
// reads how it stands from state().

#include "remote/NatsLibrary.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

typedef struct __natsConnection natsConnection;
typedef struct __natsOptions natsOptions;
typedef struct __jsCtx jsCtx;

namespace ardyn {

struct TNatsLinkSettings {
    QStringList servers;  // nats:// or tls:// URLs
    QString station;      // a subject token
    QString serial;       // a subject token
    // A NATS user credentials file (JWT and seed), or an NKey seed file when
    // nkey (the public key) is given. Read by the client library only.
    QString credentials;
    QString nkey;
    std::size_t queueLength = 4096;  // items waiting to be published
    // What the client library keeps while the server is away (bytes); what
    // does not fit is dropped and counted.
    int reconnectBufferBytes = 1 << 20;
    int reconnectWaitMs = 1000;
    int connectTimeoutMs = 1000;
    int statusIntervalMs = 1000;     // the status's period on the "status" subject
    bool stream = true;              // keep status, messages and recording events in the stream
};

struct TNatsLinkState {
    bool connected = false;
    bool everConnected = false;
    QString server;      // the URL connected to
    QString lastError;   // the last failure the client library reported
    bool stream = false; // the stream exists on the server
    QString streamError;
    std::uint64_t published = 0;
    std::uint64_t dropped = 0;    // items the full queue or the client library refused
    std::uint64_t reconnects = 0;
    std::uint64_t requests = 0;
};

// How the link stands, as the status carries it under "fleet".
QJsonObject fleetLinkStateObject(const TNatsLinkState& state, const QString& station);

class TNatsLink : public QObject {
    Q_OBJECT
public:
    explicit TNatsLink(TNatsLinkSettings settings, QObject* parent = nullptr);
    // Stops the thread and closes the connection; waits for the thread (at
    // most the connect time-out, the flush and the library's close).
    ~TNatsLink() override;

    // Starts the thread that connects and publishes. Returns at once.
    void start();
    // Tells the thread to end and returns at once (the settings changed: the
    // window does not wait on a server that does not answer). No request
    // reaches the console from here on; finished() says when the thread has
    // ended, after which destroying the link waits no more.
    void retire();
    bool finished() const { return finished_.load(); }
    // Queues an item for "ardyn.<station>.<serial>.<kind>"; false when the
    // queue was full and the item was dropped (counted).
    bool publish(const char* kind, const QByteArray& payload);
    // Queues a reply to a request.
    bool reply(const QByteArray& subject, const QByteArray& payload);
    TNatsLinkState state() const;
    // The console's status answer (without "ok"), taken now: from here on
    // the link's thread publishes it on "status", any thread may call.
    void setStatus(QJsonObject status);
    // Whether a box waits for an answer at the station (1) or not (0), as
    // the user-interface thread sees it now: the published status says so
    // even when its console's answer is older than the box (until the next
    // setStatus).
    void setMessagesWaiting(int waiting);
    const TNatsLinkSettings& settings() const { return settings_; }

    // A request came (on the user-interface thread): its payload, and the
    // function that publishes its answer.
    std::function<void(const QByteArray& payload, std::function<void(const QByteArray&)> answer)> onRequest;

private:
    struct Item {
        QByteArray subject;
        QByteArray payload;
    };
    struct Shared;
    struct Session;

    bool enqueue(Item item);
    void takeRequest(const QByteArray& payload, const QByteArray& replyTo);

    // The link's thread: connects, serves the connection until it closes or
    // the link stops, shuts it down, and again until the link stops.
    void run();
    // The client library's options from the settings (null: refused, said in the state).
    natsOptions* makeOptions();
    // One attempt to connect (false: the reason is in the state).
    bool connectOnce(natsOptions* options, Session& session);
    // The "request" subject, answered through onRequest.
    void subscribe(Session& session);
    // Publishes the queue and the status until the connection closes or the link stops.
    void serve(Session& session);
    // Publishes what the queue holds; each item published or counted as dropped.
    void publishQueued(Session& session);
    // The console's last status with the time and the link's state of now.
    void publishStatus(Session& session);
    // Finds the fleet's stream on the server, or makes it.
    void ensureStream(Session& session);
    // Sends what was handed over before a stop, closes the connection and
    // frees it once the library said it closed (false: it did not in time).
    bool shutDown(Session& session);
    // The reconnection wait, cut short by a stop.
    void waitBeforeRetry();

    TNatsLibraryUse library_; // first made, last gone
    TNatsLinkSettings settings_;
    std::unique_ptr<Shared> shared_;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Item> queue_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> finished_{false};
    // The library did not say it closed: its callbacks may still come, so
    // the shared part outlives the link.
    std::atomic<bool> sharedKept_{false};
    std::atomic<std::uint64_t> published_{0};
    std::atomic<std::uint64_t> dropped_{0};
    std::atomic<std::uint64_t> requests_{0};
    // Filled by the thread, read by state() (under mutex_).
    QString streamError_;
    bool stream_ = false;
    bool streamChecked_ = false; // the link's thread only
    // The console's last status and when it was taken (under mutex_).
    QJsonObject status_;
    QDateTime statusTaken_;
    int messagesWaiting_ = -1; // -1: as the status says
};

} // namespace ardyn
