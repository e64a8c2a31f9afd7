/*
 * Opens the decoder library once, then expands its operation list into symbol lookups that fill
 * the table the header's methods call through.
 */
#include "device/DecoderLibrary.h"

namespace ardyn {

bool DecoderLibrary::load(const QString& programFolder) {
    if (lib_.isOpen())
        return true;
    if (!lib_.open(programFolder))
        return false;
#define QUARN_BIND(ret, name, params, args)                                                        \
    fns_.name = functionFromSymbol<quarn_##name##_fn>(lib_.resolve(#name));
    QUARN_OPERATIONS(QUARN_BIND)
#undef QUARN_BIND
    return true;
}

} // namespace ardyn
