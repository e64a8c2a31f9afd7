/*
 * Publishes the station's options as named items of a TStationModel, each with a description, a
 * getter and a setter. Most setters go through applyOne, which reads the full set of options,
 * changes one, has the set checked and applies it, so an item obeys the same rules as the options
 * window. The language and the second-stage gain limit skip that path and act directly. The
 * getters read the live objects at the moment of the call, so nothing is cached here. The
 * callbacks outlive the registering function and refer to the host's objects, which therefore have
 * to outlive the model.
 */
#include "console_logic/StationOptionItems.h"

#include "app/AppContext.h"
#include "capture/NetworkManager.h"
#include "config/WindowSettings.h"
#include "console_logic/ProgramSettings.h"
#include "console_logic/StationColours.h"
#include "device/ArdynHWClass.h"
#include "model/StationModel.h"

#include <QJsonValue>

#include <algorithm>

namespace ardyn {

namespace {

using Edit = std::function<void(TStationOptions&, const QJsonValue&)>;

// Whether a remote client (the control socket, the fleet's bus) may set the
// items that choose who receives the station's data (the bind address, the
// allowed hosts) and where it connects (the fleet's servers, credentials and
// NKey). Scripts set them (a fleet is moved to a new server through
// fleet_servers); false makes them the station's own. The viewers' programs,
// which the console starts, are always the station's own.
constexpr bool kRemoteSetsStationReach = true;

// One value changed, the others as the station holds them, through Apply's
// checks and apply: the window's own message when a check refuses.
TSetOutcome applyOne(const TStationOptionsHost& host, const Edit& edit, const QJsonValue& value) {
    // Read afresh for each change, so the other fields carry the station's present values and
    // applying the set leaves them as they are.
    TStationOptions options = readStationOptions(host);
    edit(options, value);
    // The check covers the whole set and comes before anything is applied, which is what makes
    // "nothing changed" true in the answer.
    if (const auto refusal = checkStationOptions(host, options))
        return TSetOutcome::refused(refusal->message + QStringLiteral("; nothing changed"));
    // The order of the operands matters: applyStationOptions has to run in any case, and its
    // result only decides whether the fleet callback follows. With the callback tested first, a
    // host without one would apply nothing.
    if (applyStationOptions(host, options) && host.fleetChanged)
        host.fleetChanged();
    return TSetOutcome::done();
}

// What a one-line field cannot take (a control character: a key that types
// nothing there), and blanks at the ends of a field Apply trims.
QString unfitText(const QString& name, const QString& text, bool trimmed) {
    // The category covers tabs, line breaks and the delete character, so "a", tab, "b" is refused
    // while accented or Cyrillic letters pass.
    for (const QChar c : text) {
        if (c.category() == QChar::Other_Control)
            return QStringLiteral("\"%1\" is one line without control characters; nothing changed").arg(name);
    }
    if (trimmed && text != text.trimmed())
        return QStringLiteral("\"%1\" takes no blanks at its ends (the window drops them); nothing changed").arg(name);
    // An empty text means the value fits; the caller tests for that.
    return {};
}

// Pairs each id with the text at the same position. Where the list of texts is too short the id
// stands in, so an empty list shows "l-band", "if140" and "if70" as they are. A text that is
// present but empty stays empty, and surplus texts are ignored.
std::vector<TListEntry> fixedEntries(const QStringList& ids, const QStringList& texts) {
    std::vector<TListEntry> entries;
    for (qsizetype i = 0; i < ids.size(); ++i)
        entries.push_back({ids[i], texts.value(i, ids[i])});
    return entries;
}

// A number as the operator would type it (a whole number in digits).
QString numberText(const QJsonValue& value) {
    // The options hold the port and the time-out as typed text, so the number is turned back into
    // one. Seventeen significant digits keep whole numbers of this size free of an exponent: 30000
    // gives "30000".
    return QString::number(value.toDouble(), 'g', 17);
}

// The match is exact. An unlisted id, or a value that is not a string, gives -1, and the setters
// use the index as it comes, so they rely on receiving a listed id.
int indexOfId(const QStringList& ids, const QJsonValue& value) {
    return static_cast<int>(ids.indexOf(value.toString()));
}

// Builds items and hands them to the model. An object of this class lives only while the items are
// registered and holds the host by reference, so its methods copy the host into each callback and
// never let one capture the object itself.
class TItems {
public:
    TItems(TStationModel& model, const TStationOptionsHost& host) : model_(model), host_(host) {}

    // Fills in what the options have in common. They belong to the station and not to a channel,
    // which is why the callbacks ignore their int argument. The range text is decoded as UTF-8
    // because it may hold characters such as "…"; names and keys are plain ASCII.
    TStationItem base(const char* name, TItemKind kind, const char* range, const char* key) const {
        TStationItem item;
        item.name = QString::fromLatin1(name);
        item.kind = kind;
        item.perChannel = false;
        item.window = QStringLiteral("options");
        item.range = QString::fromUtf8(range);
        item.key = QString::fromLatin1(key);
        return item;
    }

    // A value of Apply.
    void applied(TStationItem item, std::function<QJsonValue()> get, Edit edit) {
        // A local copy for the closure to own. Naming host_ inside the lambda would capture this,
        // which is gone by the time the model calls the setter.
        const TStationOptionsHost host = host_;
        item.get = [get = std::move(get)](int) { return get(); };
        item.set = [host, edit = std::move(edit)](int, const QJsonValue& v) { return applyOne(host, edit, v); };
        model_.add(std::move(item));
    }

    // A text of Apply: one line; `trimmed`: Apply drops blanks at its ends.
    void text(TStationItem item, int maxLength, bool trimmed, std::function<QJsonValue()> get,
              std::function<void(TStationOptions&, const QString&)> put) {
        item.maxLength = maxLength;
        // Copied out because the item is moved into the model below, while the setter still needs
        // the name for its messages.
        const QString name = item.name;
        const TStationOptionsHost host = host_;
        item.get = [get = std::move(get)](int) { return get(); };
        // Two stages: the text's form is tested first, with a message naming the item, and only
        // then do the window's own checks see it.
        item.set = [host, name, trimmed, put = std::move(put)](int, const QJsonValue& v) {
            if (const QString no = unfitText(name, v.toString(), trimmed); !no.isEmpty())
                return TSetOutcome::refused(no);
            // Capturing by reference is fine here, as applyOne calls the edit before it returns.
            return applyOne(host, [&](TStationOptions& o, const QJsonValue& t) { put(o, t.toString()); }, v);
        };
        model_.add(std::move(item));
    }

    // Gives the reason an item cannot be set now, or an empty text when it can. The board is
    // looked up on each call, so the item becomes available as soon as one is opened, without
    // being registered again.
    std::function<QString(int)> noBoard() const {
        const TStationOptionsHost host = host_;
        return [host](int) {
            return host.hw && host.hw() ? QString() : QStringLiteral("no board is open; nothing changed");
        };
    }
    // The network manager is asked at the time of the call, so the refusal ends by itself when
    // sending stops.
    std::function<QString(int)> whileSending() const {
        const TStationOptionsHost host = host_;
        return [host](int) {
            return host.network.isDataTxStarted()
                       ? QStringLiteral("the network settings stay while data is sent; nothing changed")
                       : QString();
        };
    }

private:
    TStationModel& model_;
    const TStationOptionsHost& host_;
};

// Positions carry meaning in these lists: getters index them with the stored number and setters
// send the position back, for example 0 for "ru" and 1 for "en". Reordering a list would change
// what existing settings mean, and the display texts have to follow the same order.
const QStringList kLanguageIds = {QStringLiteral("ru"), QStringLiteral("en")};
const QStringList kProtocolIds = {QStringLiteral("tcp"), QStringLiteral("udp")};
const QStringList kRoleIds = {QStringLiteral("server"), QStringLiteral("client")};
const QStringList kSnrIds = {QStringLiteral("ps-pn"), QStringLiteral("eb-no")};
const QStringList kModeIds = {QStringLiteral("l-band"), QStringLiteral("if140"), QStringLiteral("if70")};

} // namespace

// Lists the names that addStationOptionItems registers, in the same order. Nothing ties the two
// together, so a new or renamed item has to be entered in both places.
const QStringList& stationOptionItemNames() {
    static const QStringList names = {
        QStringLiteral("language"),         QStringLiteral("show_clock_warnings"), QStringLiteral("software_test_signal"),
        QStringLiteral("default_board"),    QStringLiteral("network_protocol"),    QStringLiteral("network_role"),
        QStringLiteral("network_port"),     QStringLiteral("network_timeout"),     QStringLiteral("network_bind"),
        QStringLiteral("network_allowed"),  QStringLiteral("snr_kind"),            QStringLiteral("demodulator_mode"),
        QStringLiteral("agc2_limit"),       QStringLiteral("point_colour"),        QStringLiteral("background_colour"),
        QStringLiteral("signal_viewer"),    QStringLiteral("bitflow_viewer"),      QStringLiteral("fleet_servers"),
        QStringLiteral("fleet_station"),    QStringLiteral("fleet_credentials"),   QStringLiteral("fleet_nkey"),
    };
    return names;
}

void addStationOptionItems(TStationModel& model, const TStationOptionsHost& host) {
    TItems items(model, host);
    // Closures that need the host's callbacks hold this copy by value. The references below are
    // captured by reference, which binds them to the objects themselves and not to these local
    // names, so they remain usable after the function returns.
    const TStationOptionsHost h = host;
    AppContext& ctx = host.ctx;
    TProgramSettings& p = host.settings;
    TNetworkManager& network = host.network;
    TWindowSettings& w = host.windowSettings;

    // The language acts at once, as its list does.
    {
        TStationItem item = items.base("language", TItemKind::List, "ru, en", "Config.xml Options/Language");
        item.entries = [] { return fixedEntries(kLanguageIds, languageTexts()); };
        // A language number other than 1 reads as "ru", which keeps the index inside the list.
        item.get = [&ctx](int) { return QJsonValue(kLanguageIds[ctx.UiLanguage == 1 ? 1 : 0]); };
        // Bypasses applyOne, so an unrelated option that fails the checks cannot hold up a change
        // of language.
        item.set = [h](int, const QJsonValue& v) {
            applyLanguage(h, indexOfId(kLanguageIds, v));
            return TSetOutcome::done();
        };
        model.add(std::move(item));
    }
    // Read from the running context and not from the loaded settings, so the answer is the state
    // in force.
    items.applied(items.base("show_clock_warnings", TItemKind::Flag, "true/false", "Config.xml Options/ShowClkWarnings"),
                  [&ctx] { return QJsonValue(ctx.ShowClkWarnings); },
                  [](TStationOptions& o, const QJsonValue& v) { o.showClockWarnings = v.toBool(); });
    {
        TStationItem item =
            items.base("software_test_signal", TItemKind::Flag, "true/false", "not saved (off at every start)");
        item.boardCall = QStringLiteral("setTestSignal");
        // The host may lack this callback; the test before the call makes the item read as false
        // then.
        items.applied(std::move(item), [h] { return QJsonValue(h.softwareTestSignal && h.softwareTestSignal()); },
                      [](TStationOptions& o, const QJsonValue& v) { o.softwareTestSignal = v.toBool(); });
    }
    items.applied(items.base("default_board", TItemKind::Flag, "true/false", "Config.xml DefaultParameters/UseDefault"),
                  [&p] { return QJsonValue(p.UseDefaultDev); },
                  [](TStationOptions& o, const QJsonValue& v) { o.defaultBoard = v.toBool(); });

    // Network delivery.
    {
        TStationItem item =
            items.base("network_protocol", TItemKind::List, "tcp (udp is not offered)", "Config.xml Network/Mode");
        // UDP stays in the list although the setter refuses it, because the getter can still
        // report "udp" when the network manager is in that mode.
        item.entries = [] { return fixedEntries(kProtocolIds, {QStringLiteral("TCP"), QStringLiteral("UDP")}); };
        item.unavailable = items.whileSending();
        item.get = [&network](int) {
            return QJsonValue(kProtocolIds[network.getMode() == TNetworkManager::Udp ? 1 : 0]);
        };
        item.set = [h](int, const QJsonValue& v) {
            // The window's UDP choice is disabled: the streams are TCP.
            if (indexOfId(kProtocolIds, v) != 0)
                return TSetOutcome::refused(
                    QStringLiteral("\"network_protocol\": UDP delivery is not offered; nothing changed"));
            // The value has been tested above, so the edit ignores it. The server or client role
            // stays as the station holds it.
            return applyOne(h, [](TStationOptions& o, const QJsonValue&) { o.tcp = true; }, v);
        };
        model.add(std::move(item));
    }
    {
        // Protocol and role are two views of one network mode. Any mode but Server reads as
        // "client" here, UDP included.
        TStationItem item = items.base("network_role", TItemKind::List, "server, client (TCP)", "Config.xml Network/Mode");
        item.entries = [h] {
            return fixedEntries(kRoleIds, {h.caption ? h.caption("rbServer") : QString(),
                                           h.caption ? h.caption("rbClient") : QString()});
        };
        item.unavailable = items.whileSending();
        items.applied(
            std::move(item),
            [&network] { return QJsonValue(kRoleIds[network.getMode() == TNetworkManager::Server ? 0 : 1]); },
            [](TStationOptions& o, const QJsonValue& v) { o.server = indexOfId(kRoleIds, v) == 0; });
    }
    {
        TStationItem item = items.base("network_port", TItemKind::Whole, "1 … 65527 (the streams take it and the next 8)",
                                       "Config.xml Network/Port");
        item.minimum = 1;
        // Gives 65527, the same limit readProgramSettings applies, so a port accepted here is not
        // replaced by the default at the next start.
        item.maximum = 65535 - 8;
        item.check = QStringLiteral("range (message)");
        // Apply's own check says a number outside the range, as the operator hears it.
        item.windowChecksRange = true;
        item.unavailable = items.whileSending();
        items.applied(std::move(item), [&network] { return QJsonValue(network.Getport()); },
                      [](TStationOptions& o, const QJsonValue& v) { o.port = numberText(v); });
    }
    {
        // Unlike the port and the role, this item has no whileSending condition, so it stays
        // available during delivery. Its limits match those of readProgramSettings.
        TStationItem item = items.base("network_timeout", TItemKind::Whole, "1 … 600 s", "Config.xml Network/ConnectionTimeout");
        item.minimum = 1;
        item.maximum = 600;
        item.unit = QStringLiteral("s");
        item.check = QStringLiteral("range (message)");
        item.windowChecksRange = true;
        items.applied(std::move(item), [&network] { return QJsonValue(network.GetconnectionTimeout()); },
                      [](TStationOptions& o, const QJsonValue& v) { o.timeout = numberText(v); });
    }
    {
        TStationItem item = items.base("network_bind", TItemKind::Text, "one IPv4 address", "Config.xml Network/BindAddress");
        item.check = QStringLiteral("address (message)");
        item.unavailable = items.whileSending();
        // The constant at the top decides for the whole group at once. stationReach marks the item
        // as one of that group whatever the constant says.
        item.remoteSettable = kRemoteSetsStationReach;
        item.stationReach = true;
        items.text(std::move(item), kOptionsAddressLength, true, [&p] { return QJsonValue(p.BindAddress); },
                   [](TStationOptions& o, const QString& t) { o.bindAddress = t; });
    }
    {
        TStationItem item = items.base("network_allowed", TItemKind::Text,
                                       "IPv4 addresses, blanks or commas between; empty: any", "Config.xml Network/AllowedHosts");
        item.check = QStringLiteral("addresses (message)");
        item.unavailable = items.whileSending();
        item.remoteSettable = kRemoteSetsStationReach;
        item.stationReach = true;
        items.text(std::move(item), kOptionsTextLength, true, [&p] { return QJsonValue(p.AllowedHosts); },
                   [](TStationOptions& o, const QString& t) { o.allowedHosts = t; });
    }

    // The board's display and front end.
    {
        TStationItem item = items.base("snr_kind", TItemKind::List, "ps-pn, eb-no", "board Demodulator/SNRKind");
        item.entries = [] { return fixedEntries(kSnrIds, snrKindTexts()); };
        item.unavailable = items.noBoard();
        items.applied(
            std::move(item),
            [h] {
                // The board is fetched on every call and its pointer is never kept, since it may
                // be closed between two reads. Without a board the item reads as JSON null.
                const TArdynHWClass* hw = h.hw ? h.hw() : nullptr;
                // The upper limit keeps the index inside the two names: a stored 3 reads as
                // "eb-no".
                return hw ? QJsonValue(kSnrIds[std::min<int>(hw->SNRKind, 1)]) : QJsonValue();
            },
            [](TStationOptions& o, const QJsonValue& v) { o.snrKind = indexOfId(kSnrIds, v); });
    }
    {
        TStationItem item = items.base("demodulator_mode", TItemKind::List, "l-band, if140, if70 (moves every carrier)",
                                       "board Options/DemMode");
        item.boardCall = QStringLiteral("setCentralFrequency, setCarrierFrequency");
        // Without the host's list of texts the ids themselves are shown, through the fallback in
        // fixedEntries.
        item.entries = [h] { return fixedEntries(kModeIds, h.items ? h.items("cbDemMode") : QStringList()); };
        item.unavailable = items.noBoard();
        items.applied(
            std::move(item),
            [h] {
                const TArdynHWClass* hw = h.hw ? h.hw() : nullptr;
                // Three names here, so a stored number above 2 reads as "if70".
                return hw ? QJsonValue(kModeIds[std::min<int>(hw->DemMode, 2)]) : QJsonValue();
            },
            [](TStationOptions& o, const QJsonValue& v) { o.demodulatorMode = indexOfId(kModeIds, v); });
    }
    {
        // The gain limit acts at once, as its field's Enter does; what the
        // field would take instead (the limit) is refused by the range.
        TStationItem item = items.base("agc2_limit", TItemKind::Whole, "0 … 4032", "board Options/MaxARU2");
        item.minimum = 0;
        item.maximum = kMaxAgc2Limit;
        item.boardCall = QStringLiteral("setAgc2Limit");
        item.unavailable = items.noBoard();
        item.get = [h](int) {
            const TArdynHWClass* hw = h.hw ? h.hw() : nullptr;
            return hw ? QJsonValue(hw->ARU2.Limit) : QJsonValue();
        };
        // Goes straight to the gain limit without applyOne, so the other options are neither read
        // nor checked. The board condition and the range above are what guards this call.
        item.set = [h](int, const QJsonValue& v) {
            applyAgc2Limit(h, static_cast<int>(v.toInteger()));
            return TSetOutcome::done();
        };
        model.add(std::move(item));
    }
    // Serves both colour items. The two member pointers select the field that is read from the
    // window settings and the one that is written in the options, and they have to name the same
    // colour.
    const auto colour = [&](const char* name, const char* key, int TWindowSettings::*field,
                            int TStationOptions::*option) {
        TStationItem item = items.base(name, TItemKind::List, "the colours' names (black … white)", key);
        // Built on each request, because the texts follow the interface language and the extra
        // entry depends on the colour stored at that moment. A stored 0x123456 adds "#123456" at
        // the end; a stored 0x0000FF is already listed as "red" and adds nothing.
        item.entries = [&ctx, &w, field] {
            std::vector<TListEntry> entries;
            for (const TStationColour& c : stationColours())
                entries.push_back({QString::fromLatin1(c.id), QString::fromUtf8(ctx.UiLanguage == 1 ? c.english : c.russian)});
            // A colour of the configuration that the list lacks is kept.
            if (!stationColourOf(w.*field))
                entries.push_back({stationColourId(w.*field), stationColourId(w.*field)});
            return entries;
        };
        // The value travels as a name in both directions: the getter turns the stored number into
        // an id, and the setter turns the id back into the number.
        items.applied(std::move(item), [&w, field] { return QJsonValue(stationColourId(w.*field)); },
                      [option](TStationOptions& o, const QJsonValue& v) { o.*option = stationColourOfId(v.toString()); });
    };
    colour("point_colour", "board Options/PointColor", &TWindowSettings::PointColor, &TStationOptions::pointColour);
    colour("background_colour", "board Options/BGColor", &TWindowSettings::BGColor, &TStationOptions::backgroundColour);

    // The programs the console starts with a recorded file, and the fleet's bus.
    {
        TStationItem item = items.base("signal_viewer", TItemKind::Text, "a program", "Config.xml Options/SignalPath");
        // A program the console starts is named at the station only.
        item.remoteSettable = false;
        // Blanks at the ends are accepted for a program, hence false; control characters are still
        // refused.
        items.text(std::move(item), kOptionsTextLength, false, [&p] { return QJsonValue(p.SignalPath); },
                   [](TStationOptions& o, const QString& t) { o.signalViewer = t; });
    }
    {
        TStationItem item = items.base("bitflow_viewer", TItemKind::Text, "a program", "Config.xml Options/BitFlowPath");
        item.remoteSettable = false;
        items.text(std::move(item), kOptionsTextLength, false, [&p] { return QJsonValue(p.BitFlowPath); },
                   [](TStationOptions& o, const QString& t) { o.bitflowViewer = t; });
    }
    {
        TStationItem item = items.base("fleet_servers", TItemKind::Text,
                                       "nats:// or tls:// URLs, commas between; empty: no fleet", "Config.xml Fleet/Servers");
        item.check = QStringLiteral("URLs without user or password (message)");
        item.remoteSettable = kRemoteSetsStationReach;
        item.stationReach = true;
        // A changed server list takes effect through applyOne, which calls the host's fleet
        // callback when applyStationOptions returns true.
        items.text(std::move(item), kOptionsTextLength, true, [&p] { return QJsonValue(p.FleetServers); },
                   [](TStationOptions& o, const QString& t) { o.fleetServers = t; });
    }
    {
        // The name does not decide where data goes, so this item is not marked as station reach
        // and the constant for that group does not govern it.
        TStationItem item = items.base("fleet_station", TItemKind::Text, "letters, digits, '-', '_'; empty: the host's name",
                                       "Config.xml Fleet/Station");
        item.check = QStringLiteral("a subject's word (message)");
        items.text(std::move(item), kOptionsStationLength, true, [&p] { return QJsonValue(p.FleetStation); },
                   [](TStationOptions& o, const QString& t) { o.fleetStation = t; });
    }
    {
        // The credentials file is not told: only whether one is named ("set" or "").
        TStationItem item = items.base("fleet_credentials", TItemKind::Text,
                                       "a NATS credentials file, or an NKey seed file with fleet_nkey; read as \"set\" or \"\"",
                                       "Config.xml Fleet/Credentials");
        item.remoteSettable = kRemoteSetsStationReach;
        item.stationReach = true;
        item.secret = true;
        // Reading and writing are not symmetrical here: the setter takes a file name, the getter
        // answers "set" or an empty text. A value read from this item must not be written back as
        // if it were the name.
        items.text(std::move(item), kOptionsTextLength, true,
                   [&p] { return QJsonValue(p.FleetCredentials.isEmpty() ? QString() : QStringLiteral("set")); },
                   [](TStationOptions& o, const QString& t) { o.fleetCredentials = t; });
    }
    {
        TStationItem item = items.base("fleet_nkey", TItemKind::Text, "the NKey's public key (U…)", "Config.xml Fleet/NKey");
        item.remoteSettable = kRemoteSetsStationReach;
        item.stationReach = true;
        // This is the public half of the key pair, so it is read back in full and the item is not
        // marked secret.
        items.text(std::move(item), kOptionsNKeyLength, true, [&p] { return QJsonValue(p.FleetNKey); },
                   [](TStationOptions& o, const QString& t) { o.fleetNKey = t; });
    }
}

} // namespace ardyn
