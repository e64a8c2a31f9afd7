#pragma once

// This station as the synchronising station: the list of client stations
// (a TCP connection each, the last response and the times they reported)
// and the synchronising run: clocks from this station, then every board
// counter restarted at one instant 5 s ahead, then the start times
// collected. Socket events, sends and the run's stages all happen on the
// user-interface thread; the run's waits are timers that end early when
// every client has answered.

#include "sync/SyncMessage.h"

#include <QObject>
#include <QStringList>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QTcpSocket;
class QTimer;

namespace ardyn {

class ISyncActions;

struct TSyncClient {
    QTcpSocket* sock = nullptr;
    QString currentTime; // command 3's answer
    QString counterTime; // command 5's answer
    int lastCmdResp = -1;   // code of the last response; -1 none since the reset
    int lastCmdStatus = -1; // 0 a response came, -1 waiting
    TNWMsgReader reader;
};

class TSyncClients : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxClients = 128;
    explicit TSyncClients(QObject* parent = nullptr);
    ~TSyncClients() override;

    int count() const { return static_cast<int>(list_.size()); }
    TSyncClient& at(int i) { return *list_[static_cast<std::size_t>(i)]; }
    // False at 128 clients.
    bool add();
    // False when only one client is left.
    bool remove(int i);
    // Closes the client's connection and opens one to host:port.
    void connectTo(int i, const QString& host, quint16 port);
    void disconnectAll();

    void resetStates();
    // Sends code cmd with text to every client, in list order.
    void sendAll(std::uint8_t cmd, const QString& text = {});
    // Every client answered cmd (an empty list has).
    bool allAnswered(int cmd) const;

signals:
    // "Connected", "Connecting", "Disconnected", "Error" for client i.
    void statusChanged(int i, const QString& text);
    // Client i's counter start time (command 5's answer).
    void syncTimeChanged(int i, const QString& text);
    // Any response arrived.
    void responded();

private:
    void onRead(QTcpSocket* socket);
    int indexOf(const QTcpSocket* socket) const;

    std::vector<std::unique_ptr<TSyncClient>> list_;
};

// Wait limits of a run's stages (ms): the clocks, the counter restart, the start times.
struct TSyncRunLimits {
    int clockMs = 5001;
    int counterMs = 10001;
    int startMs = 5001;
};

class TSyncRun : public QObject {
    Q_OBJECT
public:
    using Limits = TSyncRunLimits;

    TSyncRun(TSyncClients& clients, ISyncActions& actions, std::function<void(const QString&)> log,
             QObject* parent = nullptr, Limits limits = Limits());
    void start();
    bool isTerminated() const { return terminated_; }
    bool isRunning() const { return started_ && !terminated_; }
    // The common instant sent with command 4.
    const QString& instant() const { return instant_; }

    // The steps of this run that failed, as said to `stepFailed`.
    const QStringList& failures() const { return failures_; }

signals:
    void stage(int value);
    // A step of the run failed (the run goes on): what failed and why.
    void stepFailed(const QString& what);
    void finished();

private:
    void ntpSwitch(bool enabled, int before, int after, std::function<void()> next);
    void waitFor(int cmd, int limitMs, std::function<void()> next);
    void show(int value);

    TSyncClients& clients_;
    ISyncActions& actions_;
    std::function<void(const QString&)> log_;
    QStringList failures_;
    QTimer* limit_ = nullptr;
    QMetaObject::Connection answered_;
    std::function<void()> next_;
    QString instant_;
    Limits limits_;
    bool started_ = false;
    bool terminated_ = false;
};

} // namespace ardyn
