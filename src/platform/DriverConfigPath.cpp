/*
 * Converts between Qt strings and the file system's byte encoding around the look-up that works
 * without Qt.
 */
#include "platform/DriverConfigPath.h"

#include "platform/DriverConfigFile.h"
#include "platform/Paths.h"

#include <QFile>

namespace ardyn {

QString driverConfigPath() {
    return QFile::decodeName(
        resolveDriverConfigPath(QFile::encodeName(executableFolder()).toStdString()).c_str());
}

} // namespace ardyn
