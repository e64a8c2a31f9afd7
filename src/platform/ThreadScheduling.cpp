#include "platform/ThreadScheduling.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace ardyn {

TThreadPriority raiseCallingThreadPriority(int rtPriority, int niceSteps) {
    rlimit rt{};
    if (rtPriority > 0 && ::getrlimit(RLIMIT_RTPRIO, &rt) == 0) {
        // Within the limit; a limit of 0 still lets a privileged process
        // (CAP_SYS_NICE) have it, and the call says whether it may.
        const int allowed = rt.rlim_cur == RLIM_INFINITY || rt.rlim_cur == 0
                                ? rtPriority
                                : static_cast<int>(std::min<rlim_t>(rt.rlim_cur, rtPriority));
        sched_param param{};
        param.sched_priority = std::clamp(allowed, sched_get_priority_min(SCHED_RR), sched_get_priority_max(SCHED_RR));
        if (::pthread_setschedparam(::pthread_self(), SCHED_RR, &param) == 0)
            return {TThreadPriority::Kind::RealTime, param.sched_priority};
    }
    // The nice value of this thread alone (Linux keeps one per thread).
    const auto tid = static_cast<id_t>(::syscall(SYS_gettid));
    errno = 0;
    const int current = ::getpriority(PRIO_PROCESS, tid);
    if (errno != 0)
        return {};
    for (int nice = std::max(current - niceSteps, -20); nice < current; ++nice) {
        if (::setpriority(PRIO_PROCESS, tid, nice) == 0)
            return {TThreadPriority::Kind::Nice, nice};
    }
    return {};
}

} // namespace ardyn
