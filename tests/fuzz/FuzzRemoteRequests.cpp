// Fuzz target: the control socket's reading of a client's byte stream. The
// input is cut into chunks (the first byte of each gives its length) as the
// socket may deliver them; every line must come out whole and in order (or
// the stream be refused for a line beyond the cap), and each line read as a
// request or refused with a reason, its answer line being valid JSON.

#include "remote/RemoteProtocol.h"

#include <QJsonDocument>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ardyn;
    TRemoteLineReader reader;
    QByteArray all;
    qsizetype taken = 0;
    std::size_t at = 0;
    while (at < size) {
        const std::size_t chunk = std::min<std::size_t>(data[at] % 200 + 1, size - at - 1);
        ++at;
        const QByteArray bytes(reinterpret_cast<const char*>(data + at), static_cast<qsizetype>(chunk));
        at += chunk;
        all += bytes;
        if (!reader.append(bytes))
            return 0;
        while (const auto line = reader.next()) {
            // The line is what stood up to the next line end (a CR before it dropped).
            const qsizetype end = all.indexOf('\n', taken);
            if (end < 0)
                std::abort();
            QByteArray expected = all.mid(taken, end - taken);
            if (expected.endsWith('\r'))
                expected.chop(1);
            if (*line != expected || line->size() > kRemoteMaxLine)
                std::abort();
            taken = end + 1;
            const TRemoteParse parsed = parseRemoteRequest(*line);
            if (parsed.request.has_value() == !parsed.error.isEmpty())
                std::abort();
            const QJsonObject answer = parsed.request ? remoteAnswer(parsed.request->id, true)
                                                      : remoteError(parsed.id, parsed.error);
            QByteArray text = remoteLine(answer);
            if (!text.endsWith('\n') || text.count('\n') != 1)
                std::abort();
            text.chop(1);
            if (!QJsonDocument::fromJson(text).isObject())
                std::abort();
        }
    }
    return 0;
}
