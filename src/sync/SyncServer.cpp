/*
 * Keeps the client connections with the last answer of each, and drives a synchronising run over
 * them. Bytes from a socket go through that client's own reader; whole messages update its answer
 * state, and responded() then wakes the run's current wait. The run is a chain of continuations: a
 * command stage clears the answer states, sends its command and hands the following stage to
 * waitFor, which calls it when all have answered or the limit expires. Clearing must come before
 * sending, or old answers could count for the new command.
 */
#include "sync/SyncServer.h"

#include "sync/SyncActions.h"

#include <QTcpSocket>
#include <QTimer>

namespace ardyn {

// The list starts with one client and remove() keeps the last one, so allAnswered has at least one
// client to judge.
TSyncClients::TSyncClients(QObject* parent) : QObject(parent) {
    add();
}

TSyncClients::~TSyncClients() = default;

bool TSyncClients::add() {
    if (count() >= kMaxClients)
        return false;
    auto client = std::make_unique<TSyncClient>();
    auto* socket = new QTcpSocket(this);
    client->sock = socket;
    // The handlers capture the socket and look its index up at each event, because removing an
    // earlier client shifts the indexes: client 2 becomes 1 when client 0 goes.
    connect(socket, &QTcpSocket::connected, this, [this, socket] {
        if (const int i = indexOf(socket); i >= 0)
            emit statusChanged(i, QStringLiteral("Connected"));
    });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
        if (const int i = indexOf(socket); i >= 0)
            emit statusChanged(i, QStringLiteral("Disconnected"));
    });
    connect(socket, &QTcpSocket::errorOccurred, this, [this, socket] {
        if (const int i = indexOf(socket); i >= 0)
            emit statusChanged(i, QStringLiteral("Error"));
    });
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onRead(socket); });
    list_.push_back(std::move(client));
    return true;
}

bool TSyncClients::remove(int i) {
    if (count() < 2 || i < 0 || i >= count())
        return false;
    QTcpSocket* socket = list_[static_cast<std::size_t>(i)]->sock;
    list_.erase(list_.begin() + i);
    // Signals are cut before abort(), which could otherwise still report a disconnection. The
    // socket pointer was copied out first, as erase destroys the TSyncClient holding it.
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
    return true;
}

int TSyncClients::indexOf(const QTcpSocket* socket) const {
    for (int i = 0; i < count(); ++i)
        if (list_[static_cast<std::size_t>(i)]->sock == socket)
            return i;
    return -1;
}

void TSyncClients::connectTo(int i, const QString& host, quint16 port) {
    if (i < 0 || i >= count())
        return;
    TSyncClient& c = at(i);
    c.sock->abort();
    // A fresh reader, so that half a message from the old connection is not joined to bytes of the
    // new one.
    c.reader = TNWMsgReader();
    emit statusChanged(i, QStringLiteral("Connecting"));
    c.sock->connectToHost(host, port);
}

void TSyncClients::disconnectAll() {
    for (auto& c : list_)
        c->sock->disconnectFromHost();
}

void TSyncClients::resetStates() {
    for (auto& c : list_) {
        c->lastCmdResp = -1;
        c->lastCmdStatus = -1;
    }
}

void TSyncClients::sendAll(std::uint8_t cmd, const QString& text) {
    const QByteArray bytes = syncMessageBytes(makeSyncMessage(cmd, text));
    for (auto& c : list_) {
        if (c->sock->state() == QAbstractSocket::ConnectedState)
            c->sock->write(bytes);
    }
}

// Clients that are not connected count too: sendAll skips them, they stay at -1, and the wait then
// lasts to its limit.
bool TSyncClients::allAnswered(int cmd) const {
    return std::all_of(list_.begin(), list_.end(),
                       [cmd](const auto& c) { return c->lastCmdStatus == 0 && c->lastCmdResp == cmd; });
}

void TSyncClients::onRead(QTcpSocket* socket) {
    const int i = indexOf(socket);
    if (i < 0)
        return;
    TSyncClient& c = at(i);
    c.reader.append(socket->readAll());
    bool any = false;
    while (const auto msg = c.reader.next()) {
        any = true;
        c.lastCmdStatus = 0;
        c.lastCmdResp = msg->cmd;
        if (msg->cmd == syncReportTime)
            c.currentTime = syncMessageText(*msg);
        if (msg->cmd == syncReportCounterStart) {
            c.counterTime = syncMessageText(*msg);
            emit syncTimeChanged(i, c.counterTime);
        }
    }
    // Emitted once per read and after the loop: a listener may start the next stage at once and
    // reset the states, which later messages of the same read would then overwrite.
    if (any)
        emit responded();
}

TSyncRun::TSyncRun(TSyncClients& clients, ISyncActions& actions, std::function<void(const QString&)> log,
                   QObject* parent, Limits limits)
    : QObject(parent), clients_(clients), actions_(actions), log_(std::move(log)), limits_(limits) {
    limit_ = new QTimer(this);
    limit_->setSingleShot(true);
    connect(limit_, &QTimer::timeout, this, [this] {
        // The answer connection goes first, so a late answer cannot run the stage again. next_ is
        // emptied before the call because the continuation may itself call waitFor and fill it.
        disconnect(answered_);
        if (auto next = std::exchange(next_, nullptr))
            next();
    });
}

void TSyncRun::show(int value) {
    emit stage(value);
}

// Holds one wait at a time, since next_, answered_ and limit_ are single; whichever of answer and
// timer comes first disarms the other.
void TSyncRun::waitFor(int cmd, int limitMs, std::function<void()> next) {
    if (clients_.allAnswered(cmd)) {
        next();
        return;
    }
    next_ = std::move(next);
    answered_ = connect(&clients_, &TSyncClients::responded, this, [this, cmd] {
        if (!clients_.allAnswered(cmd))
            return;
        limit_->stop();
        disconnect(answered_);
        if (auto continuation = std::exchange(next_, nullptr))
            continuation();
    });
    limit_->start(limitMs);
}

void TSyncRun::ntpSwitch(bool enabled, int before, int after, std::function<void()> next) {
    show(before);
    actions_.switchNtpServer(enabled, [this, enabled, after, next](const QString& failure) {
        if (!failure.isEmpty()) {
            const QString what = QStringLiteral("switching the time server %1 failed: %2")
                                     .arg(enabled ? QStringLiteral("on") : QStringLiteral("off"), failure);
            if (log_)
                log_(QStringLiteral("Counter synchronisation: ") + what);
            failures_ << what;
            emit stepFailed(what);
        }
        show(after);
        next();
    });
}

void TSyncRun::start() {
    if (started_)
        return;
    started_ = true;
    show(0);
    // The result travels through the nested callbacks so that the unlock happens only if the lock
    // call returned true.
    const bool locked = actions_.lockClockPhase();
    ntpSwitch(true, 1, 2, [this, locked] {
        show(3);
        clients_.resetStates();
        clients_.sendAll(syncSetClockFromServer);
        waitFor(syncSetClockFromServer, limits_.clockMs, [this, locked] {
            ntpSwitch(false, 4, 5, [this, locked] {
                if (locked)
                    actions_.unlockClockPhase();
                show(6);
                clients_.resetStates();
                // The default limit of 10001 ms outlasts this 5 s lead, leaving about 5 s after
                // the instant for answers.
                instant_ = syncTimeText(QDateTime::currentDateTime().addSecs(5));
                clients_.sendAll(syncRestartCounterAt, instant_);
                waitFor(syncRestartCounterAt, limits_.counterMs, [this] {
                    show(7);
                    clients_.resetStates();
                    clients_.sendAll(syncReportCounterStart);
                    waitFor(syncReportCounterStart, limits_.startMs, [this] {
                        show(8);
                        // Set before finished(), so its listeners already see the run as
                        // terminated.
                        terminated_ = true;
                        emit finished();
                    });
                });
            });
        });
    });
}

} // namespace ardyn
