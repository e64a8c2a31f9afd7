// Fuzz target: the counter synchronisation's reading of a peer's byte
// stream. The input is cut into chunks (the first byte of each gives its
// length) as TCP may deliver it; every whole message must come out, in
// order, and each text must be read within its 30 bytes.

#include "sync/SyncMessage.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ardyn;
    TNWMsgReader reader;
    QByteArray all;
    std::size_t at = 0, taken = 0;
    while (at < size) {
        const std::size_t chunk = std::min<std::size_t>(data[at] % 70 + 1, size - at - 1);
        ++at;
        const QByteArray bytes(reinterpret_cast<const char*>(data + at), static_cast<qsizetype>(chunk));
        at += chunk;
        all += bytes;
        reader.append(bytes);
        while (const auto msg = reader.next()) {
            if (std::memcmp(&*msg, all.constData() + taken * sizeof(TNWMsg), sizeof(TNWMsg)) != 0)
                std::abort();
            ++taken;
            const QString text = syncMessageText(*msg);
            if (text.size() > 30)
                std::abort();
            (void)parseSyncInstant(text);
            (void)isPlainHost(text);
        }
    }
    if (taken != static_cast<std::size_t>(all.size()) / sizeof(TNWMsg) || reader.pending() != all.size() % sizeof(TNWMsg))
        std::abort();
    return 0;
}
