#pragma once

// What the counter synchronisation does to the machine: set the system
// clock from a host, switch this machine's time server on and off, and the
// machine-wide lock of a synchronising run's clock phase. Tests replace the
// interface with a fake.
//
// On Linux the clock and time-server actions are command templates from the
// settings file, run without a shell with the host as an argument of its
// own: by default "sudo -n ntpdate -b -u HOST" and "sudo -n chronyc allow
// all" / "sudo -n chronyc deny all" (the sudoers lines are in the README).
// The lock is an exclusive flock on a file in /run/lock (or the temporary
// folder), so two stations on one machine see each other's run.

#include <QString>
#include <QStringList>

#include <functional>

class QObject;

namespace ardyn {

class ISyncActions {
public:
    virtual ~ISyncActions() = default;
    // The outcome reaches `done` on the user-interface thread: empty when the
    // command ran and succeeded, else what went wrong.
    using Done = std::function<void(const QString& failure)>;
    // Sets the system clock from `host` (a plain host name or IPv4 address).
    virtual void setClockFrom(const QString& host, Done done) = 0;
    virtual void switchNtpServer(bool enabled, Done done) = 0;
    // The clock phase of a synchronising run on this machine.
    virtual bool lockClockPhase() = 0;
    virtual void unlockClockPhase() = 0;
    // Some station on this machine holds the lock (this one included).
    virtual bool clockPhaseLocked() const = 0;
};

struct TSyncCommands {
    QString setClock = QStringLiteral("sudo -n ntpdate -b -u HOST");
    QString ntpOn = QStringLiteral("sudo -n chronyc allow all");
    QString ntpOff = QStringLiteral("sudo -n chronyc deny all");
};

// A command template as program and arguments: split at blanks; an
// argument that is exactly HOST becomes the host.
QStringList commandOfTemplate(const QString& commandTemplate, const QString& host);

class TLinuxSyncActions : public ISyncActions {
public:
    // `owner` lives on the user-interface thread; `lockFile` empty: the default place.
    TLinuxSyncActions(TSyncCommands commands, QObject* owner, QString lockFile = {});
    ~TLinuxSyncActions() override;

    void setClockFrom(const QString& host, Done done) override;
    void switchNtpServer(bool enabled, Done done) override;
    bool lockClockPhase() override;
    void unlockClockPhase() override;
    bool clockPhaseLocked() const override;

    // The default lock file: /run/lock when it is writable, else the temporary folder.
    static QString defaultLockFile();

private:
    // Runs the command; after timeoutMs it is killed (a failure).
    void run(const QStringList& command, int timeoutMs, Done done);

    TSyncCommands commands_;
    QObject* owner_;
    QString lockFile_;
    int lockFd_ = -1;
};

} // namespace ardyn
