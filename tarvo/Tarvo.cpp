// libtarvo: see device/abi/libtarvo.h.

#include "device/abi/libtarvo.h"

#include "FaultGuard.h"
#include "TarvoRing.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

#define TARVO_EXPORT extern "C" __attribute__((visibility("default")))

namespace ardyn::tarvo {

namespace {

// The ring's geometry is taken once, at the connection, and kept here: the
// header in shared memory can be rewritten by any process that opens the
// object, so a write never trusts what it says. Any such process can also
// truncate the object: the writer keeps the object's descriptor to see its
// size before every block, and touches the mapping only under a fault guard,
// so a ring that shrinks is found gone instead of ending the process.
struct Connection {
    int channel = -1;
    int fd = -1;
    std::uint32_t blockSize = 0;
    std::uint32_t blockCount = 0;
    std::uint64_t written = 0; // blocks written since the connection
    std::size_t mappedBytes = 0;
    Header* header = nullptr;
    std::uint8_t* ring = nullptr;
    std::atomic<bool> gone{false}; // the object shrank: nothing is written any more

    // Unmaps and closes; the header gets `state` first when it is still there.
    void release(std::uint32_t state) {
        if (header) {
            Header* h = header;
            publishTo(h);
            guardedAccess(header, mappedBytes, [h, state] { sharedStore(&h->state, state); });
            ::munmap(header, mappedBytes);
        }
        if (fd >= 0)
            ::close(fd);
        channel = -1;
        fd = -1;
        blockSize = blockCount = 0;
        written = 0;
        mappedBytes = 0;
        header = nullptr;
        ring = nullptr;
        gone.store(false, std::memory_order_release);
    }
    // True while the object still holds the whole mapping.
    bool stillWhole() const {
        struct stat st {};
        return ::fstat(fd, &st) == 0 && st.st_size >= 0 &&
               static_cast<std::size_t>(st.st_size) >= mappedBytes;
    }
};

std::mutex gMutex;
Connection gChannels[TARVO_CHANNELS];
// The last generation each channel was connected with by this process: it
// goes on counting when another process truncated the header away.
std::uint32_t gGenerations[TARVO_CHANNELS] = {};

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
    if (c.header && c.gone.load(std::memory_order_acquire))
        c.release(writerDisconnected); // a ring that shrank is made anew below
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
    std::uint32_t generation = gGenerations[channel] + 1;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && static_cast<std::size_t>(st.st_size) >= sizeof(Header)) {
        // Keep counting generations of a channel that existed before.
        Header old{};
        if (::pread(fd, &old, sizeof old, 0) == static_cast<ssize_t>(sizeof old) &&
            old.magic == kMagic && old.generation >= generation)
            generation = old.generation + 1;
    }
    if (generation == 0)
        generation = 1;
    if (::ftruncate(fd, static_cast<off_t>(bytes)) != 0) {
        ::close(fd);
        return TARVO_ERR_SYSTEM;
    }
    void* mem = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (mem == MAP_FAILED) {
        ::close(fd);
        return TARVO_ERR_SYSTEM;
    }
    auto* header = static_cast<Header*>(mem);
    // Another process may truncate the object as soon as it was made.
    publishTo(header);
    const bool whole = guardedAccess(mem, bytes, [header, blockSize, count, generation] {
        header->magic = kMagic;
        header->version = kVersion;
        header->blockSize = blockSize;
        header->blockCount = count;
        sharedStore(&header->writeCounter, std::uint64_t{0});
        sharedStore(&header->generation, generation);
        sharedStore(&header->state, std::uint32_t{writerConnected});
    });
    if (!whole) {
        ::munmap(mem, bytes);
        ::close(fd);
        return TARVO_ERR_GONE;
    }
    gGenerations[channel] = generation;
    c.channel = channel;
    c.fd = fd;
    c.blockSize = blockSize;
    c.blockCount = count;
    c.written = 0;
    c.mappedBytes = bytes;
    c.header = header;
    c.ring = static_cast<std::uint8_t*>(mem) + sizeof(Header);
    c.gone.store(false, std::memory_order_release);
    if (handle)
        *handle = &c;
    return TARVO_OK;
}

TARVO_EXPORT std::int32_t WriteToMem(void* handle, const void* data) {
    auto* c = static_cast<Connection*>(handle);
    if (!c || !data || c < gChannels || c >= gChannels + TARVO_CHANNELS || !c->header)
        return TARVO_ERR_HANDLE;
    if (c->gone.load(std::memory_order_acquire))
        return TARVO_ERR_GONE;
    // A ring that shrank since the last block is gone; one that shrinks
    // while this block is copied is caught by the guard.
    if (!c->stillWhole()) {
        c->gone.store(true, std::memory_order_release);
        return TARVO_ERR_GONE;
    }
    const std::uint64_t n = c->written;
    std::uint8_t* slot = c->ring + (n % c->blockCount) * c->blockSize;
    Header* header = c->header;
    const std::uint32_t size = c->blockSize;
    publishTo(header);
    const bool whole = guardedAccess(c->header, c->mappedBytes, [slot, data, size, header, n] {
        std::memcpy(slot, data, size);
        sharedStore(&header->writeCounter, n + 1);
    });
    if (!whole) {
        c->gone.store(true, std::memory_order_release);
        return TARVO_ERR_GONE;
    }
    c->written = n + 1;
    return TARVO_OK;
}

TARVO_EXPORT std::int32_t DisconnectSharedMem(std::int32_t, std::uint8_t channel) {
    if (channel >= TARVO_CHANNELS)
        return TARVO_ERR_CHANNEL;
    std::lock_guard lock(gMutex);
    Connection& c = gChannels[channel];
    if (!c.header)
        return TARVO_ERR_NOT_CONNECTED;
    // The object stays, so that a reader can take the blocks still in the
    // ring. A ring that shrank is released as well: its header, as far as
    // it is still there, says the writer left.
    c.release(writerDisconnected);
    return TARVO_OK;
}
