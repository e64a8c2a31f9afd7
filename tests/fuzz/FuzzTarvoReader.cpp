// Fuzz target: tarvo-cat's reading of a shared-memory channel. The input is
// the channel's memory (header and ring) as another process left it; the
// reader must never read outside it, whatever the header says. Byte 0: bit 0
// "only new blocks"; bits 1-7 (v), when not 0, also put the memory into a
// real shared-memory object, which another opener then truncates to (v - 1)
// 126ths of its size while the reader reads it: the reader says the ring is
// gone (or reads on what is still there), and never ends the process.

#include "TarvoReader.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace ardyn::tarvo;

// Steps through what the reader takes; false when it broke a rule.
bool readAll(RingReader& reader, int steps, RingReader::Step* last = nullptr) {
    const RingGeometry g = reader.geometry();
    std::vector<std::uint8_t> block;
    for (int step = 0; step < steps; ++step) {
        std::uint64_t lost = 0;
        const RingReader::Step s = reader.next(block, lost);
        if (last)
            *last = s;
        if (s != RingReader::Step::Block)
            break;
        if (block.size() != g.blockSize)
            return false;
    }
    return true;
}

void readShrinking(const std::uint8_t* data, std::size_t bytes, bool onlyNew, unsigned keptOf126) {
    static const std::string name = "/fuzztarvoreader" + std::to_string(::getpid());
    const int fd = ::shm_open(name.c_str(), O_CREAT | O_RDWR | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    void* mem = MAP_FAILED;
    if (::write(fd, data, bytes) == static_cast<ssize_t>(bytes))
        mem = ::mmap(nullptr, bytes, PROT_READ, MAP_SHARED, fd, 0);
    if (mem != MAP_FAILED) {
        RingReader reader;
        if (reader.attach(static_cast<const std::uint8_t*>(mem), bytes, onlyNew)) {
            // Another opener of the object truncates it.
            const std::size_t keep = bytes * keptOf126 / 126;
            if (::ftruncate(fd, static_cast<off_t>(keep)) != 0)
                std::abort();
            RingReader::Step last = RingReader::Step::Idle;
            if (!readAll(reader, 64, &last))
                std::abort();
            // With the header's page gone, nothing of the ring can be read.
            if (keep == 0 && last != RingReader::Step::Gone)
                std::abort();
        }
        ::munmap(mem, bytes);
    }
    ::close(fd);
    ::shm_unlink(name.c_str());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    const bool onlyNew = data[0] & 1;
    const unsigned shrink = data[0] >> 1;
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
    if (!readAll(reader, 64))
        std::abort();
    if (shrink > 0)
        readShrinking(exact.data(), bytes, onlyNew, shrink - 1);
    return 0;
}
