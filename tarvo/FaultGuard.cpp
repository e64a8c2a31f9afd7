#include "FaultGuard.h"

#include <csignal>
#include <cstring>
#include <mutex>

namespace ardyn::tarvo {

thread_local std::atomic<FaultRecovery*> tFaultRecovery
    __attribute__((tls_model("initial-exec"))){nullptr};

namespace {

// The disposition before ours, written once before ours is installed.
struct sigaction gPrevious {};

// Hands a SIGBUS that is not ours to what was there before.
void passOn(int sig, siginfo_t* info, void* context) {
    if (gPrevious.sa_flags & SA_SIGINFO) {
        if (gPrevious.sa_sigaction)
            gPrevious.sa_sigaction(sig, info, context);
        return;
    }
    if (gPrevious.sa_handler == SIG_IGN && info && info->si_code <= 0)
        return; // sent by a process, and ignored before
    if (gPrevious.sa_handler == SIG_DFL || gPrevious.sa_handler == SIG_IGN) {
        // A fault cannot be ignored: the default disposition ends the
        // process as if no handler had been there. The signal raised here
        // stays pending (SIGBUS is blocked in the handler) and is taken as
        // the handler returns.
        struct sigaction dfl {};
        dfl.sa_handler = SIG_DFL;
        sigemptyset(&dfl.sa_mask);
        ::sigaction(sig, &dfl, nullptr);
        ::raise(sig);
        return;
    }
    gPrevious.sa_handler(sig);
}

void onBusError(int sig, siginfo_t* info, void* context) {
    FaultRecovery* recovery = tFaultRecovery.load(std::memory_order_relaxed);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    if (recovery && info && info->si_code > 0 && info->si_addr >= recovery->begin &&
        info->si_addr < recovery->end)
        siglongjmp(recovery->point, 1);
    passOn(sig, info, context);
}

} // namespace

void installFaultHandler() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction ours {};
        ours.sa_sigaction = onBusError;
        ours.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&ours.sa_mask);
        ::sigaction(SIGBUS, nullptr, &gPrevious);
        ::sigaction(SIGBUS, &ours, nullptr);
    });
}

} // namespace ardyn::tarvo
