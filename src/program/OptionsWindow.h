#pragma once

// The options window: the program-wide settings that are not per channel
// (plot colours, language, the second-stage gain limit, the front end's
// operating mode, the SNR display, the default board, clock warnings,
// network delivery, the viewers' paths), the board's identity and FPGA
// temperatures, and a hidden engineering page (registers, the software
// test signal, the DirectWay signal delay) behind the service keys. Most
// settings take effect with Apply; the language, the gain limit, the
// register operations and the delay buttons act at once. The window is a
// view of the station's options: it shows them as the station holds them
// and applies what its controls hold through the options' own checks and
// apply (console_logic/StationOptions), the path the station model's items
// take too; a value set through the model shows at once while it is open.

#include "console_logic/StationOptions.h"
#include "console_logic/StatusReadReport.h"

#include <QWidget>

#include <functional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTimer;
class QVBoxLayout;

namespace ardyn {

class AppContext;
class IFileDialogs;
class TfmDevParam;
class TfmMain;
class TStationModel;
struct DevsParams;

// The colour list of the options (as stored: blue, green, red bytes).
QComboBox* makeColourBox(const char* name);
void selectColour(QComboBox* box, int storedColour);
int colourOf(const QComboBox* box);

class TfmOptions : public QWidget {
    Q_OBJECT
public:
    struct Host {
        AppContext& ctx;
        TfmMain& main;
        IFileDialogs& dialogs;
        // The board chosen in the start window (null: none).
        std::function<const DevsParams*()> chosenBoard;
        // Apply changed the fleet's settings.
        std::function<void()> fleetChanged = {};
        // The station model whose changes the window shows (null: none yet).
        TStationModel* model = nullptr;
    };
    explicit TfmOptions(Host host, QWidget* parent = nullptr);
    ~TfmOptions() override;

    void Translate();
    // The station model whose option items the window shows when they change.
    void setStationModel(TStationModel* model);
    // The options as the controls hold them (what Apply takes).
    TStationOptions optionsOfControls() const;
    // The buttons and fields (tests call them).
    void BitBtn2Click(); // Apply
    void edMaxARU2Enter();
    void bWriteRegClick();
    void bReadRegClick();
    void btnSetDwDtClick(bool allChannels);
    void TempTimerTimer();
    bool registersShown() const;
    // The network fields as they stand, checked: false (the field's name and
    // range said, the field focused) when one is out of its range.
    bool networkFieldsValid();
    void showAllowedHostsInfo();

    QTabWidget* pages = nullptr;
    QWidget* tbFace = nullptr;
    QWidget* tbDem = nullptr;
    QWidget* tbHW = nullptr;
    QWidget* tbOther = nullptr;
    QWidget* tbRegs = nullptr;
    QWidget* tbPath = nullptr;
    QComboBox* ColorBox1 = nullptr;
    QComboBox* ColorBox2 = nullptr;
    QComboBox* cbLang = nullptr;
    QLineEdit* edMaxARU2 = nullptr;
    QComboBox* cbDemMode = nullptr;
    TfmDevParam* deviceFrame = nullptr;
    QLineEdit* edDemTemp = nullptr;
    QLineEdit* edDecTemp = nullptr;
    QLineEdit* edHWSN = nullptr;
    QLineEdit* edMSN = nullptr;
    QComboBox* cbSNRKind = nullptr;
    QCheckBox* chbDefaultDev = nullptr;
    QCheckBox* chbShowClkWarnings = nullptr;
    QGroupBox* gbNetwork = nullptr;
    QRadioButton* rbTCP = nullptr;
    QRadioButton* rbUDP = nullptr;
    QRadioButton* rbServer = nullptr;
    QRadioButton* rbClient = nullptr;
    QLineEdit* edBasePort = nullptr;
    QLineEdit* edConnectionTimeout = nullptr;
    QLineEdit* edBindAddress = nullptr;
    QLineEdit* edAllowedHosts = nullptr;
    QLabel* lblAllowedHostsInfo = nullptr;
    QLineEdit* edWriteAdr = nullptr;
    QLineEdit* edWriteVal = nullptr;
    QPushButton* bWriteReg = nullptr;
    QLineEdit* edReadAdr = nullptr;
    QPlainTextEdit* mReadReg = nullptr;
    QPushButton* bReadReg = nullptr;
    QCheckBox* cbTimerReg = nullptr;
    QCheckBox* chbSwTestSignal = nullptr;
    QGroupBox* gbDwDt = nullptr;
    QComboBox* cbDwDtChNum = nullptr;
    QLineEdit* edDwDt = nullptr;
    QPushButton* btnSetDwDt = nullptr;
    QPushButton* btnSetDwDtAll = nullptr;
    // The fleet's bus (empty servers: no fleet).
    QGroupBox* gbFleet = nullptr;
    QLineEdit* edFleetServers = nullptr;
    QLineEdit* edFleetStation = nullptr;
    QLineEdit* edFleetCredentials = nullptr;
    QLineEdit* edFleetNKey = nullptr;
    QLineEdit* edPath = nullptr;
    QLineEdit* edPath2 = nullptr;
    QPushButton* BitBtn2 = nullptr;
    QPushButton* BitBtn3 = nullptr;
    QTimer* TempTimer = nullptr;
    QTimer* TimerReg = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The pages and the buttons, each built on its own.
    QWidget* addPage(const char* name, const char* caption);
    void buildFacePage();
    void buildDemodulatorPage();
    void buildBoardPage();
    void buildOtherPage();
    void buildNetworkGroup(QVBoxLayout* page);
    void buildFleetGroup(QVBoxLayout* page);
    void buildRegistersPage();
    void buildPathsPage();
    void buildButtons(QVBoxLayout* outer);
    void connectControls();
    // Shows the options in the controls: all of them, or the one of a
    // station item's name.
    void showOptions(const TStationOptions& options, const QString& only = {});

    void setupNetworkCtrl();
    void showRegisters();
    void readRegisterOnce();
    void showChannelDelay();

    Host host_;
    TStationOptionsHost station_;
    TStationModel* model_ = nullptr;
    bool timerReading_ = false;
    // A decoder temperature read that fails on every tick is reported once,
    // not with a box a second.
    TStatusReadReport decTemperatureReport_;
};

} // namespace ardyn
