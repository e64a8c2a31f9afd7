#pragma once

// A console's link to the fleet's message bus (NATS). It publishes what the
// console hands it (status, messages, recording events, bursts) from a
// bounded queue on a thread of its own, so neither the user-interface nor
// the capture threads ever wait on the network: when the queue is full an
// item is dropped whole and counted. It answers requests on the console's
// "request" subject by handing each to the user-interface thread and
// publishing the answer as the reply. Connecting, losing the server and
// reconnecting happen on the link's own threads; the console reads how it
// stands from state().

#include "remote/NatsLibrary.h"

#include <QByteArray>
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

    bool enqueue(Item item);
    void run();
    void takeRequest(const QByteArray& payload, const QByteArray& replyTo);
    // Finds the fleet's stream on the server, or makes it.
    void ensureStream(natsConnection* connection, jsCtx** js);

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
};

} // namespace ardyn
