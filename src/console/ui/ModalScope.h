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

private:
    static inline int depth_ = 0;
};

} // namespace ardyn
