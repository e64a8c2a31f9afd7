#pragma once

#include <QString>

namespace ardyn {

// The board driver's DMA parameter file as the console sees it: see
// DriverConfigFile.h, with the executable's folder as program folder.
QString driverConfigPath();

} // namespace ardyn
