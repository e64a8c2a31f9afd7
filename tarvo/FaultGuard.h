#pragma once

// Access to a shared-memory mapping that another process may shrink. A
// process that truncates a channel's object takes the pages beyond its new
// end away from every mapping of it; touching one of them raises SIGBUS.
// guardedAccess() runs a piece of code that touches a mapping with a
// recovery point of the calling thread armed: a SIGBUS whose address lies
// inside the mapping returns to it (guardedAccess() says false) instead of
// ending the process. Every other SIGBUS goes on to the handler that was
// installed before (or ends the process as the default does). Several
// threads may each guard their own access at the same time.
//
// The code guarded must only copy and load or store plain values (memcpy,
// sharedLoad/sharedStore below): it is left in the middle when the mapping
// is gone, so it must own nothing that needs cleaning up (no allocation, no
// lock, no object with a destructor).

#include <atomic>
#include <csetjmp>
#include <cstddef>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace ardyn::tarvo {

// Atomic loads and stores of the shared header inside a guarded access:
// plain atomic instructions. The race checker's own atomic operations hold
// a lock of theirs while they touch the memory, which a fault would leave
// held; its build is told of their ordering apart from the access
// (publishTo before the guarded store, learnFrom after the guarded load).
template <typename T> __attribute__((no_sanitize_thread, noinline)) T sharedLoad(const T* at) {
    return __atomic_load_n(at, __ATOMIC_ACQUIRE);
}
template <typename T>
__attribute__((no_sanitize_thread, noinline)) void sharedStore(T* at, T value) {
    __atomic_store_n(at, value, __ATOMIC_RELEASE);
}
inline void publishTo([[maybe_unused]] const void* at) {
#if defined(__SANITIZE_THREAD__)
    __tsan_release(const_cast<void*>(at));
#endif
}
inline void learnFrom([[maybe_unused]] const void* at) {
#if defined(__SANITIZE_THREAD__)
    __tsan_acquire(const_cast<void*>(at));
#endif
}

struct FaultRecovery {
    sigjmp_buf point;
    const void* begin;
    const void* end;
};

// The calling thread's armed recovery point (none outside guardedAccess).
// Initial-exec: the signal handler reads it without any lazy allocation of
// the thread's storage.
extern thread_local std::atomic<FaultRecovery*> tFaultRecovery
    __attribute__((tls_model("initial-exec")));

// Installs the SIGBUS handler once per process (further calls do nothing).
void installFaultHandler();

// Runs access() with faults inside [begin, begin + bytes) caught; false when
// one was (the mapping shrank under the access).
template <typename Access>
__attribute__((noinline)) bool guardedAccess(const void* begin, std::size_t bytes,
                                             Access&& access) {
    installFaultHandler();
    FaultRecovery recovery;
    recovery.begin = begin;
    recovery.end = static_cast<const char*>(begin) + bytes;
    // The signal mask is saved: the handler runs with SIGBUS blocked, and
    // the return through the recovery point unblocks it again.
    if (sigsetjmp(recovery.point, 1) != 0) {
        tFaultRecovery.store(nullptr, std::memory_order_relaxed);
        std::atomic_signal_fence(std::memory_order_seq_cst);
        return false;
    }
    tFaultRecovery.store(&recovery, std::memory_order_relaxed);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    access();
    std::atomic_signal_fence(std::memory_order_seq_cst);
    tFaultRecovery.store(nullptr, std::memory_order_relaxed);
    return true;
}

} // namespace ardyn::tarvo
