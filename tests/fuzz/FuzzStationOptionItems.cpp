// Fuzz target: a remote client's set of an options item through the
// station model, the input being the item's name, a newline and the JSON
// value (a document holding it, "[value]"), asked as the station's windows
// ask (every item may be set). A refused set leaves every option as it
// stood; a set that is done stands as asked; neither shows a box.

#include "app/AppContext.h"
#include "app/MessageRecorder.h"
#include "capture/NetworkManager.h"
#include "config/WindowSettings.h"
#include "console_logic/ProgramSettings.h"
#include "console_logic/StationOptionItems.h"
#include "model/StationModel.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cstdint>
#include <cstdlib>

namespace {

using namespace ardyn;

struct Station {
    MessageRecorder box;
    AppContext ctx{box};
    TProgramSettings settings = defaultProgramSettings();
    TWindowSettings windowSettings;
    TNetworkManager network;
    TStationModel model;
    TStationOptionsHost host{ctx, settings, windowSettings, network};
    Station() { addStationOptionItems(model, host); }
};

bool same(const TStationOptions& a, const TStationOptions& b) {
    return a.showClockWarnings == b.showClockWarnings && a.softwareTestSignal == b.softwareTestSignal &&
           a.defaultBoard == b.defaultBoard && a.tcp == b.tcp && a.server == b.server && a.port == b.port &&
           a.timeout == b.timeout && a.bindAddress == b.bindAddress && a.allowedHosts == b.allowedHosts &&
           a.snrKind == b.snrKind && a.demodulatorMode == b.demodulatorMode && a.pointColour == b.pointColour &&
           a.backgroundColour == b.backgroundColour && a.signalViewer == b.signalViewer &&
           a.bitflowViewer == b.bitflowViewer && a.fleetServers == b.fleetServers && a.fleetStation == b.fleetStation &&
           a.fleetCredentials == b.fleetCredentials && a.fleetNKey == b.fleetNKey;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Station station;
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const qsizetype newline = input.indexOf('\n');
    if (newline < 0)
        return 0;
    const QString name = QString::fromUtf8(input.left(newline));
    const QJsonDocument doc = QJsonDocument::fromJson(input.mid(newline + 1));
    if (!doc.isArray() || doc.array().size() != 1)
        return 0;
    const QJsonValue value = doc.array().at(0);
    const TStationOptions before = readStationOptions(station.host);
    const std::uint8_t language = station.ctx.UiLanguage;
    // As the station's own windows ask: every item may be set.
    const TSetOutcome outcome = station.model.set(name, -1, value, TStationModel::Asker::Window);
    if (!station.box.texts().isEmpty())
        std::abort();
    if (!outcome.ok) {
        if (!same(before, readStationOptions(station.host)) || station.ctx.UiLanguage != language)
            std::abort();
        return 0;
    }
    const QJsonValue stands = station.model.get(name, -1);
    const bool secret = name == QLatin1String("fleet_credentials");
    if (secret ? stands != QJsonValue(value.toString().isEmpty() ? QString() : QStringLiteral("set"))
               : !(stands == value || (stands.isDouble() && value.isDouble() && stands.toDouble() == value.toDouble())))
        std::abort();
    return 0;
}
