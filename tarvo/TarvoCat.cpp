// tarvo-cat: follows a libtarvo shared-memory channel and writes its blocks
// to standard output, in order. Blocks lost because the reader fell a whole
// ring behind are reported on standard error.
//
//   tarvo-cat [--new] [--follow] [--remove] <channel>
//
// By default it starts with the oldest block still in the ring and ends when
// the writer has disconnected and every block is out. --new starts with the
// next block written; --follow keeps waiting for the writer to connect again;
// --remove deletes the shared-memory object at the end.

#include "TarvoRing.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

using namespace ardyn::tarvo;

namespace {

std::atomic<bool> gStop{false};

void onSignal(int) {
    gStop = true;
}

bool writeAll(const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(STDOUT_FILENO, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

struct Mapping {
    Header* header = nullptr;
    std::size_t bytes = 0;
    void unmap() {
        if (header)
            ::munmap(header, bytes);
        header = nullptr;
    }
};

// Maps the channel when its object exists and holds a complete ring.
bool mapChannel(const std::string& name, Mapping& m) {
    const int fd = ::shm_open(name.c_str(), O_RDONLY | O_CLOEXEC, 0);
    if (fd < 0)
        return false;
    struct stat st {};
    Header h{};
    bool ok = ::fstat(fd, &st) == 0 && static_cast<std::size_t>(st.st_size) >= sizeof(Header) &&
              ::pread(fd, &h, sizeof h, 0) == static_cast<ssize_t>(sizeof h) && h.magic == kMagic &&
              h.blockSize > 0 && h.blockCount > 0 &&
              static_cast<std::size_t>(st.st_size) >=
                  sizeof(Header) + std::size_t{h.blockSize} * h.blockCount;
    if (ok) {
        const std::size_t bytes = static_cast<std::size_t>(st.st_size);
        void* mem = ::mmap(nullptr, bytes, PROT_READ, MAP_SHARED, fd, 0);
        ok = mem != MAP_FAILED;
        if (ok) {
            m.header = static_cast<Header*>(mem);
            m.bytes = bytes;
        }
    }
    ::close(fd);
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    bool onlyNew = false, follow = false, remove = false;
    int channel = -1;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--new")
            onlyNew = true;
        else if (a == "--follow")
            follow = true;
        else if (a == "--remove")
            remove = true;
        else if (channel < 0 && !a.empty() &&
                 a.find_first_not_of("0123456789") == std::string::npos && a.size() <= 2)
            channel = std::stoi(a);
        else {
            std::fprintf(stderr,
                         "usage: tarvo-cat [--new] [--follow] [--remove] <channel 0..15>\n");
            return 2;
        }
    }
    if (channel < 0 || channel > 15) {
        std::fprintf(stderr, "usage: tarvo-cat [--new] [--follow] [--remove] <channel 0..15>\n");
        return 2;
    }
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    std::signal(SIGPIPE, SIG_IGN);

    const std::string name = objectName(channel);
    Mapping m;
    std::vector<std::uint8_t> block;
    std::uint32_t generation = 0;
    bool reconnected = false; // a later connection is read from its first block
    std::uint64_t next = 0;
    std::uint64_t lost = 0;
    int status = 0;
    while (!gStop) {
        if (!m.header) {
            if (!mapChannel(name, m)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                continue;
            }
            generation = 0;
        }
        Header* h = m.header;
        const std::uint32_t gen = __atomic_load_n(&h->generation, __ATOMIC_ACQUIRE);
        if (gen != generation) {
            // A (new) connection: the ring may have another geometry; map it again.
            if (generation != 0) {
                m.unmap();
                reconnected = true;
                continue;
            }
            generation = gen;
            block.resize(h->blockSize);
            const std::uint64_t written = __atomic_load_n(&h->writeCounter, __ATOMIC_ACQUIRE);
            const std::uint64_t oldest =
                written > h->blockCount - 1 ? written - (h->blockCount - 1) : 0;
            next = onlyNew && !reconnected ? written : oldest;
            if (static_cast<std::size_t>(m.bytes) <
                sizeof(Header) + std::size_t{h->blockSize} * h->blockCount) {
                m.unmap();
                continue;
            }
        }
        const std::uint64_t written = __atomic_load_n(&h->writeCounter, __ATOMIC_ACQUIRE);
        if (next < written) {
            if (written - next > h->blockCount - 1) {
                const std::uint64_t skip = written - next - (h->blockCount - 1);
                lost += skip;
                std::fprintf(stderr, "tarvo-cat: overrun, %llu blocks lost (%llu in all)\n",
                             static_cast<unsigned long long>(skip),
                             static_cast<unsigned long long>(lost));
                next += skip;
            }
            const std::uint8_t* ring = reinterpret_cast<const std::uint8_t*>(h) + sizeof(Header);
            std::memcpy(block.data(), ring + (next % h->blockCount) * h->blockSize, h->blockSize);
            // The writer may have lapped the slot while it was copied.
            const std::uint64_t after = __atomic_load_n(&h->writeCounter, __ATOMIC_ACQUIRE);
            if (after - next >= h->blockCount) {
                continue; // taken again as an overrun on the next pass
            }
            if (!writeAll(block.data(), block.size())) {
                status = errno == EPIPE ? 0 : 1;
                break;
            }
            ++next;
            continue;
        }
        if (__atomic_load_n(&h->state, __ATOMIC_ACQUIRE) == writerDisconnected &&
            __atomic_load_n(&h->writeCounter, __ATOMIC_ACQUIRE) == next) {
            if (!follow)
                break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    m.unmap();
    if (remove)
        ::shm_unlink(name.c_str());
    return status;
}
