#pragma once

#include "device/BoundLibrary.h"
#include "device/SharedLibrary.h"
#include "device/abi/ardyn_driver.h"

namespace ardyn {

// One driver library of the board family, bound by name. Every operation of
// the driver interface is a method of the same name; it returns
// kStatusNotBound when the operation is missing.
class DriverLibrary {
public:
    explicit DriverLibrary(QString fileName) : lib_(std::move(fileName)) {}

    // Opens the library and binds every operation. True when the library
    // opened; missing operations are listed by missingSymbols().
    bool load(const QString& programFolder);
    bool isLoaded() const { return lib_.isOpen(); }
    const QString& fileName() const { return lib_.fileName(); }
    const QString& openError() const { return lib_.openError(); }
    const QStringList& missingSymbols() const { return lib_.missingSymbols(); }

#define ARDYN_DRIVER_METHOD(ret, name, params, args)                                               \
    ret name params const {                                                                        \
        return fns_.name ? fns_.name args : notBoundResult<ret>();                                 \
    }
    ARDYN_DRIVER_OPERATIONS(ARDYN_DRIVER_METHOD)
#undef ARDYN_DRIVER_METHOD

private:
    struct Functions {
#define ARDYN_DRIVER_FIELD(ret, name, params, args) ardyn_##name##_fn name = nullptr;
        ARDYN_DRIVER_OPERATIONS(ARDYN_DRIVER_FIELD)
#undef ARDYN_DRIVER_FIELD
    };

    SharedLibrary lib_;
    Functions fns_;
};

} // namespace ardyn
