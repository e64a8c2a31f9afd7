// Fuzz target: a message of the fleet's bus on a console's "request"
// subject, as the link hands it to the control socket's server. Whatever
// the bytes, the request gets exactly one answer, one JSON object on one
// line, and the server goes on serving.

#include "app/MessageRecorder.h"
#include "app/MessageRouting.h"
#include "app/MessageTakeover.h"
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

// Reads each request's arguments as the console reads them.
class ArgumentConsole : public IRemoteConsole {
public:
    QJsonObject run(const TRemoteRequest& request) override {
        QString error;
        if (request.request == QLatin1String("record.start")) {
            if (!readRecordStart(request.body, TRecordStartLimits{8, 5, 16}, error) && error.isEmpty())
                std::abort();
        } else if (request.request == QLatin1String("get") || request.request == QLatin1String("set")) {
            const auto channel = readRemoteChannel(request.body, 8, error);
            if (channel && (*channel < 0 || *channel > 7))
                std::abort();
            const QJsonValue value = request.body.value(QStringLiteral("value"));
            (void)remoteFieldText(value);
            (void)remoteBool(value);
        }
        return error.isEmpty() ? remoteAnswer(request.id, true) : remoteError(request.id, error);
    }
};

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
