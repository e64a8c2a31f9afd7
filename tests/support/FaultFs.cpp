/*
 * Runs the faultfs program as a child process that mounts over a temporary folder, and steers it
 * through the control file .faultfs inside the mount. The constructor forks, then polls until that
 * file shows; a positive pid_ marks success, and the paths that give up set reason_ instead. Rules
 * go out as text lines written to the control file, and the counters are read back from it. The
 * destructor ends the child before dir_, destroyed after its body, removes the folder.
 */
#include "support/FaultFs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <csignal>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#ifndef ARDYN_FAULTFS
#define ARDYN_FAULTFS ""
#endif

namespace ardyn::test {

FaultFs::FaultFs() {
    const QString program = QStringLiteral(ARDYN_FAULTFS);
    if (program.isEmpty() || !QFileInfo(program).isExecutable()) {
        reason_ = QStringLiteral("faultfs was not built (libfuse3-dev missing)");
        return;
    }
    if (::access("/dev/fuse", R_OK | W_OK) != 0) {
        reason_ = QStringLiteral("/dev/fuse is not available here");
        return;
    }
    backing_ = dir_.path() + QStringLiteral("/backing");
    mount_ = dir_.path() + QStringLiteral("/mount");
    QDir().mkpath(backing_);
    QDir().mkpath(mount_);
    // Encoded before the fork, so that the child has its strings ready and does no Qt work before
    // execl.
    const QByteArray prog = QFile::encodeName(program);
    const QByteArray from = QFile::encodeName(backing_);
    const QByteArray to = QFile::encodeName(mount_);
    pid_ = ::fork();
    if (pid_ == 0) {
        // The file system's output would only clutter the test's.
        std::freopen("/dev/null", "w", stderr);
        ::execl(prog.constData(), prog.constData(), from.constData(), to.constData(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    if (pid_ < 0) {
        reason_ = QStringLiteral("fork failed");
        return;
    }
    // Ready once its control file shows.
    for (int i = 0; i < 500; ++i) {
        if (QFileInfo::exists(mount_ + QStringLiteral("/.faultfs")))
            return;
        // WNOHANG gives 0 while the child still runs, so the loop goes on for at least 500 x 10 ms
        // = 5 s.
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            // The child is already reaped: its number may be reused, and -1 keeps the destructor
            // from signalling it.
            pid_ = -1;
            reason_ = QStringLiteral("faultfs could not mount (no right to mount FUSE here?)");
            return;
        }
        QThread::msleep(10);
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
    ::umount2(QFile::encodeName(mount_).constData(), MNT_DETACH);
    reason_ = QStringLiteral("faultfs did not come up");
}

FaultFs::~FaultFs() {
    if (pid_ <= 0)
        return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    for (int i = 0; i < 300; ++i) {
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            // Marks the child as reaped, so the SIGKILL below is sent only when 300 x 10 ms = 3 s
            // were not enough.
            pid_ = -1;
            break;
        }
        QThread::msleep(10);
    }
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    // The mount goes with its file system; a lazy detach in case it stayed.
    ::umount2(QFile::encodeName(mount_).constData(), MNT_DETACH);
}

QString FaultFs::path() const {
    return mount_ + QLatin1Char('/');
}

QString FaultFs::backingFile(const QString& name) const {
    return backing_ + QLatin1Char('/') + name;
}

void FaultFs::command(const QString& line) const {
    QFile control(mount_ + QStringLiteral("/.faultfs"));
    if (control.open(QIODevice::WriteOnly))
        control.write((line + QLatin1Char('\n')).toUtf8());
}

void FaultFs::delay(const QString& name, int milliseconds) {
    command(QStringLiteral("delay %1 %2").arg(name).arg(milliseconds));
}

void FaultFs::failAfter(const QString& name, int writes) {
    command(QStringLiteral("fail %1 %2").arg(name).arg(writes));
}

void FaultFs::hang(const QString& name) {
    command(QStringLiteral("hang %1").arg(name));
}

void FaultFs::release(const QString& name) {
    command(QStringLiteral("release %1").arg(name));
}

long FaultFs::count(const QString& name, const char* what) const {
    QFile control(mount_ + QStringLiteral("/.faultfs"));
    if (!control.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : control.readAll().split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() < 7 || QString::fromUtf8(parts[0]) != name)
            continue;
        for (int i = 1; i + 1 < parts.size(); i += 2)
            if (parts[i] == what)
                return parts[i + 1].toLong();
    }
    return 0;
}

long FaultFs::writesOf(const QString& name) const {
    return count(name, "writes");
}

long FaultFs::hungOf(const QString& name) const {
    return count(name, "hung");
}

} // namespace ardyn::test
