// The control socket's protocol and server, with a console that answers
// from a script: requests in turn, messages followed and taken over,
// questions answered or timed out, hostile clients, the socket's rights.

#include "app/MessageRecorder.h"
#include "app/MessageRouting.h"
#include "app/MessageTakeover.h"
#include "app/ModalScope.h"
#include "remote/RemoteProtocol.h"
#include "remote/RemoteServer.h"

#include "support/TempDir.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTest>
#include <gtest/gtest.h>
#include <cstring>
#include <unistd.h>
#include <sys/un.h>
#include <sys/socket.h>

#include <sys/stat.h>

#include <deque>
#include <functional>

namespace ardyn::test {
namespace {

TEST(RemoteProtocol, RequestLines) {
    struct Case {
        const char* line;
        const char* request; // null: refused
        QJsonValue id;
    };
    const Case cases[] = {
        {R"({"request":"status"})", "status", QJsonValue()},
        {R"({"id":7,"request":"get","channel":1})", "get", QJsonValue(7)},
        {R"({"id":"a-1","request":"set"})", "set", QJsonValue(QStringLiteral("a-1"))},
        {R"({"id":7})", nullptr, QJsonValue(7)}, // the id comes back with the error
        {R"({"id":[1],"request":"status"})", nullptr, QJsonValue()},
        {R"({"request":""})", nullptr, QJsonValue()},
        {R"({"request":5})", nullptr, QJsonValue()},
        {R"(["status"])", nullptr, QJsonValue()},
        {R"({"request":"status")", nullptr, QJsonValue()},
        {"", nullptr, QJsonValue()},
        {"\xff\xfe", nullptr, QJsonValue()},
    };
    for (const Case& c : cases) {
        const TRemoteParse parsed = parseRemoteRequest(QByteArray(c.line));
        EXPECT_EQ(parsed.request.has_value(), c.request != nullptr) << c.line;
        if (parsed.request)
            EXPECT_EQ(parsed.request->request, QString::fromLatin1(c.request)) << c.line;
        else
            EXPECT_FALSE(parsed.error.isEmpty()) << c.line;
        EXPECT_EQ(parsed.id, c.id) << c.line;
    }
    EXPECT_FALSE(parseRemoteRequest(QByteArray(kRemoteMaxLine + 1, ' ')).request);
}

TEST(RemoteProtocol, LinesAreCutAndCapped) {
    TRemoteLineReader reader;
    // A line in pieces, CR LF, two lines at once.
    for (const char* piece : {"{\"a\"", ":1}\r", "\n{\"b\":2}\n{\"c\"", ":3}\n"})
        ASSERT_TRUE(reader.append(QByteArray(piece)));
    EXPECT_EQ(reader.next(), QByteArray("{\"a\":1}"));
    EXPECT_EQ(reader.next(), QByteArray("{\"b\":2}"));
    EXPECT_EQ(reader.next(), QByteArray("{\"c\":3}"));
    EXPECT_FALSE(reader.next());

    // A line at the cap is taken; one beyond it is refused, also when it
    // follows a good line in the same piece.
    TRemoteLineReader atCap;
    ASSERT_TRUE(atCap.append(QByteArray(kRemoteMaxLine, 'x') + '\n'));
    EXPECT_EQ(atCap.next()->size(), kRemoteMaxLine);
    TRemoteLineReader beyond;
    for (int i = 0; i < 64 && !beyond.overflowed(); ++i)
        beyond.append(QByteArray(2048, 'x'));
    EXPECT_TRUE(beyond.overflowed());
    TRemoteLineReader second;
    ASSERT_TRUE(second.append("{}\n"));
    second.append(QByteArray(kRemoteMaxLine + 10, 'y'));
    EXPECT_EQ(second.next(), QByteArray("{}"));
    EXPECT_TRUE(second.overflowed());
    EXPECT_FALSE(second.append("\n"));
}

// Waits while the event loop runs; the caller checks what it waited for.
template <typename Condition> bool waitFor(Condition condition, int milliseconds) {
    return QTest::qWaitFor(condition, milliseconds);
}

// A client of the server in this process: the test spins the event loop
// while it waits.
class Client {
public:
    explicit Client(const QString& path) {
        socket.connectToServer(path);
        QObject::connect(&socket, &QLocalSocket::readyRead, [this] { pump(); });
    }
    bool connected() {
        return waitFor([&] { return socket.state() == QLocalSocket::ConnectedState; }, 3000);
    }
    void write(const QByteArray& bytes) {
        socket.write(bytes);
        socket.flush();
    }
    void send(QJsonObject request) { write(remoteLine(request)); }
    // Sends a request with a fresh id and waits for its answer.
    QJsonObject ask(QJsonObject request) {
        const int id = ++lastId;
        request.insert(QStringLiteral("id"), id);
        send(request);
        QJsonObject answer;
        waitFor(
            [&] {
                for (auto it = lines.begin(); it != lines.end(); ++it) {
                    if (it->value(QStringLiteral("id")).toInt() == id && !it->contains(QStringLiteral("event"))) {
                        answer = *it;
                        lines.erase(it);
                        return true;
                    }
                }
                return false;
            },
            5000);
        return answer;
    }
    // The events received so far.
    std::vector<QJsonObject> events() {
        pump();
        std::vector<QJsonObject> found;
        for (const QJsonObject& o : lines) {
            if (o.contains(QStringLiteral("event")))
                found.push_back(o);
        }
        return found;
    }
    bool closedByServer() {
        return waitFor([&] { return socket.state() == QLocalSocket::UnconnectedState; }, 3000);
    }
    void pump() {
        reader.append(socket.readAll());
        while (const auto line = reader.next()) {
            const QJsonObject o = QJsonDocument::fromJson(*line).object();
            lines.push_back(o);
            if (onLine)
                onLine(o);
        }
    }

    QLocalSocket socket;
    TRemoteLineReader reader;
    std::deque<QJsonObject> lines;
    std::function<void(const QJsonObject&)> onLine;
    int lastId = 0;
};

// Answers every request with its name and count; a request "warn" shows a
// warning while it runs, "ask" asks a question, "slow" waits 50 ms.
class ScriptedConsole : public IRemoteConsole {
public:
    explicit ScriptedConsole(IMessageBox& box) : box_(box) {}
    QJsonObject run(const TRemoteRequest& request) override {
        order.push_back(request.body.value(QStringLiteral("client")).toString());
        QJsonObject answer = remoteAnswer(request.id, true);
        if (request.request == QLatin1String("warn"))
            showWarning(box_, QStringLiteral("E72 too high"));
        if (request.request == QLatin1String("ask"))
            answer.insert(QStringLiteral("yes"), askYesNo(box_, MsgKind::Confirmation, QStringLiteral("Sure?")));
        if (request.request == QLatin1String("slow"))
            QTest::qWait(50);
        answer.insert(QStringLiteral("ran"), request.request);
        return answer;
    }
    QStringList order;

private:
    IMessageBox& box_;
};

class RemoteServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        qputenv("XDG_RUNTIME_DIR", dir.path().toLocal8Bit());
    }
    void listen(TRemoteServerLimits limits = {}) {
        server = std::make_unique<TRemoteServer>(
            takeover, remote, [](const QString& text) { return text.startsWith(QLatin1String("E72")) ? 72 : -1; },
            console, limits);
        QString error;
        ASSERT_TRUE(server->listen(path(), &error)) << error.toStdString();
    }
    QString path() const { return remoteSocketPath(QString(), QStringLiteral("1001")); }

    TempDir dir;
    MessageRecorder local;
    TMessageTakeover takeover{local};
    TRemoteControl remote;
    ScriptedConsole console{takeover};
    std::unique_ptr<TRemoteServer> server;
};

TEST_F(RemoteServerTest, SocketOfTheOwnerOnlyAndOneConsolePerBoard) {
    listen();
    EXPECT_EQ(path(), dir.path() + QStringLiteral("ardyn-console-1001.sock"));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path()).constData(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // A second console on the same board does not take the socket over.
    TRemoteControl otherRemote;
    MessageRecorder otherBox;
    TMessageTakeover otherTakeover{otherBox};
    TRemoteServer second(otherTakeover, otherRemote, {}, console);
    QString error;
    EXPECT_FALSE(second.listen(path(), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("another console"))) << error.toStdString();

    // The socket goes with the server.
    server.reset();
    EXPECT_FALSE(QFileInfo::exists(path()));
    // A file that is no socket under the name stays, and nothing listens.
    {
        QFile kept(path());
        ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
        kept.write("kept");
        kept.close();
        TRemoteServer refused(takeover, remote, {}, console);
        QString why;
        EXPECT_FALSE(refused.listen(path(), &why));
        EXPECT_TRUE(why.contains(QStringLiteral("not a socket"))) << why.toStdString();
        EXPECT_EQ(QFileInfo(path()).size(), 4);
        ASSERT_TRUE(QFile::remove(path()));
    }
    // The socket a console that died left behind is replaced.
    {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(fd, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(path());
        std::memcpy(address.sun_path, name.constData(), static_cast<std::size_t>(name.size()));
        ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
    }
    listen();
    Client client(path());
    ASSERT_TRUE(client.connected());
    EXPECT_EQ(client.ask({{"request", "status"}}).value(QStringLiteral("ran")).toString(), QStringLiteral("status"));
}

TEST_F(RemoteServerTest, AnswersCarryTheIdAndTheMessagesTheRequestCaused) {
    listen();
    Client client(path());
    ASSERT_TRUE(client.connected());
    client.send({{"id", "x"}, {"request", "status"}});
    waitFor([&] { return !client.lines.empty(); }, 3000);
    ASSERT_EQ(client.lines.size(), 1u);
    EXPECT_EQ(client.lines.front().value(QStringLiteral("id")).toString(), QStringLiteral("x"));

    // A warning while a request runs answers the request and is not shown here.
    const QJsonObject refused = client.ask({{"request", "warn"}});
    EXPECT_FALSE(refused.value(QStringLiteral("ok")).toBool());
    EXPECT_EQ(refused.value(QStringLiteral("message")).toObject().value(QStringLiteral("number")).toInt(), 72);
    EXPECT_EQ(refused.value(QStringLiteral("error")).toString(), QStringLiteral("E72 too high"));
    EXPECT_TRUE(local.shown().empty());
    // A question while a request runs takes its safe answer.
    const QJsonObject asked = client.ask({{"request", "ask"}});
    EXPECT_FALSE(asked.value(QStringLiteral("yes")).toBool());
    EXPECT_EQ(asked.value(QStringLiteral("messages")).toArray().at(0).toObject().value(QStringLiteral("answer")).toString(),
              QStringLiteral("no"));
    // Without a request the local box shows it again.
    showWarning(takeover, QStringLiteral("outside"));
    EXPECT_EQ(local.texts(), QStringList{QStringLiteral("outside")});
}

TEST_F(RemoteServerTest, ClientsAreServedInTurn) {
    listen();
    Client a(path()), b(path());
    ASSERT_TRUE(a.connected() && b.connected());
    waitFor([&] { return server->clientCount() == 2; }, 3000);
    // A sends five slow requests at once, then B one: B's waits for one of A's, not all five.
    for (int i = 0; i < 5; ++i)
        a.send({{"request", "slow"}, {"client", "a"}, {"id", i}});
    QTest::qWait(20);
    b.send({{"request", "slow"}, {"client", "b"}, {"id", 9}});
    waitFor([&] { return console.order.size() == 6; }, 5000);
    ASSERT_EQ(console.order.size(), 6);
    EXPECT_LE(console.order.indexOf(QStringLiteral("b")), 2) << console.order.join(' ').toStdString();

    // While a box is open at the station (its handler on the stack), requests wait for it.
    {
        const TModalScope box;
        a.send({{"request", "status"}, {"client", "boxed"}});
        QTest::qWait(200);
        EXPECT_FALSE(console.order.contains(QStringLiteral("boxed")));
    }
    EXPECT_TRUE(waitFor([&] { return console.order.contains(QStringLiteral("boxed")); }, 3000));
}

TEST_F(RemoteServerTest, FollowingAndAnsweringMessages) {
    TRemoteServerLimits limits;
    limits.answerTimeoutMs = 300;
    listen(limits);
    Client follower(path()), answerer(path());
    ASSERT_TRUE(follower.connected() && answerer.connected());
    EXPECT_TRUE(follower.ask({{"request", "messages"}}).value(QStringLiteral("ok")).toBool());

    // Followed: the event goes out and the local box still shows it.
    showError(takeover, QStringLiteral("E72 disk"));
    waitFor([&] { return !follower.events().empty(); }, 3000);
    ASSERT_EQ(follower.events().size(), 1u);
    EXPECT_EQ(follower.events()[0].value(QStringLiteral("number")).toInt(), 72);
    EXPECT_EQ(follower.events()[0].value(QStringLiteral("kind")).toString(), QStringLiteral("error"));
    EXPECT_EQ(local.shown().size(), 1u);
    EXPECT_EQ(remote.Mode, RC_MODE_OFF);

    // Answered: no local box; only one client answers at a time.
    EXPECT_TRUE(answerer.ask({{"request", "messages"}, {"mode", "answer"}}).value(QStringLiteral("ok")).toBool());
    EXPECT_FALSE(follower.ask({{"request", "messages"}, {"mode", "answer"}}).value(QStringLiteral("ok")).toBool());
    EXPECT_EQ(remote.Mode, RC_MODE_SLAVE);
    local.clear();
    showInformation(takeover, QStringLiteral("note"));
    EXPECT_TRUE(local.shown().empty());
    // A routed box is taken over by the remote control itself.
    EXPECT_EQ(RoutedMessageDlg(remote, takeover, QStringLiteral("viewer missing"), MsgKind::Error, MsgButtons::Ok),
              rrHandledRemotely);
    EXPECT_TRUE(local.shown().empty());

    // A question waits for the answering client's answer.
    answerer.onLine = [&](const QJsonObject& o) {
        if (o.contains(QStringLiteral("question")))
            answerer.send({{"request", "answer"}, {"question", o.value(QStringLiteral("question"))}, {"answer", "yes"}});
    };
    EXPECT_TRUE(askYesNo(takeover, MsgKind::Confirmation, QStringLiteral("Overwrite?")));
    // Unanswered, it takes the safe answer after the time-out; the follower saw it too.
    answerer.onLine = nullptr;
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(askYesNo(takeover, MsgKind::Confirmation, QStringLiteral("Again?")));
    EXPECT_GE(clock.elapsed(), 250);
    EXPECT_TRUE(local.shown().empty());
    QTest::qWait(50);
    QStringList followed;
    for (const QJsonObject& e : follower.events())
        followed << e.value(QStringLiteral("text")).toString();
    EXPECT_EQ(followed, (QStringList{QStringLiteral("E72 disk"), QStringLiteral("note"), QStringLiteral("viewer missing"),
                                     QStringLiteral("Overwrite?"), QStringLiteral("Again?")}));

    // The answering client leaves in the middle of a question: the safe answer at once.
    answerer.onLine = [&](const QJsonObject& o) {
        if (o.contains(QStringLiteral("question")))
            answerer.socket.abort();
    };
    clock.restart();
    EXPECT_FALSE(askYesNo(takeover, MsgKind::Confirmation, QStringLiteral("Gone?")));
    EXPECT_LT(clock.elapsed(), 250);
    waitFor([&] { return server->clientCount() == 1; }, 3000);
    EXPECT_EQ(remote.Mode, RC_MODE_OFF);
    local.clear();
    showInformation(takeover, QStringLiteral("local again"));
    EXPECT_EQ(local.shown().size(), 1u);
}

TEST_F(RemoteServerTest, HostileClientsGetAnErrorOrAreLetGo) {
    TRemoteServerLimits limits;
    limits.pendingRequests = 4;
    limits.eventQueueBytes = 0;
    listen(limits);
    Client client(path());
    ASSERT_TRUE(client.connected());
    client.write("not json\n[1,2]\n{\"request\":\"answer\",\"question\":5,\"answer\":\"yes\"}\n\n");
    waitFor([&] { return client.lines.size() == 3; }, 3000);
    ASSERT_EQ(client.lines.size(), 3u);
    for (const QJsonObject& o : client.lines)
        EXPECT_FALSE(o.value(QStringLiteral("ok")).toBool());
    client.lines.clear();

    // A flood: what exceeds the waiting requests is refused, the rest answered.
    QByteArray flood;
    for (int i = 0; i < 20; ++i)
        flood += remoteLine({{"request", "status"}, {"id", i}});
    client.write(flood);
    waitFor([&] { return client.lines.size() == 20; }, 5000);
    int refused = 0;
    for (const QJsonObject& o : client.lines)
        refused += o.value(QStringLiteral("ok")).toBool() ? 0 : 1;
    EXPECT_GE(refused, 1);
    EXPECT_LE(refused, 16);
    client.lines.clear();

    // Events beyond what waits unsent are dropped and counted on the next one.
    EXPECT_TRUE(client.ask({{"request", "messages"}}).value(QStringLiteral("ok")).toBool());
    for (int i = 0; i < 100; ++i)
        showInformation(takeover, QStringLiteral("burst %1").arg(i));
    QTest::qWait(50);
    showInformation(takeover, QStringLiteral("after"));
    waitFor([&] {
        const auto events = client.events();
        return !events.empty() && events.back().value(QStringLiteral("text")).toString() == QLatin1String("after");
    }, 3000);
    const auto events = client.events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().value(QStringLiteral("text")).toString(), QStringLiteral("after"));
    qint64 dropped = 0;
    for (const QJsonObject& e : events)
        dropped += e.value(QStringLiteral("dropped")).toInteger();
    EXPECT_EQ(static_cast<qint64>(events.size()) + dropped, 101);
    EXPECT_GT(dropped, 0);

    // A line beyond the cap: an error answer and the connection closed.
    client.write(QByteArray(kRemoteMaxLine + 100, 'x'));
    EXPECT_TRUE(client.closedByServer());

    // Abrupt departures, also with requests waiting, leave the server serving.
    for (int i = 0; i < 20; ++i) {
        Client gone(path());
        ASSERT_TRUE(gone.connected());
        gone.write(remoteLine({{"request", "slow"}}) + remoteLine({{"request", "status"}}) + "{\"request\":");
        gone.socket.abort();
    }
    Client last(path());
    ASSERT_TRUE(last.connected());
    EXPECT_TRUE(last.ask({{"request", "status"}}).value(QStringLiteral("ok")).toBool());
    waitFor([&] { return server->clientCount() == 1; }, 3000);
    EXPECT_EQ(server->clientCount(), 1);
}

} // namespace
} // namespace ardyn::test
