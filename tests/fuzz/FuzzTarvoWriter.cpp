// Fuzz target: libtarvo's writer against a shared-memory object that another
// process left or rewrites. The input's first part is what the object holds
// before the connection, the rest what another process writes over the
// header between two writes; the writer must stay inside its own ring.

#include "TarvoRing.h"
#include "device/abi/libtarvo.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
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
    const std::size_t overSize = size - 1 - before;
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
    void* handle = nullptr;
    if (Connect2SharedMem(0, 3, kBlock, &handle) != TARVO_OK)
        std::abort();
    std::vector<std::uint8_t> block(kBlock, 0x5A);
    for (int i = 0; i < 3; ++i) {
        if (WriteToMem(handle, block.data()) != TARVO_OK)
            std::abort();
        // Another process rewrites the header.
        const int fd = ::shm_open(name.c_str(), O_RDWR | O_CLOEXEC, 0);
        if (fd < 0)
            std::abort();
        if (overSize > 0 && ::pwrite(fd, over, std::min<std::size_t>(overSize, sizeof(Header)), 0) < 0)
            std::abort();
        ::close(fd);
    }
    if (WriteToMem(handle, block.data()) != TARVO_OK || DisconnectSharedMem(0, 3) != TARVO_OK)
        std::abort();
    ::shm_unlink(name.c_str());
    return 0;
}
