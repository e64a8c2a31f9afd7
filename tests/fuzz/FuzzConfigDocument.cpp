// Fuzz target: the configuration document reader. The first byte chooses XML
// (even) or INI (odd); the rest is the file. Reading must never crash and
// never expand entities; unreadable documents are refused with TConfigError.

#include "config/ConfigXML.h"

#include <QFile>

#include <cstdint>
#include <cstdlib>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ardyn;
    if (size == 0)
        return 0;
    static const QString path = QStringLiteral("/tmp/ardyn-fuzz-config-%1").arg(::getpid());
    const bool ini = data[0] & 1;
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        f.write(reinterpret_cast<const char*>(data + 1), static_cast<qint64>(size - 1));
    }
    TConfigXML doc;
    doc.Config(path, QStringLiteral("ARDYN"), ini);
    try {
        doc.BeginRead();
        const QString node = QStringLiteral("Demodulator");
        (void)doc.ReadInteger(node, QStringLiteral("CurrentChannel"), 0);
        (void)doc.ReadFloat(node, QStringLiteral("MCCarrFreq0"), 0);
        (void)doc.ReadBool(node, QStringLiteral("RecChEnabled0"), false);
        const QString text = doc.ReadString(node, QStringLiteral("RecFName"), QString());
        if (text.size() > 16 * 1024 * 1024)
            std::abort(); // no entity was expanded
        (void)doc.ReadInteger(QStringLiteral("Decoder.SW7001"), QStringLiteral("speed"), 0);
        doc.EndRead();
    } catch (const TConfigError&) {
    }
    return 0;
}
