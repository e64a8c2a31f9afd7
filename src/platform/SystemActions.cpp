/*
 * Hands both jobs to command-line programs of the system and turns a failed start or a bad exit
 * into a text for the caller.
 */
#include "platform/SystemActions.h"

#include <QProcess>

namespace ardyn {

bool LinuxSystemActions::restartComputer(QString& error) {
    QProcess process;
    process.start(QStringLiteral("systemctl"), {QStringLiteral("reboot")});
    if (!process.waitForFinished(10000)) {
        error = process.errorString();
        return false;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        error = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
        return false;
    }
    return true;
}

bool LinuxSystemActions::openDocument(const QString& path, QString& error) {
    // True means only that the program was launched; the detached process is not waited for.
    if (!QProcess::startDetached(QStringLiteral("xdg-open"), {path})) {
        error = QStringLiteral("xdg-open could not be started");
        return false;
    }
    return true;
}

} // namespace ardyn
