#pragma once

#include "platform/ConfinedPath.h"

// The console's side of the control socket: each request drives the main
// window's own controls and handlers, so a remote change meets the same
// checks, messages and board calls as the operator's. A request on a
// channel makes it the current channel first, as a click on the channel
// list does. Values that the window would replace by a default or a limit
// are refused while a request runs, and nothing is stored.

#include "remote/RemoteServer.h"

#include <QJsonObject>
#include <QStringList>

#include <functional>

class QWidget;

namespace ardyn {

struct TStationItem;

class AppContext;
class TfmMain;
struct TBurstRow;
struct TSettingItem;

class TRemoteConsole : public IRemoteConsole {
public:
    // serial: the board's serial number as the status reports it.
    TRemoteConsole(AppContext& ctx, TfmMain& main, QString serial)
        : ctx_(ctx), main_(main), serial_(std::move(serial)) {}
    QJsonObject run(const TRemoteRequest& request) override;

    // The field names a request may use, in the order "get" lists them.
    static QStringList fieldNames();
    // The recording's start or stop as the fleet tells it: destination,
    // file, channels, and at the stop each channel's size and losses.
    QJsonObject recordingEvent(bool started) const;
    // How the fleet's link stands, for the status (unset: no fleet).
    std::function<QJsonObject()> fleetState;
    // A burst list row as the "burst" event carries it (NaN measures as null).
    static QJsonObject burstEvent(const TBurstRow& row, int channel);

private:
    QJsonObject status(const TRemoteRequest& request);
    QJsonObject get(const TRemoteRequest& request);
    QJsonObject set(const TRemoteRequest& request);
    QJsonObject recordStart(const TRemoteRequest& request);
    QJsonObject recordStop(const TRemoteRequest& request);
    QJsonObject configLoad(const TRemoteRequest& request);
    QJsonObject configSave(const TRemoteRequest& request);
    // Opens the burst list as its menu item does (the constellation window
    // with the list shown).
    QJsonObject bursts(const TRemoteRequest& request);
    // The channel a request names (1-based "channel"); -1 with an error text.
    int channelOf(const TRemoteRequest& request, QString& error) const;
    QJsonObject channelValues(int channel) const;
    // A model item's value as answered: a list item as its id and text.
    static QJsonValue answeredValue(const TStationItem& item, int channel);
    // A set of a model item: the model's checks and apply path.
    QJsonObject setModelItem(const TRemoteRequest& request, const TStationItem& item, int channel, const QJsonValue& value);
    // The station's own settings (no channel): the settings registry's
    // items of the options, synchronisation and display windows.
    QJsonObject stationValues() const;
    // One of them (undefined for an unknown name).
    QJsonValue stationValue(const QString& name) const;
    // The window of a registry item's window name.
    QWidget* settingWindow(const QString& window) const;
    // Every item of the settings registry with its kind, range and key.
    QJsonObject list(const TRemoteRequest& request) const;
    // RemoteActions.cpp: the displays opened and closed as their menu items
    // and close buttons do; what they show as numbers; the synchronisation's
    // buttons.
    QWidget* displayWindow(const QString& display) const;
    QJsonObject displayRequest(const TRemoteRequest& request, bool open);
    QJsonObject spectrumNumbers(const TRemoteRequest& request);
    QJsonObject panoramaNumbers(const TRemoteRequest& request);
    QJsonObject histogramResult(const TRemoteRequest& request);
    QJsonObject syncRequest(const TRemoteRequest& request, bool run);
    QJsonObject setStation(const TRemoteRequest& request, const QString& field, const QJsonValue& value);
    // RemoteBurstFormat.cpp: the burst-format windows (unique words,
    // A-TDMA, iDirect Evolution and Infinity; the histogram) by the
    // registry's window name (null: none of them).
    QWidget* burstWindow(const QString& window) const;
    QJsonObject recordingOf(int channel) const;
    // The station's folders: a remote client's file names lie in them; a
    // configuration's bare name lies in the data folder's "Userconfig", as
    // the menu's dialogs start there, a recording's in "Data".
    QString recordingsFolder() const;
    QStringList stationFolders() const;
    TConfinedPath configPath(const QString& name) const;
    // Makes the channel (0-based) the current one, as the channel list does.
    void select(int channel);

    AppContext& ctx_;
    TfmMain& main_;
    QString serial_;
};

} // namespace ardyn
