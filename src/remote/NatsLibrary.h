#pragma once

// The NATS client library is opened while something in the process uses it
// and closed, with its own threads, when the last user goes: a process that
// no longer speaks to the bus keeps no thread of the library.

namespace ardyn {

class TNatsLibraryUse {
public:
    TNatsLibraryUse();
    ~TNatsLibraryUse();
    TNatsLibraryUse(const TNatsLibraryUse&) = delete;
    TNatsLibraryUse& operator=(const TNatsLibraryUse&) = delete;
};

} // namespace ardyn
