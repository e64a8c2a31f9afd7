/*
 * Moves the station's options between the running parts and a plain set of values:
 * readStationOptions collects them, checkStationOptions tests a proposed set, and
 * applyStationOptions writes it to the settings, the network manager and the open board. The check
 * has to pass first, because the apply converts the typed numbers without testing them again.
 * Language and the second gain stage's limit are not in the set and have functions of their own
 * that act at once. Nothing is kept here between calls; the state lives in the parts that
 * TStationOptionsHost refers to.
 */
#include "console_logic/StationOptions.h"

#include "app/AppContext.h"
#include "app/NumberText.h"
#include "capture/NetworkManager.h"
#include "capture/TcpThread.h"
#include "config/WindowSettings.h"
#include "console_logic/ProgramSettings.h"
#include "device/ArdynHWClass.h"
#include "remote/NatsSubjects.h"

#include <algorithm>

namespace ardyn {

const QStringList& languageTexts() {
    static const QStringList texts = {QStringLiteral("Russian"), QStringLiteral("English")};
    return texts;
}

const QStringList& snrKindTexts() {
    static const QStringList texts = {QStringLiteral("Ps/Pn"), QStringLiteral("Eb/No")};
    return texts;
}

// A mode outside the table takes the nearest end: -1 gives 1000000 and 5 gives 70000.
double demodulatorModeCentre(int mode) {
    static constexpr double kCentre[] = {1000000, 140000, 70000};
    return kCentre[std::clamp(mode, 0, 2)];
}

TStationOptions readStationOptions(const TStationOptionsHost& host) {
    TStationOptions o;
    const TProgramSettings& s = host.settings;
    o.showClockWarnings = host.ctx.ShowClkWarnings;
    // Calling an empty std::function throws, so the presence test comes first; a host without this
    // function reads as "off".
    o.softwareTestSignal = host.softwareTestSignal && host.softwareTestSignal();
    o.defaultBoard = s.UseDefaultDev;
    o.tcp = host.network.getMode() != TNetworkManager::Udp;
    o.server = host.network.getMode() == TNetworkManager::Server;
    o.port = QString::number(host.network.Getport());
    o.timeout = QString::number(host.network.GetconnectionTimeout());
    o.bindAddress = s.BindAddress;
    o.allowedHosts = s.AllowedHosts;
    // With no board open, both values keep the structure's default of 0.
    if (const TArdynHWClass* hw = host.hw ? host.hw() : nullptr) {
        // A larger value on the board reads as the last list entry, so 5 becomes 1 and still has
        // an item to show.
        o.snrKind = std::min<int>(hw->SNRKind, 1);
        o.demodulatorMode = std::min<int>(hw->DemMode, 2);
    }
    o.pointColour = host.windowSettings.PointColor;
    o.backgroundColour = host.windowSettings.BGColor;
    o.signalViewer = s.SignalPath;
    o.bitflowViewer = s.BitFlowPath;
    o.fleetServers = s.FleetServers;
    o.fleetStation = s.FleetStation;
    o.fleetCredentials = s.FleetCredentials;
    o.fleetNKey = s.FleetNKey;
    return o;
}

std::optional<TOptionsRefusal> checkStationOptions(const TStationOptionsHost& host, const TStationOptions& o) {
    const TStringsClass& strings = host.ctx.Strings;
    // Falls back to the control's own name, so a refusal still says which field it means when
    // there is no caption.
    const auto name = [&](const char* label) {
        const QString caption = host.caption ? host.caption(label) : QString();
        return caption.isEmpty() ? QString::fromLatin1(label) : caption;
    };
    // Holds a reference to the caller's text, so a Range must not outlive the options being
    // checked.
    struct Range {
        const QString& text;
        const char* control;
        const char* label;
        int low, high;
    };
    // The nine streams take base port + 0 ... 8.
    const Range ranges[] = {{o.port, "edBasePort", "lblBasePort", 1, 65535 - 8},
                            {o.timeout, "edConnectionTimeout", "lblConnectionTimeout", 1, 600}};
    // The highest base port is 65527, whose last stream gets 65535; 65528 is refused because its
    // last stream would need 65536.
    for (const Range& r : ranges) {
        const QString text = r.text.trimmed();
        const auto value = parseDecimalInt64(text);
        if (!value || *value < r.low || *value > r.high)
            return TOptionsRefusal{
                strings.ownText(TOwnText::FieldOutOfRange).arg(name(r.label), text).arg(r.low).arg(r.high), r.control};
    }
    std::vector<std::uint32_t> addresses;
    std::string wrong;
    const QString bind = o.bindAddress.trimmed();
    // Two valid addresses parse as a list but are refused here, since the server binds to exactly
    // one.
    if (!parseHostList(bind.toStdString(), addresses, &wrong) || addresses.size() != 1)
        return TOptionsRefusal{strings.ownText(TOwnText::FieldNotAnAddress).arg(name("lblBindAddress"), bind),
                               "edBindAddress"};
    if (!parseHostList(o.allowedHosts.toStdString(), addresses, &wrong))
        return TOptionsRefusal{
            strings.ownText(TOwnText::FieldNotAnAddress).arg(name("lblAllowedHosts"), QString::fromStdString(wrong)),
            "edAllowedHosts"};
    // The fleet's servers and the station's name, as the link takes them.
    if (!parseFleetServers(o.fleetServers, nullptr)) {
        // A password in a URL is not repeated in the message.
        QString shown = o.fleetServers.trimmed();
        // The last @ is used, so "user:pa@ss@host" shows as "…@host". In a list this also drops
        // each earlier server, along with its password.
        if (const qsizetype at = shown.lastIndexOf(QLatin1Char('@')); at >= 0)
            shown = QStringLiteral("…") + shown.mid(at);
        return TOptionsRefusal{strings.ownText(TOwnText::FieldNotServers).arg(name("lblFleetServers"), shown),
                               "edFleetServers"};
    }
    // An empty station name passes; only a name that was given has to be a valid subject word.
    if (const QString station = o.fleetStation.trimmed(); !station.isEmpty() && !validSubjectToken(station))
        return TOptionsRefusal{strings.ownText(TOwnText::FieldNotAName).arg(name("lblFleetStation"), station),
                               "edFleetStation"};
    return std::nullopt;
}

bool applyStationOptions(const TStationOptionsHost& host, const TStationOptions& o) {
    AppContext& ctx = host.ctx;
    TProgramSettings& p = host.settings;
    ctx.ShowClkWarnings = o.showClockWarnings;
    if (host.setSoftwareTestSignal)
        host.setSoftwareTestSignal(o.softwareTestSignal);
    TNetworkManager& network = host.network;
    // toInt gives 0 for text that is not a number, which is why the options must have been checked
    // before.
    const int port = o.port.trimmed().toInt();
    // Without TCP the server choice is ignored and the mode is Udp.
    const int netMode = o.tcp && o.server    ? TNetworkManager::Server
                        : o.tcp && !o.server ? TNetworkManager::Client
                                             : TNetworkManager::Udp;
    const QString bind = o.bindAddress.trimmed();
    const QString allowed = o.allowedHosts.trimmed();
    // Open ports move to the new base port and access at once: the streams
    // stop and, in server mode, listen again.
    const bool reopen = network.isEnable() && (port != network.Getport() || netMode != network.getMode() ||
                                               bind != p.BindAddress || allowed != p.AllowedHosts);
    // The comparison above needs the old address and hosts, so they are replaced only now. They
    // must be in place before applyServerAccess, which passes on what the settings hold, and
    // before the ports open again.
    p.BindAddress = bind;
    p.AllowedHosts = allowed;
    if (host.applyServerAccess)
        host.applyServerAccess();
    network.Setport(port);
    if (reopen)
        network.setEnable(false);
    // The mode changes between stopping and starting, so reopened streams start in the new one.
    network.setMode(netMode);
    if (reopen)
        network.setEnable(true);
    // A changed time-out is not a reason to reopen, so on its own it leaves running streams alone.
    network.SetconnectionTimeout(o.timeout.trimmed().toInt());
    TArdynHWClass* hw = host.hw ? host.hw() : nullptr;
    if (hw)
        hw->SNRKind = static_cast<std::uint8_t>(o.snrKind);
    p.UseDefaultDev = o.defaultBoard;
    host.windowSettings.PointColor = o.pointColour;
    host.windowSettings.BGColor = o.backgroundColour;
    if (hw) {
        const auto mode = static_cast<std::uint8_t>(o.demodulatorMode);
        // Applying with the mode unchanged keeps the frequencies the operator has tuned; only a
        // real change moves them to the centre.
        if (mode != hw->DemMode) {
            hw->DemMode = mode;
            const double f = demodulatorModeCentre(mode);
            // The central frequency first: a carrier is held within the
            // receive band around it, so carriers set before it moved would
            // fall back to the old centre.
            hw->CentralFreq = f;
            hw->SetCentralFreq(hw->CentralFreq);
            for (std::uint8_t ch = 0; ch < ctx.dev.ChannelCount && ch < 8; ++ch) {
                hw->CarrFreq[ch] = f;
                hw->SetCarrierFreq(ch);
            }
        }
    }
    p.SignalPath = o.signalViewer;
    p.BitFlowPath = o.bitflowViewer;
    // The fleet's link starts again with settings that changed.
    const QString servers = o.fleetServers.trimmed();
    const QString station = o.fleetStation.trimmed();
    const QString credentials = o.fleetCredentials.trimmed();
    const QString nkey = o.fleetNKey.trimmed();
    // Trimmed values are compared, so a blank typed after an unchanged name does not restart the
    // link. This has to happen before the assignments below, after which nothing would differ.
    const bool fleetChanged =
        servers != p.FleetServers || station != p.FleetStation || credentials != p.FleetCredentials || nkey != p.FleetNKey;
    p.FleetServers = servers;
    p.FleetStation = station;
    p.FleetCredentials = credentials;
    p.FleetNKey = nkey;
    if (host.updateFace)
        host.updateFace();
    return fleetChanged;
}

void applyLanguage(const TStationOptionsHost& host, int language) {
    // Stored first, because translate takes the language from the context.
    host.ctx.UiLanguage = static_cast<std::uint8_t>(language);
    if (host.translate)
        host.translate();
}

// "5000" gives 4032 without a warning, while "abc" or "-1" gives 4032 with one.
TAgc2Entry agc2LimitOfText(const QString& text) {
    const auto value = parseDecimalInt64(text.trimmed());
    if (!value || *value < 0)
        return {kMaxAgc2Limit, true};
    // The limit is applied in 64 bits before narrowing; 4294967297 cut to 32 bits first would come
    // out as 1.
    return {static_cast<int>(std::min<std::int64_t>(*value, kMaxAgc2Limit)), false};
}

void applyAgc2Limit(const TStationOptionsHost& host, int limit) {
    TArdynHWClass* hw = host.hw ? host.hw() : nullptr;
    if (!hw)
        return;
    // One limit serves all channels, so it is stored once and then sent by a SetARU2 call per
    // channel.
    hw->ARU2.Limit = static_cast<std::uint16_t>(std::clamp(limit, 0, kMaxAgc2Limit));
    for (std::uint8_t ch = 0; ch < host.ctx.dev.ChannelCount && ch < 8; ++ch)
        hw->SetARU2(ch);
}

} // namespace ardyn
