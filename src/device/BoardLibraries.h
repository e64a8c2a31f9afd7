#pragma once

// The board's libraries: one driver library per board type and the decoder
// library, all loaded and bound by name when the program starts. A library
// or operation that is missing is reported once, by name; the program still
// starts, so that demo mode works without any board library.

#include "app/MessageBox.h"
#include "device/DecoderLibrary.h"
#include "device/DriverLibrary.h"
#include "device/TarvoLibrary.h"

#include <array>
#include <cstdint>
#include <memory>

namespace ardyn {

class TBoardLibraries {
public:
    explicit TBoardLibraries(IMessageBox& box);

    // Loads and binds the five driver libraries, the decoder library and the
    // shared-memory library from
    // programFolder, then the library search path. Shows one warning listing
    // every library and operation that is missing, and returns its text
    // (empty when everything was bound).
    QString loadAll(const QString& programFolder);

    // Driver library file of a board type: 16 libardynm.so, 18 libardyne.so,
    // 19 libardynm1.so, 28 and 29 libardyne1.so, 30 libardyne3.so; empty
    // for any other type.
    static QString driverFileForType(std::uint8_t type);

    // Binds the opened board's library by its type. Another type shows
    // "Device type not recognized! DLL library not load!" and returns false.
    bool RunUnitHWFunctions(std::uint8_t type);

    // The opened board's driver library (no operation is bound before
    // RunUnitHWFunctions succeeded).
    const DriverLibrary& driver() const { return *bound_; }
    // The library that counts and names the boards (libardyne.so).
    const DriverLibrary& enumerator() const { return *libraries_[1]; }
    const DecoderLibrary& decoder() const { return decoder_; }
    // The shared-memory transfer library of the recordings.
    const TarvoLibrary& tarvo() const { return tarvo_; }

    // The driver library of a board type, for a call dispatched by type. Any
    // other type shows "LIBARDYN:<operation>:Invalid device type parameter!"
    // and gives nullptr.
    const DriverLibrary* forType(std::uint8_t type, const char* operation);

    // Calls call(library) on the library of type; 0 (after the message) for
    // an unknown type.
    template <typename Call>
    std::int32_t byType(std::uint8_t type, const char* operation, Call call) {
        const DriverLibrary* lib = forType(type, operation);
        return lib ? call(*lib) : 0;
    }

private:
    DriverLibrary* libraryForType(std::uint8_t type);

    IMessageBox& box_;
    QString programFolder_;
    // libardynm, libardyne, libardynm1, libardyne1, libardyne3
    std::array<std::unique_ptr<DriverLibrary>, 5> libraries_;
    DriverLibrary unbound_{QString()};
    const DriverLibrary* bound_ = &unbound_;
    DecoderLibrary decoder_;
    TarvoLibrary tarvo_;
};

} // namespace ardyn
