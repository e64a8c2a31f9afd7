#pragma once

// The simulator of this process: its configuration, scene and boards, shared
// by all the board libraries (they are all linked to this one core library),
// so driver and decoder calls on one device number act on one board.

#include "Board.h"
#include "Scene.h"
#include "SimConfig.h"
#include "Trace.h"

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace ardyn::sim {

class Simulator {
public:
    static Simulator& instance();
    ~Simulator();

    // Reads ARDYN_SIM_CONFIG and ARDYN_SIM_TRACE again and makes fresh boards
    // (closing the old ones). For tests; the first call of any operation
    // sets the simulator up by itself.
    void reset();

    int boardCount();
    Board* board(int device);
    // The same without the simulator's lock, once it is set up: for the reads
    // of the interrupt counters, which must never wait for another thread.
    Board* boardWithoutLock(int device);
    // Faults are configured (any call may then have to count itself).
    bool faultsConfigured() const { return faultsConfigured_.load(std::memory_order_acquire); }
    const SimConfig& config();
    TraceWriter& trace() { return trace_; }

    // An injected status for this call of fn on device (-1: no device), if a
    // configured fault fires now. A fault configured to throw raises
    // std::runtime_error instead, as a library that fails inside would.
    std::optional<std::int32_t> fault(const char* fn, int device);

    // The driver's last error text of the calling thread.
    static void setDriverError(const std::string& text);
    static const char* driverError();

    // Folder of the board libraries (with '/').
    static std::string libraryFolder();

private:
    Simulator();
    void setUp();
    void tearDown();
    int claimSlot(int preferred, std::vector<int>& taken);

    std::recursive_mutex mutex_;
    bool ready_ = false;
    // What boardWithoutLock() reads: published once the boards are made,
    // withdrawn before they go.
    static constexpr int kMaxBoards = 256;
    std::array<std::atomic<Board*>, kMaxBoards> published_{};
    std::atomic<int> publishedCount_{0};
    std::atomic<bool> faultsConfigured_{false};
    SimConfig config_;
    Scene scene_;
    std::vector<std::unique_ptr<Board>> boards_;
    std::vector<int> slotLocks_; // file descriptors that hold the claimed slots
    std::vector<int> faultCounts_;
    TraceWriter trace_;
};

} // namespace ardyn::sim
