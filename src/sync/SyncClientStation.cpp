/*
 * Serves one synchronising station at a time over TCP: it sets this machine's clock, reports
 * times, and restarts or stops the counter on command. Bytes from the accepted socket go through
 * reader_, which yields messages that perform acts on and respond answers. Setting the clock and
 * restarting at an instant finish later, from a callback or a timer, so their answers can come
 * after those of later commands. connection_ marks the peer being served; signals of sockets it no
 * longer points to change no status.
 */
#include "sync/SyncClientStation.h"

#include "sync/SyncActions.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace ardyn {

namespace {

// The longest wait for a common instant (the synchronising station sends one
// 5 s ahead); a later one is answered without a restart.
constexpr qint64 kInstantWaitMs = 6001;

// A listener on QHostAddress::Any can report an IPv4 peer in its IPv6-mapped form. Both the
// allowed list and the peer pass through here, so the two forms compare equal.
QHostAddress plainAddress(const QHostAddress& a) {
    bool mapped = false;
    const quint32 v4 = a.toIPv4Address(&mapped);
    return mapped ? QHostAddress(v4) : a;
}

} // namespace

TSyncClientStation::TSyncClientStation(ISyncActions& actions, Counter counter, std::function<void(const QString&)> log,
                                       QObject* parent)
    : QObject(parent), actions_(actions), counter_(std::move(counter)), log_(std::move(log)) {
    server_ = new QTcpServer(this);
    connect(server_, &QTcpServer::newConnection, this, &TSyncClientStation::onNewConnection);
}

TSyncClientStation::~TSyncClientStation() = default;

// Any present connection is dropped first, also when listening is switched on again, for instance
// on another port. Switching off returns true; switching on returns whether the port could be
// taken.
bool TSyncClientStation::setListening(bool on, quint16 port) {
    if (connection_)
        connection_->abort();
    server_->close();
    if (!on)
        return true;
    return server_->listen(QHostAddress::Any, port);
}

bool TSyncClientStation::isListening() const {
    return server_->isListening();
}

quint16 TSyncClientStation::port() const {
    return server_->serverPort();
}

void TSyncClientStation::setAllowedServers(const QStringList& addresses) {
    // The new list replaces the old one, and entries that do not parse as an address are left out.
    // It is consulted when a peer connects, so a connection already accepted stays.
    allowed_.clear();
    for (const QString& a : addresses) {
        const QHostAddress address(a.trimmed());
        if (!address.isNull())
            allowed_.push_back(plainAddress(address));
    }
}

bool TSyncClientStation::allowed(const QHostAddress& peer) const {
    // An empty list means no restriction.
    if (allowed_.isEmpty())
        return true;
    const QHostAddress p = plainAddress(peer);
    return std::any_of(allowed_.begin(), allowed_.end(), [&](const QHostAddress& a) { return a.isEqual(p); });
}

void TSyncClientStation::onNewConnection() {
    while (QTcpSocket* socket = server_->nextPendingConnection()) {
        socket->setParent(this);
        const QHostAddress peer = socket->peerAddress();
        if (!allowed(peer)) {
            if (log_)
                log_(QStringLiteral("Counter synchronisation: %1 is not an allowed synchronising station; disconnected")
                         .arg(plainAddress(peer).toString()));
            socket->abort();
            socket->deleteLater();
            continue;
        }
        if (connection_ && connection_->state() == QAbstractSocket::ConnectedState) {
            // One connection at a time: the new one is closed, the first
            // stays, and so does its status.
            socket->abort();
            socket->deleteLater();
            continue;
        }
        emit statusChanged(QStringLiteral("Connecting"));
        if (connection_)
            connection_->deleteLater();
        connection_ = socket;
        // A fresh reader, so that an incomplete message left by the previous peer is not joined to
        // this one's first bytes.
        reader_ = TNWMsgReader();
        connect(socket, &QTcpSocket::readyRead, this, &TSyncClientStation::onRead);
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            if (connection_ == socket)
                emit statusChanged(QStringLiteral("Disconnected"));
            socket->deleteLater();
        });
        connect(socket, &QTcpSocket::errorOccurred, this, [this, socket](QAbstractSocket::SocketError error) {
            if (connection_ == socket && error != QAbstractSocket::RemoteHostClosedError)
                emit statusChanged(QStringLiteral("Error"));
        });
        emit statusChanged(QStringLiteral("Connected"));
    }
}

void TSyncClientStation::onRead() {
    auto* socket = qobject_cast<QTcpSocket*>(sender());
    if (!socket || socket != connection_)
        return;
    reader_.append(socket->readAll());
    // A peer dropped on the way (it did not read its answers) is not served further.
    while (socket == connection_) {
        const auto msg = reader_.next();
        if (!msg)
            break;
        perform(*msg);
    }
}

void TSyncClientStation::respond(std::uint8_t cmd, const QString& text) {
    if (!connection_ || connection_->state() != QAbstractSocket::ConnectedState)
        return;
    // A peer that sends and never reads its answers would make them queue
    // without end: past the cap it is dropped, and the log says so.
    const QByteArray bytes = syncMessageBytes(makeSyncMessage(cmd, text));
    if (connection_->bytesToWrite() + bytes.size() > kMaxQueuedAnswerBytes) {
        if (log_)
            log_(QStringLiteral("Counter synchronisation: %1 does not read its answers (%2 bytes waiting); disconnected")
                     .arg(plainAddress(connection_->peerAddress()).toString())
                     .arg(connection_->bytesToWrite()));
        QTcpSocket* dropped = connection_;
        // connection_ is cleared before the abort, so the disconnected handler no longer
        // recognises the socket and stays silent; the status is emitted once, below.
        connection_ = nullptr;
        dropped->abort();
        dropped->deleteLater();
        emit statusChanged(QStringLiteral("Disconnected"));
        return;
    }
    connection_->write(bytes);
}

void TSyncClientStation::perform(const TNWMsg& msg) {
    if (!isSyncCommand(msg.cmd))
        return; // 0 and 7 or more are ignored, without an answer
    const std::uint8_t cmd = msg.cmd;
    const auto now = [] { return syncTimeText(QDateTime::currentDateTime()); };
    switch (cmd) {
    case syncSetClockFromServer:
    case syncSetClockFromHost: {
        // The one command takes the peer's own address as the clock source, the other the host
        // named in the message.
        const QString host = cmd == syncSetClockFromServer && connection_
                                 ? plainAddress(connection_->peerAddress()).toString()
                                 : syncMessageText(msg);
        // A synchronising run on this machine is setting the clocks: this
        // station's clock is the source, not a follower.
        if (actions_.clockPhaseLocked() || clockCommandRunning_) {
            respond(cmd, now());
            return;
        }
        if (!isPlainHost(host)) {
            const QString what = QStringLiteral("\"%1\" is not a host name; the clock was not set").arg(host);
            if (log_)
                log_(QStringLiteral("Counter synchronisation: ") + what);
            emit commandFailed(what);
            respond(cmd, now());
            return;
        }
        // Set before the call, because the callback may run inside it (an empty command template
        // fails at once); set afterwards, the flag would stay true and block every later clock
        // command. While it is true, further clock commands are answered with the time alone.
        clockCommandRunning_ = true;
        // The command can outlast this station, so the callback checks that it still exists before
        // touching it.
        QPointer<TSyncClientStation> self(this);
        actions_.setClockFrom(host, [self, cmd, host, now](const QString& failure) {
            if (!self)
                return;
            self->clockCommandRunning_ = false;
            if (!failure.isEmpty()) {
                const QString what = QStringLiteral("setting the clock from %1 failed: %2").arg(host, failure);
                if (self->log_)
                    self->log_(QStringLiteral("Counter synchronisation: ") + what);
                emit self->commandFailed(what);
            }
            // The time is read here, when the command has ended, so after a success the answer
            // shows the newly set clock. A failure is answered the same way and shows only in the
            // log and the signal.
            self->respond(cmd, now());
        });
        return;
    }
    case syncReportTime:
        respond(cmd, now());
        return;
    case syncRestartCounterAt: {
        const auto instant = parseSyncInstant(syncMessageText(msg));
        if (!instant)
            return; // not a date and time: no action, no answer
        // At the cap the command gets no answer, only a log line.
        if (pendingRestarts_ >= kMaxPendingRestarts) {
            if (log_)
                log_(QStringLiteral("Counter synchronisation: too many counter restarts waiting; one was ignored"));
            return;
        }
        // An instant 5000 ms ahead restarts the counter after 5000 ms; one 200 ms past gives -200,
        // clamped to 0, and restarts as soon as the event loop runs. One 8000 ms ahead is not
        // reached: after 6001 ms the answer goes out with the start time as it stands.
        const qint64 wait = QDateTime::currentDateTime().msecsTo(*instant);
        ++pendingRestarts_;
        const bool reached = wait <= kInstantWaitMs;
        // Qt's default coarse timer may be 5% off, 250 ms in 5 s, hence the precise one. With this
        // as context the timer is dropped if the station is destroyed, but it still fires if the
        // peer disconnects: the restart happens and respond sends nothing.
        QTimer::singleShot(static_cast<int>(std::clamp<qint64>(reached ? wait : kInstantWaitMs, 0, kInstantWaitMs)),
                           Qt::PreciseTimer, this, [this, reached] {
                               --pendingRestarts_;
                               if (reached && counter_.restart)
                                   counter_.restart();
                               respond(syncRestartCounterAt,
                                       counter_.startTime ? syncTimeText(counter_.startTime()) : QString());
                           });
        return;
    }
    case syncReportCounterStart:
        // Without a startTime callback the answer carries an empty text.
        respond(cmd, counter_.startTime ? syncTimeText(counter_.startTime()) : QString());
        return;
    case syncStopCounter:
        if (counter_.stop)
            counter_.stop();
        // The answer is an empty text, sent even where no stop callback is set.
        respond(cmd, QString());
        return;
    default:
        return;
    }
}

} // namespace ardyn
