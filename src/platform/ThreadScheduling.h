#pragma once

// A higher scheduling priority for a thread that must keep up with hardware
// (the capture threads, the simulated board's DMA): real-time round-robin
// within RLIMIT_RTPRIO, else a lower nice value as far as the system
// permits, else nothing. Asking never fails; the answer says what was
// granted. Free of Qt, so the board simulator uses it too.

namespace ardyn {

struct TThreadPriority {
    enum class Kind { RealTime, Nice, Unchanged };
    Kind kind = Kind::Unchanged;
    int value = 0; // the real-time priority, or the nice value
};

// For the calling thread: SCHED_RR at rtPriority (at most the RLIMIT_RTPRIO
// limit, which a privileged process is not held to) when granted; otherwise
// the nice value lowered by up to niceSteps, as far as permitted.
TThreadPriority raiseCallingThreadPriority(int rtPriority, int niceSteps);

} // namespace ardyn
