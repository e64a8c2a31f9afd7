/*
 * Keeps a station on the message bus from a thread of its own. run connects, subscribes to the
 * station's requests and serves the connection until it is closed or the link is stopped, then
 * tries again. Other threads do not touch the connection for publishing: they leave items in the
 * queue and the status under mutex_, and serve sends them. A request arrives on a thread of the
 * library, passes to the link's own thread by a queued call, and its answer returns through the
 * queue. Shared holds what the library's callbacks use.
 */
#include "remote/NatsLink.h"

#include "remote/NatsSubjects.h"
#include "remote/RemoteProtocol.h"

#include <QPointer>

#include <nats/nats.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace ardyn {

namespace {

// Requests handed to the user-interface thread and not answered yet beyond
// which a request is refused at once (a flood cannot pile up events).
constexpr int kRequestsInFlight = 64;

QString statusText(natsStatus s) {
    return QString::fromUtf8(natsStatus_GetText(s));
}

} // namespace

// What the client library's threads and the link share. The library calls
// back with a pointer to it until the connection is closed: it outlives the
// link when the library does not say so in time.
struct TNatsLink::Shared {
    // Guards the plain members below that the callbacks and the link both use; the atomics are
    // read without it.
    std::mutex mutex;
    // Signalled by onClosed and onSubscriptionDone, waited for in shutDown.
    std::condition_variable changed;
    QObject* receiver = nullptr; // null once the link goes
    natsConnection* connection = nullptr;
    std::atomic<bool> connected{false};
    // Stays true after a loss, unlike connected.
    std::atomic<bool> everConnected{false};
    std::atomic<std::uint64_t> reconnects{0};
    // Raised in onRequest on the library's thread, lowered on the link's thread when the answer is
    // given.
    std::atomic<int> inFlight{0};
    bool closed = false;
    bool subscriptionDone = false;
    QString server;
    QString lastError;

    void setError(const QString& text) {
        const std::lock_guard lock(mutex);
        lastError = text;
    }
    // Called by connectOnce for a connection made by the link and by the library after its own
    // reconnection; only the latter counts in reconnects. connected is set last, so whoever sees
    // it true finds the new server's address.
    void noteConnected(natsConnection* nc, bool again) {
        char url[256] = {};
        natsConnection_GetConnectedUrl(nc, url, sizeof url);
        {
            const std::lock_guard lock(mutex);
            server = QString::fromUtf8(url);
            lastError.clear();
        }
        if (again)
            reconnects.fetch_add(1, std::memory_order_relaxed);
        everConnected.store(true);
        connected.store(true);
    }

    static void onReconnected(natsConnection* nc, void* closure) {
        static_cast<Shared*>(closure)->noteConnected(nc, true);
    }
    // The library goes on trying by itself after this, so only the state and the reason are noted.
    // The reason is cleared at the next connection.
    static void onDisconnected(natsConnection* nc, void* closure) {
        auto* self = static_cast<Shared*>(closure);
        self->connected.store(false);
        const char* why = nullptr;
        self->setError(natsConnection_GetLastError(nc, &why) != NATS_OK && why && *why
                           ? natsErrorText(why)
                           : QStringLiteral("the connection to the server was lost"));
    }
    // Comes when the connection is closed for good, by shutDown or by the library giving up; serve
    // then ends and shutDown need not wait for it.
    static void onClosed(natsConnection* nc, void* closure) {
        auto* self = static_cast<Shared*>(closure);
        self->connected.store(false);
        const char* why = nullptr;
        const bool failed = natsConnection_GetLastError(nc, &why) != NATS_OK && why && *why;
        const std::lock_guard lock(self->mutex);
        if (failed)
            self->lastError = natsErrorText(why);
        self->closed = true;
        // Notified with the lock held: shutDown cannot go on, and Shared cannot be freed, before
        // this call is done.
        self->changed.notify_all();
    }
    // An error that belongs to no call of ours, reported later by the library. It is kept as text
    // and does not change connected.
    static void onError(natsConnection*, natsSubscription*, natsStatus err, void* closure) {
        static_cast<Shared*>(closure)->setError(statusText(err));
    }
    // The library calls this once the subscription is closed and its last onRequest has returned.
    static void onSubscriptionDone(void* closure) {
        auto* self = static_cast<Shared*>(closure);
        const std::lock_guard lock(self->mutex);
        self->subscriptionDone = true;
        self->changed.notify_all();
    }
    // Runs on a thread of the library and must not wait for the console. It copies the message,
    // refuses what is too long or too much, and leaves the rest to takeRequest.
    static void onRequest(natsConnection* nc, natsSubscription*, natsMsg* msg, void* closure) {
        auto* self = static_cast<Shared*>(closure);
        const char* replyTo = natsMsg_GetReply(msg);
        const QByteArray reply = replyTo ? QByteArray(replyTo) : QByteArray();
        // Copied because msg belongs to this callback and is destroyed here, while the request is
        // handled later on another thread.
        const QByteArray payload(natsMsg_GetData(msg), natsMsg_GetDataLength(msg));
        natsMsg_Destroy(msg);
        if (reply.isEmpty())
            return; // no one waits for an answer
        // Longer than the control socket takes: refused here, never handed
        // to the console, with the socket's own answer.
        if (remoteRequestTooLong(payload)) {
            // Built once and sent straight from this thread, past the queue, so it counts neither
            // in published_ nor in inFlight.
            static const QByteArray kTooLong = remoteLine(remoteLineTooLong());
            natsConnection_Publish(nc, reply.constData(), kTooLong.constData(), static_cast<int>(kTooLong.size()));
            return;
        }
        // fetch_add gives the count before this request: 63 lets it in as the 64th, 64 refuses it
        // and the place is given back.
        if (self->inFlight.fetch_add(1) >= kRequestsInFlight) {
            self->inFlight.fetch_sub(1);
            static const QByteArray kBusy =
                QByteArrayLiteral("{\"error\":\"too many requests waiting\",\"ok\":false}\n");
            natsConnection_Publish(nc, reply.constData(), kBusy.constData(), static_cast<int>(kBusy.size()));
            return;
        }
        // Held until the call is queued, so that retire cannot clear the receiver, nor the link be
        // destroyed, between the test and the call. Only the event is posted here; takeRequest
        // itself runs without this lock.
        const std::lock_guard lock(self->mutex);
        if (!self->receiver) {
            self->inFlight.fetch_sub(1);
            return;
        }
        QPointer<QObject> receiver(self->receiver);
        QMetaObject::invokeMethod(
            self->receiver,
            [receiver, payload, reply] {
                if (receiver)
                    static_cast<TNatsLink*>(receiver.data())->takeRequest(payload, reply);
            },
            Qt::QueuedConnection);
    }
};

TNatsLink::TNatsLink(TNatsLinkSettings settings, QObject* parent)
    : QObject(parent), settings_(std::move(settings)), shared_(std::make_unique<Shared>()) {
    shared_->receiver = this;
}

// retire asks the thread to stop and join waits for its last flush and shutDown, so sharedKept_ is
// final when read. If the library has not confirmed the close, Shared is deliberately left
// allocated for callbacks that may still come.
TNatsLink::~TNatsLink() {
    retire();
    if (thread_.joinable())
        thread_.join();
    if (sharedKept_.load())
        (void)shared_.release();
}

// Starts the thread once: it stays joinable until the destructor, so a second call does nothing,
// even after run has returned.
void TNatsLink::start() {
    if (thread_.joinable())
        return;
    thread_ = std::thread([this] {
        run();
        finished_.store(true);
    });
}

// Stops the link without waiting for its thread; calling it again does no harm, as the destructor
// does. onRequest has no lock, so this belongs on the thread where takeRequest runs.
void TNatsLink::retire() {
    onRequest = nullptr; // a request already on its way is not taken
    {
        const std::lock_guard lock(shared_->mutex);
        shared_->receiver = nullptr;
    }
    stop_.store(true);
    // A waiter tests stop_ while holding this mutex. Taking it here means the waiter either sees
    // the flag or is already asleep and gets the signal, so none is missed.
    const std::lock_guard lock(mutex_);
    wake_.notify_all();
}

// When the queue is full the new item is dropped and the older ones stay. True means queued, not
// sent.
bool TNatsLink::enqueue(Item item) {
    const std::lock_guard lock(mutex_);
    if (queue_.size() >= settings_.queueLength) {
        dropped_.fetch_add(1, std::memory_order_relaxed);
        return false;
    }
    queue_.push_back(std::move(item));
    wake_.notify_one();
    return true;
}

bool TNatsLink::publish(const char* kind, const QByteArray& payload) {
    return enqueue(Item{fleetSubject(settings_.station, settings_.serial, kind), payload});
}

bool TNatsLink::reply(const QByteArray& subject, const QByteArray& payload) {
    return enqueue(Item{subject, payload});
}

// Runs on the link's thread, by the event that onRequest posted.
void TNatsLink::takeRequest(const QByteArray& payload, const QByteArray& replyTo) {
    requests_.fetch_add(1, std::memory_order_relaxed);
    Shared* shared = shared_.get();
    // After retire no one handles the request; its place is given back and no answer is sent.
    if (!onRequest) {
        shared->inFlight.fetch_sub(1);
        return;
    }
    // The answer may come long after this returns, when the link may be gone. The handler should
    // call it once for a request, as each call lowers inFlight and queues a reply.
    QPointer<TNatsLink> self(this);
    onRequest(payload, [self, replyTo](const QByteArray& answer) {
        if (!self)
            return;
        self->shared_->inFlight.fetch_sub(1);
        self->reply(replyTo, answer);
    });
}

// The two mutexes are taken one after the other, never together, so no order between them can
// block. The values may therefore stem from slightly different moments.
TNatsLinkState TNatsLink::state() const {
    TNatsLinkState s;
    s.connected = shared_->connected.load();
    s.everConnected = shared_->everConnected.load();
    s.reconnects = shared_->reconnects.load();
    s.published = published_.load();
    s.dropped = dropped_.load();
    s.requests = requests_.load();
    {
        const std::lock_guard lock(shared_->mutex);
        s.server = shared_->server;
        s.lastError = shared_->lastError;
    }
    const std::lock_guard lock(mutex_);
    s.stream = stream_;
    s.streamError = streamError_;
    return s;
}

void TNatsLink::setStatus(QJsonObject status) {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const std::lock_guard lock(mutex_);
    status_ = std::move(status);
    // A valid time here is what lets publishStatus send at all.
    statusTaken_ = now;
    messagesWaiting_ = -1; // the status's own is as new
}

// A count newer than the status. It replaces the status's own in what is sent, until the next
// setStatus: after a status with 2 and a call with 3, 3 goes out.
void TNatsLink::setMessagesWaiting(int waiting) {
    const std::lock_guard lock(mutex_);
    messagesWaiting_ = waiting;
}

// The counters are cast because a JSON value takes no unsigned 64-bit number. Texts are added only
// when there is one, and the last error only while not connected, so an old reason is not shown
// beside a working link.
QJsonObject fleetLinkStateObject(const TNatsLinkState& s, const QString& station) {
    QJsonObject o{{QStringLiteral("connected"), s.connected},
                  {QStringLiteral("station"), station},
                  {QStringLiteral("published"), static_cast<qint64>(s.published)},
                  {QStringLiteral("dropped"), static_cast<qint64>(s.dropped)},
                  {QStringLiteral("reconnects"), static_cast<qint64>(s.reconnects)},
                  {QStringLiteral("requests"), static_cast<qint64>(s.requests)},
                  {QStringLiteral("stream"), s.stream}};
    if (!s.server.isEmpty())
        o.insert(QStringLiteral("server"), s.server);
    if (!s.connected && !s.lastError.isEmpty())
        o.insert(QStringLiteral("error"), s.lastError);
    if (!s.streamError.isEmpty())
        o.insert(QStringLiteral("streamError"), s.streamError);
    return o;
}

// The connection of one attempt and what hangs on it.
struct TNatsLink::Session {
    natsConnection* connection = nullptr;
    natsSubscription* requests = nullptr;
    // Null unless ensureStream ran on this connection.
    jsCtx* js = nullptr;
};

// The body of the link's thread. Refused settings end it at once, with the reason in lastError,
// since trying again would give the same result.
void TNatsLink::run() {
    natsOptions* options = makeOptions();
    if (!options)
        return;
    // Until the first connection the items wait in the queue (the full
    // queue drops them). Once connected, the library reconnects by itself;
    // a connection it gives up is made anew here.
    while (!stop_.load()) {
        // A new one for each attempt; the options are shared by all of them and freed at the end.
        Session session;
        if (!connectOnce(options, session)) {
            waitBeforeRetry();
            continue;
        }
        subscribe(session);
        serve(session);
        if (!shutDown(session)) {
            // No further attempt either: a late onClosed of the old connection would mark the new
            // one as closed in the same Shared.
            sharedKept_.store(true); // it may still be called back: kept past the link
            break;
        }
        if (!stop_.load())
            waitBeforeRetry();
    }
    natsOptions_Destroy(options);
}

// Returns options that the caller destroys, or null with the reason in lastError. The callbacks
// get a bare pointer to Shared, which is why it must outlive the connection.
natsOptions* TNatsLink::makeOptions() {
    Shared& shared = *shared_;
    // The library keeps copies of the texts it is given.
    std::vector<QByteArray> urls;
    std::vector<const char*> urlPointers;
    for (const QString& url : settings_.servers)
        urls.push_back(url.toUtf8());
    for (const QByteArray& url : urls)
        urlPointers.push_back(url.constData());
    const QByteArray name = QStringLiteral("ardyn-console %1/%2").arg(settings_.station, settings_.serial).toUtf8();
    const QByteArray credentials = settings_.credentials.toUtf8();
    const QByteArray nkey = settings_.nkey.toUtf8();

    natsOptions* options = nullptr;
    natsStatus s = natsOptions_Create(&options);
    if (s == NATS_OK)
        s = natsOptions_SetServers(options, urlPointers.data(), static_cast<int>(urlPointers.size()));
    if (s == NATS_OK && fleetServersUseTls(settings_.servers))
        s = natsOptions_SetSecure(options, true);
    if (s == NATS_OK)
        s = natsOptions_SetName(options, name.constData());
    if (s == NATS_OK)
        s = natsOptions_SetTimeout(options, settings_.connectTimeoutMs);
    // -1 sets no limit, so an absent server alone does not make the library give up.
    if (s == NATS_OK)
        s = natsOptions_SetMaxReconnect(options, -1);
    if (s == NATS_OK)
        s = natsOptions_SetReconnectWait(options, settings_.reconnectWaitMs);
    if (s == NATS_OK) // what is published while the server is away, up to this, goes out on reconnection
        s = natsOptions_SetReconnectBufSize(options, settings_.reconnectBufferBytes);
    if (s == NATS_OK) // a server that hangs is noticed within about ten seconds
        s = natsOptions_SetPingInterval(options, 5000);
    if (s == NATS_OK)
        s = natsOptions_SetMaxPingsOut(options, 2);
    if (s == NATS_OK)
        s = natsOptions_SetDisconnectedCB(options, &Shared::onDisconnected, &shared);
    if (s == NATS_OK)
        s = natsOptions_SetReconnectedCB(options, &Shared::onReconnected, &shared);
    if (s == NATS_OK)
        s = natsOptions_SetClosedCB(options, &Shared::onClosed, &shared);
    if (s == NATS_OK)
        s = natsOptions_SetErrorHandler(options, &Shared::onError, &shared);
    if (s == NATS_OK && !credentials.isEmpty()) {
        // With an nkey the credentials path is the seed's file, otherwise a credentials file with
        // token and seed.
        s = nkey.isEmpty() ? natsOptions_SetUserCredentialsFromFiles(options, credentials.constData(), nullptr)
                           : natsOptions_SetNKeyFromSeed(options, nkey.constData(), credentials.constData());
    }
    if (s != NATS_OK) {
        shared.setError(QStringLiteral("the bus's settings are refused: %1").arg(statusText(s)));
        natsOptions_Destroy(options);
        return nullptr;
    }
    return options;
}

bool TNatsLink::connectOnce(natsOptions* options, Session& session) {
    Shared& shared = *shared_;
    {
        // Reset before connecting, because the callbacks of the new connection may set them as
        // soon as it exists.
        const std::lock_guard lock(shared.mutex);
        shared.closed = false;
        shared.subscriptionDone = false;
    }
    // Connected here, on the link's thread, so that a refusal says why (the
    // credentials, no server).
    const natsStatus s = natsConnection_Connect(&session.connection, options);
    if (s != NATS_OK) {
        const char* why = nats_GetLastError(nullptr);
        shared.setError(why && *why ? natsErrorText(why) : statusText(s));
        session.connection = nullptr;
        return false;
    }
    // The library's reconnected callback does not come for a first connection, so it is noted
    // here.
    shared.noteConnected(session.connection, false);
    return true;
}

// If the subscription is refused the link still publishes, and the null requests tells shutDown
// not to wait for its end.
void TNatsLink::subscribe(Session& session) {
    Shared& shared = *shared_;
    const QByteArray subject = fleetSubject(settings_.station, settings_.serial, "request");
    if (natsConnection_Subscribe(&session.requests, session.connection, subject.constData(), &Shared::onRequest,
                                 &shared) == NATS_OK)
        natsSubscription_SetOnCompleteCB(session.requests, &Shared::onSubscriptionDone, &shared);
    else
        session.requests = nullptr;
}

// Sends queued items as they come and the status at its interval, until the connection is closed
// or the link stopped. A reconnection by the library does not end it.
void TNatsLink::serve(Session& session) {
    using Clock = std::chrono::steady_clock;
    // At least 10 ms, so that an interval of 0 or less does not keep the loop spinning.
    const auto period = std::chrono::milliseconds(std::max(settings_.statusIntervalMs, 10));
    auto nextStatus = Clock::now() + period;
    while (!natsConnection_IsClosed(session.connection)) {
        {
            std::unique_lock lock(mutex_);
            // Nothing signals wake_ when the connection closes, hence a look at least every 250
            // ms.
            wake_.wait_until(lock, std::min(Clock::now() + std::chrono::milliseconds(250), nextStatus),
                             [this] { return stop_.load() || !queue_.empty(); });
        }
        // Before the test of stop_, so that items queued ahead of the stop are still handed over.
        publishQueued(session);
        if (stop_.load())
            break;
        if (const auto now = Clock::now(); now >= nextStatus) {
            publishStatus(session);
            // Counted from the due time, not from now, so small delays do not add up: with a
            // period of 1000, a status due at 1000 and sent at 1300 is followed by one due at
            // 2000.
            nextStatus = std::max(nextStatus + period, now); // a late turn is not made up for
        }
        // The stream is made once the server answers (the first time only).
        if (settings_.stream && !streamChecked_ && shared_->connected.load()) {
            // Set before the outcome is known: a failure is not tried again by this link, only
            // shown in streamError.
            streamChecked_ = true;
            ensureStream(session);
        }
    }
}

// Takes the whole queue at once and sends it unlocked, in order, so enqueue is not held up by the
// library. An item the library refuses counts as dropped and is not put back. While the server is
// away, success means it is in the reconnection buffer.
void TNatsLink::publishQueued(Session& session) {
    std::deque<Item> batch;
    {
        const std::lock_guard lock(mutex_);
        batch.swap(queue_);
    }
    for (const Item& item : batch) {
        if (natsConnection_Publish(session.connection, item.subject.constData(), item.payload.constData(),
                                   static_cast<int>(item.payload.size())) == NATS_OK)
            published_.fetch_add(1, std::memory_order_relaxed);
        else
            dropped_.fetch_add(1, std::memory_order_relaxed);
    }
}

void TNatsLink::publishStatus(Session& session) {
    QJsonObject status;
    QDateTime taken;
    int waiting = -1;
    {
        const std::lock_guard lock(mutex_);
        if (!statusTaken_.isValid())
            return; // the console has no status yet (no board is open)
        status = status_;
        taken = statusTaken_;
        waiting = messagesWaiting_;
    }
    // insert replaces a key of the same name, so the link's own values win over those in the
    // console's status.
    status.insert(QStringLiteral("station"), settings_.station);
    status.insert(QStringLiteral("serial"), settings_.serial);
    status.insert(QStringLiteral("time"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
    // When the console gave it: older than "time" while a box is open at
    // the station or a request runs there.
    status.insert(QStringLiteral("statusTime"), taken.toString(Qt::ISODateWithMs));
    if (waiting >= 0)
        status.insert(QStringLiteral("messagesWaiting"), waiting);
    // state takes mutex_ itself, so it is called after the block above has let it go. Its
    // published count does not include this message yet.
    status.insert(QStringLiteral("fleet"), fleetLinkStateObject(state(), settings_.station));
    const QByteArray subject = fleetSubject(settings_.station, settings_.serial, "status");
    const QByteArray payload = remoteLine(status);
    if (natsConnection_Publish(session.connection, subject.constData(), payload.constData(),
                               static_cast<int>(payload.size())) == NATS_OK)
        published_.fetch_add(1, std::memory_order_relaxed);
    else
        dropped_.fetch_add(1, std::memory_order_relaxed);
}

// Closes the connection and frees what hangs on it. Returns false when the library has not
// confirmed the end in time and may still use Shared.
bool TNatsLink::shutDown(Session& session) {
    Shared& shared = *shared_;
    if (shared.connected.load() && stop_.load()) {
        // What was handed over before the stop (a request's answer) still goes out.
        publishQueued(session);
        natsConnection_FlushTimeout(session.connection, 500);
    }
    // Called without shared.mutex, which onClosed needs.
    natsConnection_Close(session.connection);
    // The library calls back until it has said the connection and the
    // subscription are closed.
    std::unique_lock lock(shared.mutex);
    // Returns at once if the library had already closed by itself; otherwise waits up to 3 s for
    // both callbacks, or for onClosed alone without a subscription.
    const bool done = shared.changed.wait_for(lock, std::chrono::seconds(3), [&] {
        return shared.closed && (!session.requests || shared.subscriptionDone);
    });
    lock.unlock();
    // The context and the subscription go before the connection they belong to.
    jsCtx_Destroy(session.js);
    natsSubscription_Destroy(session.requests);
    natsConnection_Destroy(session.connection);
    session = Session{};
    return done;
}

// Only the stop cuts this short. A new item also signals wake_, but the test sends the thread back
// to sleep and the item stays queued.
void TNatsLink::waitBeforeRetry() {
    std::unique_lock lock(mutex_);
    wake_.wait_for(lock, std::chrono::milliseconds(settings_.reconnectWaitMs), [this] { return stop_.load(); });
}

// Looks the stream up and creates it only if the server says that it does not exist. One that is
// there is used as it is, its limits not compared. Other failures, such as a server without
// JetStream, are only reported.
void TNatsLink::ensureStream(Session& session) {
    QString error;
    jsOptions jsOpts;
    jsOptions_Init(&jsOpts);
    jsOpts.Wait = 2000;
    jsErrCode jerr = static_cast<jsErrCode>(0);
    jsStreamInfo* info = nullptr;
    natsStatus j = natsConnection_JetStream(&session.js, session.connection, &jsOpts);
    if (j == NATS_OK)
        j = js_GetStreamInfo(&info, session.js, kFleetStream, nullptr, &jerr);
    if (j == NATS_NOT_FOUND) {
        // Status, messages and recording events, a week at most, 1 GiB at
        // most, the newest 3600 of each subject (an hour of a station's status).
        static const char* kSubjects[] = {"ardyn.*.*.status", "ardyn.*.*.messages", "ardyn.*.*.recording"};
        jsStreamConfig config;
        jsStreamConfig_Init(&config);
        config.Name = kFleetStream;
        // A subject whose last word is none of these three is not stored.
        config.Subjects = kSubjects;
        config.SubjectsLen = 3;
        config.Storage = js_FileStorage;
        config.Discard = js_DiscardOld;
        // In nanoseconds: 7 * 24 * 3600 = 604800 s, times 1000000000. The LL keeps the product in
        // 64 bits.
        config.MaxAge = 7LL * 24 * 3600 * 1000000000LL;
        config.MaxBytes = 1LL << 30;
        config.MaxMsgsPerSubject = 3600;
        j = js_AddStream(&info, session.js, &config, nullptr, &jerr);
    }
    if (j != NATS_OK) {
        const char* why = nats_GetLastError(nullptr);
        error = QStringLiteral("no stream %1 on the server: %2")
                    .arg(QLatin1String(kFleetStream), why && *why ? natsErrorText(why) : statusText(j));
    }
    jsStreamInfo_Destroy(info);
    // Taken only now, after the server's answers, so that state and enqueue are not blocked while
    // this thread waits for them.
    const std::lock_guard lock(mutex_);
    stream_ = j == NATS_OK;
    streamError_ = error;
}

} // namespace ardyn
