#pragma once

// Marks the time a modal box or dialog runs its own event loop. Handlers
// that showed it are still on the stack then, so whatever would pull the
// program's objects from under them (closing the main window on a
// termination signal) waits until no modal scope is open.

namespace ardyn {

class TModalScope {
public:
    TModalScope() { ++depth_; }
    ~TModalScope() { --depth_; }
    TModalScope(const TModalScope&) = delete;
    TModalScope& operator=(const TModalScope&) = delete;

    // How many modal loops are running (user-interface thread only).
    static int depth() { return depth_; }

    // The program is ending on a termination request: no box or dialog may
    // wait for the operator any more. Boxes shown from then on are written to
    // standard error with their safe answer; dialogs are cancelled.
    static void refuseNewLoops() { refused_ = true; }
    // A program run starts with boxes that wait for the operator.
    static void allowLoops() { refused_ = false; }
    static bool loopsRefused() { return refused_; }

private:
    static inline int depth_ = 0;
    static inline bool refused_ = false;
};

} // namespace ardyn
