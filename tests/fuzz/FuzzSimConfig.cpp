// Fuzz target: the board simulator's configuration file.

#include "core/SimConfig.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ardyn::sim;
    const SimConfig c = parseSimConfig(std::string(reinterpret_cast<const char*>(data), size));
    // Device numbers are always the boards' positions; burst carriers always burst.
    for (std::size_t i = 0; i < c.boards.size(); ++i) {
        if (c.boards[i].device != static_cast<int>(i))
            std::abort();
    }
    for (const CarrierConfig& k : c.carriers) {
        if (k.symbolRateKHz <= 0)
            std::abort();
        if (k.kind == BurstKind::Bursts && !k.atdma &&
            (k.burstPeriodSymbols <= 0 || k.burstLengthSymbols <= 0 ||
             k.burstLengthSymbols > k.burstPeriodSymbols))
            std::abort();
    }
    return 0;
}
