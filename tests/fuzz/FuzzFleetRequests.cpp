// Fuzz target: a message of the fleet's bus on a console's "request"
// subject, as the link hands it to the control socket's server. Whatever
// the bytes, the request gets exactly one answer, one JSON object on one
// line, and the server goes on serving.

#include "app/MessageRecorder.h"
#include "app/MessageRouting.h"
#include "app/MessageTakeover.h"
#include "ArgumentConsole.h"
#include "remote/NatsSubjects.h"
#include "remote/RemoteArguments.h"
#include "remote/RemoteProtocol.h"
#include "remote/RemoteServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>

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
};

Station& station() {
    static int argc = 1;
    static char name[] = "fuzz_fleet_requests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static Station s;
    if (!s.server)
        s.server = std::make_unique<TRemoteServer>(s.takeover, s.remote, [](const QString&) { return -1; }, s.console);
    return s;
}

// Submits one payload and waits for its answers; aborts unless exactly one
// came and it is one JSON object on one line.
void answerOnce(Station& s, const QByteArray& payload) {
    int answers = 0;
    s.server->submit(fleetRequestLine(payload), [&](const QByteArray& line) {
        ++answers;
        if (!line.endsWith('\n') || line.count('\n') != 1 || !QJsonDocument::fromJson(line).isObject())
            std::abort();
    });
    QElapsedTimer clock;
    clock.start();
    while (answers == 0) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (clock.elapsed() > 20000)
            std::abort(); // the server stopped serving
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    if (answers != 1)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Station& s = station();
    answerOnce(s, QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    answerOnce(s, QByteArrayLiteral("{\"request\":\"status\",\"id\":\"after\"}"));
    return 0;
}
