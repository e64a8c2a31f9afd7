// Fuzz target: the program settings file as the main window reads it; the
// values read are written back and read again unchanged.

#include "config/ConfigXML.h"
#include "console_logic/ProgramSettings.h"

#include <QFile>

#include <cstdint>
#include <cstdlib>
#include <unistd.h>

// Puts the input through a temporary file into the settings reader, then saves the result and
// compares five of its fields after a second read. Input refused with TConfigError ends the run
// normally.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ardyn;
    static const QString path = QStringLiteral("/tmp/ardyn-fuzz-settings-%1.xml").arg(::getpid());
    {
        // The inner scope closes the file, flushing its bytes before the reader opens it.
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        f.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }
    TProgramSettings read;
    try {
        read = readProgramSettings(path);
    } catch (const TConfigError&) {
        return 0;
    }
    if (read.DefaultTdmaMode > tmATdma)
        std::abort();
    // With the input file gone, the second read can only see what writeProgramSettings wrote.
    QFile::remove(path);
    try {
        writeProgramSettings(path, read);
        const TProgramSettings again = readProgramSettings(path);
        if (again.Language != read.Language || again.NetworkMode != read.NetworkMode || again.Port != read.Port ||
            again.SignalPath != read.SignalPath || again.IPAddress != read.IPAddress)
            std::abort();
    } catch (const TConfigError&) {
        // Unlike above, a refusal here is a failure, because the program wrote this file itself.
        std::abort();
    }
    return 0;
}
