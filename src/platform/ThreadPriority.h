#pragma once

// A higher scheduling priority for a thread that must keep up with hardware
// (the capture threads): real-time round-robin within RLIMIT_RTPRIO, else a
// lower nice value as far as the system permits, else nothing. Asking never
// fails; the answer says what was granted.

#include <QString>

namespace ardyn {

struct TThreadPriority {
    enum class Kind { RealTime, Nice, Unchanged };
    Kind kind = Kind::Unchanged;
    int value = 0; // the real-time priority, or the nice value
};

// For the calling thread: SCHED_RR at rtPriority (at most the RLIMIT_RTPRIO
// limit) when that limit allows any; otherwise the nice value lowered by up
// to niceSteps, as far as permitted.
TThreadPriority raiseCallingThreadPriority(int rtPriority, int niceSteps);

// "real-time priority 10 (round robin)", "nice -10", "normal priority (no
// higher priority permitted)".
QString describeThreadPriority(const TThreadPriority& granted);

} // namespace ardyn
