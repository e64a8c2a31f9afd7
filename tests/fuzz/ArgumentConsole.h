#pragma once

// The console side of the fuzz targets of the remote control: it reads each
// request's arguments as the console does (channels, recording arguments,
// field values), numbers checked before they are converted, and aborts on
// a reading that lets a wrong value through.

#include "remote/RemoteArguments.h"
#include "remote/RemoteProtocol.h"
#include "remote/RemoteServer.h"

#include <cstdlib>

namespace ardyn::fuzz {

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
            (void)remoteIndexOfWord(value, kRemoteFormats, 5);
        }
        return error.isEmpty() ? remoteAnswer(request.id, true) : remoteError(request.id, error);
    }
};

} // namespace ardyn::fuzz
