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
//
// Another process may truncate the channel's object while it is read: the
// read of that ring ends with a message on standard error (exit status 1),
// or, with --follow, it waits for the writer's next connection. A writer
// that connects again with smaller blocks shrinks the object too; that is
// told apart by its new generation and followed without a message.

#include "TarvoReader.h"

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
    std::uint8_t* memory = nullptr;
    std::size_t bytes = 0;
    int fd = -1; // kept, to see whether the object still holds the mapping
    void unmap() {
        if (memory)
            ::munmap(memory, bytes);
        if (fd >= 0)
            ::close(fd);
        memory = nullptr;
        fd = -1;
    }
    // False once the object shrank below what is mapped.
    bool stillWhole() const {
        struct stat st {};
        return fd >= 0 && ::fstat(fd, &st) == 0 && st.st_size >= 0 &&
               static_cast<std::size_t>(st.st_size) >= bytes;
    }
};

// Maps the channel's object when it exists; the reader checks what it holds.
bool mapChannel(const std::string& name, Mapping& m) {
    const int fd = ::shm_open(name.c_str(), O_RDONLY | O_CLOEXEC, 0);
    if (fd < 0)
        return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && static_cast<std::size_t>(st.st_size) >= sizeof(Header);
    if (ok) {
        const std::size_t bytes = static_cast<std::size_t>(st.st_size);
        void* mem = ::mmap(nullptr, bytes, PROT_READ, MAP_SHARED, fd, 0);
        ok = mem != MAP_FAILED;
        if (ok) {
            m.memory = static_cast<std::uint8_t*>(mem);
            m.bytes = bytes;
            m.fd = fd;
            return true;
        }
    }
    ::close(fd);
    return false;
}

// After the ring shrank: whether a writer has made a new ring of the object
// (another generation), looked at again after a moment.
bool newConnectionAfter(const std::string& name, std::uint32_t generation) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    Mapping m;
    if (!mapChannel(name, m))
        return false;
    RingReader probe;
    const bool fresh = probe.attach(m.memory, m.bytes, true) && probe.generation() != generation;
    m.unmap();
    return fresh;
}

} // namespace

int main(int argc, char** argv) {
    bool onlyNew = false, follow = false, remove = false;
    int channel = -1;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            std::printf(
                "usage: tarvo-cat [--new] [--follow] [--remove] <channel 0..15>\n"
                "Writes the blocks of a shared-memory channel to standard output, in order;\n"
                "it waits (and says so) until a writer connects to the channel. A channel whose\n"
                "shared memory another process truncates ends the read with a message (status 1);\n"
                "with --follow it waits for the writer's next connection.\n");
            return 0;
        }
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
    RingReader reader;
    std::vector<std::uint8_t> block;
    bool attached = false;
    bool saidWaiting = false; // the wait for a writer is said once
    bool reconnected = false; // a later connection is read from its first block
    std::uint64_t lost = 0;
    int status = 0;
    while (!gStop) {
        if (!attached) {
            if (!m.memory && !mapChannel(name, m)) {
                if (!saidWaiting) {
                    saidWaiting = true;
                    std::fprintf(stderr, "tarvo-cat: no writer on channel %d (%s) yet: waiting for one\n", channel,
                                 name.c_str());
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                continue;
            }
            attached = reader.attach(m.memory, m.bytes, onlyNew && !reconnected);
            if (!attached) {
                // Not (yet) a complete ring: look again.
                m.unmap();
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                continue;
            }
        }
        std::uint64_t lostNow = 0;
        RingReader::Step step = reader.next(block, lostNow);
        // Waiting, or at the writer's end: the object may have shrunk where
        // the reader has not looked yet (a ring cut short is no clean end).
        if ((step == RingReader::Step::Idle || step == RingReader::Step::Ended) && !m.stillWhole())
            step = RingReader::Step::Gone;
        if (lostNow > 0) {
            lost += lostNow;
            std::fprintf(stderr, "tarvo-cat: overrun, %llu blocks lost (%llu in all)\n",
                         static_cast<unsigned long long>(lostNow), static_cast<unsigned long long>(lost));
        }
        switch (step) {
        case RingReader::Step::Block:
            if (!writeAll(block.data(), block.size())) {
                status = errno == EPIPE ? 0 : 1;
                gStop = true;
            }
            continue;
        case RingReader::Step::Remap:
            // A new connection: the ring may have another geometry.
            m.unmap();
            attached = false;
            reconnected = true;
            continue;
        case RingReader::Step::Gone:
            m.unmap();
            attached = false;
            reconnected = true;
            if (newConnectionAfter(name, reader.generation()))
                continue; // the writer connected again, with a smaller ring
            std::fprintf(stderr,
                         "tarvo-cat: channel %d (%s): the shared memory shrank under the reader "
                         "(another process "
                         "truncated it): %s\n",
                         channel, name.c_str(),
                         follow ? "waiting for the writer to connect again" : "the read ends");
            if (!follow) {
                status = 1;
                gStop = true;
            }
            continue;
        case RingReader::Step::Ended:
            if (!follow)
                gStop = true;
            break;
        case RingReader::Step::Idle:
            break;
        }
        if (!gStop)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    m.unmap();
    if (remove)
        ::shm_unlink(name.c_str());
    return status;
}
