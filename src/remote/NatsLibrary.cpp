#include "remote/NatsLibrary.h"

#include <nats/nats.h>

#include <mutex>

namespace ardyn {

namespace {

std::mutex gLibraryMutex;
int gLibraryUsers = 0;

} // namespace

TNatsLibraryUse::TNatsLibraryUse() {
    const std::lock_guard lock(gLibraryMutex);
    if (gLibraryUsers++ == 0)
        nats_Open(-1);
}

TNatsLibraryUse::~TNatsLibraryUse() {
    const std::lock_guard lock(gLibraryMutex);
    // The library's threads end and what they hold is freed (at most 2 s).
    if (--gLibraryUsers == 0)
        nats_CloseAndWait(2000);
}

} // namespace ardyn
