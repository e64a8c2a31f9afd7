#pragma once

// The console's main window: the owner of the program-wide objects (board
// opening with the controller and decoder control, configuration store,
// settings) for the whole run. Its first show opens the board; its close
// saves the settings and the channel configuration and releases the board.
//
// The window is split by concern: MainWindow.cpp (creation, menu commands,
// close), MainWindowBuild.cpp (the controls), MainWindowFace.cpp (refresh
// from the controller, texts), MainWindowFirstShow.cpp (first show),
// MainWindowRemote.cpp (what the control socket and the fleet ask).

#include "capture/BufferRecorder.h"
#include "config/WindowSettings.h"
#include "console_logic/CodeRateStatistics.h"
#include "console_logic/ProgramSettings.h"
#include "console_logic/StatusReadReport.h"
#include "model/StationModel.h"
#include "program/IqDisplayHub.h"
#include "device/ArdynHWClass.h"

#include <QElapsedTimer>
#include <QMainWindow>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QFrame;
class QGridLayout;
class QGroupBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QTimer;
class QToolButton;
class QWidget;

namespace ardyn {

class AppContext;
class IFileDialogs;
class ISystemActions;
class TBoardLibraries;
class TBoardOpening;
class TBitClass;
class TChannelEditing;
class TCheckClass;
class TDECClass;
class TMyLedRect;
class TNetworkManager;
class TRWThread_DMD;
class TRWThread_IQ;
class TRecordingControl;
class TSpinButton;
class TStoregeClass;
class TfmVerInf;
class TBurstWindows;
class TfmPanorama;
class TfmSyncHWCounters;
class TfmOptions;
class TfmSpectr;
class TfmVectDiag;

class TfmMain : public QMainWindow, public IChannelObserver {
    Q_OBJECT

public:
    // --- What the control socket and the fleet ask of the station ---
    // Their requests drive the window's own controls and handlers through
    // these members (MainWindowRemote.cpp), so a remote change meets the same
    // checks, messages and board calls as the operator's.

    // A request can run: the first show is done, the board is open and the
    // window is not closing.
    bool remoteReady() const;
    // The operator has typed into one of the window's numeric fields without
    // entering it; `field` then gets the field's object name.
    bool operatorIsTyping(QString* field) const;
    // Makes a channel the current one, as a click on the channel list does
    // (nothing when it is current already).
    void makeChannelCurrent(int channel);
    // The display windows and the burst-format windows (null: none).
    TfmSpectr* spectrumWindow() const { return spectr_; }
    TfmPanorama* panoramaWindow() const { return pan_; }
    TfmVectDiag* vectorWindow() const { return vect_; }
    TfmSyncHWCounters* syncWindow() const { return sync_; }
    TfmOptions* optionsWindow() const { return options_; }
    TBurstWindows* burstWindows() const { return burst_; }
    // The View menu's command that opens a display ("spectrum", "panorama",
    // "vector", "bursts", "histogram"; null: no such display), and whether
    // the View menu takes commands now.
    QAction* viewAction(const QString& display) const;
    bool viewMenuEnabled() const;
    // The recording page: a recording runs; Start may be pressed now; the
    // number of formats and of shared-memory channels it lists; the buffer
    // size list's index of a size (-1: none); the network address may be
    // changed now.
    bool recordingRuns() const { return RecStarted; }
    bool recordingCanStart() const;
    int recordFormatCount() const;
    int tarvoChannelCount() const;
    int recordBufferSizeIndex(const QString& size) const;
    bool recordAddressEditable() const;
    // The session's delayed write (IQ data held in memory until Stop), shown
    // by its box without the box's own handler; the size list's index.
    bool delayedWrite() const { return IQSigPackMode; }
    void setDelayedWrite(bool on);
    int delayedWriteSizeIndex() const;
    void setDelayedWriteSizeIndex(int index);
    // Presses Start; `overwrite`: existing recording files are replaced
    // without asking. Presses Stop.
    void startRecordingReplacing(bool overwrite);
    void stopRecording();
    // The recording's file name as the page holds it, a name without a
    // folder taken in the data folder's "Data" folder.
    QString recordFileName() const;
    // The data folder's folders for recordings and for configurations.
    QString recordingsFolder() const;
    QString configurationsFolder() const;
    // The File menu's Open configuration takes commands now.
    bool configurationCanLoad() const;
    // Loads a configuration file (empty: none) and gives the board and the
    // windows the controller's settings again, as the menu command does.
    void loadConfigFile(const QString& file);
    // Saves the configuration; false when the file could not be written.
    bool saveConfigFile(const QString& file);
    // --- end of what the control socket and the fleet ask ---

    // The current channel's lock LED is lit (its status reads known and locked).
    bool currentChannelLocked() const;
    // A client of the control socket answers the station's messages (no box
    // is shown here): the title says so.
    void setRemoteAnswering(bool answering);
    // The data server's bind address and allowed hosts from the settings
    // (taken when the ports are opened next).
    void applyServerAccess();
    TfmMain(AppContext& ctx, TBoardLibraries& libs, ISystemActions& system, IFileDialogs& dialogs,
            QWidget* parent = nullptr);
    ~TfmMain() override;

    // Shows the window; the first time, runs the first show (board opening,
    // adaptation to the mode, threads, timers, texts).
    void showMain();
    bool firstShowDone() const { return firstShowDone_; }

    // Translates every window into UiLanguage.
    void SetLang();
    // The main window's own texts and title.
    void TranslateMainForm();
    // Refreshes every control from the controller's state of the current channel.
    void UpdateFace();
    void StartThreads();
    void StopThreads();
    void UpdateDecoder() {}
    void setBuffSzCbIdx();
    void setupDecTabControls();
    // Applies the channel list's check marks (RecordEnabled, channel mask).
    void clbSelectChannelClickCheck();

    // The recording queue's depth and use, for the recorded-size tooltip.
    QString queueText() const;
    // The status timers' ticks (Timer event handlers).
    void SyncTimer1Timer();
    void SyncTimer2Timer();
    void SyncTimer4Timer();
    void SyncTimer6Timer();
    void SyncTimer7Timer();

    // IChannelObserver
    bool isObserverVisible() const override;
    void currentChannelChanged(std::uint8_t lastChNum) override;

    // The program-wide objects (null before the first show).
    TArdynHWClass* ArdynHW() const;
    TDECClass* DecControl() const;
    TStoregeClass* StorObject() const { return storObject_.get(); }
    TProgramSettings& settings() { return settings_; }
    TNetworkManager& NetworkManager() { return *network_; }
    // Types a carrier (kHz) into the current channel's field and enters it:
    // the field's checks and messages (a display's double click).
    void tuneCarrier(double kHz);
    TRecordingControl* recording() const { return recording_.get(); }
    TWindowSettings& windowSettings() { return windowSettings_; }
    // The station model: the items of every window, for windows and scripts.
    TStationModel& stationModel() { return model_; }
    // After items were added from outside: their keys and words from the
    // settings registry.
    void completeStationModel() { completeModelItems(); }

    // The windows' translate operations, in the order SetLang calls them.
    enum class TranslateOrder {
        DevParamFrame,
        MainForm,
        OptionsForm,
        PanForm,
        SpectrForm,
        UWOptionsForm,
        VectDiagForm,
        VerInfForm,
        IdrOptions,
        ATdmaOptions,
        Histogram,
        SyncForm,
    };
    // A window's translate operation (an empty function removes it).
    void setTranslator(TranslateOrder order, std::function<void()> translate);
    // The about window, created in the window order by the program (null: none).
    void setAboutWindow(TfmVerInf* about);
    // The burst-format windows, created after the main window (null: none).
    void setBurstWindows(TBurstWindows* burst);
    // The spectrum window (null: none).
    void setSpectrumWindow(TfmSpectr* spectrum);
    void setPanoramaWindow(TfmPanorama* panorama);
    void setSyncWindow(TfmSyncHWCounters* sync);
    void setOptionsWindow(TfmOptions* options);
    // The demodulated-data threads' software test signal (a counter instead of the board's data).
    void setSoftwareTestSignal(bool on);
    bool softwareTestSignal() const { return softwareTestSignal_; }
    // The IQ thread's flag for the panorama (false without the thread).
    void setPanoramaGo(bool go);
    bool panoramaGo() const;
    // A display that drives the board's IQ output is open: the configuration
    // menu waits until it closes.
    void displayOpened(bool open);
    // The open displays that share the IQ output close, but `keep`.
    void closeIqDisplays(const QWidget* keep);
    // The vector diagram (null: none).
    void setVectorWindow(TfmVectDiag* vector);
    // The signal displays the IQ thread feeds.
    TIqDisplayHub& iqDisplays() { return displayHub_; }

    // Own fields.
    std::uint8_t HardSoft = 0; // first-stage reading stepped by hand: 0 hard, 1 soft
    std::array<bool, 8> m_sharedMemConnected{};
    bool UseDebugSourceData = false;
    bool IQSigPackMode = false;
    bool RecStarted = false;
    std::uint8_t DevNum = 0;
    // The chosen board's serial as the start window listed it (the IQ files'
    // metadata names the board by it).
    QString BoardSerial;
    // The capture threads (null before the first show and after the close).
    std::unique_ptr<TRWThread_IQ> IQRWThreadObj;
    std::array<std::unique_ptr<TRWThread_DMD>, 8> DMDRWThreadObj;

    // Controls that other parts of the window and the tests reach.
    QListWidget* clbSelectChannel = nullptr;
    std::array<QLabel*, 8> imgLedMatrix{};
    std::array<std::unique_ptr<TMyLedRect>, 8> iLedMatrix1;
    std::array<QLabel*, 32> imgLedCHUW{};
    std::array<std::unique_ptr<TMyLedRect>, 32> iLedCHUW;
    std::array<QLabel*, 8> lblChNum{};
    std::unique_ptr<TMyLedRect> iLedRectangle1;
    std::unique_ptr<TMyLedRect> iLedDECSync;
    QTimer* SyncTimer1 = nullptr;
    QTimer* SyncTimer2 = nullptr;
    QTimer* SyncTimer4 = nullptr;
    QTimer* SyncTimer6 = nullptr;
    QTimer* SyncTimer7 = nullptr;

signals:
    // The board opening ended the program (exit code).
    void exitRequested(int code);
    // The chosen board would not open (busy, in use elsewhere) and the start
    // was the operator's: nothing was opened; the start window takes over.
    void boardRefused(const QString& reason);
    // The window closed after saving; the program ends.
    void closed();
    // A recording started (true) or stopped (false).
    void recordingChanged(bool running);

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // MainWindowBuild.cpp
    void buildControls();
    QWidget* buildLeftColumn();
    QWidget* buildDemodulatorPage();
    QWidget* buildDecoderPage();
    QWidget* buildRecordPage();
    QWidget* buildBottomStrip();
    void buildMenus();
    void buildPopup();
    void sizeCodeRateGrid(int rows);
    void buildTimers();
    void createLeds();
    void connectInputs();

    // MainWindow.cpp
    void readSettings();
    void writeSettingsAndConfig();
    // Tells the operator that a damaged file was kept aside by a save (kept
    // empty: nothing to tell).
    void reportKeptDamaged(const QString& file, const QString& kept);
    void mOpenConfClick();
    void mSaveConfClick();
    void uwLoad(bool allChannels);
    void uwSave(bool allChannels);
    void mHelpClick();
    void mAboutClick();
    void serviceKey();
    bool channelListRightButton(QObject* watched, QEvent* event);

    // MainWindowFace.cpp
    void cbRecDestChange();
    void showChannelCaptions(std::uint8_t channel);
    void channelRowChanged(int row);
    void channelCheckChanged();

    // MainWindowGain.cpp
    void connectGain();
    void chbRru1Click();
    void chbRru2Click();
    void stepGain(int stage, bool up);
    bool selectGainReading(QObject* watched);
    static void setReadingEmphasis(QLineEdit* field, bool on);

    // MainWindowEditing.cpp
    void connectEditing();
    void applyEdit(const std::function<void()>& change);
    bool filterNumericKey(QObject* watched, QKeyEvent* key);

    // MainWindowRecord.cpp
    void connectRecording();
    void browseRecordFile();
    std::uint8_t recordingIndex() const;
    void cbRecSourceChange(int index);

    void updateRecordPageParts();
    // The synchronisation's client station as the settings hold it.
    void restoreSyncClient();
    void startViewer(const QString& viewer, int missingMessage);
    void lockRecordingControls(bool recording);
    void bRecStartClick();
    void bRecStopClick();
    void recordingFailed(TBufferRecorder::Failure why, int error, const QString& file);
    // Says, once, why a recording that Stop ended had failed.
    void reportRecordingFailure(TBufferRecorder::Failure why, int error, const QString& file);

    // MainWindowStatus.cpp
    void connectStatus();
    // Reports a status read's result (a box when a failure starts or
    // changes, a log line while it repeats); true when the read failed.
    bool reportStatusRead(TStatusReadReport& report, std::int32_t status, const char* location);
    QString failedReadText(std::int32_t status) const;
    static void showLedKnown(TMyLedRect& lamp, bool known, std::uint32_t inactiveColour, bool active);
    void fillCodeRateCounts();
    void showNetworkStatus();
    void paintCodeRateGrid();

    // MainWindowFirstShow.cpp
    void FormShow();
    void firstShowWithBoard();
    void firstShowDemo();
    void adaptToMode();
    void placeModulationControls();
    void disableChannelsBeyondCount();

    QString dataPath(const QString& name) const;
    // Runs a file operation; a file that cannot be read or written is reported. False then.
    bool reportingFileErrors(const std::function<void()>& operation);

    AppContext& ctx_;
    TBoardLibraries& libs_;
    ISystemActions& system_;
    IFileDialogs& dialogs_;
    TProgramSettings settings_;
    TWindowSettings windowSettings_;
    std::unique_ptr<TBoardOpening> opening_;
    std::unique_ptr<TStoregeClass> storObject_;
    std::unique_ptr<TCheckClass> checkClass_;
    std::unique_ptr<TBitClass> bitClass_;
    std::unique_ptr<TChannelEditing> editing_;
    TStationModel model_;
    // The main window's channel items in the model (built once).
    void addModelItems();
    void addRecordingItems();
    void completeModelItems();
    void addDisplayItems();
    std::unique_ptr<TNetworkManager> network_;
    std::unique_ptr<TRecordingControl> recording_;
    std::int64_t recordedBefore_ = 0; // recorded size at the last disk estimate
    QElapsedTimer recordedClock_;
    struct NumericField {
        bool hex = false;
        std::function<void()> enter;
    };
    std::map<QObject*, NumericField> numericFields_;
    TCodeRateStatistics codeRates_;
    TStatusReadReport berRead_, gainRead_, syncRead_;
    bool statusTickRunning_ = false; // a status timer tick is being handled
    TfmVerInf* about_ = nullptr;
    TBurstWindows* burst_ = nullptr;
    TfmSpectr* spectr_ = nullptr;
    TfmVectDiag* vect_ = nullptr;
    TfmPanorama* pan_ = nullptr;
    TfmSyncHWCounters* sync_ = nullptr;
    TfmOptions* options_ = nullptr;
    bool softwareTestSignal_ = false;
    // The options window offers the configuration menu's command (it comes
    // with the options window).
    bool configWindowReady_ = false;
    // The configuration menu waits while a display or a recording runs.
    bool displayOpen_ = false;
    bool recordingLocksConfig_ = false;
    // The next Start may replace existing recording files without asking
    // (a control-socket request that said so).
    bool replaceRecordingFilesOnce_ = false;
    // The recording page's settings are locked while a recording runs.
    bool recordingPageLocked_ = false;
    bool remoteAnswering_ = false;
    void updateConfigMenu();
    TIqDisplayHub displayHub_;
    std::map<TranslateOrder, std::function<void()>> translators_;
    bool firstShowDone_ = false;
    bool openingFailed_ = false; // the board opening ended the program
    bool closing_ = false;
    bool updatingFace_ = false;

    // Controls.
    QWidget* TabControl1 = nullptr;
    QPushButton* bUWord = nullptr;
    QFrame* pnlUWLeds = nullptr;
    QTableWidget* sgModCodeStat = nullptr;
    QTabWidget* MainPageControl = nullptr;
    QWidget* tsDem = nullptr;
    QWidget* tsDec = nullptr;
    QWidget* tsRec = nullptr;
    // Demodulator page
    QLineEdit* edCentralFreq = nullptr;
    QLineEdit* edCarrierFreq = nullptr;
    TSpinButton* sbMCarrFreq = nullptr;
    QLineEdit* edFarawayBand = nullptr;
    QComboBox* cbFilter = nullptr;
    QLabel* stPLL = nullptr;
    QComboBox* cbPLL = nullptr;
    QLineEdit* edTuneStep = nullptr;
    QLabel* stModulation = nullptr;
    QComboBox* cbModulation = nullptr;
    QFrame* pnlDemOpt0 = nullptr;
    QCheckBox* chbCarrierTracking = nullptr;
    QCheckBox* chbClockTracking = nullptr;
    QComboBox* cbRegARU2 = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QLineEdit* edTHi = nullptr;
    QLineEdit* edTLo = nullptr;
    QLineEdit* edARUCoef = nullptr;
    QCheckBox* cbDECInv = nullptr;
    QCheckBox* CheckBox2 = nullptr;
    // Decoder page
    QGridLayout* decGrid = nullptr;
    QLabel* lblDecScrambler = nullptr;
    QLineEdit* edDecScrambler = nullptr;
    QCheckBox* chbDwScrEn = nullptr;
    QLabel* lblDecPackLength = nullptr;
    QLineEdit* edDecPackLength = nullptr;
    QCheckBox* chbHeader = nullptr;
    // Record page
    QComboBox* cbRecSource = nullptr;
    QComboBox* cbRecDest = nullptr;
    QLabel* StaticText2 = nullptr;
    QComboBox* cbRecBufSize = nullptr;
    QLineEdit* edRec = nullptr;
    QFrame* pnlFilePath = nullptr;
    QLineEdit* edRecFileName = nullptr;
    QToolButton* sbRecFileName = nullptr;
    QFrame* pnlShmem = nullptr;
    QLabel* lblShMem = nullptr;
    QComboBox* cbShMemCH = nullptr;
    QFrame* pnlNetwork = nullptr;
    QLabel* lblNWIP = nullptr;
    QLineEdit* edIPAddr = nullptr;
    QFrame* pnlNetworkStatus = nullptr;
    QLineEdit* ednwMode = nullptr;
    QLineEdit* edNWStatus = nullptr;
    QGroupBox* gbDelayedWriteMode = nullptr;
    QCheckBox* CheckBox1 = nullptr;
    QComboBox* ComboBox3 = nullptr;
    QGroupBox* gbBitOrder = nullptr;
    QCheckBox* chbReverseBits = nullptr;
    QPushButton* bMSignal = nullptr;
    QPushButton* bMBitFlow = nullptr;
    QPushButton* bRecStart = nullptr;
    QPushButton* bRecStop = nullptr;
    // Bottom strip
    QGroupBox* gbAru = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* edAru1Hard = nullptr;
    QLineEdit* edAru1Soft = nullptr;
    QCheckBox* chbRru1 = nullptr;
    TSpinButton* sbRRU1 = nullptr;
    QLineEdit* edAru2 = nullptr;
    QCheckBox* chbRru2 = nullptr;
    TSpinButton* sbRRU2 = nullptr;
    QLabel* pbiLedRectangle1 = nullptr;
    QGroupBox* gbMeasure = nullptr;
    QLineEdit* edDecErrors = nullptr;
    QLabel* pbiLedDECSync = nullptr;
    // Menus
    QMenu* mFile = nullptr;
    QAction* mOpenConf = nullptr;
    QAction* mSaveConf = nullptr;
    QMenu* miUniqWord = nullptr;
    QAction* miUwLoadAll = nullptr;
    QAction* miUwSaveAll = nullptr;
    QAction* miUwLoadCh = nullptr;
    QAction* miUwSaveCh = nullptr;
    QAction* nSyncHWCounters = nullptr;
    QAction* mConfig = nullptr;
    QAction* mExit = nullptr;
    QMenu* mView = nullptr;
    QAction* mVectDiag = nullptr;
    QAction* mPanorama = nullptr;
    QAction* mSpectr = nullptr;
    QAction* mHistogram = nullptr;
    QAction* mBurstList = nullptr;
    QMenu* mInf = nullptr;
    QAction* mHelp = nullptr;
    QAction* mAbout = nullptr;
    QMenu* pmApplForAll = nullptr;
};

} // namespace ardyn
