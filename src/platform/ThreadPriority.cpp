/*
 * Puts the outcome of a priority request into words, with the granted number where there is one.
 */
#include "platform/ThreadPriority.h"

namespace ardyn {

QString describeThreadPriority(const TThreadPriority& granted) {
    switch (granted.kind) {
    case TThreadPriority::Kind::RealTime:
        return QStringLiteral("real-time priority %1 (round robin)").arg(granted.value);
    case TThreadPriority::Kind::Nice:
        return QStringLiteral("nice %1").arg(granted.value);
    case TThreadPriority::Kind::Unchanged:
        // Leaves the switch for the common text below.
        break;
    }
    return QStringLiteral("normal priority (no higher priority permitted)");
}

} // namespace ardyn
