// Fuzz target: the launch-parameter parser. The input is split at NUL bytes
// into command-line tokens (UTF-8).

#include "app/LaunchParameters.h"
#include "app/UnattendedMessageBox.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ardyn;
    QStringList tokens;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= size; ++i) {
        if (i == size || data[i] == 0) {
            tokens << QString::fromUtf8(reinterpret_cast<const char*>(data + start),
                                        static_cast<qsizetype>(i - start));
            start = i + 1;
        }
    }
    UnattendedMessageBox box;
    TLaunchState launch;
    ParseLaunchParameters(tokens, launch, box);
    ArmAutoConnect(launch);

    const TCmdLineParam& p = launch.CmdLineParam;
    // Whatever the input, an automatic start always has a TDMA mode.
    if (p.ConnType < 0 || p.ConnType > 2)
        std::abort();
    if (p.TdmaMode == tmUndefined && (launch.AutoConnect || launch.DemoMode || p.ConnType != 0))
        std::abort();
    if (p.TdmaMode > tmUndefined)
        std::abort();
    return 0;
}
