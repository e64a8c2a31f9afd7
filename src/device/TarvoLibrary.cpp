/*
 * Binds the transfer library's operations by name; a repeated load returns early and keeps the
 * pointers already bound.
 */
#include "device/TarvoLibrary.h"

namespace ardyn {

bool TarvoLibrary::load(const QString& programFolder) {
    if (lib_.isOpen())
        return true;
    if (!lib_.open(programFolder))
        return false;
#define TARVO_BIND(ret, name, params, args) fns_.name = functionFromSymbol<tarvo_##name##_fn>(lib_.resolve(#name));
    TARVO_OPERATIONS(TARVO_BIND)
#undef TARVO_BIND
    return true;
}

} // namespace ardyn
