/*
 * Picks a path from the environment, the system location or the program folder, without opening
 * the file.
 */
#include "platform/DriverConfigFile.h"

#include <cstdlib>
#include <sys/stat.h>

namespace ardyn {

std::string resolveDriverConfigPath(const std::string& programFolder) {
    if (const char* env = std::getenv("ARDYN_DRIVER_CONF"); env && *env)
        return env;
    struct stat st {};
    // An empty program folder yields the system path even when nothing exists there.
    if (::stat(kSystemDriverConf, &st) == 0 || programFolder.empty())
        return kSystemDriverConf;
    return programFolder + "kvbus.conf";
}

} // namespace ardyn
