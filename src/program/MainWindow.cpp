// The main window's creation, menu commands and ordered close.

#include "program/MainWindow.h"

#include "burst/BurstFormatItems.h"

#include "app/AppContext.h"
#include "app/ModalScope.h"
#include "device/BitClass.h"
#include "burst/ui/BurstWindows.h"
#include "window_kit/WindowParts.h"
#include "capture/DMDRWThreadUnit.h"
#include "capture/IQRWThreadUnit.h"
#include "capture/NetworkManager.h"
#include "capture/RecordingControl.h"
#include "config/ConfigXML.h"
#include "config/StorClassUnit.h"
#include "burst/BurstLoading.h"
#include "console_logic/ChannelEditing.h"
#include "console_logic/CheckClass.h"
#include "program/AboutWindow.h"
#include "window_kit/FileDialogs.h"
#include "window_kit/KeyFilter.h"
#include "window_kit/MyLedRect.h"
#include "device/BoardLibraries.h"
#include "device/BoardOpening.h"
#include "device/DECUnit.h"
#include "display/ui/PanoramaWindow.h"
#include "display/ui/SpectrumWindow.h"
#include "display/ui/VectorWindow.h"
#include "program/OptionsWindow.h"
#include "sync/ui/SyncWindow.h"
#include "platform/SystemActions.h"
#include "platform/Paths.h"

#include <QAction>
#include <QApplication>
#include <QPointer>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QPushButton>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QTimer>

namespace ardyn {

namespace {

// Both file forms can be opened, but saving offers the XML form only.
const QString kConfigFilter = QStringLiteral("Configuration (*.cfg.xml);;Configuration (*.cfg)");
const QString kConfigSaveFilter = QStringLiteral("Cofiguration (*.cfg.xml)");
const QString kUWFilter = QStringLiteral("UW Configuration (*.uw.xml);;UW Configuration (*.uw)");
const QString kUWSaveFilter = QStringLiteral("UW Cofiguration (*.uw.xml)");

} // namespace

TfmMain::TfmMain(AppContext& ctx, TBoardLibraries& libs, ISystemActions& system, IFileDialogs& dialogs,
                 QWidget* parent)
    : QMainWindow(parent), ctx_(ctx), libs_(libs), system_(system), dialogs_(dialogs) {
    setObjectName(QStringLiteral("fmMain"));
    setWindowTitle(QStringLiteral("ARDYN"));
    // Numbers are shown and read with "." whatever the system's regional
    // settings: the number text helpers never use the locale.
    network_ = std::make_unique<TNetworkManager>();
    // The order matters: connectInputs connects the controls made here, and readSettings fills one
    // of them and passes its values to the network manager created above.
    buildControls();
    connectInputs();
    setTranslator(TranslateOrder::MainForm, [this] { TranslateMainForm(); });
    ctx_.launch.CmdConfFile.clear();
    ctx_.dev.CurrentTdmaMode = tmMCH;
    readSettings();
    addModelItems();
    m_sharedMemConnected.fill(false);
    // Key preview: the service key combination works whichever control has the focus.
    qApp->installEventFilter(this);
}

// Covers a window destroyed without having been closed. After a normal close most of this finds
// empty pointers and does nothing. The opening goes last because it owns the controller that the
// threads use.
TfmMain::~TfmMain() {
    qApp->removeEventFilter(this);
    // The capture threads use the controller: they end before it goes.
    StopThreads();
    if (ArdynHW())
        ArdynHW()->setChannelObserver(ChannelObserverSlot::MainWindow, nullptr);
    storObject_.reset();
    opening_.reset();
}

// Null both without an opening object and with an opening that holds no controller, so one test
// covers the two cases. The opening keeps the ownership.
TArdynHWClass* TfmMain::ArdynHW() const {
    return opening_ ? opening_->ArdynHW.get() : nullptr;
}

TDECClass* TfmMain::DecControl() const {
    return opening_ ? opening_->DecControl.get() : nullptr;
}

QString TfmMain::dataPath(const QString& name) const {
    return ctx_.DataFolder + name;
}

// Runs a file operation and turns a TConfigError into a message to the operator. False means the
// operation was cut short, so a caller can skip what depends on it; other exceptions pass through.
bool TfmMain::reportingFileErrors(const std::function<void()>& operation) {
    try {
        operation();
        return true;
    } catch (const TConfigError& e) {
        showError(ctx_.messages(), e.text());
        return false;
    }
}

void TfmMain::readSettings() {
    // The defaults come first because a read that throws never reaches its assignment: settings_
    // then holds a complete set of defaults instead of a partly read file.
    settings_ = defaultProgramSettings();
    reportingFileErrors([this] { settings_ = readProgramSettings(dataPath(QStringLiteral("Config.xml"))); });
    ctx_.UiLanguage = settings_.Language;
    ctx_.ShowClkWarnings = settings_.ShowClkWarnings;
    network_->setMode(settings_.NetworkMode);
    network_->Setip(settings_.IPAddress.toStdString());
    network_->Setport(settings_.Port);
    network_->SetconnectionTimeout(settings_.ConnectionTimeout);
    applyServerAccess();
    // The setting is in MiB and the budget in bytes: 64 << 20 is 67108864. The cast comes first so
    // that the shift is done in size_t and not in the setting's own type.
    recordingQueueBudget()->setLimit(static_cast<std::size_t>(settings_.RecordQueueMiB) << 20);
    // The receiving host a client-mode recording connects to: the one used last.
    edIPAddr->setText(settings_.IPAddress);
}

void TfmMain::applyServerAccess() {
    TServerAccess access;
    access.bindAddress = settings_.BindAddress.trimmed().toStdString();
    std::string wrong;
    // An empty bind address is treated like an unreadable host list: both shut out the receiving
    // hosts.
    if (!parseHostList(settings_.AllowedHosts.toStdString(), access.allowed, &wrong) || access.bindAddress.empty()) {
        // A broken list allows nobody rather than anybody.
        access.allowed = {0xFFFFFFFFu};
        ctx_.AppLog.Add(QStringLiteral("e"), QStringLiteral("network"), 255,
                        QStringLiteral("Network/AllowedHosts holds \"%1\", not an address: no host may connect")
                            .arg(QString::fromStdString(wrong)));
    }
    // A refused host is said in the event log (from the stream's thread,
    // so through the window's event queue).
    QPointer<TfmMain> self(this);
    // Only the QPointer crosses to the stream's thread, and it is tested inside the queued call,
    // which runs in the application's thread. The window can therefore be gone by then without
    // harm. The host is copied into a QString because the reference does not outlive the callback.
    access.refused = [self](int port, const std::string& host) {
        QMetaObject::invokeMethod(
            qApp,
            [self, port, host = QString::fromStdString(host)] {
                if (self)
                    self->ctx_.AppLog.Add(QStringLiteral("w"), QStringLiteral("network"), 255,
                                          QStringLiteral("%1 is not an allowed receiving host: its connection to "
                                                         "port %2 was closed")
                                              .arg(host)
                                              .arg(port));
            },
            Qt::QueuedConnection);
    };
    network_->setServerAccess(std::move(access));
}

void TfmMain::reportKeptDamaged(const QString& file, const QString& kept) {
    // An empty second name means that no damaged file was put aside, so there is nothing to tell.
    if (!kept.isEmpty())
        showWarning(ctx_.messages(), ctx_.Strings.ownText(TOwnText::DamagedFileKept).arg(file, kept));
}

// The counterpart of readSettings: values that can change while the program runs are collected
// from their owners before the file is written. The two files are written independently, so a
// failure of the first does not keep the board's configuration from being saved.
void TfmMain::writeSettingsAndConfig() {
    settings_.Language = ctx_.UiLanguage;
    settings_.ShowClkWarnings = ctx_.ShowClkWarnings;
    settings_.NetworkMode = network_->getMode();
    settings_.IPAddress = QString::fromStdString(network_->Getip());
    settings_.Port = network_->Getport();
    settings_.ConnectionTimeout = network_->GetconnectionTimeout();
    // Before the first show the synchronisation window has not yet been given the stored port and
    // check mark. Reading it then would replace the stored values with the window's own.
    if (sync_ && firstShowDone_) {
        settings_.SyncClientEnabled = sync_->chbClientEnable->isChecked();
        settings_.SyncClientPort = sync_->clientPort();
    }
    const QString settingsFile = dataPath(QStringLiteral("Config.xml"));
    reportingFileErrors([&] { reportKeptDamaged(settingsFile, writeProgramSettings(settingsFile, settings_)); });
    if (storObject_) {
        const QString config = TStoregeClass::configPathOf(ctx_.DataFolder, DevNum);
        reportingFileErrors([&] { reportKeptDamaged(config, storObject_->SaveConfig(config)); });
    }
}

bool TfmMain::isObserverVisible() const {
    return isVisible();
}

void TfmMain::showMain() {
    // The first show opens the board and adapts the window before it
    // appears: whatever the opening has to say comes over the start window,
    // and the operator first sees the window complete, in its language.
    if (!firstShowDone_) {
        // Set before FormShow because the opening can take it back: a refused board leaves it
        // false, so the next call goes through the opening again.
        firstShowDone_ = true;
        FormShow();
        if (openingFailed_ || !firstShowDone_)
            return; // the program ends, or the board refused and the start window is back
        restoreSyncClient();
    }
    show();
}

void TfmMain::restoreSyncClient() {
    if (!sync_)
        return;
    // The client station listens again as it did when the console ended.
    sync_->edClientPort->setText(QString::number(settings_.SyncClientPort));
    if (settings_.SyncClientEnabled)
        sync_->chbClientEnable->setChecked(true);
}

// Holds one function for each place in the order: a second call replaces the first, and an empty
// function removes the entry. The functions capture plain window pointers and SetLang calls them
// untested, so an entry has to be removed before its window is destroyed.
void TfmMain::setTranslator(TranslateOrder order, std::function<void()> translate) {
    if (translate)
        translators_[order] = std::move(translate);
    else
        translators_.erase(order);
}

void TfmMain::setAboutWindow(TfmVerInf* about) {
    about_ = about;
    setTranslator(TranslateOrder::VerInfForm, about ? std::function<void()>([about] { about->Translate(); }) : nullptr);
}

void TfmMain::setBurstWindows(TBurstWindows* burst) {
    burst_ = burst;
    // Wraps one member function of the burst windows. With no burst windows it gives an empty
    // function, so the four calls below remove their entries.
    const auto translator = [burst](void (TBurstWindows::*translate)()) {
        return burst ? std::function<void()>([burst, translate] { (burst->*translate)(); }) : std::function<void()>();
    };
    setTranslator(TranslateOrder::UWOptionsForm, translator(&TBurstWindows::TranslateUWOptionsForm));
    setTranslator(TranslateOrder::IdrOptions, translator(&TBurstWindows::TranslateIdrOptions));
    setTranslator(TranslateOrder::ATdmaOptions, translator(&TBurstWindows::TranslateATdmaOptions));
    setTranslator(TranslateOrder::Histogram, translator(&TBurstWindows::TranslateHistogram));
    // The burst formats' items: the engines behind the windows; the open
    // windows follow the model.
    if (burst) {
        // The formats' items are added before the windows receive the model and before
        // completeModelItems runs, so both find them in it.
        addBurstFormatItems(model_, burst->host(), [burst] { return burst->aTdmaTried(); });
        burst->setStationModel(&model_);
        completeModelItems();
    }
}

void TfmMain::setSpectrumWindow(TfmSpectr* spectrum) {
    spectr_ = spectrum;
    setTranslator(TranslateOrder::SpectrForm,
                  spectrum ? std::function<void()>([spectrum] { spectrum->Translate(); }) : nullptr);
}

void TfmMain::setPanoramaWindow(TfmPanorama* panorama) {
    pan_ = panorama;
    mPanorama->setEnabled(panorama != nullptr);
    setTranslator(TranslateOrder::PanForm,
                  panorama ? std::function<void()>([panorama] { panorama->Translate(); }) : nullptr);
}

void TfmMain::setSyncWindow(TfmSyncHWCounters* sync) {
    sync_ = sync;
    nSyncHWCounters->setEnabled(sync != nullptr);
    setTranslator(TranslateOrder::SyncForm, sync ? std::function<void()>([sync] { sync->Translate(); }) : nullptr);
    // The hook lives in the controller, so it can be set only while there is one. A null window
    // takes it off, and the controller then no longer calls into a window that is going away.
    if (TArdynHWClass* hw = ArdynHW())
        hw->hooks.tdmaModeLoaded = sync ? std::function<void()>([sync] { sync->resetHWCounter(); }) : nullptr;
}

void TfmMain::setOptionsWindow(TfmOptions* options) {
    options_ = options;
    configWindowReady_ = options != nullptr;
    updateConfigMenu();
    setTranslator(TranslateOrder::OptionsForm,
                  options ? std::function<void()>([options] { options->Translate(); }) : nullptr);
}

void TfmMain::setSoftwareTestSignal(bool on) {
    // Kept here as well as passed on: threads that StartThreads creates later take this stored
    // value. Relaxed order is enough because no other data is handed over with the flag.
    softwareTestSignal_ = on;
    for (auto& t : DMDRWThreadObj)
        if (t)
            t->softwareTestSignal.store(on, std::memory_order_relaxed);
}

// Has no effect without an IQ thread, and panoramaGo then answers false. The release store makes
// what was written before it visible to a reader that sees the flag with acquire.
void TfmMain::setPanoramaGo(bool go) {
    if (IQRWThreadObj)
        IQRWThreadObj->PanoramaGo.store(go, std::memory_order_release);
}

bool TfmMain::panoramaGo() const {
    return IQRWThreadObj && IQRWThreadObj->PanoramaGo.load(std::memory_order_acquire);
}

void TfmMain::displayOpened(bool open) {
    displayOpen_ = open;
    updateConfigMenu();
}

void TfmMain::updateConfigMenu() {
    // The three conditions are combined in one place. displayOpened, for example, only notes its
    // own flag and comes here, so closing a display while a recording holds the lock does not
    // enable the command.
    mConfig->setEnabled(configWindowReady_ && !displayOpen_ && !recordingLocksConfig_);
}

// keep names the one display that stays open; null closes them all. They are closed and not merely
// hidden, because it is in closing that they give the channels back their settings.
void TfmMain::closeIqDisplays(const QWidget* keep) {
    for (QWidget* w : {static_cast<QWidget*>(vect_), static_cast<QWidget*>(pan_), static_cast<QWidget*>(spectr_)}) {
        if (w && w != keep && w->isVisible())
            w->close();
    }
}

void TfmMain::setVectorWindow(TfmVectDiag* vector) {
    vect_ = vector;
    setTranslator(TranslateOrder::VectDiagForm,
                  vector ? std::function<void()>([vector] { vector->Translate(); }) : nullptr);
}

void TfmMain::SetLang() {
    for (const auto& [order, translate] : translators_)
        translate();
}

void TfmMain::mOpenConfClick() {
    if (!storObject_)
        return;
    // Cancelled or not, the window and the board take the controller's settings again.
    loadConfigFile(dialogs_.openFile(this, dataPath(QStringLiteral("Userconfig")), kConfigFilter));
}

void TfmMain::loadConfigFile(const QString& file) {
    if (!storObject_)
        return;
    // An empty name, from a cancelled dialog, skips only the reading. The rest runs after a failed
    // load too, so the window and the board agree again on whatever the settings now hold.
    if (!file.isEmpty())
        reportingFileErrors([&] { storObject_->LoadConfig(file); });
    UpdateFace();
    if (burst_)
        burst_->configurationLoaded();
    opening_->initialise();
    clbSelectChannelClickCheck();
    // The second refresh shows the state after the board's initialisation and the channel check,
    // which both come after the first one.
    UpdateFace();
    setupDecTabControls();
}

void TfmMain::mSaveConfClick() {
    if (!storObject_)
        return;
    const QString file = dialogs_.saveFile(this, dataPath(QStringLiteral("Userconfig")), kConfigSaveFilter,
                                           QStringLiteral("cfg.xml"));
    if (!file.isEmpty())
        saveConfigFile(file);
}

bool TfmMain::saveConfigFile(const QString& file) {
    // False without a settings store as well as after a failed write; the operator sees a message
    // only for the write.
    return storObject_ && reportingFileErrors([&] { reportKeptDamaged(file, storObject_->SaveConfig(file)); });
}

// Unlike loadConfigFile, a cancelled or failed load ends here: neither the window nor the board is
// touched. With a settings store present, the code below also counts on an open board, as it
// dereferences the controller and the decoder control.
void TfmMain::uwLoad(bool allChannels) {
    if (!storObject_)
        return;
    const QString file = dialogs_.openFile(this, dataPath(QStringLiteral("Userconfig")), kUWFilter);
    if (file.isEmpty() || !reportingFileErrors([&] { storObject_->LoadUWConfig(file, allChannels); }))
        return;
    UpdateFace();
    // The argument is the reverse of allChannels: true says that only one channel's words were
    // loaded.
    if (burst_)
        burst_->uniqueWordsLoaded(!allChannels);
    // The unique words reach the board by a different path in each mode, and a mode without its
    // own case takes the one for the MCH formats.
    switch (ctx_.dev.CurrentTdmaMode) {
    case tmDirectWay:
        // DirectWay gathers the unique words into a table that no board
        // operation takes: nothing to send.
        LoadTiaParam(*ArdynHW());
        break;
    case tmIDirect:
        loadIdrParameters(ctx_, *ArdynHW(), *DecControl());
        break;
    case tmATdma:
        loadAtdmaParameters(ctx_, *ArdynHW(), *DecControl());
        break;
    default:
        loadMCHSWFormats(ctx_, *ArdynHW(), *DecControl(), [this] { setupDecTabControls(); });
        break;
    }
}

void TfmMain::uwSave(bool allChannels) {
    if (!storObject_)
        return;
    const QString file = dialogs_.saveFile(this, dataPath(QStringLiteral("Userconfig")), kUWSaveFilter,
                                           QStringLiteral("uw.xml"));
    if (!file.isEmpty())
        reportingFileErrors([&] { reportKeptDamaged(file, storObject_->SaveUWConfig(file, allChannels)); });
}

void TfmMain::mHelpClick() {
    const QString help = assetPath(ctx_.dev.ProgramFolder, QStringLiteral("Help/index.html"));
    QString error;
    if (!QFileInfo::exists(help))
        showError(ctx_.messages(), ctx_.Strings.ownText(TOwnText::HelpMissing).arg(help));
    else if (!system_.openDocument(help, error))
        showError(ctx_.messages(), ctx_.Strings.ownText(TOwnText::HelpNotOpened).arg(help, error));
}

void TfmMain::mAboutClick() {
    if (!about_)
        return;
    about_->showOver(this);
}

void TfmMain::serviceKey() {
    // The flag makes this a one-time step: a second press would add another "Debug" entry to the
    // list of sources.
    if (UseDebugSourceData)
        return;
    UseDebugSourceData = true;
    cbRecSource->addItem(QStringLiteral("Debug"));
}

// The right button on the channel list opens the apply-to-all popup when it
// is released, at the cursor, and never changes the current channel: the
// popup copies the current channel's value to the others.
bool TfmMain::channelListRightButton(QObject* watched, QEvent* event) {
    // A list widget receives its mouse events on the viewport, not on itself, so the viewport is
    // what the watched object is compared with.
    if (!clbSelectChannel || watched != clbSelectChannel->viewport())
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        // True swallows the event: the list never sees the right press and so cannot move its
        // current row. Other buttons go on to the list.
        return static_cast<QMouseEvent*>(event)->button() == Qt::RightButton;
    case QEvent::MouseButtonRelease: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::RightButton)
            return false;
        // popup returns at once, so the event filter does not sit in a menu's own loop.
        pmApplForAll->popup(mouse->globalPosition().toPoint());
        return true;
    }
    // Swallowing the mouse's request keeps the popup from opening twice, here and on release. A
    // keyboard request passes through and reaches the handler set in connectInputs.
    case QEvent::ContextMenu:
        // The platform's own context-menu request for the mouse comes with the
        // press; the keyboard's menu key still opens the popup.
        return static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Mouse;
    default:
        return false;
    }
}

bool TfmMain::eventFilter(QObject* watched, QEvent* event) {
    // This filter sits on the application and so sees the events of every object, not only this
    // window's. The channel list is asked first, since its events must not reach the tests below.
    if (channelListRightButton(watched, event))
        return true;
    if (event->type() == QEvent::KeyPress) {
        auto* widget = qobject_cast<QWidget*>(watched);
        auto* key = static_cast<QKeyEvent*>(event);
        // Key presses also pass here for objects that are no widgets and for other windows'
        // controls; the service key counts only inside this window.
        if (widget && widget->window() == this && isServiceKey(key)) {
            serviceKey();
            return true;
        }
        if (filterNumericKey(watched, key))
            return true;
    } else if (event->type() == QEvent::MouseButtonPress && (watched == edAru1Hard || watched == edAru1Soft)) {
        // The click is noted but not swallowed, so the field still receives it.
        selectGainReading(watched);
    }
    return QMainWindow::eventFilter(watched, event);
}

// Without a board nothing is started. Otherwise the threads come first, each given its callbacks
// before it starts; the controller's hooks and the recording control come last, because they reach
// into those threads.
void TfmMain::StartThreads() {
    TArdynHWClass* hw = ArdynHW();
    if (!hw)
        return;
    const TDeviceState& dev = ctx_.dev;
    // A count that is zero or negative falls back to four buffers per channel.
    const std::uint32_t n = dev.DrvBufsPerChannel > 0 ? static_cast<std::uint32_t>(dev.DrvBufsPerChannel) : 4u;
    TRWThread_IQ::Hooks iqHooks;
    iqHooks.delayedWriteFull = [this] {
        // The test ignores a report that comes when no recording is running any more.
        if (RecStarted)
            bRecStopClick(); // saves the memory to the recording's file
    };
    iqHooks.recordingFailed = [this](TBufferRecorder::Failure why, int error, const QString& file) {
        recordingFailed(why, error, file);
    };
    // What the capture threads got of the scheduler goes to the event log,
    // once for each kind of answer.
    auto priorities = std::make_shared<QStringList>();
    // The list is shared by pointer because each thread gets its own copy of this function: with a
    // list in every copy, the same answer from five threads would be logged five times. The
    // writers have a list of their own, so an answer the capture threads already gave is still
    // logged for them.
    const auto sayPriority = [this, priorities](const QString& granted) {
        if (priorities->contains(granted))
            return;
        priorities->append(granted);
        ctx_.AppLog.Add(QStringLiteral("i"), QStringLiteral("capture"), 255, QStringLiteral("capture threads: ") + granted);
    };
    auto writerPriorities = std::make_shared<QStringList>();
    const auto sayWriterPriority = [this, writerPriorities](const QString& granted) {
        if (writerPriorities->contains(granted))
            return;
        writerPriorities->append(granted);
        ctx_.AppLog.Add(QStringLiteral("i"), QStringLiteral("capture"), 255,
                        QStringLiteral("recording writer threads: ") + granted);
    };
    IQRWThreadObj = std::make_unique<TRWThread_IQ>(*hw, n, libs_.tarvo(), *network_, this, std::move(iqHooks));
    IQRWThreadObj->onPriority(sayPriority);
    IQRWThreadObj->onWriterPriority(sayWriterPriority);
    IQRWThreadObj->setDisplays(&displayHub_);
    // Handing the thread over also passes it the displays' present wish, so it knows before it
    // starts whether a visible display wants data.
    displayHub_.setThread(IQRWThreadObj.get());
    IQRWThreadObj->start();
    TRecordingControl::Threads threads;
    threads.iq = IQRWThreadObj.get();
    // At most eight channels get a thread. With four channels, slots 0 to 3 are filled and the
    // others stay empty, which is why the loops over this array test each pointer.
    for (int ch = 0; ch < dev.DmdChannelCount && ch < 8; ++ch) {
        auto& t = DMDRWThreadObj[static_cast<std::size_t>(ch)];
        t = std::make_unique<TRWThread_DMD>(static_cast<std::uint8_t>(ch), *hw, dev.MultiChannelDmd, n, libs_.tarvo(),
                                            *network_, this,
                                            [this](std::uint8_t, TBufferRecorder::Failure why, int error,
                                                   const QString& file) {
                                                recordingFailed(why, error, file);
                                            });
        // The test signal may have been switched on before this thread existed, so the stored
        // value is handed over before the start.
        t->softwareTestSignal.store(softwareTestSignal_, std::memory_order_relaxed);
        t->onPriority(sayPriority);
        t->onWriterPriority(sayWriterPriority);
        t->start();
        threads.dmd[static_cast<std::size_t>(ch)] = t.get();
    }
    // The hooks look the threads up when they are called instead of keeping pointers, so an empty
    // slot is simply passed over.
    hw->hooks.prepareDmdThreads = [this] {
        for (auto& t : DMDRWThreadObj) {
            if (t)
                t->PrepareForWrite();
        }
    };
    hw->hooks.masterStopped = [this] {
        if (IQRWThreadObj)
            IQRWThreadObj->masterStopped();
    };
    // The recording control gets plain pointers to the threads, so it must be destroyed before
    // them, as StopThreads does.
    recording_ = std::make_unique<TRecordingControl>(ctx_, *hw, *network_, libs_.tarvo(), threads);
}

// Terminates every thread before anything they use is taken apart. It can run again after a close:
// with no threads left, only empty pointers are reset.
void TfmMain::StopThreads() {
    // Terminate releases a thread that waits for this thread, then joins it.
    if (IQRWThreadObj)
        IQRWThreadObj->Terminate();
    for (auto& t : DMDRWThreadObj) {
        if (t)
            t->Terminate();
    }
    if (TArdynHWClass* hw = ArdynHW()) {
        hw->hooks.prepareDmdThreads = nullptr;
        hw->hooks.masterStopped = nullptr;
    }
    // The recording control and the display hub both hold plain pointers to the threads. They let
    // go first, or showing or hiding a display would reach a destroyed IQ thread.
    recording_.reset();
    displayHub_.setThread(nullptr);
    IQRWThreadObj.reset();
    for (auto& t : DMDRWThreadObj)
        t.reset();
}

void TfmMain::closeEvent(QCloseEvent* event) {
    // Once the shutdown has begun, a further close request is accepted at once, so the steps below
    // run a single time.
    if (closing_) {
        event->accept();
        return;
    }
    // The operator is asked before a running recording ends; a termination
    // request closes without asking (the recording ends whole, below).
    if (RecStarted && !TModalScope::loopsRefused() &&
        !askYesNo(ctx_.messages(), MsgKind::Confirmation, ctx_.Strings.ownText(TOwnText::ExitWhileRecording))) {
        // Nothing has been touched up to here, so a refusal leaves the window and the recording as
        // they were.
        event->ignore();
        return;
    }
    // From here there is no way back. It is set before the other windows close, so a request that
    // arrives meanwhile does not start the sequence again.
    closing_ = true;
    // The other windows close first: the packet statistics window gives the
    // channels back their A-TDMA parameters before they are saved.
    // The displays give the channels back their tracking and carrier/clock
    // (the panorama its take-over) before the configuration is saved.
    closeIqDisplays(nullptr);
    if (options_ && options_->isVisible())
        options_->close();
    if (ArdynHW()) {
        ArdynHW()->setChannelObserver(ChannelObserverSlot::Spectrum, nullptr);
        ArdynHW()->setChannelObserver(ChannelObserverSlot::VectorDiagram, nullptr);
    }
    if (burst_) {
        // The windows close while they are still attached and the board is open, because closing
        // can write parameters back to the channels; only then are they detached from the
        // controller.
        burst_->closeAll();
        if (ArdynHW())
            burst_->detach(*ArdynHW());
    }
    // A recording running at the close ends as Stop ends it: every buffer
    // written so far stays in its file.
    if (RecStarted)
        bRecStopClick();
    // Comes after the recording has stopped, since a recording may be sending over this network.
    network_->setEnable(false);
    // The last moment for saving: the windows have given their changes back, and the settings
    // store is destroyed a few steps below.
    writeSettingsAndConfig();
    // The timers stop before the objects below are destroyed, so that no tick finds them gone.
    for (QTimer* timer : {SyncTimer1, SyncTimer2, SyncTimer4, SyncTimer6, SyncTimer7})
        timer->stop();
    editing_.reset();
    bitClass_.reset();
    checkClass_.reset();
    // The threads hold a reference to the controller, so they must have ended before the opening
    // frees it.
    StopThreads();
    storObject_.reset();
    if (ArdynHW())
        ArdynHW()->setChannelObserver(ChannelObserverSlot::MainWindow, nullptr);
    if (opening_)
        opening_->close(); // frees the controller, the event log off, the board released
    event->accept();
    emit closed();
}

void TfmMain::connectInputs() {
    // The current row and the check mark are separate: moving through the list selects the channel
    // to work on, while a change to an item is handled on its own.
    connect(clbSelectChannel, &QListWidget::currentRowChanged, this, &TfmMain::channelRowChanged);
    connect(clbSelectChannel, &QListWidget::itemChanged, this, [this](QListWidgetItem*) { channelCheckChanged(); });
    connect(clbSelectChannel, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { pmApplForAll->popup(clbSelectChannel->mapToGlobal(at)); });
    connect(tsDem, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { pmApplForAll->popup(tsDem->mapToGlobal(at)); });
    connect(MainPageControl, &QTabWidget::currentChanged, this, [this] {
        // The page can change while no board is open, and then there are no channel values to
        // show.
        if (ArdynHW())
            UpdateFace();
    });
    connect(cbRecDest, &QComboBox::currentIndexChanged, this, &TfmMain::cbRecDestChange);

    connect(mOpenConf, &QAction::triggered, this, &TfmMain::mOpenConfClick);
    connect(mSaveConf, &QAction::triggered, this, &TfmMain::mSaveConfClick);
    connect(miUwLoadAll, &QAction::triggered, this, [this] { uwLoad(true); });
    connect(miUwLoadCh, &QAction::triggered, this, [this] { uwLoad(false); });
    connect(miUwSaveAll, &QAction::triggered, this, [this] { uwSave(true); });
    connect(miUwSaveCh, &QAction::triggered, this, [this] { uwSave(false); });
    // Exit goes through close, so the question about a running recording and the ordered shutdown
    // apply to it as well.
    connect(mExit, &QAction::triggered, this, &QWidget::close);
    connect(mHelp, &QAction::triggered, this, &TfmMain::mHelpClick);
    connect(mAbout, &QAction::triggered, this, &TfmMain::mAboutClick);
    connect(bUWord, &QPushButton::clicked, this, [this] {
        if (burst_ && ArdynHW())
            burst_->openUniqueWordWindow();
    });
    // The tool windows of the menus come up beside the main window; the
    // displays need an open board.
    const auto opens = [this](QAction* action, auto window, bool needsBoard) {
        connect(action, &QAction::triggered, this, [this, window, needsBoard] {
            // The window is asked for at the click and not when connecting: the windows are handed
            // over by the setters later than the constructor that runs this, and may be taken away
            // again. A null window makes the command do nothing.
            QWidget* w = window();
            if (w && (!needsBoard || ArdynHW()))
                showBesideParent(w);
        });
    };
    opens(mVectDiag, [this] { return vect_; }, true);
    // The options and synchronisation windows can be opened without a board.
    opens(mConfig, [this] { return options_; }, false);
    opens(nSyncHWCounters, [this] { return sync_; }, false);
    opens(mPanorama, [this] { return pan_; }, true);
    opens(mSpectr, [this] { return spectr_; }, true);
    connect(mBurstList, &QAction::triggered, this, [this] {
        // The burst list is opened through the vector window, so it needs that window to exist,
        // though not to be visible.
        if (vect_ && ArdynHW())
            vect_->openBurstList();
    });
    connect(mHistogram, &QAction::triggered, this, [this] {
        if (burst_ && ArdynHW())
            burst_->openHistogram();
    });
    connectGain();
    connectEditing();
    connectStatus();
    connectRecording();
}

} // namespace ardyn
