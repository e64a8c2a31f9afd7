// libtarvo: see device/abi/libtarvo.h.

#include "device/abi/libtarvo.h"

#include "TarvoRing.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

#define TARVO_EXPORT extern "C" __attribute__((visibility("default")))

namespace ardyn::tarvo {

namespace {

// The ring's geometry is taken once, at the connection, and kept here: the
// header in shared memory can be rewritten by any process that opens the
// object, so a write never trusts what it says.
struct Connection {
    int channel = -1;
    std::uint32_t blockSize = 0;
    std::uint32_t blockCount = 0;
    std::uint64_t written = 0; // blocks written since the connection
    std::size_t mappedBytes = 0;
    Header* header = nullptr;
    std::uint8_t* ring = nullptr;
};

std::mutex gMutex;
Connection gChannels[TARVO_CHANNELS];

} // namespace

} // namespace ardyn::tarvo

using namespace ardyn::tarvo;

TARVO_EXPORT std::int32_t Connect2SharedMem(std::int32_t, std::uint8_t channel,
                                            std::uint32_t blockSize, void** handle) {
    if (channel >= TARVO_CHANNELS)
        return TARVO_ERR_CHANNEL;
    if (blockSize == 0 || blockSize > kMaxBlockSize)
        return TARVO_ERR_SIZE;
    std::lock_guard lock(gMutex);
    Connection& c = gChannels[channel];
    if (c.header) {
        if (c.blockSize != blockSize)
            return TARVO_ERR_CONNECTED;
        if (handle)
            *handle = &c;
        return TARVO_OK;
    }
    const std::string name = objectName(channel);
    const int fd = ::shm_open(name.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0)
        return TARVO_ERR_SYSTEM;
    const std::uint32_t count = blocksFor(blockSize);
    const std::size_t bytes = sizeof(Header) + static_cast<std::size_t>(count) * blockSize;
    std::uint32_t generation = 1;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && static_cast<std::size_t>(st.st_size) >= sizeof(Header)) {
        // Keep counting generations of a channel that existed before.
        Header old{};
        if (::pread(fd, &old, sizeof old, 0) == static_cast<ssize_t>(sizeof old) &&
            old.magic == kMagic)
            generation = old.generation + 1;
    }
    if (::ftruncate(fd, static_cast<off_t>(bytes)) != 0) {
        ::close(fd);
        return TARVO_ERR_SYSTEM;
    }
    void* mem = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ::close(fd);
    if (mem == MAP_FAILED)
        return TARVO_ERR_SYSTEM;
    auto* header = static_cast<Header*>(mem);
    header->magic = kMagic;
    header->version = kVersion;
    header->blockSize = blockSize;
    header->blockCount = count;
    __atomic_store_n(&header->writeCounter, 0, __ATOMIC_RELEASE);
    __atomic_store_n(&header->generation, generation, __ATOMIC_RELEASE);
    __atomic_store_n(&header->state, writerConnected, __ATOMIC_RELEASE);
    c.channel = channel;
    c.blockSize = blockSize;
    c.blockCount = count;
    c.written = 0;
    c.mappedBytes = bytes;
    c.header = header;
    c.ring = static_cast<std::uint8_t*>(mem) + sizeof(Header);
    if (handle)
        *handle = &c;
    return TARVO_OK;
}

TARVO_EXPORT std::int32_t WriteToMem(void* handle, const void* data) {
    auto* c = static_cast<Connection*>(handle);
    if (!c || !data || c < gChannels || c >= gChannels + TARVO_CHANNELS || !c->header)
        return TARVO_ERR_HANDLE;
    const std::uint64_t n = c->written++;
    std::memcpy(c->ring + (n % c->blockCount) * c->blockSize, data, c->blockSize);
    __atomic_store_n(&c->header->writeCounter, n + 1, __ATOMIC_RELEASE);
    return TARVO_OK;
}

TARVO_EXPORT std::int32_t DisconnectSharedMem(std::int32_t, std::uint8_t channel) {
    if (channel >= TARVO_CHANNELS)
        return TARVO_ERR_CHANNEL;
    std::lock_guard lock(gMutex);
    Connection& c = gChannels[channel];
    if (!c.header)
        return TARVO_ERR_NOT_CONNECTED;
    // The object stays, so that a reader can take the blocks still in the ring.
    __atomic_store_n(&c.header->state, writerDisconnected, __ATOMIC_RELEASE);
    ::munmap(c.header, c.mappedBytes);
    c = Connection{};
    return TARVO_OK;
}
