#pragma once

// What a thread's scheduling priority is, in words for the event log.

#include "platform/ThreadScheduling.h"

#include <QString>

namespace ardyn {

// "real-time priority 10 (round robin)", "nice -10", "normal priority (no
// higher priority permitted)".
QString describeThreadPriority(const TThreadPriority& granted);

} // namespace ardyn
