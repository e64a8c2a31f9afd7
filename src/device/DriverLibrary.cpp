/*
 * Binds one board driver library by expanding the operation list into symbol lookups; a failed
 * lookup leaves a null entry and load still succeeds.
 */
#include "device/DriverLibrary.h"

namespace ardyn {

bool DriverLibrary::load(const QString& programFolder) {
    if (lib_.isOpen())
        return true;
    if (!lib_.open(programFolder))
        return false;
#define ARDYN_DRIVER_BIND(ret, name, params, args)                                                 \
    fns_.name = functionFromSymbol<ardyn_##name##_fn>(lib_.resolve(#name));
    ARDYN_DRIVER_OPERATIONS(ARDYN_DRIVER_BIND)
#undef ARDYN_DRIVER_BIND
    return true;
}

} // namespace ardyn
