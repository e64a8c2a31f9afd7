#pragma once

// Where the board driver's DMA parameter file lives, shared by the console and
// the driver libraries (no Qt here): $ARDYN_DRIVER_CONF when set; else
// /etc/ardyn/kvbus.conf when it exists; else kvbus.conf in the given program
// folder (the build tree ships one there).

#include <string>

namespace ardyn {

inline constexpr const char* kSystemDriverConf = "/etc/ardyn/kvbus.conf";

// programFolder ends with '/' (or is empty).
std::string resolveDriverConfigPath(const std::string& programFolder);

} // namespace ardyn
