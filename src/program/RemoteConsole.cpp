/*
 * Carries out the control socket's requests on the open board: run() picks a handler by the
 * request's name, and the handler returns one JSON object, an answer or an error, with the
 * request's id. Handlers work through the main window, which leads to the board object, the
 * station model and the recording control. Channels count from 1 in the protocol and from 0 in the
 * code. File names from a client are checked against the station's folders before use. The two
 * event builders make the objects that report bursts and recordings without being answers to a
 * request.
 */
#include "program/RemoteConsole.h"

#include "display/BurstList.h"

#include "remote/RemoteArguments.h"

#include "app/AppContext.h"
#include "app/ModulationList.h"
#include "app/NumberText.h"
#include "capture/NetworkManager.h"
#include "capture/RecordingControl.h"
#include "console_logic/BoardNames.h"
#include "console_logic/CheckClass.h"
#include "console_logic/ProgramSettings.h"
#include "console_logic/StatusTexts.h"
#include "program/MainWindow.h"
#include "program/SettingsRegistry.h"
#include "platform/ConfinedPath.h"
#include "config/StorClassUnit.h"
#include "model/StationModel.h"
#include "device/DECUnit.h"
#include "sync/ui/SyncWindow.h"

#include <QDir>
#include <QFileInfo>
#include <QAction>
#include <QJsonArray>

#include <algorithm>
#include <cmath>

namespace ardyn {

namespace {

// The protocol's name of the item a control of the main window shows;
// empty when it shows none.
QString canonicalField(const QString& control) {
    const TSettingItem* f = settingItem(control, true);
    // An empty name lets set() fall back to the control's own name in its refusal.
    return f ? QString::fromLatin1(f->name) : QString();
}

// The value of a set: "value" as the client typed it in JSON, or
// "valueText", a command line's word, read by the item's kind (a number, a
// flag, else the text as it stands).
QJsonValue requestedValue(const QJsonObject& body, const TStationItem* item) {
    // "value" wins when both keys are given. With neither, value() gives Undefined, which set()
    // refuses for a channel's item.
    if (body.contains(QStringLiteral("value")) || !body.value(QStringLiteral("valueText")).isString())
        return body.value(QStringLiteral("value"));
    const QString text = body.value(QStringLiteral("valueText")).toString();
    // Without an item there is no kind to read the word by, so it stays text; set() reports the
    // unknown field later.
    if (!item)
        return text;
    switch (item->kind) {
    case TItemKind::Number:
    case TItemKind::Whole: {
        bool number = false;
        // Spaces around the number are dropped and the decimal sign is a point: " 12.5 " gives
        // 12.5, while "12,5" stays text. A Whole item gets its number as a double too, so 12.5 is
        // not refused at this step.
        const double v = text.trimmed().toDouble(&number);
        return number ? QJsonValue(v) : QJsonValue(text);
    }
    case TItemKind::Flag:
        // Only these two lower-case words become a flag; "True" or "1" stays text.
        if (text == QLatin1String("true") || text == QLatin1String("false"))
            return text == QLatin1String("true");
        return text;
    // These kinds keep the word exactly as written, so "0012" does not lose its leading zeros by
    // becoming the number 12.
    case TItemKind::Hex:
    case TItemKind::List:
    case TItemKind::Text:
        break;
    }
    return text;
}

} // namespace

// Names of the per-channel items only, in the registry's order; get() and set() list them when a
// field is unknown.
QStringList TRemoteConsole::fieldNames() {
    QStringList names;
    for (const TSettingItem& f : settingsRegistry()) {
        if (f.perChannel)
            names << QString::fromLatin1(f.name);
    }
    return names;
}

QJsonObject TRemoteConsole::run(const TRemoteRequest& request) {
    // This test comes before every handler because they use ArdynHW() without a null test of their
    // own.
    if (!main_.remoteReady())
        return remoteError(request.id, QStringLiteral("no board is open"));
    // Names are compared whole and with their case, so "Status" falls through to the unknown
    // request at the end.
    const QString& what = request.request;
    if (what == QLatin1String("status"))
        return status(request);
    if (what == QLatin1String("get"))
        return get(request);
    if (what == QLatin1String("set"))
        return set(request);
    if (what == QLatin1String("record.start"))
        return recordStart(request);
    if (what == QLatin1String("record.stop"))
        return recordStop(request);
    if (what == QLatin1String("config.load"))
        return configLoad(request);
    if (what == QLatin1String("config.save"))
        return configSave(request);
    if (what == QLatin1String("bursts"))
        return bursts(request);
    if (what == QLatin1String("list"))
        return list(request);
    // Opening and closing share one handler; the flag is true for opening.
    if (what == QLatin1String("display.open") || what == QLatin1String("display.close"))
        return displayRequest(request, what == QLatin1String("display.open"));
    if (what == QLatin1String("spectrum"))
        return spectrumNumbers(request);
    if (what == QLatin1String("panorama"))
        return panoramaNumbers(request);
    if (what == QLatin1String("histogram"))
        return histogramResult(request);
    if (what == QLatin1String("sync.connect") || what == QLatin1String("sync.run"))
        return syncRequest(request, what == QLatin1String("sync.run"));
    return remoteError(request.id, QStringLiteral("unknown request \"%1\"").arg(what));
}

// Opens the burst list and answers which channel is current. No bursts are in this answer, since
// burstEvent turns each row into an object of its own, and a "channel" in the request is not read.
QJsonObject TRemoteConsole::bursts(const TRemoteRequest& request) {
    QAction* open = main_.viewAction(QStringLiteral("bursts"));
    if (!open->isEnabled() || !main_.viewMenuEnabled())
        return remoteError(request.id, QStringLiteral("the burst list cannot be opened now (an I/Q recording holds the I/Q output)"));
    open->trigger();
    QJsonObject answer = remoteAnswer(request.id, true);
    answer.insert(QStringLiteral("mode"), QStringLiteral("follow"));
    answer.insert(QStringLiteral("channel"), main_.ArdynHW()->currentChannel() + 1);
    return answer;
}

QJsonObject TRemoteConsole::burstEvent(const TBurstRow& row, int channel) {
    // JSON has no NaN, so a measure that was not made is answered as null. Rounding a NaN gives
    // NaN again, so the test still works on the rounded value.
    const auto number = [](double v) { return std::isnan(v) ? QJsonValue() : QJsonValue(v); };
    // Power, MER and EVM keep two decimals (12.3456 gives 12.35) and the offset one (123.46 gives
    // 123.5). The counters are widened to qint64 because QJsonValue takes signed integers.
    return QJsonObject{{QStringLiteral("channel"), channel + 1},
                       {QStringLiteral("number"), static_cast<qint64>(row.number)},
                       {QStringLiteral("start"), burstUtcText(row.utcMs)},
                       {QStringLiteral("position"), static_cast<qint64>(row.position)},
                       {QStringLiteral("symbols"), static_cast<qint64>(row.symbols)},
                       {QStringLiteral("power_dbfs"), number(std::round(row.measures.powerDbfs * 100) / 100)},
                       {QStringLiteral("mer_db"), number(std::round(row.measures.merDb * 100) / 100)},
                       {QStringLiteral("evm_percent"), number(std::round(row.measures.evmPercent * 100) / 100)},
                       {QStringLiteral("offset_hz"), number(std::round(row.measures.offsetHz * 10) / 10)},
                       {QStringLiteral("end_marked"), row.endMarked}};
}

int TRemoteConsole::channelOf(const TRemoteRequest& request, QString& error) const {
    // The result counts from 0, and -1 means that the channel was refused and "error" says why.
    // Callers have to test for a negative result before they use it as an index.
    return readRemoteChannel(request.body, ctx_.dev.ChannelCount, error).value_or(-1);
}

void TRemoteConsole::select(int channel) {
    // This moves the window's own current channel, and nothing here moves it back after the
    // request.
    main_.makeChannelCurrent(channel);
}

QJsonObject TRemoteConsole::channelValues(int channel) const {
    QJsonObject v;
    for (const TStationItem& item : main_.stationModel().items()) {
        // An item without a "present" function belongs to every channel. One whose function says
        // no is left out, so get() refuses it just like an unknown name.
        if (item.perChannel && (!item.present || item.present(channel)))
            v.insert(item.name, answeredValue(item, channel));
    }
    return v;
}

QJsonValue TRemoteConsole::answeredValue(const TStationItem& item, int channel) {
    // An item that has no getter is answered as null.
    const QJsonValue value = item.get ? item.get(channel) : QJsonValue();
    if (item.kind != TItemKind::List)
        return value;
    QString text;
    // An item without an entries function is walked as an empty list. An id that matches no entry
    // is still answered, with an empty text, and among equal ids the last entry gives the text.
    for (const TListEntry& e : item.entries ? item.entries() : std::vector<TListEntry>{}) {
        if (e.id == value.toString())
            text = e.text;
    }
    return QJsonObject{{QStringLiteral("id"), value}, {QStringLiteral("text"), text}};
}

// Runs every refusal before the one call that changes something, model.set(), so a refused request
// leaves the item as it was. Both the channel's items and the station's can pass through; only the
// former get a "channel" in the answer.
QJsonObject TRemoteConsole::setModelItem(const TRemoteRequest& request, const TStationItem& item, int channel,
                                         const QJsonValue& value) {
    if (item.stationReach && request.overBus)
        return remoteError(request.id, QStringLiteral("\"%1\" is not set over the fleet's bus (it could cut the station "
                                                      "off); set it at the station or over its control socket")
                                           .arg(item.name));
    // A burst-format window (or the packet statistics) the operator has open
    // is his: its unsaved edits are not replaced under his hands.
    if (item.window == QLatin1String("uw") || item.window == QLatin1String("atdma") ||
        item.window == QLatin1String("idirect") || item.window == QLatin1String("infinity")) {
        // All five windows are asked, not only the item's own: a "uw" item is refused while the
        // "idirect" window is open too.
        for (const char* name : {"uw", "atdma", "idirect", "infinity", "histogram"}) {
            const QWidget* w = burstWindow(QString::fromLatin1(name));
            // Without burst windows the pointer is null, and there are no edits to protect.
            if (w && w->isVisible())
                return remoteError(request.id, QStringLiteral("the %1 window is open at the station; nothing changed")
                                                   .arg(QString::fromLatin1(name)));
        }
    }
    // A file a remote client names lies in the station's folders.
    if (item.namesFile && value.isString()) {
        // The check applies to text values only, and it stands before the set so that a name
        // outside the folders never reaches the model.
        const TConfinedPath confined = confinedPath(value.toString(), recordingsFolder(), stationFolders());
        if (!confined.error.isEmpty())
            return remoteError(request.id, confined.error + QStringLiteral("; nothing changed"));
    }
    const TSetOutcome outcome = main_.stationModel().set(item.name, channel, value);
    // The model's own message is passed on, so its wording is what the client reads.
    if (!outcome.ok)
        return remoteError(request.id, outcome.message);
    QJsonObject answer = remoteAnswer(request.id, true);
    if (item.perChannel)
        answer.insert(QStringLiteral("channel"), channel + 1);
    answer.insert(QStringLiteral("field"), item.name);
    // The value is read back through the item's getter, so the client sees what the item now
    // holds, in the same form that get() answers, and not an echo of what it sent.
    answer.insert(QStringLiteral("value"), answeredValue(item, channel));
    answer.insert(QStringLiteral("applied"), true);
    return answer;
}

QJsonObject TRemoteConsole::recordingOf(int channel) const {
    QJsonObject r;
    const TArdynHWClass& hw = *main_.ArdynHW();
    r.insert(QStringLiteral("enabled"), hw.RecordEnabled[static_cast<std::size_t>(channel)]);
    // Without a recording control the answer holds "enabled" alone; the two counters are left out,
    // not set to zero.
    if (const TRecordingControl* recording = main_.recording()) {
        const auto c = static_cast<std::uint8_t>(channel);
        // A negative size is answered as 0, so the client never sees bytes below zero.
        r.insert(QStringLiteral("recordedBytes"), static_cast<qint64>(std::max<std::int64_t>(recording->recordedSize(c), 0)));
        r.insert(QStringLiteral("lostBuffers"), static_cast<qint64>(recording->lostBuffers(c)));
    }
    return r;
}

// Gathers the whole state in one answer. A board read that fails does not end the request: its
// error code goes in beside the other values and the remaining reads still run.
QJsonObject TRemoteConsole::status(const TRemoteRequest& request) {
    TArdynHWClass& hw = *main_.ArdynHW();
    const TDeviceState& dev = ctx_.dev;
    QJsonObject answer = remoteAnswer(request.id, true);
    answer.insert(QStringLiteral("board"),
                  QJsonObject{{QStringLiteral("type"), boardTypeName(dev.DeviceTypeCode)},
                              {QStringLiteral("typeCode"), dev.DeviceTypeCode},
                              {QStringLiteral("displayName"), boardTypeText(ctx_.Strings, dev.DeviceTypeCode)},
                              {QStringLiteral("serial"), serial_},
                              {QStringLiteral("demo"), ctx_.launch.DemoMode}});
    answer.insert(QStringLiteral("mode"), tdmaModeName(dev.CurrentTdmaMode));
    answer.insert(QStringLiteral("channelCount"), dev.ChannelCount);
    answer.insert(QStringLiteral("currentChannel"), hw.currentChannel() + 1);

    // The reads of the status timers, for every channel; a failing read is
    // said in the answer (the window reports it on its own timers).
    std::array<TSyncStatusRecord, kMaxChannels> records{};
    // One call fills the records of all channels. If it fails, each channel gets a null "lock"
    // with the same error code.
    const std::int32_t syncStatus = hw.readSyncStatus(records);
    QJsonArray channels;
    QJsonObject agc1;
    // The second bound keeps the index inside "records", which has kMaxChannels places whatever
    // channel count the board reports.
    for (int ch = 0; ch < dev.ChannelCount && ch < kMaxChannels; ++ch) {
        const auto c = static_cast<std::uint8_t>(ch);
        QJsonObject entry;
        entry.insert(QStringLiteral("channel"), ch + 1);
        if (syncStatus != 0) {
            entry.insert(QStringLiteral("lock"), QJsonValue());
            entry.insert(QStringLiteral("lockError"), syncStatus);
        } else {
            const TSyncStatusRecord& record = records[c];
            // In the tmDirectWay mode the record's first flag alone decides; in the other modes
            // lockFlag picks the flag by board type and mode.
            const bool locked = dev.CurrentTdmaMode == tmDirectWay ? record.flags[0] != 0
                                                                    : lockFlag(record, dev.DeviceTypeCode, dev.CurrentTdmaMode) != 0;
            entry.insert(QStringLiteral("lock"), locked);
        }
        double ber = 0;
        // Zero means success for these board reads. On failure "ber" is null, so an unread rate
        // cannot be taken for a rate of 0.
        if (const std::int32_t berStatus = hw.readBER(c, ber); berStatus != 0) {
            entry.insert(QStringLiteral("ber"), QJsonValue());
            entry.insert(QStringLiteral("berError"), berStatus);
        } else {
            entry.insert(QStringLiteral("ber"), ber);
        }
        // ReadARU returns only a status and leaves its values in hw.ARUStatus, so they have to be
        // taken right after the call, before the next channel's read writes there again.
        if (const std::int32_t gainStatus = hw.ReadARU(c); gainStatus != 0) {
            entry.insert(QStringLiteral("agc2"), QJsonValue());
            entry.insert(QStringLiteral("gainError"), gainStatus);
        } else {
            const TARUStatus& g = hw.ARUStatus;
            entry.insert(QStringLiteral("agc2"), g.ARU2[c]);
            // The converter type chooses the pair of fields: type 2 still reads ARU1Hard and
            // ARU1Soft, type 3 reads the NewLConv ones.
            const bool newConverter = hw.LCType > 2;
            // "agc1" stands once in the answer, outside the channels, and each good read replaces
            // it. With four channels of which the last fails, it holds what was read with the
            // third; if all fail, it stays an empty object.
            agc1 = QJsonObject{{QStringLiteral("hard"), newConverter ? g.ARU1Hard_NewLConv : g.ARU1Hard},
                               {QStringLiteral("soft"), newConverter ? g.ARU1Soft_NewLConv : g.ARU1Soft},
                               {QStringLiteral("overload"), g.GC1Overload}};
        }
        entry.insert(QStringLiteral("carrier"), hw.CarrFreq[c]);
        entry.insert(QStringLiteral("clock"), hw.ClockFreq[c]);
        entry.insert(QStringLiteral("recording"), recordingOf(ch));
        channels.append(entry);
    }
    answer.insert(QStringLiteral("agc1"), agc1);
    answer.insert(QStringLiteral("channels"), channels);

    QJsonObject temperatures;
    std::int32_t decoderCelsius = 0;
    // The two temperatures fail independently of each other. A failed one has no null value here:
    // its key is replaced by "decoderError" or "fpgaError" with the code.
    if (const std::int32_t s = hw.ReadDECTemperature(decoderCelsius); s == 0)
        temperatures.insert(QStringLiteral("decoder"), decoderCelsius);
    else
        temperatures.insert(QStringLiteral("decoderError"), s);
    float fpgaCelsius = 0;
    if (const std::int32_t s = hw.readFPGATemp(fpgaCelsius); s == 0)
        temperatures.insert(QStringLiteral("fpga"), static_cast<double>(fpgaCelsius));
    else
        temperatures.insert(QStringLiteral("fpgaError"), s);
    answer.insert(QStringLiteral("temperatures"), temperatures);

    // The destination index is held at 2 at most, so a larger RecDest takes the third name and
    // does not read past it.
    answer.insert(QStringLiteral("recording"),
                  QJsonObject{{QStringLiteral("running"), main_.recordingRuns()},
                              {QStringLiteral("destination"), QString::fromLatin1(kRemoteDestinations[std::min<int>(hw.RecDest, 2)])},
                              {QStringLiteral("file"), main_.recordFileName()}});
    const TNetworkManager& network = main_.NetworkManager();
    QJsonArray streams;
    // The I/Q stream itself is included, and a status stands at its stream's number in the array,
    // so the order must stay as it is.
    for (int stream = 0; stream <= TNetworkManager::kIqStream; ++stream)
        streams.append(network.getStatus(stream));
    answer.insert(QStringLiteral("network"),
                  QJsonObject{{QStringLiteral("mode"), network.getMode()},
                              {QStringLiteral("modeText"), ctx_.Strings.getNwModeStr(network.getMode())},
                              {QStringLiteral("status"), streams}});
    // A box at the station that waits for someone to answer it.
    answer.insert(QStringLiteral("messagesWaiting"), ctx_.messageTakeover().openBox() ? 1 : 0);
    // fleetState is an optional callback. When none is set, the key is missing from the answer,
    // which differs from a null value.
    if (fleetState)
        answer.insert(QStringLiteral("fleet"), fleetState());
    return answer;
}

// Describes a recording at its start or stop. Unlike the request handlers it may be called without
// a board or a recording control, and then the event carries only its kind.
QJsonObject TRemoteConsole::recordingEvent(bool started) const {
    QJsonObject event{{QStringLiteral("event"), started ? QStringLiteral("start") : QStringLiteral("stop")}};
    const TArdynHWClass* hw = main_.ArdynHW();
    const TRecordingControl* recording = main_.recording();
    if (!hw || !recording)
        return event;
    // These words differ from the ones recordStart gives the station model ("file", "shmem",
    // "network"), so the two tables cannot be merged without changing what clients read.
    static const char* const kDestinations[] = {"file", "shm", "host"};
    event.insert(QStringLiteral("destination"),
                 QString::fromLatin1(hw->RecDest < 3 ? kDestinations[hw->RecDest] : "file"));
    QJsonArray channels;
    for (const std::uint8_t c : recording->channelsToRecord()) {
        // The recording's own index c need not be the board's channel, so recordedChannel()
        // translates it before 1 is added for the protocol.
        QJsonObject entry{{QStringLiteral("channel"), recording->recordedChannel(c) + 1}};
        // Each channel's own file, as the recording names it.
        if (hw->RecDest == rdFile)
            entry.insert(QStringLiteral("file"), TRecordingControl::channelFileName(main_.recordFileName(), c,
                                                                                    ctx_.dev.MultiChannelDmd));
        // Sizes and losses are final only at the stop, so the start event leaves them out.
        // stoppedSize() is used because the running size starts again at the stop.
        if (!started) {
            entry.insert(QStringLiteral("recordedBytes"), static_cast<qint64>(recording->stoppedSize(c)));
            entry.insert(QStringLiteral("lostBuffers"), static_cast<qint64>(recording->lostBuffers(c)));
        }
        channels.append(entry);
    }
    event.insert(QStringLiteral("channels"), channels);
    return event;
}

QJsonObject TRemoteConsole::get(const TRemoteRequest& request) {
    // Without a channel: the station's own settings.
    if (!request.body.contains(QStringLiteral("channel"))) {
        const QJsonObject values = stationValues();
        QJsonObject answer = remoteAnswer(request.id, true);
        const QString field = request.body.value(QStringLiteral("field")).toString();
        // A missing "field", an empty one and one that is not text all read as empty here, and
        // each gets the full set of station values.
        if (field.isEmpty()) {
            answer.insert(QStringLiteral("station"), values);
            return answer;
        }
        if (!values.contains(field))
            return remoteError(request.id, QStringLiteral("no station field \"%1\" (fields: %2)")
                                               .arg(remoteShownName(field), values.keys().join(QStringLiteral(", "))));
        answer.insert(QStringLiteral("field"), field);
        answer.insert(QStringLiteral("value"), values.value(field));
        return answer;
    }
    QString error;
    const int channel = channelOf(request, error);
    if (channel < 0)
        return remoteError(request.id, error);
    // All values of the channel are read even for a single field, so one lookup in this object
    // tells both whether the item exists and whether this channel has it.
    const QJsonObject values = channelValues(channel);
    QJsonObject answer = remoteAnswer(request.id, true);
    answer.insert(QStringLiteral("channel"), channel + 1);
    const QJsonValue given = request.body.value(QStringLiteral("field"));
    // Stricter than the station's branch: only a missing "field" asks for all values. An empty
    // text or a number given as "field" is refused below.
    if (given.isUndefined()) {
        answer.insert(QStringLiteral("values"), values);
        return answer;
    }
    // Items by their protocol names only (a control's name is no item).
    const QString field = given.toString();
    if (field.isEmpty() || !values.contains(field))
        return remoteError(request.id, QStringLiteral("no field \"%1\" here (fields: %2)")
                                           .arg(remoteShownName(field), fieldNames().join(QStringLiteral(", "))));
    answer.insert(QStringLiteral("field"), field);
    answer.insert(QStringLiteral("value"), values.value(field));
    return answer;
}

QJsonObject TRemoteConsole::set(const TRemoteRequest& request) {
    // Without a channel the item is looked up with false as find()'s second argument, and with
    // true further down; the word in "valueText" has to be read by the kind of the item that this
    // branch will set.
    if (!request.body.contains(QStringLiteral("channel")))
        return setStation(request, request.body.value(QStringLiteral("field")).toString(),
                          requestedValue(request.body, main_.stationModel().find(
                                                           request.body.value(QStringLiteral("field")).toString(), false)));
    QString error;
    const int channel = channelOf(request, error);
    if (channel < 0)
        return remoteError(request.id, error);
    const QString given = request.body.value(QStringLiteral("field")).toString();
    const TStationItem* modelItem = main_.stationModel().find(given, true);
    const QJsonValue value = requestedValue(request.body, modelItem);
    // Only single values pass. Undefined appears here when the request has neither "value" nor a
    // text in "valueText".
    if (value.isUndefined() || value.isNull() || value.isArray() || value.isObject())
        return remoteError(request.id, QStringLiteral("\"value\" is a number, a text or true/false"));
    // Text the operator is typing into a field at the station is not
    // replaced under his hands (by this value, or by a change of channel).
    if (QString typing; main_.operatorIsTyping(&typing)) {
        const QString name = canonicalField(typing);
        return remoteError(request.id, QStringLiteral("the operator is editing \"%1\" at the station; nothing changed")
                                           .arg(name.isEmpty() ? typing : name));
    }
    // The item is looked at only after the typing test, so while the operator types, even an
    // unknown field is answered with that refusal.
    if (modelItem)
        return setModelItem(request, *modelItem, channel, value);
    return remoteError(request.id, QStringLiteral("no field \"%1\" (fields: %2)")
                                       .arg(remoteShownName(given), fieldNames().join(QStringLiteral(", "))));
}

// Works in three stages: it reads and checks the arguments, puts them into the window and the
// station model, then starts the recording and reads back what really runs. The order matters
// because the later stages use the window's state and not the request, so a setting the client
// leaves out keeps its present value.
QJsonObject TRemoteConsole::recordStart(const TRemoteRequest& request) {
    const QJsonObject& body = request.body;
    if (main_.recordingRuns())
        return remoteError(request.id, QStringLiteral("a recording runs"));
    if (!main_.recordingCanStart())
        return remoteError(request.id, QStringLiteral("a recording cannot start now"));
    // Everything is read before anything is changed.
    QString error;
    // The limits come from the board and the window as they are now, so readRecordStart judges the
    // numbers without knowing either.
    TRecordStartLimits limits;
    limits.channelCount = ctx_.dev.ChannelCount;
    limits.formatCount = main_.recordFormatCount();
    limits.tarvoChannels = main_.tarvoChannelCount();
    const std::optional<TRecordStartArguments> args = readRecordStart(body, limits, error);
    if (!args)
        return remoteError(request.id, error);
    // A remote client's name lies in the station's folders.
    if (args->name) {
        // The name is checked before the folder is made, so a refused name creates nothing on the
        // disk.
        const TConfinedPath confined = confinedPath(*args->name, recordingsFolder(), stationFolders());
        if (!confined.error.isEmpty())
            return remoteError(request.id, confined.error + QStringLiteral("; nothing changed"));
        QDir().mkpath(recordingsFolder());
    }
    const int format = args->format;
    const int destination = args->destination;
    const std::optional<std::array<bool, 8>>& channels = args->channels;
    // -2 means that no size was asked for, and a negative index from the lookup means that the
    // size is unknown. After this block any index of 0 or more is a size that was both asked for
    // and found.
    int bufferIndex = -2;
    if (args->bufferSize) {
        bufferIndex = main_.recordBufferSizeIndex(*args->bufferSize);
        if (bufferIndex < 0)
            return remoteError(request.id, QStringLiteral("\"bufferSize\" is 131072, 65536, 32768, 16384 or 8192"));
    }
    const int tarvo = args->tarvoChannel;
    const std::optional<bool> overwrite = args->overwrite;
    const std::optional<bool> delayed = args->delayed;
    const int delayedSizeIndex = args->delayedSizeIndex;

    // One I/Q or ADC recording at a time: the board has one I/Q output. A
    // board with one data channel records one channel, the current one.
    if (channels) {
        std::vector<int> asked;
        for (int ch = 0; ch < 8; ++ch)
            if ((*channels)[static_cast<std::size_t>(ch)])
                asked.push_back(ch);
        // The count matters, not the channel numbers: on such a board one asked channel passes,
        // and it is made current below.
        if (!ctx_.dev.MultiChannelDmd && asked.size() > 1)
            return remoteError(request.id, QStringLiteral("this board records one channel at a time (the current "
                                                          "channel): ask for one channel"));
        if (ctx_.dev.MultiChannelDmd && asked.size() > 1) {
            int iqChannels = 0;
            // Each comparison adds 1 for a format from 0 to 2. Channels with formats 1 and 3 count
            // 1 and pass; formats 1 and 2 count 2 and are refused. A format in the request holds
            // for every asked channel, so format 1 with two channels counts 2.
            for (const int ch : asked)
                iqChannels += (format >= 0 ? format : main_.ArdynHW()->RecFormat[static_cast<std::size_t>(ch)]) <= 2;
            if (iqChannels > 1)
                return remoteError(request.id, QStringLiteral("ADC and I/Q recordings take one channel at a time "
                                                              "(the board has one I/Q output): ask for one channel"));
        }
        // With one data channel the board records its current channel, so the asked one has to
        // become current before "pages" is filled from it.
        if (!ctx_.dev.MultiChannelDmd && asked.size() == 1)
            select(asked.front());
    }
    // A buffer size belongs to the decoder's format: refused before anything changes.
    if (bufferIndex >= 0) {
        for (int ch = 0; ch < ctx_.dev.ChannelCount; ++ch) {
            // The channels that will be recorded are the ones the request names or, when it names
            // none, the ones already enabled.
            const bool recorded = channels ? (*channels)[static_cast<std::size_t>(ch)]
                                           : main_.ArdynHW()->RecordEnabled[static_cast<std::size_t>(ch)];
            // The request's format comes first. Otherwise the stored one counts, which lies at
            // index 0 for the whole board when there is one data channel.
            const int f = format >= 0 ? format
                                      : main_.ArdynHW()->RecFormat[ctx_.dev.MultiChannelDmd ? static_cast<std::size_t>(ch) : 0];
            if (recorded && f != 3)
                return remoteError(request.id, QStringLiteral("\"bufferSize\" belongs to the decoder format; nothing changed"));
        }
    }
    // The recording page's items set through the station model (the window
    // shows them), then the channels to record.
    TStationModel& model = main_.stationModel();
    // Returns an empty text on success and the model's message otherwise. Items of the station are
    // set with channel -1. Each call takes effect at once, and a later refusal does not take it
    // back.
    const auto setItem = [&](const char* name, int channel, const QJsonValue& v) {
        const TSetOutcome done = model.set(QString::fromLatin1(name), channel, v);
        return done.ok ? QString() : done.message;
    };
    static const char* const kDestinations[] = {"file", "shmem", "network"};
    // A negative destination means that none was asked for, and the one in the window stays. The
    // upper bound keeps the index inside the three names.
    if (destination >= 0 && destination < 3) {
        if (QString why = setItem("record_destination", -1, QString::fromLatin1(kDestinations[destination])); !why.isEmpty())
            return remoteError(request.id, why);
    }
    if (channels) {
        TArdynHWClass& hw = *main_.ArdynHW();
        // All eight flags are written, so a channel the request does not name is switched off. The
        // mask is set once the flags are complete, and the window is refreshed last.
        for (int ch = 0; ch < 8; ++ch)
            hw.RecordEnabled[static_cast<std::size_t>(ch)] = (*channels)[static_cast<std::size_t>(ch)];
        hw.setChannelMask();
        main_.UpdateFace();
    }
    // With one data channel per channel, format, buffer and shared-memory
    // channel belong to each recorded channel; otherwise to the board.
    std::vector<int> pages;
    if (ctx_.dev.MultiChannelDmd) {
        for (int ch = 0; ch < ctx_.dev.ChannelCount; ++ch) {
            if (main_.ArdynHW()->RecordEnabled[static_cast<std::size_t>(ch)])
                pages.push_back(ch);
        }
    } else {
        // The flags are not consulted here: the single page is the current channel, which an asked
        // channel has become by now.
        pages.push_back(main_.ArdynHW()->currentChannel());
    }
    const TStationItem* formats = model.find(QStringLiteral("record_format"), true);
    for (const int ch : pages) {
        // Each page is made current before its items are set, so the window ends on the last one:
        // with channels 1 and 3 recorded, it shows 3.
        select(ch);
        QString why;
        if (format >= 0 && formats) {
            // The request gives the format as a position in the list, while the model wants the
            // entry's id. Format 3 takes the fourth entry's id, and a position past the end is
            // refused.
            const std::vector<TListEntry> entries = formats->entries();
            why = format < static_cast<int>(entries.size())
                      ? setItem("record_format", ch, entries[static_cast<std::size_t>(format)].id)
                      : QStringLiteral("no such format");
        }
        // Each step runs only while "why" is empty, so the first failure stops the rest and its
        // message is the one answered.
        if (why.isEmpty() && args->bufferSize)
            why = setItem("record_buffer", ch, *args->bufferSize);
        if (why.isEmpty() && tarvo >= 0)
            why = setItem("record_tarvo_channel", ch, QString::number(tarvo));
        if (!why.isEmpty())
            return remoteError(request.id, why);
    }
    if (args->name) {
        if (QString why = setItem("record_file", -1, *args->name); !why.isEmpty())
            return remoteError(request.id, why);
    }
    if (args->address && main_.recordAddressEditable()) {
        if (QString why = setItem("record_address", -1, *args->address); !why.isEmpty())
            return remoteError(request.id, why);
    }
    // The delayed write of the session: the console's own flag, shown by its box.
    if (delayed)
        main_.setDelayedWrite(*delayed);
    // Index 0 is a valid size, so only a negative one means that the request left it out.
    if (delayedSizeIndex >= 0)
        main_.setDelayedWriteSizeIndex(delayedSizeIndex);

    // Files of an earlier recording are replaced only when the request says so.
    TRecordingControl::Page page;
    // The name is read back from the window, so the search for existing files covers a name given
    // in this request as well as one that was already there. It comes after the channels are set,
    // because channel files carry their own names.
    page.recFileName = main_.recordFileName();
    if (const QStringList existing = main_.recording()->existingFiles(page); !existing.isEmpty() && !*overwrite)
        return remoteError(request.id, QStringLiteral("the recording would replace existing files (%1); "
                                                      "say \"overwrite\": true to replace them")
                                           .arg(existing.join(QStringLiteral(", "))));
    main_.startRecordingReplacing(*overwrite);
    // The start gives no result of its own, so whether a recording now runs is the only sign that
    // it worked.
    if (!main_.recordingRuns())
        return remoteError(request.id, QStringLiteral("the recording did not start"));
    QJsonObject answer = remoteAnswer(request.id, true);
    answer.insert(QStringLiteral("started"), true);
    // Whether the IQ data goes to memory first and reaches its file at Stop.
    page.delayedWrite = main_.delayedWrite();
    const TArdynHWClass& recorded = *main_.ArdynHW();
    bool delayedOn = false;
    // One channel that writes through memory is enough to make the answer true. The format is
    // again taken from index 0 on a board with one data channel.
    for (const std::uint8_t ch : main_.recording()->channelsToRecord())
        delayedOn = delayedOn || TRecordingControl::delayedWriteApplies(
                                     page, recorded.RecFormat[ctx_.dev.MultiChannelDmd ? ch : 0],
                                     ctx_.dev.MultiChannelDmd, recorded.RecDest == rdFile);
    answer.insert(QStringLiteral("delayedWrite"), delayedOn);
    // The size is in bytes, and the shift by 20 turns it into MiB: 268435456 gives 256. It is left
    // out when no channel delays its write, because it would then have no effect.
    if (delayedOn)
        answer.insert(QStringLiteral("delayedMiB"),
                      static_cast<qint64>(TRecordingControl::delayedWriteSize(main_.delayedWriteSizeIndex()) >> 20));
    QJsonArray files;
    const TArdynHWClass& hw = *main_.ArdynHW();
    // Destination 0 is the file. For the other destinations "files" is still in the answer, as an
    // empty array.
    if (hw.RecDest == 0) {
        // The files the recording writes (a board with one data channel: its one file).
        const QString file = main_.recordFileName();
        for (const std::uint8_t ch : main_.recording()->channelsToRecord())
            files.append(TRecordingControl::channelFileName(file, ch, ctx_.dev.MultiChannelDmd));
    }
    answer.insert(QStringLiteral("files"), files);
    return answer;
}

QJsonObject TRemoteConsole::recordStop(const TRemoteRequest& request) {
    if (!main_.recordingRuns())
        return remoteError(request.id, QStringLiteral("no recording runs"));
    // The stop has to come before the sizes are read, since stoppedSize() tells what the finished
    // recording holds.
    main_.stopRecording();
    QJsonObject answer = remoteAnswer(request.id, true);
    QJsonArray channels;
    // Each recorded channel (a board with one data channel records the current one).
    for (const std::uint8_t ch : main_.recording()->channelsToRecord()) {
        // recordingOf() already puts in a "recordedBytes" from the running size; inserting the
        // same key again replaces it.
        QJsonObject entry = recordingOf(ch);
        // The recorded size starts again at Stop: what the recording holds.
        entry.insert(QStringLiteral("recordedBytes"),
                     static_cast<qint64>(main_.recording()->stoppedSize(static_cast<std::uint8_t>(ch))));
        entry.insert(QStringLiteral("channel"), main_.recording()->recordedChannel(ch) + 1);
        channels.append(entry);
    }
    answer.insert(QStringLiteral("channels"), channels);
    return answer;
}

QString TRemoteConsole::recordingsFolder() const {
    return main_.recordingsFolder();
}

QStringList TRemoteConsole::stationFolders() const {
    // The recordings and configurations folders are always in the list; the setting can only add
    // to them.
    QStringList folders{recordingsFolder(), main_.configurationsFolder()};
    // Further folders the station's own settings allow (absolute ones only).
    for (const QString& f : main_.settings().RemoteFolders.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        // Spaces are trimmed, and empty or relative entries are dropped without a message. On a
        // Unix path list, "/data/a; rel;;/srv/../data/b" adds "/data/a" and "/data/b".
        if (QFileInfo(f.trimmed()).isAbsolute())
            folders << QDir::cleanPath(f.trimmed());
    }
    return folders;
}

TConfinedPath TRemoteConsole::configPath(const QString& name) const {
    const QString folder = main_.configurationsFolder();
    // Loading and saving both take their path from here, so one name means the same file for both.
    // On an error the caller must not use the path, and the folder is not made either.
    TConfinedPath confined = confinedPath(name, folder, stationFolders());
    // The station's own folder for configurations exists once one is named in it.
    if (confined.error.isEmpty())
        QDir().mkpath(folder);
    return confined;
}

QJsonObject TRemoteConsole::configLoad(const TRemoteRequest& request) {
    const QString name = request.body.value(QStringLiteral("file")).toString();
    // A missing "file" or one that is not text reads as empty and is refused here too.
    if (name.isEmpty())
        return remoteError(request.id, QStringLiteral("\"file\" names the configuration file"));
    // Asked before the path is worked out, so a load that is not possible now creates no folder.
    if (!main_.configurationCanLoad())
        return remoteError(request.id, QStringLiteral("a configuration cannot be loaded now"));
    const TConfinedPath confined = configPath(name);
    if (!confined.error.isEmpty())
        return remoteError(request.id, confined.error + QStringLiteral("; nothing changed"));
    // From here on the checked path is used and the client's own text no longer is, so the file
    // that was checked is the file that is loaded.
    const QString file = confined.path;
    // A folder of that name is refused as well, since isFile() is true only for a file.
    if (!QFileInfo(file).isFile())
        return remoteError(request.id, QStringLiteral("no file %1").arg(file));
    main_.loadConfigFile(file);
    QJsonObject answer = remoteAnswer(request.id, true);
    // The client gets the resolved path, which tells it where a short name led.
    answer.insert(QStringLiteral("file"), file);
    return answer;
}

QJsonObject TRemoteConsole::configSave(const TRemoteRequest& request) {
    const QString name = request.body.value(QStringLiteral("file")).toString();
    if (name.isEmpty())
        return remoteError(request.id, QStringLiteral("\"file\" names the configuration file"));
    const TConfinedPath confined = configPath(name);
    if (!confined.error.isEmpty())
        return remoteError(request.id, confined.error + QStringLiteral("; nothing written"));
    // As in configLoad, only the checked path is used from here on: for the test of the existing
    // file, the folders and the write.
    const QString file = confined.path;
    // A file of another kind is not replaced by a configuration.
    if (QFileInfo::exists(file) && !TStoregeClass::isConfiguration(file))
        return remoteError(request.id, QStringLiteral("%1 is not a configuration of the console; nothing written").arg(file));
    // Folders inside the station's own are made as a name asks.
    QDir().mkpath(QFileInfo(file).absolutePath());
    // Saving reports its own failure, such as a folder that could not be made just above, so
    // mkpath's result needs no test.
    if (!main_.saveConfigFile(file))
        return remoteError(request.id, QStringLiteral("%1 was not written").arg(file));
    QJsonObject answer = remoteAnswer(request.id, true);
    answer.insert(QStringLiteral("file"), file);
    return answer;
}

} // namespace ardyn
