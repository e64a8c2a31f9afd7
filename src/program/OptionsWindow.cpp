/*
 * Shows and edits the station's settings, and gives direct access to the board's temperatures and
 * registers. Opening the window fills the controls from the station's options; BitBtn2 gathers
 * them again, has them checked, applies them and closes the window. The language, the second-stage
 * gain limit, the channel delays and register writes bypass that path and act at once. A change
 * made through the station model refreshes just the control it names. The board is fetched anew
 * for each action and may be null, and the two polling timers stop when the window closes.
 */
#include "program/OptionsWindow.h"

#include "app/AppContext.h"
#include "app/Logger.h"
#include "app/MessageBox.h"
#include "app/NumberText.h"
#include "capture/NetworkManager.h"
#include "console_logic/CheckClass.h"
#include "console_logic/StationColours.h"
#include "device/ArdynHWClass.h"
#include "device/BitClass.h"
#include "model/StationModel.h"
#include "program/DevParamWindow.h"
#include "program/MainWindow.h"
#include "program/StationOptionsHost.h"
#include "window_kit/KeyFilter.h"
#include "window_kit/WheelGuard.h"
#include "window_kit/WindowParts.h"
#include "window_kit/WindowTexts.h"
#include "window_kit/texts/WindowText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

namespace ardyn {

namespace {

// True means the key may pass. Keys without text, Backspace, Enter and Ctrl or Alt combinations
// pass, so editing and shortcuts keep working; pasted text is therefore not filtered here, and
// hexOf has to cope with it.
bool isHexKey(const QKeyEvent& key) {
    const QString t = key.text();
    if (t.isEmpty() || key.key() == Qt::Key_Backspace || key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter ||
        (key.modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
        return true;
    return t.size() == 1 && QStringLiteral("0123456789abcdefABCDEF").contains(t[0]);
}

// "1F" gives 31. Empty text, a wrong character or a value beyond 32 bits gives 0, so a caller that
// must tell empty from zero tests the text itself.
std::uint32_t hexOf(const QString& text) {
    bool ok = false;
    const std::uint32_t v = text.trimmed().toUInt(&ok, 16);
    return ok ? v : 0;
}

// The standard colours' names in the interface's language (a kept custom colour keeps its #code).
void translateColours(QComboBox* box, int language) {
    // Names are matched by position, so the box's first entries must stand in the same order as
    // stationColours(). Entries after them are left alone.
    const std::vector<TStationColour>& colours = stationColours();
    for (int i = 0; i < static_cast<int>(colours.size()) && i < box->count(); ++i)
        box->setItemText(i, QString::fromUtf8(language == 1 ? colours[i].english : colours[i].russian));
}

} // namespace

// station_ is built from host_, not from the parameter, which has already been moved from; host_
// must therefore be declared before station_ in the class. The pages are built before
// connectControls, which uses their widgets.
TfmOptions::TfmOptions(Host host, QWidget* parent)
    : QWidget(parent, Qt::Dialog), host_(std::move(host)),
      station_(stationOptionsHost(host_.ctx, host_.main, host_.fleetChanged)) {
    setObjectName(QStringLiteral("TfmOptions"));
    setWindowTitle(QStringLiteral("Настройки"));
    closeOnEscape(this);
    auto* outer = new QVBoxLayout(this);
    pages = new QTabWidget;
    pages->setObjectName(QStringLiteral("PageControl1"));
    // Every tab stays in sight (the engineering page adds one): the window
    // widens rather than scroll its tabs.
    pages->setUsesScrollButtons(false);
    outer->addWidget(pages);
    buildFacePage();
    buildDemodulatorPage();
    buildBoardPage();
    buildOtherPage();
    buildRegistersPage();
    buildPathsPage();
    buildButtons(outer);
    // The registers page is built like the others but stays hidden until the service key calls
    // showRegisters.
    pages->setTabVisible(pages->indexOf(tbRegs), false);
    guardWheel(this);
    connectControls();
    setStationModel(host_.model);
}

void TfmOptions::connectControls() {
    // Both timers are only prepared here. showEvent starts TempTimer, and bReadRegClick starts
    // TimerReg.
    TempTimer = new QTimer(this);
    TempTimer->setInterval(1000);
    connect(TempTimer, &QTimer::timeout, this, &TfmOptions::TempTimerTimer);
    TimerReg = new QTimer(this);
    TimerReg->setInterval(100);
    connect(TimerReg, &QTimer::timeout, this, [this] {
        TArdynHWClass* hw = host_.main.ArdynHW();
        // The address is read again on each tick, so editing it during a timed read changes the
        // register being read. With no board or an empty address the tick adds no line.
        if (hw && !edReadAdr->text().trimmed().isEmpty())
            mReadReg->appendPlainText(QStringLiteral("%1").arg(hw->ReadPort(hexOf(edReadAdr->text())), 8, 16, QLatin1Char('0')).toUpper());
    });
    // eventFilter tells these four fields apart by pointer; another field needs both this
    // installation and a branch there.
    for (QLineEdit* e : {edMaxARU2, edWriteAdr, edWriteVal, edReadAdr})
        e->installEventFilter(this);
    // activated comes only from the operator's choice, not from setCurrentIndex, so filling the
    // box does not apply the language again.
    connect(cbLang, &QComboBox::activated, this, [this](int i) { applyLanguage(station_, i); });
    connect(bWriteReg, &QPushButton::clicked, this, &TfmOptions::bWriteRegClick);
    connect(bReadReg, &QPushButton::clicked, this, &TfmOptions::bReadRegClick);
    connect(cbDwDtChNum, &QComboBox::activated, this, &TfmOptions::showChannelDelay);
    connect(btnSetDwDt, &QPushButton::clicked, this, [this] { btnSetDwDtClick(false); });
    connect(btnSetDwDtAll, &QPushButton::clicked, this, [this] { btnSetDwDtClick(true); });
    connect(BitBtn2, &QPushButton::clicked, this, &TfmOptions::BitBtn2Click);
    connect(edAllowedHosts, &QLineEdit::textChanged, this, &TfmOptions::showAllowedHostsInfo);
    connect(BitBtn3, &QPushButton::clicked, this, &QWidget::close);
}

// A null model is allowed and just ends the updates. The old connection is removed first, so a
// replaced model can no longer change the controls.
void TfmOptions::setStationModel(TStationModel* model) {
    if (model_)
        disconnect(model_, nullptr, this, nullptr);
    model_ = model;
    if (!model_)
        return;
    // A value set through the model while the window is open shows at once
    // (the other controls keep what the operator has typed).
    connect(model_, &TStationModel::changed, this, [this](const QString& name, int channel) {
        // Changes reported for a particular channel are ignored, as this window shows station-wide
        // options. A hidden window can skip the rest because showEvent reads everything again.
        if (channel < 0 && isVisible())
            showOptions(readStationOptions(station_), name);
    });
}

TfmOptions::~TfmOptions() = default;

bool TfmOptions::registersShown() const {
    return pages->isTabVisible(pages->indexOf(tbRegs));
}

// Closing the window does not hide the page again.
void TfmOptions::showRegisters() {
    pages->setTabVisible(pages->indexOf(tbRegs), true);
}

void TfmOptions::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    AppContext& ctx = host_.ctx;
    TfmMain& main = host_.main;
    {
        const QSignalBlocker block(cbLang);
        cbLang->setCurrentIndex(ctx.UiLanguage == 1 ? 1 : 0);
    }
    pages->setCurrentIndex(0);
    if (TArdynHWClass* hw = main.ArdynHW()) {
        edHWSN->setText(hw->GetHardwareSN());
        QThread::msleep(100); // the board answers the module version after a pause
        edMSN->setText(hw->GetModuleVerHardware());
    }
    // The timer, the flag and the button's text describe one state and are reset together;
    // bReadRegClick decides by the flag whether a click starts or stops.
    TimerReg->stop();
    timerReading_ = false;
    bReadReg->setText(ctx.UiLanguage == 1 ? QStringLiteral("Read") : QStringLiteral("Чтение"));
    // TempTimerTimer may have stopped this timer after a failed read, so each opening tries again.
    TempTimer->start();
    // The callback may be unset and may return null; the frame then keeps the record it has.
    if (host_.chosenBoard) {
        if (const DevsParams* board = host_.chosenBoard())
            deviceFrame->setRecord(*board);
    }
    deviceFrame->setLanguage(ctx.UiLanguage);
    const bool dw = ctx.dev.CurrentTdmaMode == tmDirectWay;
    gbDwDt->setVisible(dw);
    if (dw) {
        // Setting the index does not emit activated, so the delay of the first channel has to be
        // shown by an explicit call.
        cbDwDtChNum->setCurrentIndex(0);
        showChannelDelay();
    }
    setupNetworkCtrl();
    showOptions(readStationOptions(station_));
}

void TfmOptions::showOptions(const TStationOptions& o, const QString& only) {
    // An empty name selects every control, a given one only its own. The strings must equal the
    // names that the model's changed signal carries, or the change will not show.
    const auto shows = [&](const char* name) { return only.isEmpty() || only == QLatin1String(name); };
    TArdynHWClass* hw = host_.main.ArdynHW();
    if (shows("language")) {
        const QSignalBlocker block(cbLang);
        cbLang->setCurrentIndex(host_.ctx.UiLanguage == 1 ? 1 : 0);
    }
    // The board's values stay as they are while no board is open.
    if (hw) {
        // The limit comes from the board object rather than from the options, because
        // edMaxARU2Enter applies it separately.
        if (shows("agc2_limit"))
            edMaxARU2->setText(QString::number(hw->ARU2.Limit));
        if (shows("demodulator_mode"))
            cbDemMode->setCurrentIndex(o.demodulatorMode);
        if (shows("snr_kind"))
            cbSNRKind->setCurrentIndex(o.snrKind);
    }
    if (shows("signal_viewer"))
        edPath->setText(o.signalViewer);
    if (shows("bitflow_viewer"))
        edPath2->setText(o.bitflowViewer);
    if (shows("point_colour"))
        selectColour(ColorBox2, o.pointColour);
    if (shows("background_colour"))
        selectColour(ColorBox1, o.backgroundColour);
    if (shows("default_board"))
        chbDefaultDev->setChecked(o.defaultBoard);
    // Either name refreshes protocol and role together.
    if (shows("network_protocol") || shows("network_role")) {
        rbTCP->setChecked(o.tcp);
        rbServer->setChecked(o.server);
        // Qt does not let the checked button of an exclusive group be unchecked directly, so the
        // client button is set explicitly when the role is not server.
        rbClient->setChecked(!o.server);
    }
    if (shows("network_port"))
        edBasePort->setText(o.port);
    if (shows("network_timeout"))
        edConnectionTimeout->setText(o.timeout);
    if (shows("network_bind"))
        edBindAddress->setText(o.bindAddress);
    if (shows("network_allowed")) {
        edAllowedHosts->setText(o.allowedHosts);
        // setText emits no textChanged when the text is the same, so the explanation is refreshed
        // explicitly.
        showAllowedHostsInfo();
    }
    if (shows("software_test_signal"))
        chbSwTestSignal->setChecked(o.softwareTestSignal);
    if (shows("show_clock_warnings"))
        chbShowClkWarnings->setChecked(o.showClockWarnings);
    if (shows("fleet_servers"))
        edFleetServers->setText(o.fleetServers);
    if (shows("fleet_station"))
        edFleetStation->setText(o.fleetStation);
    if (shows("fleet_credentials"))
        edFleetCredentials->setText(o.fleetCredentials);
    if (shows("fleet_nkey"))
        edFleetNKey->setText(o.fleetNKey);
}

// The reverse of showOptions, and a new option needs a line in both. Texts are taken as typed,
// since checkStationOptions judges them later. Language and gain limit are absent because they are
// applied on their own.
TStationOptions TfmOptions::optionsOfControls() const {
    TStationOptions o;
    o.showClockWarnings = chbShowClkWarnings->isChecked();
    o.softwareTestSignal = chbSwTestSignal->isChecked();
    o.defaultBoard = chbDefaultDev->isChecked();
    o.tcp = rbTCP->isChecked();
    o.server = rbServer->isChecked();
    o.port = edBasePort->text();
    o.timeout = edConnectionTimeout->text();
    o.bindAddress = edBindAddress->text();
    o.allowedHosts = edAllowedHosts->text();
    o.snrKind = cbSNRKind->currentIndex();
    o.demodulatorMode = cbDemMode->currentIndex();
    o.pointColour = colourOf(ColorBox2);
    o.backgroundColour = colourOf(ColorBox1);
    o.signalViewer = edPath->text();
    o.bitflowViewer = edPath2->text();
    o.fleetServers = edFleetServers->text();
    o.fleetStation = edFleetStation->text();
    o.fleetCredentials = edFleetCredentials->text();
    o.fleetNKey = edFleetNKey->text();
    return o;
}

// Polling ends with the window, so a closed window causes no board reads. The read button's text
// is put right at the next showEvent.
void TfmOptions::closeEvent(QCloseEvent* event) {
    TempTimer->stop();
    TimerReg->stop();
    timerReading_ = false;
    QWidget::closeEvent(event);
}

void TfmOptions::setupNetworkCtrl() {
    // The state is taken at the time of the call, which showEvent makes on opening.
    const bool sending = host_.main.NetworkManager().isDataTxStarted();
    for (QWidget* w : std::initializer_list<QWidget*>{gbNetwork, rbTCP, rbServer, rbClient, edBasePort, edBindAddress,
                                                      edAllowedHosts})
        w->setEnabled(!sending);
    // The label is found by its object name, and the controls above are still set if there is
    // none.
    if (QWidget* l = findChild<QWidget*>(QStringLiteral("lblBasePort")))
        l->setEnabled(!sending);
}

void TfmOptions::BitBtn2Click() {
    // Nothing is applied while a field is out of its range.
    if (!networkFieldsValid())
        return;
    // The window closes before the callback runs, and the callback is called only when applying
    // reports a fleet change.
    const bool fleetChanged = applyStationOptions(station_, optionsOfControls());
    close();
    if (fleetChanged && host_.fleetChanged)
        host_.fleetChanged();
}

bool TfmOptions::networkFieldsValid() {
    // An empty result means that the options are accepted. Otherwise control holds the object name
    // of the refused field, which is looked up below; without a match the warning and the page
    // change still happen.
    const std::optional<TOptionsRefusal> refusal = checkStationOptions(station_, optionsOfControls());
    if (!refusal)
        return true;
    showWarning(host_.ctx.messages(), refusal->message);
    // The page comes forward before the field gets the focus, so the selected text is in sight.
    pages->setCurrentWidget(tbOther);
    if (auto* field = findChild<QLineEdit*>(QString::fromLatin1(refusal->control))) {
        field->setFocus();
        field->selectAll();
    }
    return false;
}

void TfmOptions::showAllowedHostsInfo() {
    lblAllowedHostsInfo->setText(texts::allowedReceiversText(edAllowedHosts->text(), host_.ctx.UiLanguage));
}

void TfmOptions::edMaxARU2Enter() {
    if (!host_.main.ArdynHW())
        return;
    const TAgc2Entry entry = agc2LimitOfText(edMaxARU2->text());
    // A warning does not end the entry: the limit that agc2LimitOfText returned is still applied
    // and written back, so the field shows the value in use rather than the typed one.
    if (entry.warned)
        showWarning(host_.ctx.messages(), host_.ctx.Strings.GetStringByNum(12));
    applyAgc2Limit(station_, entry.limit);
    edMaxARU2->setText(QString::number(entry.limit));
}

void TfmOptions::bWriteRegClick() {
    if (TArdynHWClass* hw = host_.main.ArdynHW())
        hw->WritePort(hexOf(edWriteAdr->text()), hexOf(edWriteVal->text()));
}

void TfmOptions::readRegisterOnce() {
    TArdynHWClass* hw = host_.main.ArdynHW();
    if (!hw || edReadAdr->text().trimmed().isEmpty())
        return;
    // The value is padded to eight upper-case digits, so 0x1A2B becomes 00001A2B. The binary line
    // is made from this padded text.
    const QString hex = QStringLiteral("%1").arg(hw->ReadPort(hexOf(edReadAdr->text())), 8, 16, QLatin1Char('0')).toUpper();
    mReadReg->clear();
    mReadReg->appendPlainText(QStringLiteral("HEX : ") + hex);
    mReadReg->appendPlainText(QStringLiteral("BIN : ") + TBitClass(host_.ctx).MyHexToBin(hex));
}

void TfmOptions::bReadRegClick() {
    const bool english = host_.ctx.UiLanguage == 1;
    // Without the timer option a click reads once; with it, clicks alternately start and stop the
    // repeated reading.
    if (!cbTimerReg->isChecked()) {
        readRegisterOnce();
        return;
    }
    if (!timerReading_) {
        mReadReg->clear();
        TimerReg->start();
        timerReading_ = true;
        bReadReg->setText(english ? QStringLiteral("Stop") : QStringLiteral("Стоп"));
    } else {
        TimerReg->stop();
        timerReading_ = false;
        bReadReg->setText(english ? QStringLiteral("Read") : QStringLiteral("Чтение"));
    }
}

void TfmOptions::showChannelDelay() {
    TArdynHWClass* hw = host_.main.ArdynHW();
    if (!hw)
        return;
    // An empty selection has index -1 and becomes channel 0; the upper bound keeps the index
    // within the eight channels used here.
    const int ch = std::clamp(cbDwDtChNum->currentIndex(), 0, 7);
    edDwDt->setText(formatGeneral(hw->ChannelParam[static_cast<std::size_t>(ch)].dt, 7));
}

void TfmOptions::btnSetDwDtClick(bool allChannels) {
    TArdynHWClass* hw = host_.main.ArdynHW();
    if (!hw)
        return;
    TCheckClass check(host_.ctx);
    const double dt = check.CheckRangeDouble(true, edDwDt->text(), 0.07, 0.0001, 999.0);
    // One loop serves both buttons: with channel 3 chosen it runs from 3 to 3, for all channels
    // from 0 to 7.
    const int first = allChannels ? 0 : std::clamp(cbDwDtChNum->currentIndex(), 0, 7);
    const int last = allChannels ? 7 : first;
    for (int ch = first; ch <= last; ++ch) {
        TChannelParam& p = hw->ChannelParam[static_cast<std::size_t>(ch)];
        // LoadCorrelator gets only the channel and its speed, so the new delay is stored in the
        // channel's record before the call.
        p.dt = dt;
        hw->LoadCorrelator(static_cast<std::uint8_t>(ch), p.Speed);
    }
}

void TfmOptions::TempTimerTimer() {
    TArdynHWClass* hw = host_.main.ArdynHW();
    if (!hw)
        return;
    // A failed read stops further ticks until the window is shown again, but this tick still goes
    // on to the second temperature.
    if (hw->GetFPGATemp())
        edDemTemp->setText(formatGeneral(hw->FPGATemp, 2) + QStringLiteral(" °C"));
    else
        TempTimer->stop();
    std::int32_t celsius = 0;
    const std::int32_t status = hw->ReadDECTemperature(celsius);
    // Only the Report outcome calls ReportLibError; it then falls through to show the status in
    // the field. Repeated failures just update the field, so a lasting fault does not raise a
    // report every second.
    switch (decTemperatureReport_.next(status)) {
    case TStatusReadReport::Outcome::Report:
        ReportLibError(host_.ctx, status, QStringLiteral("_ReadDECTemperature"));
        [[fallthrough]];
    case TStatusReadReport::Outcome::Repeat:
        edDecTemp->setText(host_.ctx.Strings.ownText(TOwnText::StatusReadFails).arg(status));
        break;
    case TStatusReadReport::Outcome::Ok:
    case TStatusReadReport::Outcome::Recovered:
        edDecTemp->setText(QString::number(celsius) + QStringLiteral(" °C"));
        break;
    }
}

// Covers keys that the focused control leaves unhandled; for the four filtered fields eventFilter
// catches the service key first.
void TfmOptions::keyPressEvent(QKeyEvent* event) {
    if (isServiceKey(event)) {
        showRegisters();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Returning true consumes the key, so the field never sees it. Events other than key presses go
// straight to the base class.
bool TfmOptions::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    if (isServiceKey(key)) {
        showRegisters();
        return true;
    }
    if (watched == edMaxARU2) {
        // Enter applies the limit at once, without waiting for BitBtn2.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            edMaxARU2Enter();
            return true;
        }
        const QString t = key->text();
        // "5" and "." pass, while "a" brings up a message and is dropped. The hex fields below
        // drop a wrong key silently.
        const bool passes = t.isEmpty() || key->key() == Qt::Key_Backspace ||
                            (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) ||
                            (t.size() == 1 && (t[0].isDigit() || t[0] == QLatin1Char('.')));
        if (!passes) {
            showInformation(host_.ctx.messages(), host_.ctx.Strings.GetStringByNum(10));
            return true;
        }
    } else if (watched == edWriteAdr || watched == edWriteVal || watched == edReadAdr) {
        if (!isHexKey(*key))
            return true; // dropped
    }
    return QWidget::eventFilter(watched, event);
}

void TfmOptions::Translate() {
    applyWindowTexts(this, texts::optionsTexts(), host_.ctx.UiLanguage);
    translateColours(ColorBox1, host_.ctx.UiLanguage);
    translateColours(ColorBox2, host_.ctx.UiLanguage);
    // This text depends on both the language and the field's content, so it is composed anew.
    showAllowedHostsInfo();
    deviceFrame->setLanguage(host_.ctx.UiLanguage);
    // The blocker lasts to the end of the method and keeps the box from signalling a change of
    // language while it is set.
    const QSignalBlocker block(cbLang);
    cbLang->setCurrentIndex(host_.ctx.UiLanguage == 1 ? 1 : 0);
}

} // namespace ardyn
