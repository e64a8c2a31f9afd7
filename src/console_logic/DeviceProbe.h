#pragma once

// Finding the boards: each board the driver libraries report is probed
// (serial number, module and decoder versions, L-band converter) and marked
// ready or busy; in demo mode a demo row is added. And the start window's
// automatic choice of a row.

#include "app/Defines.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace ardyn {

class AppContext;
class TBoardLibraries;

struct DevsParams {
    std::uint8_t DeviceNum = 0; // 255 for the demo row
    std::uint8_t DeviceSlot = 0;
    QString Serial;
    std::uint8_t LCType = 0;
    QString ModuleVersion;
    TDecVersion DECVersion = DECODER_UNDEFINED;
    QString LCSerial;
    QString LCVer;
    std::uint8_t DevType = 0; // 16, 18, 19, 28, 29, 30; 255 demo
    bool isReady = false;
    QString serialColumn; // the grid's serial number cell
};

// The decoder module as the device-parameters window shows it: "M1", "M2",
// "M3", "M"; "-" for any other.
QString decoderVersionText(TDecVersion version);

// Type code of a device name: "bbbb" and a marker, compared in lower case,
// the last marker found winning; 0 when the board is not listed.
std::uint8_t deviceTypeOfName(const QString& name);

// Lists and probes every board (the start window's rescan).
std::vector<DevsParams> probeDevices(AppContext& ctx, TBoardLibraries& libs);

// The start window's automatic choice among rows (index into rows; -1 none),
// for launch parameters (autoConnect) or the default board. When several
// rows match, the last one stays chosen. ConnType 2 counts the listed
// boards of the requested type: DevIndex 0 is the first of them.
int chooseRow(const std::vector<DevsParams>& rows, bool demoMode, bool autoConnect, std::int32_t connType,
              std::int32_t devSN, std::int32_t devType, std::int32_t devIndex, bool useDefault,
              std::int32_t defaultSerial);

} // namespace ardyn
