// Editing the current channel from the demodulator and decoder pages: the
// key filters of the numeric fields, Enter, lists, check boxes, the carrier
// spin buttons and the apply-to-all popup. Each change goes to the board at
// once (TChannelEditing) and the window is refreshed from the controller.

#include "program/MainWindow.h"

#include "console_logic/ChannelEditing.h"
#include "console_logic/ChannelItems.h"
#include "program/SettingsRegistry.h"
#include "capture/NetworkManager.h"
#include "capture/RecordingControl.h"
#include "console_logic/CheckClass.h"
#include "app/NumberText.h"
#include "window_kit/KeyFilter.h"
#include "window_kit/SpinButton.h"

#include <QAction>
#include <QHostAddress>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>

#include <cmath>

namespace ardyn {

// Wires the demodulator and decoder controls to editing_ and offers the same settings as station
// items. Numeric fields are registered in numericFields_ with an action that filterNumericKey runs
// on Enter and tuneCarrier runs after filling the field itself. The other controls go through
// applyEdit, which makes the change and then calls UpdateFace. addModelItems hands the station
// model closures over the controller, the lists and the network, and completeModelItems then adds
// what the settings registry knows. The controls and the named actions must exist before
// connectEditing runs, and the control handlers do nothing until editing_ has been created.
void TfmMain::connectEditing() {
    using ToAll = TChannelEditing::ToAll;
    // Numeric fields: the key filter on every key, the value on Enter.
    const auto field = [this](QLineEdit* edit, bool hex, bool refresh, void (TChannelEditing::*enter)(const QString&)) {
        refuseForeignText(edit, hex);
        // The action reads the text when it runs, not when it is registered, and uses editing_
        // unchecked: whoever calls enter() tests editing_ first, as filterNumericKey and
        // tuneCarrier do.
        numericFields_[edit] = NumericField{hex, [this, edit, refresh, enter] {
                                                (editing_.get()->*enter)(edit->text());
                                                if (refresh)
                                                    UpdateFace();
                                            }};
    };
    field(edCentralFreq, false, true, &TChannelEditing::centralFreq);
    field(edCarrierFreq, false, true, &TChannelEditing::carrierFreq);
    field(edFarawayBand, false, true, &TChannelEditing::clockFreq);
    field(edTuneStep, false, true, &TChannelEditing::tuneStep);
    field(edARUCoef, false, true, &TChannelEditing::agc2Coefficient);
    field(edTHi, false, true, &TChannelEditing::agc2TimeConstant1);
    field(edTLo, false, true, &TChannelEditing::agc2TimeConstant2);
    // The decoder fields keep what was typed when it is refused.
    field(edDecScrambler, true, false, &TChannelEditing::scrambler);
    field(edDecPackLength, false, false, &TChannelEditing::packetLength);

    // Lists, check boxes and spin buttons take effect on change.
    connect(cbFilter, &QComboBox::currentIndexChanged, this, [this](int i) { applyEdit([=, this] { editing_->filter(i); }); });
    connect(cbPLL, &QComboBox::currentIndexChanged, this, [this](int i) { applyEdit([=, this] { editing_->pllBand(i); }); });
    connect(cbRegARU2, &QComboBox::currentIndexChanged, this,
            [this](int i) { applyEdit([=, this] { editing_->agc2Mode(i); }); });
    connect(cbModulation, &QComboBox::currentIndexChanged, this,
            [this](int i) { applyEdit([=, this] { editing_->modulation(i); }); });
    connect(chbCarrierTracking, &QCheckBox::clicked, this,
            [this](bool on) { applyEdit([=, this] { editing_->carrierTracking(on); }); });
    connect(chbClockTracking, &QCheckBox::clicked, this,
            [this](bool on) { applyEdit([=, this] { editing_->clockTracking(on); }); });
    connect(cbDECInv, &QCheckBox::clicked, this, [this](bool on) { applyEdit([=, this] { editing_->spectrumInversion(on); }); });
    connect(CheckBox2, &QCheckBox::clicked, this, [this](bool on) { applyEdit([=, this] { editing_->channelOrder(on); }); });
    connect(chbDwScrEn, &QCheckBox::clicked, this, [this](bool on) { applyEdit([=, this] { editing_->scramblerEnable(on); }); });
    connect(chbHeader, &QCheckBox::clicked, this, [this](bool on) { applyEdit([=, this] { editing_->header(on); }); });
    connect(sbMCarrFreq, &TSpinButton::upClick, this, [this] { applyEdit([this] { editing_->stepCarrier(true); }); });
    connect(sbMCarrFreq, &TSpinButton::downClick, this, [this] { applyEdit([this] { editing_->stepCarrier(false); }); });

    const std::pair<const char*, ToAll> toAll[] = {
        {"pmCarrFreq", ToAll::CarrierFreq}, {"pmClockFreq", ToAll::ClockFreq},       {"pmFilter", ToAll::Filter},
        {"pmFapch", ToAll::PllBand},        {"pmPerStep", ToAll::TuneStep},          {"pmClockMon", ToAll::ClockTracking},
        {"pmCarrMon", ToAll::CarrierTracking},
    };
    // The lambda takes its own copy of item, because the table and the loop variable are gone by
    // the time the action is triggered.
    for (const auto& [name, item] : toAll) {
        connect(findChild<QAction*>(QString::fromLatin1(name)), &QAction::triggered, this,
                [this, item = item] { applyEdit([=, this] { editing_->applyToAll(item); }); });
    }
    connect(findChild<QAction*>(QStringLiteral("N3")), &QAction::triggered, this,
            [this] { applyEdit([this] { editing_->recordAll(true); }); });
    connect(findChild<QAction*>(QStringLiteral("N4")), &QAction::triggered, this,
            [this] { applyEdit([this] { editing_->recordAll(false); }); });
}

// The change runs synchronously and the refresh follows it, so the controls end up showing what
// the controller holds, even where that differs from what was picked. The updatingFace_ test
// breaks the circle in which UpdateFace sets a control, the control reports a change, and the
// change calls UpdateFace again.
void TfmMain::applyEdit(const std::function<void()>& change) {
    if (!editing_ || updatingFace_)
        return;
    change();
    UpdateFace();
}

// Enters a frequency as if it had been typed: the text has to be set first, because the field's
// action reads its value from there. The value is rounded to three decimals, so 70123.4567 becomes
// 70123456.7 after scaling, 70123457 after rounding and 70123.457 in the field.
void TfmMain::tuneCarrier(double kHz) {
    const auto it = numericFields_.find(edCarrierFreq);
    if (it == numericFields_.end() || !editing_)
        return;
    edCarrierFreq->setText(formatGeneral(std::round(kHz * 1000.0) / 1000.0));
    it->second.enter();
}

// A result of true means the key is used up and must not reach the field; false lets it through.
// Widgets outside numericFields_ are let through at once, and so is a registered field while there
// is no checker or no editing_.
bool TfmMain::filterNumericKey(QObject* watched, QKeyEvent* key) {
    const auto it = numericFields_.find(watched);
    if (it == numericFields_.end() || !checkClass_ || !editing_)
        return false;
    // Cursor, focus and deleting keys are not typed characters, and neither
    // are the editing shortcuts (select all, copy, cut, paste, undo, redo):
    // what they put into the field is checked on Enter like typed text.
    if (!isFilteredCharacter(*key))
        return false;
    // Taking the first character needs a non-empty text, so this has to stay behind the
    // isFilteredCharacter test.
    QChar ch = key->text().at(0);
    const bool accepted = it->second.hex ? checkClass_->CheckHex(ch) : checkClass_->CheckInt(ch);
    if (!accepted)
        return true; // swallowed, with the check's message
    // Enter goes through the same check as the other characters, so the checker has to accept it
    // before the field's action can run. It is then swallowed and the line edit does not handle it
    // a second time.
    if (ch == QChar(TCheckClass::kEnter)) {
        it->second.enter();
        return true;
    }
    return false;
}

// The channel items read the controller and set through the same editing
// the handlers above call; the window shows a change through UpdateFace.
void TfmMain::addModelItems() {
    // The closures ask for the controller, the decoder and editing_ at each call instead of
    // keeping pointers, so the items can be added before a board is open and the results may be
    // null.
    TChannelItemHost host;
    host.hw = [this] { return ArdynHW(); };
    host.decoder = [this] { return DecControl(); };
    host.editing = [this] { return editing_.get(); };
    host.check = [this] { return checkClass_.get(); };
    // Moves the row of the channel list instead of setting the controller directly;
    // channelRowChanged is the handler that passes a row on to it. Nothing happens without a board
    // or when the channel is already current.
    host.makeCurrent = [this](int channel) {
        if (ArdynHW() && ArdynHW()->currentChannel() != channel)
            clbSelectChannel->setCurrentRow(channel);
    };
    host.listText = [this](const QString& item, int index) {
        const std::pair<const char*, QComboBox*> lists[] = {
            {"filter", cbFilter},         {"pll", cbPLL},
            {"agc2_mode", cbRegARU2},     {"modulation", cbModulation},
            {"record_format", cbRecSource}, {"record_buffer", cbRecBufSize},
            {"record_tarvo_channel", cbShMemCH},
        };
        // The text comes from the list as it stands now, so it follows the language and the mode's
        // entries. An unknown name or an index outside the list, such as 5 in a list of five,
        // gives an empty string.
        for (const auto& [name, list] : lists) {
            if (item == QLatin1String(name))
                return index >= 0 && index < list->count() ? list->itemText(index) : QString();
        }
        return QString();
    };
    host.recordingLocked = [this] { return recordingPageLocked_; };
    host.recordFormatChanged = [this](int format) {
        // The name follows the format where it has the console's own extension.
        const QString named = TRecordingControl::fileNameForFormat(windowSettings_.RecFileName, static_cast<std::uint8_t>(format));
        if (named != windowSettings_.RecFileName) {
            windowSettings_.RecFileName = named;
            edRecFileName->setText(named);
        }
    };
    addChannelItems(model_, ctx_, std::move(host));
    addRecordingItems();
    addDisplayItems();
    // Has to come after the three add calls, since it completes the items that are in the model at
    // that moment; one added later would keep its own key, check and range.
    completeModelItems();
    connect(&model_, &TStationModel::changed, this, [this](const QString&, int) {
        if (ArdynHW())
            UpdateFace();
    });
}

// Each item is saved under the key the settings registry names; its board
// call and check as the registry says where the item names none.
void TfmMain::completeModelItems() {
    for (const TStationItem& item : model_.items()) {
        // The look-up takes the name together with perChannel, so a channel item and a
        // station-wide item of the same name are told apart. Items without an entry in the
        // registry stay as they are.
        const TSettingItem* registered = settingItem(item.name, item.perChannel);
        if (!registered)
            continue;
        TStationItem* edited = model_.edit(item.name, item.perChannel);
        // The key is overwritten in any case, while the three texts below are filled in where they
        // are empty. The item "record_address" brings its own check and range and keeps both;
        // "record_file" brings a range but no check and takes the registry's.
        edited->key = QString::fromLatin1(registered->key);
        if (edited->boardCall.isEmpty())
            edited->boardCall = QString::fromLatin1(registered->boardCall);
        if (edited->check.isEmpty())
            edited->check = QString::fromUtf8(registered->check);
        if (edited->range.isEmpty())
            edited->range = QString::fromUtf8(registered->range);
    }
}

// The recording page's station items: where a recording goes, the file's
// name and the receiving host; refused while a recording runs.
void TfmMain::addRecordingItems() {
    // Shared by the three items below: an empty string means the item can be used, anything else
    // is the reason for refusing. The missing board is tested first because the destination's
    // setter uses ArdynHW() without a test of its own.
    const auto unlocked = [this](int) -> QString {
        if (!ArdynHW())
            return QStringLiteral("no board is open");
        return recordingPageLocked_ ? QStringLiteral("the recording page is locked while a recording runs; nothing changed")
                                    : QString();
    };
    // The position in this list is the value of RecDest: 0 file, 1 shmem, 2 network. cbRecDest
    // uses the same order, because cbRecDestChange stores its index as RecDest, so the two must be
    // changed together.
    static const QStringList destinations = {QStringLiteral("file"), QStringLiteral("shmem"), QStringLiteral("network")};
    TStationItem destination;
    destination.name = QStringLiteral("record_destination");
    destination.kind = TItemKind::List;
    destination.window = QStringLiteral("main");
    destination.range = QStringLiteral("file, shared memory, network");
    destination.unavailable = unlocked;
    destination.entries = [this] {
        std::vector<TListEntry> entries;
        // Each name is paired with the text the list shows at that position, and stands for itself
        // if the list is shorter.
        for (int i = 0; i < destinations.size(); ++i)
            entries.push_back({destinations[i], i < cbRecDest->count() ? cbRecDest->itemText(i) : destinations[i]});
        return entries;
    };
    destination.get = [this](int) {
        // Without a board the index is -1, which ends in a null value, as does a RecDest beyond
        // the names.
        const int i = ArdynHW() ? ArdynHW()->RecDest : -1;
        return i >= 0 && i < destinations.size() ? QJsonValue(destinations[i]) : QJsonValue();
    };
    destination.set = [this](int, const QJsonValue& v) {
        // Expects one of the three names, since the position found is stored as it is: "network"
        // gives 2. The list on the page is left alone here; UpdateFace sets it from RecDest.
        const int i = static_cast<int>(destinations.indexOf(v.toString()));
        ArdynHW()->RecDest = static_cast<std::uint8_t>(i);
        // The remote host's delivery: in server mode its ports open now.
        network_->setEnable(i == 2);
        return TSetOutcome::done();
    };
    model_.add(std::move(destination));

    TStationItem file;
    file.name = QStringLiteral("record_file");
    file.kind = TItemKind::Text;
    file.window = QStringLiteral("main");
    file.maxLength = 4096;
    file.namesFile = true;
    file.range = QStringLiteral("a file name (a bare name lies in the data folder's Data)");
    file.unavailable = unlocked;
    file.get = [this](int) { return QJsonValue(windowSettings_.RecFileName); };
    file.set = [this](int, const QJsonValue& v) {
        // Just the stored name changes here; the field on the page is filled from it by
        // UpdateFace.
        windowSettings_.RecFileName = v.toString();
        return TSetOutcome::done();
    };
    model_.add(std::move(file));

    TStationItem address;
    address.name = QStringLiteral("record_address");
    address.kind = TItemKind::Text;
    address.window = QStringLiteral("main");
    address.maxLength = 15;
    address.range = QStringLiteral("the receiving host's IPv4 address (TCP client)");
    address.check = QStringLiteral("an IPv4 address");
    address.unavailable = unlocked;
    address.get = [this](int) { return QJsonValue(QString::fromStdString(network_->Getip())); };
    address.set = [this](int, const QJsonValue& v) {
        const QHostAddress host(v.toString());
        if (host.isNull() || host.protocol() != QAbstractSocket::IPv4Protocol || host.toString() != v.toString())
            return TSetOutcome::refused(
                QStringLiteral("\"record_address\" is an IPv4 address, not \"%1\"; nothing changed").arg(v.toString()));
        network_->Setip(v.toString().toStdString());
        // The field has to be written here, because UpdateFace enables or disables it but does not
        // fill in its text.
        edIPAddr->setText(v.toString());
        return TSetOutcome::done();
    };
    model_.add(std::move(address));
}

} // namespace ardyn
