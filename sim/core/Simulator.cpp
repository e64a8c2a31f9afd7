/*
 * Holds the one simulator of the process, builds its boards on first use and hands them out by
 * device number. Most entry points take the mutex and call setUp(), which does its work only while
 * ready_ is false, so no explicit start call is needed. The boards are also published through
 * atomics, which gives boardWithoutLock() a path that takes no mutex once setup is done. Injected
 * faults are counted per configured entry, and driver error text is kept per thread.
 */
#include "Simulator.h"

#include "platform/DriverConfigFile.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

namespace ardyn::sim {

namespace {

thread_local std::string tlsDriverError;

// An XDG_RUNTIME_DIR that is set but empty counts as unset.
std::string lockFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    return runtime && *runtime ? runtime : "/tmp";
}

} // namespace

Simulator& Simulator::instance() {
    static Simulator simulator;
    return simulator;
}

Simulator::Simulator() = default;

Simulator::~Simulator() {
    std::lock_guard lock(mutex_);
    tearDown();
}

// Asks the dynamic linker which loaded object contains this very function, so the result follows
// wherever the library was loaded from. It is empty when the lookup fails or the path has no
// slash.
std::string Simulator::libraryFolder() {
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&Simulator::libraryFolder), &info) && info.dli_fname) {
        std::string path = info.dli_fname;
        const auto slash = path.rfind('/');
        if (slash != std::string::npos)
            return path.substr(0, slash + 1);
    }
    return {};
}

int Simulator::claimSlot(int preferred, std::vector<int>& taken) {
    if (preferred >= 0) {
        taken.push_back(preferred);
        return preferred;
    }
    // A slot no other running simulator holds: an exclusive lock on a file
    // per slot, released when this process ends however it ends.
    const int start = static_cast<int>((::getpid() * 7) % 200) + 16;
    // Probes slots 16 to 255 once each, starting at a point that depends on the process id. For
    // pid 1234, 8638 % 200 is 38, so probing starts at 54, runs up to 255 and wraps to 16.
    for (int i = 0; i < 240; ++i) {
        const int slot = 16 + (start - 16 + i) % 240;
        if (std::find(taken.begin(), taken.end(), slot) != taken.end())
            continue;
        const std::string path = lockFolder() + "/ardynsim-slot-" + std::to_string(slot) + ".lock";
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0)
            continue;
        // LOCK_NB makes a held slot fail at once instead of waiting. The descriptor must stay
        // open, since closing it gives the lock up.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            slotLocks_.push_back(fd);
            taken.push_back(slot);
            return slot;
        }
        ::close(fd);
    }
    const int fallback = start;
    taken.push_back(fallback);
    return fallback;
}

// The caller must hold mutex_.
void Simulator::setUp() {
    if (ready_)
        return;
    config_ = loadSimConfig();
    trace_.configure();
    scene_ = buildScene(config_);
    const std::string conf = resolveDriverConfigPath(libraryFolder());
    std::vector<int> taken;
    // Fixed slots are collected before any is claimed, so a board without one cannot be given a
    // slot that a later board names.
    for (const BoardConfig& b : config_.boards) {
        if (b.slot >= 0)
            taken.push_back(b.slot);
    }
    for (const BoardConfig& b : config_.boards) {
        const int slot = b.slot >= 0 ? b.slot : claimSlot(-1, taken);
        boards_.push_back(std::make_unique<Board>(b, config_, scene_, slot, conf));
    }
    faultCounts_.assign(config_.faults.size(), 0);
    faultsConfigured_.store(!config_.faults.empty(), std::memory_order_release);
    const int published = std::min(static_cast<int>(boards_.size()), kMaxBoards);
    for (int i = 0; i < published; ++i)
        published_[static_cast<std::size_t>(i)].store(boards_[static_cast<std::size_t>(i)].get(), std::memory_order_release);
    // The count is stored after the pointers: a reader that acquires a nonzero count also sees the
    // board pointers below it.
    publishedCount_.store(published, std::memory_order_release);
    ready_ = true;
}

void Simulator::tearDown() {
    publishedCount_.store(0, std::memory_order_release);
    for (auto& b : published_)
        b.store(nullptr, std::memory_order_release);
    // Boards go before the slot locks, so no other process can claim a slot while a board here
    // still uses it.
    boards_.clear(); // closes their DMA, threads and semaphores
    for (const int fd : slotLocks_)
        ::close(fd);
    slotLocks_.clear();
    ready_ = false;
}

void Simulator::reset() {
    std::lock_guard lock(mutex_);
    tearDown();
    setUp();
}

int Simulator::boardCount() {
    std::lock_guard lock(mutex_);
    setUp();
    return static_cast<int>(boards_.size());
}

// The device number is the position in the configured board list; anything outside it gives null.
Board* Simulator::board(int device) {
    std::lock_guard lock(mutex_);
    setUp();
    if (device < 0 || device >= static_cast<int>(boards_.size()))
        return nullptr;
    return boards_[static_cast<std::size_t>(device)].get();
}

Board* Simulator::boardWithoutLock(int device) {
    const int count = publishedCount_.load(std::memory_order_acquire);
    if (count == 0)
        return board(device); // not set up yet: the first call sets it up
    return device >= 0 && device < count ? published_[static_cast<std::size_t>(device)].load(std::memory_order_acquire)
                                         : nullptr;
}

const SimConfig& Simulator::config() {
    std::lock_guard lock(mutex_);
    setUp();
    return config_;
}

std::optional<std::int32_t> Simulator::fault(const char* fn, int device) {
    std::lock_guard lock(mutex_);
    setUp();
    // Every matching fault counts every call; the first one due answers.
    const FaultConfig* due = nullptr;
    for (std::size_t i = 0; i < config_.faults.size(); ++i) {
        const FaultConfig& f = config_.faults[i];
        if (f.call != fn || (f.device >= 0 && f.device != device))
            continue;
        // Counting goes on after a due fault is found, so later entries keep their place. With nth
        // 2 listed before nth 0 for the same call, the first call gets the second entry's status
        // and the second call the first entry's.
        const int n = ++faultCounts_[i];
        if (!due && (f.nth == 0 || f.nth == n))
            due = &f;
    }
    if (!due)
        return std::nullopt;
    if (due->throws)
        throw std::runtime_error(std::string(fn) + ": injected exception");
    return due->status;
}

void Simulator::setDriverError(const std::string& text) {
    tlsDriverError = text;
}

// The pointer is valid only until the same thread sets its next error text or ends.
const char* Simulator::driverError() {
    return tlsDriverError.c_str();
}

} // namespace ardyn::sim

// For programs on the simulator (bound by name, see device/abi/ardyn_sim.h):
// how a DMA channel's buffers were delivered since the board was opened.
extern "C" __attribute__((visibility("default"))) std::int32_t ardynSimDmaDelivery(std::uint8_t device,
                                                                                  std::uint32_t dma,
                                                                                  ArdynSimDmaDelivery* out) {
    // Looking up the board sets the simulator up if needed. On a result of 1 nothing is written to
    // out.
    ardyn::sim::Board* board = ardyn::sim::Simulator::instance().board(device);
    if (!out || !board || !board->isOpen() || dma >= static_cast<std::uint32_t>(ardyn::sim::DmaEngine::kMaxChannels))
        return 1;
    *out = board->delivery(static_cast<int>(dma));
    return 0;
}
