/*
 * Builds the list of boards for the start window and picks a row from it. Each name from the
 * enumerator is mapped to a type code, and that code selects the driver library for all later
 * driver calls on the board. Probing opens the board, reads its data into the row, asks the
 * decoder library for its version and closes both again. A board that fails to open or throws
 * stays in the list as busy. The automatic choice then works on the finished rows and touches no
 * hardware.
 */
#include "console_logic/DeviceProbe.h"

#include "app/AppContext.h"
#include "app/NumberText.h"
#include "device/BoardLibraries.h"
#include "platform/Paths.h"

#include <cstring>

namespace ardyn {

QString decoderVersionText(TDecVersion version) {
    switch (version) {
    case DECODER_M1:
        return QStringLiteral("M1");
    case DECODER_M2:
        return QStringLiteral("M2");
    case DECODER_M3:
        return QStringLiteral("M3");
    case DECODER_M:
        return QStringLiteral("M");
    default:
        return QStringLiteral("-");
    }
}

std::uint8_t deviceTypeOfName(const QString& name) {
    const QString lower = name.toLower();
    if (!lower.contains(QLatin1String("bbbb")))
        return 0;
    // Table order decides when several markers occur: a name holding both "0019" and "0016" gives
    // 16, wherever they stand in the name.
    static const std::pair<const char*, std::uint8_t> markers[] = {
        {"0019", 19}, {"0018", 18}, {"001c", 28}, {"001d", 29}, {"001e", 30}, {"0016", 16}};
    std::uint8_t type = 0;
    for (const auto& [marker, code] : markers) {
        if (lower.contains(QLatin1String(marker)))
            type = code;
    }
    return type;
}

namespace {

QString text(const char (&buffer)[ARDYN_DRV_TEXT_SIZE + 1]) {
    // The length is bounded by the text size, so a reply that fills the buffer without a
    // terminating zero is not read past its end.
    return QString::fromLocal8Bit(buffer, static_cast<qsizetype>(strnlen(buffer, ARDYN_DRV_TEXT_SIZE)));
}

void probe(AppContext& ctx, TBoardLibraries& libs, DevsParams& row) {
    std::uint8_t dev = row.DeviceNum;
    const std::uint8_t type = row.DevType;
    row.isReady = true;
    const auto call = [&](const char* operation, auto&& op) {
        return libs.byType(type, operation, op);
    };
    // Without an instance there is nothing to query or release, so the row keeps its empty texts
    // and is left busy.
    if (call("CreateDeviceInstance", [&](const DriverLibrary& d) { return d.CreateDeviceInstance(&dev); }) != 0) {
        row.isReady = false;
        return;
    }
    std::uint8_t flag = 0;
    call("rSynthLoad", [&](const DriverLibrary& d) { return d.rSynthLoad(&dev, &flag); });
    char serial[ARDYN_DRV_TEXT_SIZE + 1] = {};
    call("GetModuleSerialNumber", [&](const DriverLibrary& d) { return d.GetModuleSerialNumber(&dev, serial); });
    row.Serial = text(serial);
    // The serial read as a number and written back; a serial that is not one makes the row busy.
    if (const auto number = parseDecimalInt32(row.Serial.trimmed())) {
        // Writing the number back drops leading zeros: "00123" becomes "123". chooseRow compares
        // this cell with QString::number, so the plain form is needed for a match.
        row.serialColumn = QString::number(*number);
    } else {
        row.serialColumn = row.Serial;
        row.isReady = false;
    }
    char version[ARDYN_DRV_TEXT_SIZE + 1] = {};
    call("GetModuleVersion", [&](const DriverLibrary& d) { return d.GetModuleVersion(&dev, version); });
    row.ModuleVersion = text(version);
    // Has to run before the converter queries below, which depend on LCType.
    call("GetLConvertorType", [&](const DriverLibrary& d) { return d.GetLConvertorType(&dev, &row.LCType); });

    const DecoderLibrary& q = libs.decoder();
    // Decoder errors are reported but leave isReady as it is. The version is read only after a
    // successful initLibrary, while releaseLibrary is called in either case.
    if (const std::int32_t st = q.createInstance(&dev))
        ReportLibError(ctx, st, QStringLiteral("libquarn_createInstance"));
    const QByteArray firmware = assetPath(ctx.dev.ProgramFolder, QStringLiteral("Firmware")).toLocal8Bit();
    const std::int32_t init = q.initLibrary(&dev, firmware.constData());
    if (init != 0)
        ReportLibError(ctx, init, QStringLiteral("libquarn_initLibrary"));
    if (init == 0) {
        std::uint8_t decoder = DECODER_UNDEFINED;
        if (const std::int32_t st = q.getDecoderVersionOnBoard(&dev, &decoder))
            ReportLibError(ctx, st, QStringLiteral("libquarn_getDecoderVersionOnBoard"));
        // The range is checked before the cast, so an unknown code becomes DECODER_UNDEFINED and
        // is shown as "-".
        row.DECVersion = decoder <= DECODER_UNDEFINED ? static_cast<TDecVersion>(decoder) : DECODER_UNDEFINED;
    }
    if (const std::int32_t st = q.releaseLibrary(&dev))
        ReportLibError(ctx, st, QStringLiteral("libquarn_releaseLibrary"));
    if (row.LCType > 2) {
        char lcSerial[ARDYN_DRV_TEXT_SIZE + 1] = {}, lcVersion[ARDYN_DRV_TEXT_SIZE + 1] = {};
        call("GetLConvertorSerialNumber", [&](const DriverLibrary& d) { return d.GetLConvertorSerialNumber(&dev, lcSerial); });
        call("GetLConvertorVersion", [&](const DriverLibrary& d) { return d.GetLConvertorVersion(&dev, lcVersion); });
        row.LCSerial = text(lcSerial);
        row.LCVer = text(lcVersion);
    } else {
        row.LCSerial = QStringLiteral("N/A");
    }
    call("ReleaseDeviceInstance", [&](const DriverLibrary& d) { return d.ReleaseDeviceInstance(&dev); });
}

} // namespace

std::vector<DevsParams> probeDevices(AppContext& ctx, TBoardLibraries& libs) {
    std::vector<DevsParams> rows;
    const std::int32_t count = libs.enumerator().DeviceSupportedCount();
    // The libraries take the index as one byte, so numbers from 256 on would wrap round to boards
    // already listed.
    for (std::int32_t i = 0; i < count && i < 256; ++i) {
        std::uint8_t index = static_cast<std::uint8_t>(i);
        const char* name = libs.enumerator().GetFullDeviceName(&index);
        // A null name is treated as empty, gets type 0 and is skipped.
        const std::uint8_t type = deviceTypeOfName(QString::fromLocal8Bit(name ? name : ""));
        if (type == 0)
            continue;
        DevsParams row;
        row.DeviceNum = index;
        row.DevType = type;
        try {
            probe(ctx, libs, row);
        } catch (...) {
            // probe sets isReady at its start, so it must be cleared here; what was read before
            // the exception stays in the row.
            row.isReady = false;
        }
        rows.push_back(row);
    }
    // The demo row comes after the real boards and is not probed. Its serial cell stays empty, so
    // a search by serial number passes over it.
    if (ctx.launch.DemoMode) {
        DevsParams demo;
        demo.DeviceNum = 255;
        demo.DevType = 255;
        demo.isReady = true;
        rows.push_back(demo);
    }
    return rows;
}

int chooseRow(const std::vector<DevsParams>& rows, bool demoMode, bool autoConnect, std::int32_t connType,
              std::int32_t devSN, std::int32_t devType, std::int32_t devIndex, bool useDefault,
              std::int32_t defaultSerial) {
    int chosen = -1;
    // Launch parameters exclude the default board: when autoConnect finds no match the result is
    // -1, even with useDefault set. Readiness is not examined, so the chosen row can be a busy
    // one.
    if (autoConnect) {
        int ofType = 0;
        for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
            const DevsParams& row = rows[static_cast<std::size_t>(r)];
            if (demoMode) {
                if (row.DevType == 255)
                    chosen = r;
            } else if (connType == 1) {
                if (row.serialColumn == QString::number(devSN))
                    chosen = r;
            } else if (connType == 2 && row.DevType == devType) {
                // With row types 18, 19, 18 and a request for type 18 at index 1, row 2 is chosen.
                // The counter moves on only for rows of the requested type.
                if (ofType == devIndex)
                    chosen = r;
                ++ofType;
            }
        }
    } else if (useDefault) {
        for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
            if (rows[static_cast<std::size_t>(r)].serialColumn == QString::number(defaultSerial))
                chosen = r;
        }
    }
    return chosen;
}

} // namespace ardyn
