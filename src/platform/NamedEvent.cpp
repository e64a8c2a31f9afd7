/*
 * Wraps a POSIX named semaphore that must already exist: open attaches to it, wait takes one post
 * and signal adds one. While none is open, wait returns false at once and signal does nothing.
 */
#include "platform/NamedEvent.h"

#include <fcntl.h>
#include <semaphore.h>

#include <cerrno>
#include <ctime>

namespace ardyn {

TNamedEvent::~TNamedEvent() {
    if (sem_)
        ::sem_close(static_cast<sem_t*>(sem_));
}

std::string TNamedEvent::nameOf(int slot, int dma) {
    return "/kvbus" + std::to_string(slot) + "evnt" + std::to_string(dma);
}

// The old semaphore is closed first, so a failed open leaves the object closed.
bool TNamedEvent::open(const std::string& name) {
    if (sem_)
        ::sem_close(static_cast<sem_t*>(sem_));
    sem_ = nullptr;
    sem_t* s = ::sem_open(name.c_str(), 0);
    if (s == SEM_FAILED)
        return false;
    sem_ = s;
    return true;
}

bool TNamedEvent::wait(int milliseconds) {
    if (!sem_)
        return false;
    // sem_timedwait wants an absolute time with tv_nsec below one second: 1500 ms from .7 s gives
    // 2200000000 ns, carried as 2 s and 200000000 ns.
    timespec until{};
    ::clock_gettime(CLOCK_REALTIME, &until);
    const long long ns = until.tv_nsec + static_cast<long long>(milliseconds) * 1000000;
    until.tv_sec += static_cast<time_t>(ns / 1000000000);
    until.tv_nsec = static_cast<long>(ns % 1000000000);
    int rc;
    // A retry after a signal handler keeps the same deadline, so interruptions do not lengthen the
    // wait.
    while ((rc = ::sem_timedwait(static_cast<sem_t*>(sem_), &until)) != 0 && errno == EINTR) {
    }
    return rc == 0;
}

void TNamedEvent::signal() {
    if (sem_)
        ::sem_post(static_cast<sem_t*>(sem_));
}

} // namespace ardyn
