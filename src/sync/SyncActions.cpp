/*
 * Runs configured commands as child processes without blocking the caller, and holds a
 * machine-wide lock through a file. A template becomes a program and its arguments, the process
 * starts with a timer beside it, and whichever ends first reports through the callback. The lock
 * lasts while lockFd_ stays open; an instance that does not hold it probes the file through a
 * descriptor of its own.
 */
#include "sync/SyncActions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QProcess>
#include <QTimer>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <memory>

namespace ardyn {

namespace {

constexpr int kSetClockTimeoutMs = 1000;
constexpr int kNtpSwitchTimeoutMs = 7000;

// O_CLOEXEC keeps the descriptor out of programs started from here, which would otherwise inherit
// it and share the lock.
int openLockFile(const QString& path) {
    return ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
}

} // namespace

QStringList commandOfTemplate(const QString& commandTemplate, const QString& host) {
    QStringList parts = commandTemplate.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // HOST is replaced after the split, so a host text with blanks stays one argument. With host
    // station2 the default clock template gives sudo, -n, ntpdate, -b, -u, station2.
    for (QString& p : parts) {
        if (p == QLatin1String("HOST"))
            p = host;
    }
    return parts;
}

TLinuxSyncActions::TLinuxSyncActions(TSyncCommands commands, QObject* owner, QString lockFile)
    : commands_(std::move(commands)), owner_(owner), lockFile_(lockFile.isEmpty() ? defaultLockFile() : lockFile) {}

TLinuxSyncActions::~TLinuxSyncActions() {
    unlockClockPhase();
}

QString TLinuxSyncActions::defaultLockFile() {
    const QFileInfo run(QStringLiteral("/run/lock"));
    const QString folder = run.isDir() && run.isWritable() ? run.filePath() : QDir::tempPath();
    return QDir(folder).filePath(QStringLiteral("ardyn-sync-clock-phase.lock"));
}

void TLinuxSyncActions::run(const QStringList& command, int timeoutMs, Done done) {
    if (command.isEmpty()) {
        done(QStringLiteral("no command"));
        return;
    }
    auto* process = new QProcess(owner_);
    auto* timer = new QTimer(process);
    timer->setSingleShot(true);
    // Timeout, exit and start failure each call finish, and a killed process still emits finished
    // afterwards; the shared flag lets only the first through, so done runs once.
    auto finished = std::make_shared<bool>(false);
    const auto finish = [process, finished, done](const QString& failure) {
        if (*finished)
            return;
        *finished = true;
        done(failure);
        process->deleteLater();
    };
    QObject::connect(timer, &QTimer::timeout, process, [process, finish, timeoutMs] {
        process->kill();
        finish(QStringLiteral("no answer within %1 ms").arg(timeoutMs));
    });
    QObject::connect(process, &QProcess::finished, process, [process, finish](int code, QProcess::ExitStatus status) {
        if (status != QProcess::NormalExit || code != 0) {
            const QString said = QString::fromLocal8Bit(process->readAllStandardError()).trimmed();
            finish(QStringLiteral("exit code %1%2").arg(code).arg(said.isEmpty() ? QString() : QStringLiteral(": ") + said));
        } else {
            finish(QString());
        }
    });
    // Qt emits no finished signal for a program that could not start, so that case is reported
    // here; a crash emits finished too and is left to it.
    QObject::connect(process, &QProcess::errorOccurred, process, [process, finish](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            finish(process->errorString());
    });
    process->start(command.first(), command.mid(1));
    timer->start(timeoutMs);
}

void TLinuxSyncActions::setClockFrom(const QString& host, Done done) {
    run(commandOfTemplate(commands_.setClock, host), kSetClockTimeoutMs, std::move(done));
}

void TLinuxSyncActions::switchNtpServer(bool enabled, Done done) {
    run(commandOfTemplate(enabled ? commands_.ntpOn : commands_.ntpOff, QString()), kNtpSwitchTimeoutMs,
        std::move(done));
}

// An flock belongs to the open file, not to the process: a second open would be refused by this
// object's own lock, so a repeated call returns early.
bool TLinuxSyncActions::lockClockPhase() {
    if (lockFd_ >= 0)
        return true;
    const int fd = openLockFile(lockFile_);
    if (fd < 0)
        return false;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    lockFd_ = fd;
    return true;
}

void TLinuxSyncActions::unlockClockPhase() {
    if (lockFd_ < 0)
        return;
    ::flock(lockFd_, LOCK_UN);
    ::close(lockFd_);
    lockFd_ = -1;
}

bool TLinuxSyncActions::clockPhaseLocked() const {
    if (lockFd_ >= 0)
        return true;
    const int fd = openLockFile(lockFile_);
    if (fd < 0)
        return false;
    // A shared lock is refused while a run holds the exclusive one.
    const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0;
    ::close(fd);
    return held;
}

} // namespace ardyn
