#pragma once

// The console's control socket: a Unix-domain stream socket that only the
// console's own user may connect to (mode 0600 and a check of each peer's
// user id). Clients send requests as JSON lines; the requests run one at a
// time on the user-interface thread, in turn between the clients, through
// the console (IRemoteConsole), which drives the windows' own code.
//
// The server also hears every message the console shows (it is the message
// takeover's listener): a message that a request caused is part of that
// request's answer and is not shown here; every message goes to the clients
// that follow messages as an event; while a client answers messages itself
// ("slave"), no local box is shown: a question waits for its answer, up to a
// time-out, and then takes its safe answer.

#include "app/MessageTakeover.h"
#include "remote/RemoteProtocol.h"

#include <QJsonArray>
#include <QObject>
#include <QString>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class QLocalServer;
class QLocalSocket;

namespace ardyn {

class TRemoteControl;
class TStringsClass;

// What the requests reach: the console's side.
class IRemoteConsole {
public:
    virtual ~IRemoteConsole() = default;
    // Runs one request (not "messages" or "answer", which the server
    // answers itself) and returns its answer's fields: "ok", and "error"
    // when it failed. An unknown request is a failure too.
    virtual QJsonObject run(const TRemoteRequest& request) = 0;
};

struct TRemoteServerLimits {
    // Bytes waiting to be sent to a client beyond which its events are
    // dropped (counted, and the count sent with its next event).
    qint64 eventQueueBytes = 256 * 1024;
    // Bytes waiting beyond which a client that does not read is disconnected.
    qint64 closeQueueBytes = 4 * 1024 * 1024;
    // Requests of one client waiting their turn; more are refused.
    int pendingRequests = 64;
    // How long a question waits for the answering client.
    int answerTimeoutMs = 30000;
};

// The socket's file for a board: the file ARDYN_REMOTE_SOCKET names, else
// "ardyn-console-<serial>.sock" in $XDG_RUNTIME_DIR, or in the data folder
// when that is not set.
QString remoteSocketPath(const QString& dataFolder, const QString& serial);

class TRemoteServer : public QObject, public IMessageListener {
    Q_OBJECT
public:
    // numberOf: the catalogue number of a shown text (-1: none).
    TRemoteServer(TMessageTakeover& messages, TRemoteControl& remote, std::function<int(const QString&)> numberOf,
                  IRemoteConsole& console, TRemoteServerLimits limits = {}, QObject* parent = nullptr);
    ~TRemoteServer() override;

    // Creates the socket. A socket file left by an ended console is
    // replaced; one that a running console answers on is not (error).
    bool listen(const QString& path, QString* error);
    // Disconnects every client and removes the socket file.
    void close();
    QString path() const { return path_; }
    int clientCount() const { return static_cast<int>(clients_.size()); }
    // Told when a client starts or stops answering the station's messages.
    std::function<void(bool answering)> answeringChanged;
    // A burst the burst list measured, to the clients that follow the bursts
    // (as an event "burst"; dropped and counted for a client that does not
    // read, as messages are).
    void publishBurst(const QJsonObject& row);
    // Whether any client follows the bursts (or a message bus takes them).
    bool burstsFollowed() const;
    // A request that came another way than the socket (the message bus):
    // it waits its turn with the clients' requests and runs as theirs do;
    // its one answer line goes to reply. "messages" and "answer" belong to
    // a connection and are refused.
    void submit(const QByteArray& line, std::function<void(const QByteArray&)> reply);
    // Told of every message the console shows and every burst listed, as the
    // events the following clients get (without "dropped").
    std::function<void(const QJsonObject& event)> eventShown;
    // Bursts are measured and told even when no client follows them.
    bool burstsWanted = false;

    // IMessageListener
    std::optional<MessageResult> offer(const MessageRequest& request) override;
    bool takesOver() const override;

private:
    struct Client {
        std::uint64_t serial = 0;
        QLocalSocket* socket = nullptr;
        TRemoteLineReader reader;
        std::deque<QByteArray> pending;
        bool follows = false;  // receives every message as an event
        bool answers = false;  // answers messages itself (slave)
        bool followsBursts = false; // receives every burst of the burst list as an event
        std::uint64_t dropped = 0; // events dropped since the last one sent
        // A request that came without a socket: its answer goes here, then
        // the client is let go.
        std::function<void(const QByteArray&)> reply;
    };
    struct Question {
        std::uint64_t number = 0;
        std::uint64_t client = 0;
        std::optional<MsgAnswer> answer;
        bool gone = false; // the answering client left
    };

    void acceptClients();
    void readClient(std::uint64_t serial);
    void dropClient(std::uint64_t serial);
    void handleLine(Client& client, const QByteArray& line);
    void schedule();
    void runNext();
    QJsonObject runMessages(Client& client, const TRemoteRequest& request);
    QJsonObject runAnswer(Client& client, const TRemoteRequest& request);
    // A client that now answers the messages gets the box the station waits
    // on, if one is open, as a question.
    void offerOpenBox(Client& client);
    void send(Client& client, const QJsonObject& object);
    void sendEvent(Client& client, QJsonObject event);
    void publish(const QJsonObject& message, const Client* except);
    Client* answeringClient() const;
    void updateMode();
    MessageResult waitForAnswer(Client& client, const MessageRequest& request, QJsonObject message);

    TMessageTakeover& messages_;
    TRemoteControl& remote_;
    std::function<int(const QString&)> numberOf_;
    IRemoteConsole& console_;
    TRemoteServerLimits limits_;
    std::unique_ptr<QLocalServer> server_;
    QString path_;
    std::map<std::uint64_t, std::unique_ptr<Client>> clients_;
    std::uint64_t nextClient_ = 1;
    std::uint64_t nextTurn_ = 0;  // the client whose request goes next (round robin)
    bool busy_ = false;           // a request runs, or a question waits
    bool scheduled_ = false;
    // The messages the running request caused.
    std::optional<QJsonArray> captured_;
    std::optional<Question> question_;
    std::uint64_t nextQuestion_ = 1;
    std::uint64_t openBoxQuestion_ = 0; // the open box offered as a question (0: none)
};

} // namespace ardyn
