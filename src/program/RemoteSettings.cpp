// The control socket's station settings: every item of the settings
// registry that belongs to no channel, read from what the console holds
// and set through its window's control as the operator sets it (typed key
// by key and Enter, a list item chosen, a box or button clicked), then the
// window's own apply (the options window's Apply button), so the same
// checks, messages and board calls follow.

#include "program/RemoteConsole.h"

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

QWidget* TRemoteConsole::settingWindow(const QString& window) const {
    if (window == QLatin1String("main"))
        return &main_;
    if (window == QLatin1String("options"))
        return main_.optionsWindow();
    if (window == QLatin1String("sync"))
        return main_.syncWindow();
    if (window == QLatin1String("spectrum"))
        return main_.spectrumWindow();
    if (window == QLatin1String("panorama"))
        return main_.panoramaWindow();
    if (window == QLatin1String("vector"))
        return main_.vectorWindow();
    return burstWindow(window);
}

QJsonValue TRemoteConsole::stationValue(const QString& name) const {
    const TStationItem* item = main_.stationModel().find(name, false);
    return item ? answeredValue(*item, -1) : QJsonValue(QJsonValue::Undefined);
}

QJsonObject TRemoteConsole::stationValues() const {
    QJsonObject v;
    for (const TStationItem& item : main_.stationModel().items()) {
        if (!item.perChannel && (!item.present || item.present(-1)))
            v.insert(item.name, answeredValue(item, -1));
    }
    return v;
}

QJsonObject TRemoteConsole::list(const TRemoteRequest& request) const {
    QJsonArray items;
    for (const TStationItem& item : main_.stationModel().items())
        items.append(describeItem(item));
    QJsonObject answer = remoteAnswer(request.id, true);
    answer.insert(QStringLiteral("items"), items);
    return answer;
}

QJsonObject TRemoteConsole::setStation(const TRemoteRequest& request, const QString& given, const QJsonValue& value) {
    const TStationItem* item = main_.stationModel().find(given, false);
    if (!item) {
        QStringList names;
        for (const TStationItem& i : main_.stationModel().items()) {
            if (!i.perChannel)
                names << i.name;
        }
        return remoteError(request.id, QStringLiteral("no station field \"%1\" (fields: %2)")
                                           .arg(remoteShownName(given), names.join(QStringLiteral(", "))));
    }
    if (value.isUndefined() || value.isNull() || value.isArray() || value.isObject())
        return remoteError(request.id, QStringLiteral("\"value\" is a number, a text or true/false"));
    return setModelItem(request, *item, -1, value);
}

} // namespace ardyn
