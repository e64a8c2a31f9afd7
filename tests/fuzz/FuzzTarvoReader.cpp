// Fuzz target: tarvo-cat's reading of a shared-memory channel. The input is
// the channel's memory (header and ring) as another process left it; the
// reader must never read outside it, whatever the header says.

#include "TarvoReader.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ardyn::tarvo;
    if (size < 1)
        return 0;
    const bool onlyNew = data[0] & 1;
    // The mapping: exactly the input's bytes (ASan sees any read beyond
    // them), aligned as a mapping is.
    const std::vector<std::uint8_t> exact(data + 1, data + size);
    const std::size_t bytes = exact.size();
    RingReader reader;
    if (!reader.attach(exact.data(), exact.size(), onlyNew))
        return 0;
    const RingGeometry g = reader.geometry();
    if (sizeof(Header) + std::uint64_t{g.blockSize} * g.blockCount > bytes)
        std::abort();
    std::vector<std::uint8_t> block;
    for (int step = 0; step < 64; ++step) {
        std::uint64_t lost = 0;
        const RingReader::Step s = reader.next(block, lost);
        if (s != RingReader::Step::Block)
            break;
        if (block.size() != g.blockSize)
            std::abort();
    }
    return 0;
}
