/*
 * Names a channel's object from the environment, so writer and reader need the same prefix.
 */
#include "TarvoRing.h"

#include <cstdlib>

namespace ardyn::tarvo {

std::string objectName(int channel) {
    const char* prefix = std::getenv("ARDYN_TARVO_PREFIX");
    return "/" + std::string(prefix ? prefix : "") + "tarvo" + std::to_string(channel);
}

} // namespace ardyn::tarvo
