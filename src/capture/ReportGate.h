#pragma once

// Where a writer thread that may block for ever in a write (a hung network
// mount, a stalled disk) reports what it did. While the gate is open, the
// writer reports through it: counts, the SigMF sidecar, failures. Closing it
// gives the writer up: from then on it touches nothing of its owner, which
// may go away, and only its own file and buffer stay with it until its write
// returns (or the process ends).

#include <mutex>
#include <utility>

namespace ardyn {

class TReportGate {
public:
    // Runs report() unless the gate was closed; false when it was. A close
    // waits for a report that runs.
    template <class F>
    bool report(F&& report) {
        std::lock_guard lock(mutex_);
        if (closed_)
            return false;
        std::forward<F>(report)();
        return true;
    }
    // The owner gives the writer up; it waits for a report under way, which
    // is quick (no I/O runs under the gate).
    void close() {
        std::lock_guard lock(mutex_);
        closed_ = true;
    }
    bool closed() const {
        std::lock_guard lock(mutex_);
        return closed_;
    }

private:
    mutable std::mutex mutex_;
    bool closed_ = false;
};

} // namespace ardyn
