#pragma once

// This station as a client of a synchronising station: it listens on its
// port, serves one connection at a time and performs the commands that
// arrive (set the clock from the sender or a named host, report the clock,
// restart the board counter at a common instant, report the counter's
// start, stop the counter), answering each with a message of the same code.
// Everything runs on the user-interface thread, driven by socket events and
// timers: waits never block.

#include "sync/SyncMessage.h"

#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>

class QTcpServer;
class QTcpSocket;

namespace ardyn {

class ISyncActions;

class TSyncClientStation : public QObject {
    Q_OBJECT
public:
    struct Counter {
        std::function<void()> restart; // restarts the board counter and records its start
        std::function<void()> stop;
        std::function<QDateTime()> startTime; // the last recorded start
    };
    // log: a line for the event log (refused peers, failed clock commands).
    TSyncClientStation(ISyncActions& actions, Counter counter, std::function<void(const QString&)> log,
                       QObject* parent = nullptr);
    ~TSyncClientStation() override;

    // Listens on port (true) or stops listening and drops the connection.
    bool setListening(bool on, quint16 port);
    bool isListening() const;
    quint16 port() const;
    // The synchronising stations allowed to connect; empty: any host.
    void setAllowedServers(const QStringList& addresses);
    const QList<QHostAddress>& allowedServers() const { return allowed_; }

    // Commands that waited for their instant and are still pending.
    int pendingRestarts() const { return pendingRestarts_; }
    static constexpr int kMaxPendingRestarts = 16;
    // The answers that may wait for a peer to read them.
    static constexpr qint64 kMaxQueuedAnswerBytes = 64 * 1024;

signals:
    // "Connected", "Connecting", "Disconnected", "Error".
    void statusChanged(const QString& text);
    // A command of the synchronising station could not be carried out here
    // (the clock was not set): what and why.
    void commandFailed(const QString& what);

private:
    void onNewConnection();
    void onRead();
    void perform(const TNWMsg& msg);
    void respond(std::uint8_t cmd, const QString& text);
    bool allowed(const QHostAddress& peer) const;

    ISyncActions& actions_;
    Counter counter_;
    std::function<void(const QString&)> log_;
    QTcpServer* server_ = nullptr;
    QPointer<QTcpSocket> connection_;
    TNWMsgReader reader_;
    QList<QHostAddress> allowed_;
    int pendingRestarts_ = 0;
    bool clockCommandRunning_ = false;
};

} // namespace ardyn
