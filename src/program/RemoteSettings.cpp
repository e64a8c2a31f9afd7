// The control socket's station settings: every item of the settings
// registry that belongs to no channel, read from what the console holds
// and set through its window's control as the operator sets it (typed key
// by key and Enter, a list item chosen, a box or button clicked), then the
// window's own apply (the options window's Apply button), so the same
// checks, messages and board calls follow.

#include "program/RemoteConsole.h"

#include "program/RemoteControls.h"
#include "program/SettingsRegistry.h"
#include "model/StationModel.h"

#include "app/AppContext.h"
#include "capture/NetworkManager.h"
#include "display/ui/PanoramaWindow.h"
#include "display/ui/SpectrumWindow.h"
#include "display/ui/VectorWindow.h"
#include "program/MainWindow.h"
#include "program/OptionsWindow.h"
#include "remote/RemoteArguments.h"
#include "sync/ui/SyncWindow.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QJsonArray>
#include <QLineEdit>

namespace ardyn {

namespace {

int colourIndex(const QComboBox* box, int colour) {
    return box ? box->findData(colour) : -1;
}

} // namespace

QWidget* TRemoteConsole::settingWindow(const QString& window) const {
    if (window == QLatin1String("main"))
        return &main_;
    if (window == QLatin1String("options"))
        return main_.options_;
    if (window == QLatin1String("sync"))
        return main_.sync_;
    if (window == QLatin1String("spectrum"))
        return main_.spectr_;
    if (window == QLatin1String("panorama"))
        return main_.pan_;
    if (window == QLatin1String("vector"))
        return main_.vect_;
    return burstWindow(window);
}

QJsonValue TRemoteConsole::stationValue(const QString& name) const {
    if (const TStationItem* item = main_.stationModel().find(name, false))
        return answeredValue(*item, -1);
    const TArdynHWClass* hw = main_.ArdynHW();
    const TfmOptions* options = main_.options_;
    const TWindowSettings& w = main_.windowSettings();
    TNetworkManager& network = main_.NetworkManager();
    const auto is = [&](const char* n) { return name == QLatin1String(n); };
    if (is("record_destination"))
        return remoteListItem(main_.cbRecDest, hw ? hw->RecDest : -1);
    if (is("record_file"))
        return w.RecFileName;
    if (is("record_address"))
        return QString::fromStdString(network.Getip());
    if (is("language"))
        return remoteListItem(options ? options->cbLang : nullptr, ctx_.UiLanguage == 1 ? 1 : 0);
    if (is("show_clock_warnings"))
        return ctx_.ShowClkWarnings;
    if (is("software_test_signal"))
        return main_.softwareTestSignal();
    if (is("default_board"))
        return main_.settings().UseDefaultDev;
    if (is("network_protocol"))
        return network.getMode() == TNetworkManager::Udp ? QStringLiteral("udp") : QStringLiteral("tcp");
    if (is("network_role"))
        return network.getMode() == TNetworkManager::Server ? QStringLiteral("server") : QStringLiteral("client");
    if (is("network_port"))
        return network.Getport();
    if (is("network_timeout"))
        return network.GetconnectionTimeout();
    if (is("network_bind"))
        return main_.settings().BindAddress;
    if (is("network_allowed"))
        return main_.settings().AllowedHosts;
    if (is("snr_kind"))
        return remoteListItem(options ? options->cbSNRKind : nullptr, hw ? hw->SNRKind : -1);
    if (is("demodulator_mode"))
        return remoteListItem(options ? options->cbDemMode : nullptr, hw ? hw->DemMode : -1);
    if (is("agc2_limit"))
        return hw ? QJsonValue(hw->ARU2.Limit) : QJsonValue();
    if (is("point_colour"))
        return remoteListItem(options ? options->ColorBox2 : nullptr, colourIndex(options ? options->ColorBox2 : nullptr, w.PointColor));
    if (is("background_colour"))
        return remoteListItem(options ? options->ColorBox1 : nullptr, colourIndex(options ? options->ColorBox1 : nullptr, w.BGColor));
    if (is("fleet_servers"))
        return main_.settings().FleetServers;
    if (is("fleet_station"))
        return main_.settings().FleetStation;
    if (is("fleet_credentials"))
        return main_.settings().FleetCredentials;
    if (is("fleet_nkey"))
        return main_.settings().FleetNKey;
    if (is("signal_viewer"))
        return main_.settings().SignalPath;
    if (is("bitflow_viewer"))
        return main_.settings().BitFlowPath;
    return QJsonValue(QJsonValue::Undefined);
}

QJsonObject TRemoteConsole::stationValues() const {
    QJsonObject v;
    for (const TSettingItem& item : settingsRegistry()) {
        if (item.perChannel)
            continue;
        const QJsonValue value = stationValue(QString::fromLatin1(item.name));
        if (!value.isUndefined())
            v.insert(QString::fromLatin1(item.name), value);
    }
    return v;
}

QJsonObject TRemoteConsole::list(const TRemoteRequest& request) const {
    QJsonArray items;
    const TStationModel& model = main_.stationModel();
    for (const TStationItem& item : model.items())
        items.append(describeItem(item));
    for (const TSettingItem& item : settingsRegistry()) {
        if (model.find(QString::fromLatin1(item.name), item.perChannel))
            continue;
        QJsonObject o{{QStringLiteral("name"), QString::fromLatin1(item.name)},
                      {QStringLiteral("window"), QString::fromLatin1(item.window)},
                      {QStringLiteral("control"), QString::fromLatin1(item.control)},
                      {QStringLiteral("kind"), settingKindName(item.kind)},
                      {QStringLiteral("channel"), item.perChannel},
                      {QStringLiteral("range"), QString::fromUtf8(item.range)},
                      {QStringLiteral("key"), QString::fromLatin1(item.key)}};
        if (*item.check)
            o.insert(QStringLiteral("check"), QString::fromUtf8(item.check));
        if (*item.boardCall)
            o.insert(QStringLiteral("boardCall"), QString::fromLatin1(item.boardCall));
        if (item.words)
            o.insert(QStringLiteral("words"), QJsonArray::fromStringList(QString::fromLatin1(item.words).split(QLatin1Char('|'))));
        items.append(o);
    }
    QJsonObject answer = remoteAnswer(request.id, true);
    answer.insert(QStringLiteral("items"), items);
    return answer;
}

QJsonObject TRemoteConsole::setStation(const TRemoteRequest& request, const QString& given, const QJsonValue& value) {
    if (const TStationItem* item = main_.stationModel().find(given, false)) {
        if (value.isUndefined() || value.isNull() || value.isArray() || value.isObject())
            return remoteError(request.id, QStringLiteral("\"value\" is a number, a text or true/false"));
        return setModelItem(request, *item, -1, value);
    }
    const TSettingItem* item = settingItem(given, false);
    if (!item) {
        QStringList names;
        for (const TSettingItem& i : settingsRegistry()) {
            if (!i.perChannel)
                names << QString::fromLatin1(i.name);
        }
        return remoteError(request.id, QStringLiteral("no station field \"%1\" (fields: %2)")
                                           .arg(given, names.join(QStringLiteral(", "))));
    }
    const QString field = QString::fromLatin1(item->name);
    if (value.isUndefined() || value.isNull() || value.isArray() || value.isObject())
        return remoteError(request.id, QStringLiteral("\"value\" is a number, a text or true/false"));
    const QString window = QString::fromLatin1(item->window);
    QWidget* host = settingWindow(window);
    if (!host)
        return remoteError(request.id, QStringLiteral("\"%1\" has no window here").arg(field));

    // The software test signal is the board's at once.
    if (field == QLatin1String("software_test_signal")) {
        const auto on = remoteBool(value);
        if (!on)
            return remoteError(request.id, QStringLiteral("\"%1\" is true or false").arg(field));
        main_.setSoftwareTestSignal(*on);
        QJsonObject answer = remoteAnswer(request.id, true);
        answer.insert(QStringLiteral("field"), field);
        answer.insert(QStringLiteral("value"), stationValue(field));
        return answer;
    }
    // The options window is filled from what the console holds when it
    // opens, and applies with its button; one the operator has open is his.
    const bool options = window == QLatin1String("options");
    if (options) {
        if (host->isVisible())
            return remoteError(request.id, QStringLiteral("the options window is open at the station; nothing changed"));
        // Its menu item is locked while a display holds the board's I/Q
        // output: then it does not open, and nothing may be applied from
        // controls it has not filled.
        main_.mConfig->trigger();
        if (!host->isVisible())
            return remoteError(request.id, QStringLiteral("the options window cannot be opened now (its menu item is "
                                                          "locked while a display is open); nothing changed"));
    }
    const auto closeOptions = [&] {
        if (options && host->isVisible())
            host->close();
    };

    const QString refusal = setSettingControl(host, *item, value, TTyping::WithEnter);
    if (!refusal.isEmpty()) {
        closeOptions();
        return remoteError(request.id, refusal);
    }
    if (options) {
        main_.options_->BitBtn2Click();
        // A value Apply refused keeps the window open (its message says why): nothing is applied.
        if (host->isVisible()) {
            closeOptions();
            return remoteError(request.id, QStringLiteral("the options window did not take \"%1\"; nothing changed").arg(field));
        }
    }
    QJsonObject answer = remoteAnswer(request.id, true);
    answer.insert(QStringLiteral("field"), field);
    answer.insert(QStringLiteral("value"), stationValue(field));
    return answer;
}

} // namespace ardyn
