// Fuzz target: libtarvo's writer against a shared-memory object that another
// process left, rewrites or truncates. The input's first part is what the
// object holds before the connection, the next 64 bytes what another process
// writes over the header between two writes; a byte after them, when there
// is one, says how much of the object another process keeps when it
// truncates it after the first write (0 nothing, 255 all of it). The writer
// must stay inside its own ring, say TARVO_ERR_GONE from a ring that shrank
// (never end the process), and connect the channel whole again afterwards.

#include "TarvoRing.h"
#include "device/abi/libtarvo.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ardyn::tarvo;
    static const bool named = [] {
        // A name of this process's own, so that parallel runs do not meet.
        const std::string prefix = "fuzztarvo" + std::to_string(::getpid()) + "_";
        ::setenv("ARDYN_TARVO_PREFIX", prefix.c_str(), 1);
        return true;
    }();
    (void)named;
    if (size < 2)
        return 0;
    const std::size_t before = std::min<std::size_t>(data[0], size - 1);
    const std::uint8_t* left = data + 1;
    const std::uint8_t* over = left + before;
    const std::size_t overSize = std::min(size - 1 - before, sizeof(Header));
    std::optional<std::uint8_t> kept;
    if (size - 1 - before > sizeof(Header))
        kept = over[sizeof(Header)];
    const std::string name = objectName(3);
    // What the object holds before the writer connects.
    if (before > 0) {
        const int fd = ::shm_open(name.c_str(), O_CREAT | O_RDWR | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0)
            return 0;
        if (::write(fd, left, before) != static_cast<ssize_t>(before))
            std::abort();
        ::close(fd);
    }
    constexpr std::uint32_t kBlock = 4096;
    const std::size_t whole = sizeof(Header) + std::size_t{blocksFor(kBlock)} * kBlock;
    void* handle = nullptr;
    if (Connect2SharedMem(0, 3, kBlock, &handle) != TARVO_OK)
        std::abort();
    std::vector<std::uint8_t> block(kBlock, 0x5A);
    bool shrunk = false;
    for (int i = 0; i < 3; ++i) {
        const int status = WriteToMem(handle, block.data());
        if (status != (shrunk ? TARVO_ERR_GONE : TARVO_OK))
            std::abort();
        // Another process rewrites the header, and may truncate the object.
        const int fd = ::shm_open(name.c_str(), O_RDWR | O_CLOEXEC, 0);
        if (fd < 0)
            std::abort();
        if (overSize > 0 && ::pwrite(fd, over, overSize, 0) < 0)
            std::abort();
        if (kept && i == 0) {
            const std::size_t keep = whole * *kept / 255;
            if (::ftruncate(fd, static_cast<off_t>(keep)) != 0)
                std::abort();
            shrunk = keep < whole;
        }
        ::close(fd);
    }
    if (WriteToMem(handle, block.data()) != (shrunk ? TARVO_ERR_GONE : TARVO_OK) ||
        DisconnectSharedMem(0, 3) != TARVO_OK)
        std::abort();
    // The next connection makes the ring whole again.
    if (Connect2SharedMem(0, 3, kBlock, &handle) != TARVO_OK ||
        WriteToMem(handle, block.data()) != TARVO_OK || DisconnectSharedMem(0, 3) != TARVO_OK)
        std::abort();
    struct stat st {};
    const int fd = ::shm_open(name.c_str(), O_RDONLY | O_CLOEXEC, 0);
    if (fd < 0 || ::fstat(fd, &st) != 0 || static_cast<std::size_t>(st.st_size) != whole)
        std::abort();
    ::close(fd);
    ::shm_unlink(name.c_str());
    return 0;
}
