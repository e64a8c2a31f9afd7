// Fuzz target: the simulator's reader of the driver parameter file. Whatever
// the file says, the DMA set-up it gives fits the driver's limits.

#include "core/DriverParameters.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ardyn::sim;
    const DriverParameters p = parseDriverParameters(std::string_view(reinterpret_cast<const char*>(data), size));
    if (p.channels < 1 || p.perChannel < 1 || p.channels * p.perChannel > kMaxDmaBuffers)
        std::abort();
    if (p.sizes.size() != static_cast<std::size_t>(p.channels * p.perChannel))
        std::abort();
    for (const std::uint32_t s : p.sizes) {
        if (s == 0 || s > kMaxDmaBufferBytes)
            std::abort();
    }
    return 0;
}
