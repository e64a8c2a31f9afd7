#include "platform/DriverConfigPath.h"

namespace ardyn {

QString driverConfigPath() {
    const QString fromEnv = qEnvironmentVariable("ARDYN_DRIVER_CONF");
    if (!fromEnv.isEmpty())
        return fromEnv;
    return QStringLiteral("/etc/ardyn/kvbus.conf");
}

} // namespace ardyn
