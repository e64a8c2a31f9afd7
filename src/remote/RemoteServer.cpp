#include "remote/RemoteServer.h"

#include "app/MessageRouting.h"
#include "app/ModalScope.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <cerrno>
#include <cstring>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace ardyn {

namespace {

// The peer of a connected Unix socket runs as this process's user.
bool peerIsOwnUser(qintptr descriptor) {
    struct ucred credentials {};
    socklen_t size = sizeof credentials;
    if (::getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
        return false;
    return credentials.uid == ::geteuid();
}

// A console still answers on the socket file.
bool answeredOn(const QString& path) {
    QLocalSocket probe;
    probe.connectToServer(path);
    const bool connected = probe.waitForConnected(500);
    probe.abort();
    return connected;
}

} // namespace

QString remoteSocketPath(const QString& dataFolder, const QString& serial) {
    if (const QString named = qEnvironmentVariable("ARDYN_REMOTE_SOCKET"); !named.isEmpty())
        return named;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    QString folder = !runtime.isEmpty() && QFileInfo(runtime).isDir() ? runtime : dataFolder;
    if (folder.isEmpty())
        folder = QDir::currentPath();
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder + QStringLiteral("ardyn-console-%1.sock").arg(serial);
}

TRemoteServer::TRemoteServer(TMessageTakeover& messages, TRemoteControl& remote,
                             std::function<int(const QString&)> numberOf, IRemoteConsole& console,
                             TRemoteServerLimits limits, QObject* parent)
    : QObject(parent), messages_(messages), remote_(remote), numberOf_(std::move(numberOf)), console_(console),
      limits_(limits) {}

TRemoteServer::~TRemoteServer() {
    close();
}

bool TRemoteServer::listen(const QString& path, QString* error) {
    const auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    if (QFile::encodeName(path).size() >= static_cast<qsizetype>(sizeof(sockaddr_un::sun_path)))
        return fail(QStringLiteral("the socket's path is too long: %1").arg(path));
    // Only a socket is replaced (a stale one of a console that died): a
    // file, a folder or a link of another kind under that name stays.
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) == 0 && !S_ISSOCK(st.st_mode))
        return fail(QStringLiteral("%1 is there and is not a socket; it is left as it is").arg(path));
    if (QFileInfo::exists(path)) {
        if (answeredOn(path))
            return fail(QStringLiteral("another console answers on %1").arg(path));
        QLocalServer::removeServer(path);
    }
    // The socket is made in a private folder beside its place, given the
    // owner's read and write rights only, and then moved into place: nobody
    // else can connect even for an instant.
    const QFileInfo place(path);
    QTemporaryDir staging(place.absolutePath() + QStringLiteral("/.ardyn-console-XXXXXX"));
    if (!staging.isValid())
        return fail(QStringLiteral("cannot make a folder beside %1: %2").arg(path, staging.errorString()));
    const QString staged = staging.filePath(QStringLiteral("s"));
    server_ = std::make_unique<QLocalServer>();
    if (!server_->listen(staged)) {
        const QString why = server_->errorString();
        server_.reset();
        return fail(QStringLiteral("cannot listen on %1: %2").arg(path, why));
    }
    if (::chmod(QFile::encodeName(staged).constData(), S_IRUSR | S_IWUSR) != 0 ||
        ::rename(QFile::encodeName(staged).constData(), QFile::encodeName(path).constData()) != 0) {
        const QString why = QString::fromLocal8Bit(std::strerror(errno));
        server_.reset();
        return fail(QStringLiteral("cannot place the socket %1: %2").arg(path, why));
    }
    path_ = path;
    connect(server_.get(), &QLocalServer::newConnection, this, &TRemoteServer::acceptClients);
    messages_.setListener(this);
    remote_.TakeOver = [this](MsgKind kind, const QString& text) {
        if (!takesOver())
            return false;
        MessageRequest request;
        request.kind = kind;
        request.text = text;
        request.caption = standardCaption(kind);
        offer(request);
        return true;
    };
    return true;
}

void TRemoteServer::close() {
    if (messages_.listener() == this)
        messages_.setListener(nullptr);
    remote_.TakeOver = nullptr;
    remote_.Mode = RC_MODE_OFF;
    if (question_)
        question_->gone = true;
    while (!clients_.empty())
        dropClient(clients_.begin()->first);
    if (server_) {
        server_->close();
        server_.reset();
        // What is there now is removed only if it is still a socket.
        struct stat st {};
        if (::lstat(QFile::encodeName(path_).constData(), &st) == 0 && S_ISSOCK(st.st_mode))
            QFile::remove(path_);
        path_.clear();
    }
}

void TRemoteServer::acceptClients() {
    while (QLocalSocket* socket = server_ ? server_->nextPendingConnection() : nullptr) {
        if (!peerIsOwnUser(socket->socketDescriptor())) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        auto client = std::make_unique<Client>();
        client->serial = nextClient_++;
        client->socket = socket;
        const std::uint64_t serial = client->serial;
        clients_.emplace(serial, std::move(client));
        connect(socket, &QLocalSocket::readyRead, this, [this, serial] { readClient(serial); });
        connect(socket, &QLocalSocket::disconnected, this, [this, serial] { dropClient(serial); });
        readClient(serial);
    }
}

void TRemoteServer::dropClient(std::uint64_t serial) {
    const auto found = clients_.find(serial);
    if (found == clients_.end())
        return;
    QLocalSocket* socket = found->second->socket;
    clients_.erase(found);
    if (question_ && question_->client == serial)
        question_->gone = true;
    if (socket) {
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
    updateMode();
}

void TRemoteServer::readClient(std::uint64_t serial) {
    // Each step may let the client go (it left, or does not read): it is
    // looked up again every time.
    const auto lookup = [this, serial]() -> Client* {
        const auto found = clients_.find(serial);
        return found == clients_.end() ? nullptr : found->second.get();
    };
    const auto tooLong = [&] {
        if (Client* client = lookup()) {
            send(*client, remoteLineTooLong());
            if (Client* still = lookup())
                still->socket->flush();
        }
        dropClient(serial);
    };
    Client* client = lookup();
    if (!client)
        return;
    if (!client->reader.append(client->socket->readAll())) {
        tooLong();
        return;
    }
    while ((client = lookup())) {
        const std::optional<QByteArray> line = client->reader.next();
        if (!line)
            break;
        handleLine(*client, *line);
    }
    if ((client = lookup()) && client->reader.overflowed())
        tooLong();
}

void TRemoteServer::submit(const QByteArray& line, std::function<void(const QByteArray&)> reply) {
    auto client = std::make_unique<Client>();
    client->serial = nextClient_++;
    client->reply = std::move(reply);
    const std::uint64_t serial = client->serial;
    Client& entry = *client;
    clients_.emplace(serial, std::move(client));
    if (line.size() > kRemoteMaxLine) {
        send(entry, remoteLineTooLong());
        return;
    }
    const TRemoteParse parsed = parseRemoteRequest(line);
    if (!parsed.request) {
        send(entry, remoteError(parsed.id, parsed.error));
        return;
    }
    const QString& what = parsed.request->request;
    if (what == QLatin1String("messages") || what == QLatin1String("answer")) {
        send(entry, remoteError(parsed.id, QStringLiteral("\"%1\" needs the control socket; the messages are "
                                                         "published on the station's \"messages\" subject")
                                               .arg(what)));
        return;
    }
    entry.pending.push_back(line);
    schedule();
}

void TRemoteServer::handleLine(Client& client, const QByteArray& line) {
    if (line.trimmed().isEmpty())
        return;
    const TRemoteParse parsed = parseRemoteRequest(line);
    if (!parsed.request) {
        send(client, remoteError(parsed.id, parsed.error));
        return;
    }
    // The answer to a question is taken at once: a question waits for it.
    // So is the choice of messages: a client must be able to take up a box
    // the station already waits on.
    if (parsed.request->request == QLatin1String("answer")) {
        send(client, runAnswer(client, *parsed.request));
        return;
    }
    if (parsed.request->request == QLatin1String("messages")) {
        QJsonObject answer = runMessages(client, *parsed.request);
        if (!parsed.request->id.isNull())
            answer.insert(QStringLiteral("id"), parsed.request->id);
        send(client, answer);
        offerOpenBox(client);
        return;
    }
    if (static_cast<int>(client.pending.size()) >= limits_.pendingRequests) {
        send(client, remoteError(parsed.id, QStringLiteral("too many requests waiting (at most %1)")
                                                .arg(limits_.pendingRequests)));
        return;
    }
    client.pending.push_back(line);
    schedule();
}

void TRemoteServer::schedule() {
    if (busy_ || scheduled_)
        return;
    scheduled_ = true;
    QTimer::singleShot(0, this, &TRemoteServer::runNext);
}

void TRemoteServer::runNext() {
    scheduled_ = false;
    if (busy_)
        return;
    // A box or dialog at the station runs its own event loop with its
    // handler on the stack: requests wait until it is answered.
    if (TModalScope::depth() > 0) {
        scheduled_ = true;
        QTimer::singleShot(50, this, &TRemoteServer::runNext);
        return;
    }
    // The next client after the one served last that has a request waiting.
    Client* client = nullptr;
    for (int pass = 0; pass < 2 && !client; ++pass) {
        for (auto& [serial, c] : clients_) {
            if ((pass == 1 || serial > nextTurn_) && !c->pending.empty()) {
                client = c.get();
                break;
            }
        }
    }
    if (!client)
        return;
    nextTurn_ = client->serial;
    const QByteArray line = client->pending.front();
    client->pending.pop_front();
    const std::uint64_t serial = client->serial;
    TRemoteRequest request = *parseRemoteRequest(line).request;
    // A request that came without a socket came over the bus.
    request.overBus = static_cast<bool>(client->reply);

    QJsonObject answer;
    if (request.request == QLatin1String("messages")) {
        answer = runMessages(*client, request);
    } else if (request.request == QLatin1String("bursts")) {
        // The console opens the burst list; this client then follows its rows.
        const QString mode = request.body.value(QStringLiteral("mode")).toString(QStringLiteral("follow"));
        if (mode != QLatin1String("follow") && mode != QLatin1String("off")) {
            answer = remoteError(request.id, QStringLiteral("\"mode\" is follow or off"));
        } else if (mode == QLatin1String("off")) {
            client->followsBursts = false;
            answer = remoteAnswer(request.id, true);
            answer.insert(QStringLiteral("mode"), mode);
        } else {
            answer = console_.run(request);
            if (answer.value(QStringLiteral("ok")).toBool())
                client->followsBursts = true;
            if (!request.id.isNull())
                answer.insert(QStringLiteral("id"), request.id);
        }
    } else {
        busy_ = true;
        captured_ = QJsonArray();
        answer = console_.run(request);
        const QJsonArray caused = *captured_;
        captured_.reset();
        busy_ = false;
        // A request whose value stands as asked despite a warning the
        // console gave on the way is done: the warnings are listed, the
        // answer stays ok. An error (a board call that failed, say) is never
        // passed over: what the window shows is then not what the board has.
        const bool applied = answer.take(QStringLiteral("applied")).toBool();
        if (!caused.isEmpty()) {
            answer.insert(QStringLiteral("messages"), caused);
            // A request that made the console show an error or a warning did
            // not do what was asked: it is answered as refused, with the message.
            QJsonObject first;
            QJsonArray warnings;
            for (const QJsonValue& m : caused) {
                const QString kind = m.toObject().value(QStringLiteral("kind")).toString();
                if (kind == QLatin1String("error") || kind == QLatin1String("warning")) {
                    if (applied && kind == QLatin1String("warning")) {
                        warnings.append(m);
                        continue;
                    }
                    first = m.toObject();
                    answer.insert(QStringLiteral("ok"), false);
                    break;
                }
            }
            if (!warnings.isEmpty())
                answer.insert(QStringLiteral("warnings"), warnings);
            if (!answer.value(QStringLiteral("ok")).toBool()) {
                if (first.isEmpty())
                    first = caused.first().toObject();
                answer.insert(QStringLiteral("message"), first);
                answer.insert(QStringLiteral("error"), first.value(QStringLiteral("text")));
            }
        }
        if (!request.id.isNull())
            answer.insert(QStringLiteral("id"), request.id);
    }
    // The client may have left while its request ran.
    if (const auto found = clients_.find(serial); found != clients_.end())
        send(*found->second, answer);
    schedule();
}

QJsonObject TRemoteServer::runMessages(Client& client, const TRemoteRequest& request) {
    // "follow": every message as an event; "answer": also answer them (the
    // local boxes are not shown); "off": no events.
    const QString mode = request.body.value(QStringLiteral("mode")).toString(QStringLiteral("follow"));
    if (mode == QLatin1String("follow")) {
        client.follows = true;
        client.answers = false;
    } else if (mode == QLatin1String("answer")) {
        if (const Client* other = answeringClient(); other && other != &client)
            return remoteError(request.id, QStringLiteral("another client answers the messages"));
        client.follows = true;
        client.answers = true;
    } else if (mode == QLatin1String("off")) {
        client.follows = false;
        client.answers = false;
    } else {
        return remoteError(request.id, QStringLiteral("\"mode\" is follow, answer or off"));
    }
    updateMode();
    QJsonObject answer = remoteAnswer(request.id, true);
    answer.insert(QStringLiteral("mode"), mode);
    return answer;
}

void TRemoteServer::offerOpenBox(Client& client) {
    if (!client.answers)
        return;
    const std::optional<MessageRequest> open = messages_.openBox();
    if (!open)
        return;
    // Sent as a question of its own number; the answer closes the box.
    openBoxQuestion_ = nextQuestion_++;
    QJsonObject message = remoteMessage(*open, numberOf_ ? numberOf_(open->text) : -1);
    message.insert(QStringLiteral("question"), static_cast<qint64>(openBoxQuestion_));
    message.insert(QStringLiteral("open"), true);
    message.insert(QStringLiteral("event"), QStringLiteral("message"));
    sendEvent(client, message);
}

QJsonObject TRemoteServer::runAnswer(Client& client, const TRemoteRequest& request) {
    const std::optional<MsgAnswer> word = remoteAnswerOfWord(request.body.value(QStringLiteral("answer")).toString());
    if (!word)
        return remoteError(request.id, QStringLiteral("\"answer\" is ok, cancel, yes or no"));
    const auto number = remoteWholeNumber(request.body.value(QStringLiteral("question")), 0, std::int64_t{1} << 53);
    if (!number)
        return remoteError(request.id, QStringLiteral("\"question\" is the number of the question answered"));
    // The box the station showed before anyone answered its messages.
    if (openBoxQuestion_ && *number == static_cast<std::int64_t>(openBoxQuestion_) && client.answers) {
        openBoxQuestion_ = 0;
        if (!messages_.answerOpenBox(*word))
            return remoteError(request.id, QStringLiteral("the box is no longer open, or has no such button"));
        return remoteAnswer(request.id, true);
    }
    if (!question_ || question_->number != static_cast<std::uint64_t>(*number) || question_->client != client.serial || question_->answer)
        return remoteError(request.id, QStringLiteral("no such question waits"));
    question_->answer = *word;
    return remoteAnswer(request.id, true);
}

void TRemoteServer::send(Client& client, const QJsonObject& object) {
    if (!client.socket) {
        // A request without a connection: its one answer, and it is done.
        const auto reply = std::move(client.reply);
        dropClient(client.serial);
        if (reply)
            reply(remoteLine(object));
        return;
    }
    if (client.socket->bytesToWrite() > limits_.closeQueueBytes) {
        // It does not read what it is sent: it is let go.
        dropClient(client.serial);
        return;
    }
    client.socket->write(remoteLine(object));
}

void TRemoteServer::sendEvent(Client& client, QJsonObject event) {
    if (!client.socket)
        return;
    if (client.socket->bytesToWrite() > limits_.eventQueueBytes) {
        ++client.dropped;
        return;
    }
    if (client.dropped > 0) {
        event.insert(QStringLiteral("dropped"), static_cast<qint64>(client.dropped));
        client.dropped = 0;
    }
    send(client, event);
}

void TRemoteServer::publish(const QJsonObject& message, const Client* except) {
    QJsonObject event = message;
    event.insert(QStringLiteral("event"), QStringLiteral("message"));
    if (eventShown)
        eventShown(event);
    std::vector<std::uint64_t> followers;
    for (const auto& [serial, c] : clients_) {
        if (c->follows && c.get() != except)
            followers.push_back(serial);
    }
    for (const std::uint64_t serial : followers) {
        if (const auto found = clients_.find(serial); found != clients_.end())
            sendEvent(*found->second, event);
    }
}

void TRemoteServer::publishBurst(const QJsonObject& row) {
    QJsonObject event = row;
    event.insert(QStringLiteral("event"), QStringLiteral("burst"));
    if (eventShown)
        eventShown(event);
    std::vector<std::uint64_t> followers;
    for (const auto& [serial, c] : clients_) {
        if (c->followsBursts)
            followers.push_back(serial);
    }
    for (const std::uint64_t serial : followers) {
        if (const auto found = clients_.find(serial); found != clients_.end())
            sendEvent(*found->second, event);
    }
}

bool TRemoteServer::burstsFollowed() const {
    if (burstsWanted)
        return true;
    for (const auto& [serial, c] : clients_) {
        if (c->followsBursts)
            return true;
    }
    return false;
}

TRemoteServer::Client* TRemoteServer::answeringClient() const {
    for (const auto& [serial, c] : clients_) {
        if (c->answers)
            return c.get();
    }
    return nullptr;
}

void TRemoteServer::updateMode() {
    const auto mode = answeringClient() ? RC_MODE_SLAVE : RC_MODE_OFF;
    const bool changed = remote_.Mode != mode;
    remote_.Mode = mode;
    if (changed && answeringChanged)
        answeringChanged(mode == RC_MODE_SLAVE);
}

bool TRemoteServer::takesOver() const {
    return captured_.has_value() || answeringClient() != nullptr;
}

std::optional<MessageResult> TRemoteServer::offer(const MessageRequest& request) {
    const QJsonObject message = remoteMessage(request, numberOf_ ? numberOf_(request.text) : -1);
    // A message the running request caused answers that request.
    if (captured_) {
        QJsonObject m = message;
        m.insert(QStringLiteral("answer"), QString::fromLatin1(answerName(safeAnswer(request.buttons))));
        captured_->append(m);
        publish(message, nullptr);
        return MessageResult{safeAnswer(request.buttons), false};
    }
    Client* answering = answeringClient();
    if (!answering) {
        publish(message, nullptr);
        return std::nullopt;
    }
    if (request.buttons == MsgButtons::Ok || busy_) {
        publish(message, nullptr);
        return MessageResult{busy_ ? safeAnswer(request.buttons) : MsgAnswer::Ok, false};
    }
    publish(message, answering);
    return waitForAnswer(*answering, request, message);
}

MessageResult TRemoteServer::waitForAnswer(Client& client, const MessageRequest& request, QJsonObject message) {
    const MsgAnswer safe = safeAnswer(request.buttons);
    if (TModalScope::loopsRefused())
        return {safe, false};
    question_ = Question{nextQuestion_++, client.serial, std::nullopt, false};
    message.insert(QStringLiteral("event"), QStringLiteral("message"));
    message.insert(QStringLiteral("question"), static_cast<qint64>(question_->number));
    message.insert(QStringLiteral("timeoutMs"), limits_.answerTimeoutMs);
    send(client, message);

    // Like a modal box: the handler that asked is still on the stack, no
    // other request runs meanwhile, a termination request waits for the end.
    const TModalScope modal;
    busy_ = true;
    QEventLoop loop;
    QTimer timeout;
    timeout.setSingleShot(true);
    connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
    QTimer poll; // the answer, a departure or a termination request ends the wait
    connect(&poll, &QTimer::timeout, &loop, [&] {
        if (!question_ || question_->answer || question_->gone || TModalScope::loopsRefused())
            loop.quit();
    });
    timeout.start(limits_.answerTimeoutMs);
    poll.start(20);
    // The station's keyboard and mouse wait as under a modal box: the
    // operator cannot close the window under the handler that asked.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    busy_ = false;
    const MsgAnswer answer = question_ && question_->answer ? *question_->answer : safe;
    question_.reset();
    schedule();
    // An answer that is not one of the box's buttons counts as the safe one.
    const bool fits = request.buttons == MsgButtons::YesNo ? (answer == MsgAnswer::Yes || answer == MsgAnswer::No)
                                                           : (answer == MsgAnswer::Ok || answer == MsgAnswer::Cancel);
    return {fits ? answer : safe, false};
}

} // namespace ardyn
