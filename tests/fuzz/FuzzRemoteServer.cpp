// Fuzz target: a client's bytes through the control socket into the server
// and on to a console that reads every request's arguments as the console
// does (channels, recording arguments, field values), numbers checked
// before they are converted. Each input is one client's stream; a final
// request marks its end. Every answer must be a JSON line, and the server
// must go on serving.

#include "app/MessageRecorder.h"
#include "app/MessageRouting.h"
#include "app/MessageTakeover.h"
#include "ArgumentConsole.h"
#include "remote/RemoteArguments.h"
#include "remote/RemoteProtocol.h"
#include "remote/RemoteServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QLocalSocket>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

using namespace ardyn;

using fuzz::ArgumentConsole;

struct Station {
    MessageRecorder box;
    TMessageTakeover takeover{box};
    TRemoteControl remote;
    ArgumentConsole console;
    std::unique_ptr<TRemoteServer> server;
    QString path;
};

Station& station() {
    static int argc = 1;
    static char name[] = "fuzz_remote_server";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static Station s;
    if (!s.server) {
        TRemoteServerLimits limits;
        limits.answerTimeoutMs = 10;
        s.server = std::make_unique<TRemoteServer>(s.takeover, s.remote, [](const QString&) { return -1; }, s.console,
                                                   limits);
        s.path = QDir::tempPath() + QStringLiteral("/fuzz-remote-%1.sock").arg(::getpid());
        QString error;
        if (!s.server->listen(s.path, &error))
            std::abort();
    }
    return s;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Station& s = station();
    QLocalSocket client;
    client.connectToServer(s.path);
    if (!client.waitForConnected(2000))
        std::abort();
    client.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    // The end mark, on a line of its own.
    client.write("\n{\"request\":\"status\",\"id\":\"end-of-input\"}\n");
    TRemoteLineReader answers;
    QElapsedTimer clock;
    clock.start();
    bool ended = false;
    while (!ended && client.state() == QLocalSocket::ConnectedState) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        client.waitForReadyRead(1);
        if (!answers.append(client.readAll()))
            std::abort(); // the server never sends a line beyond the cap
        while (const auto line = answers.next()) {
            const QJsonDocument doc = QJsonDocument::fromJson(*line);
            if (!doc.isObject())
                std::abort();
            ended = ended || doc.object().value(QStringLiteral("id")) == QJsonValue(QStringLiteral("end-of-input"));
        }
        if (clock.elapsed() > 20000)
            std::abort(); // the server stopped serving
    }
    client.abort();
    // The client's leaving is taken before the next input.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return 0;
}
