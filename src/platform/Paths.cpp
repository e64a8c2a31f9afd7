/*
 * Works out where the program, its assets and its data lie, from the running executable, the
 * environment and install paths fixed at build time. Folders are returned with a trailing '/',
 * because callers append names directly. Nothing is created here.
 */
#include "platform/Paths.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <climits>
#include <unistd.h>

namespace ardyn {

QString withTrailingSlash(const QString& folder) {
    if (folder.isEmpty() || folder.endsWith(QLatin1Char('/')))
        return folder;
    return folder + QLatin1Char('/');
}

QString executableFolder() {
    char buf[PATH_MAX];
    // readlink does not terminate the text, so one byte is kept free for the NUL added below.
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return withTrailingSlash(QDir::currentPath());
    buf[n] = '\0';
    return withTrailingSlash(QFileInfo(QString::fromLocal8Bit(buf)).absolutePath());
}

QString installedDataFolder(const QString& programFolder) {
    // cleanPath resolves ".." by text alone and drops a trailing '/', which is therefore put back.
    return withTrailingSlash(QDir::cleanPath(programFolder + QStringLiteral(ARDYN_BIN_TO_DATADIR)));
}

QString privateLibraryFolder(const QString& programFolder) {
    return withTrailingSlash(QDir::cleanPath(programFolder + QStringLiteral(ARDYN_BIN_TO_PRIVATE_LIBDIR)));
}

QString assetPath(const QString& programFolder, const QString& name) {
    const QString beside = programFolder + name;
    if (QFileInfo::exists(beside))
        return beside;
    const QString installed = installedDataFolder(programFolder) + name;
    return QFileInfo::exists(installed) ? installed : beside;
}

QString dataFolder(const QString& programFolder) {
    const QString fromEnv = qEnvironmentVariable("ARDYN_DATA_DIR");
    // A relative value is taken against the current directory.
    if (!fromEnv.isEmpty())
        return withTrailingSlash(QDir(fromEnv).absolutePath());
    // A writable program folder holds the data (a build tree, a copied
    // folder), but not an installed console's bin/ (writable for root).
    const QFileInfo program(programFolder);
    // An existing installed data folder marks an installed console; without this test, root would
    // get its data written next to the executable.
    const bool installed = !programFolder.isEmpty() && QFileInfo(installedDataFolder(programFolder)).isDir();
    if (!programFolder.isEmpty() && program.isDir() && program.isWritable() && !installed)
        return withTrailingSlash(programFolder);
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return withTrailingSlash(base + QStringLiteral("/ardyn-console"));
}

} // namespace ardyn
