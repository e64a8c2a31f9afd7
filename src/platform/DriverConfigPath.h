#pragma once

#include <QString>

namespace ardyn {

// The board driver's DMA parameter file: $ARDYN_DRIVER_CONF when set, else
// /etc/ardyn/kvbus.conf. The driver libraries and the console read the same file.
QString driverConfigPath();

} // namespace ardyn
