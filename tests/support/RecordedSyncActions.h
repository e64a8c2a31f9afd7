#pragma once

// The counter synchronisation's machine actions, recorded instead of run:
// the hosts a clock was to be set from, the time-server switches, and the
// clock-phase lock (held by this station, or by another on the machine).

#include "sync/SyncActions.h"

#include <QList>
#include <QStringList>

namespace ardyn::test {

class RecordedSyncActions : public ISyncActions {
public:
    void setClockFrom(const QString& host, Done done) override {
        clockHosts << host;
        done(failure);
    }
    void switchNtpServer(bool enabled, Done done) override {
        ntp << enabled;
        done(failure);
    }
    bool lockClockPhase() override { return locked = true; }
    void unlockClockPhase() override { locked = false; }
    bool clockPhaseLocked() const override { return locked || lockedElsewhere; }

    QStringList clockHosts;
    QList<bool> ntp;
    bool locked = false;
    bool lockedElsewhere = false;
    // Non-empty: every command fails with this (no sudo, no ntpdate ...).
    QString failure;
};

} // namespace ardyn::test
