#pragma once

#include "device/BoundLibrary.h"
#include "device/SharedLibrary.h"
#include "device/abi/libquarn.h"

namespace ardyn {

// The decoder control library (libquarn.so), bound by name. Every operation
// of the decoder interface is a method of the same name; it returns
// kStatusNotBound when the operation is missing.
class DecoderLibrary {
public:
    static constexpr const char* kFileName = "libquarn.so";

    DecoderLibrary() : lib_(QString::fromLatin1(kFileName)) {}

    bool load(const QString& programFolder);
    bool isLoaded() const { return lib_.isOpen(); }
    const QString& fileName() const { return lib_.fileName(); }
    const QString& openError() const { return lib_.openError(); }
    const QStringList& missingSymbols() const { return lib_.missingSymbols(); }

#define QUARN_METHOD(ret, name, params, args)                                                      \
    ret name params const {                                                                        \
        return fns_.name ? fns_.name args : notBoundResult<ret>();                                 \
    }
    QUARN_OPERATIONS(QUARN_METHOD)
#undef QUARN_METHOD

private:
    struct Functions {
#define QUARN_FIELD(ret, name, params, args) quarn_##name##_fn name = nullptr;
        QUARN_OPERATIONS(QUARN_FIELD)
#undef QUARN_FIELD
    };

    SharedLibrary lib_;
    Functions fns_;
};

} // namespace ardyn
