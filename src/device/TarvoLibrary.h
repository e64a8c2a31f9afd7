#pragma once

#include "device/BoundLibrary.h"
#include "device/SharedLibrary.h"
#include "device/abi/libtarvo.h"

namespace ardyn {

// The shared-memory transfer library (libtarvo.so), bound by name like the
// board's libraries. Every operation is a method of the same name; it
// returns kStatusNotBound when the operation is missing.
class TarvoLibrary {
public:
    static constexpr const char* kFileName = "libtarvo.so";

    TarvoLibrary() : lib_(QString::fromLatin1(kFileName)) {}

    bool load(const QString& programFolder);
    bool isLoaded() const { return lib_.isOpen(); }
    const QString& fileName() const { return lib_.fileName(); }
    const QString& openError() const { return lib_.openError(); }
    const QStringList& missingSymbols() const { return lib_.missingSymbols(); }

#define TARVO_METHOD(ret, name, params, args)                                                      \
    ret name params const {                                                                        \
        return fns_.name ? fns_.name args : notBoundResult<ret>();                                 \
    }
    TARVO_OPERATIONS(TARVO_METHOD)
#undef TARVO_METHOD

private:
    struct Functions {
#define TARVO_FIELD(ret, name, params, args) tarvo_##name##_fn name = nullptr;
        TARVO_OPERATIONS(TARVO_FIELD)
#undef TARVO_FIELD
    };

    SharedLibrary lib_;
    Functions fns_;
};

} // namespace ardyn
