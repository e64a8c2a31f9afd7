#pragma once

// The iDirect burst-format windows: TfmIDirectParam edits the Evolution
// format of every channel (unique word as text or I/Q pair, the decoder
// fields, a choice from the decoder library's burst table), and
// TfmIDirectInfParam the Infinity mode and threshold of channels 1 to 4.
// Each works on copies and hands them with "Load" to the format's apply
// (burst/IDirectFormat.h), which also sets the iDirect sub-mode; a radio
// pair switches from one window to the other.

#include "device/ChannelParam.h"
#include "burst/ui/BurstHost.h"
#include "console_logic/CheckClass.h"
#include "burst/IDirectTable.h"
#include "device/ArdynHWClass.h"

#include <QWidget>

#include <array>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;

namespace ardyn {

class TKeyFilter;
class TfmIDirectInfParam;

// The unique word chosen last from the table: its identifier's low 8 bits.
struct TIDirSelection {
    std::uint8_t id = 0;
    bool flagged = false;
    bool operator==(const TIDirSelection&) const = default;
};

class TfmIDirectParam : public QWidget, public IChannelObserver {
    Q_OBJECT
public:
    explicit TfmIDirectParam(TBurstHost host, QWidget* parent = nullptr);
    ~TfmIDirectParam() override;
    void setInfinityWindow(TfmIDirectInfParam* inf) { infinity_ = inf; }

    void UpdateTmpParameters(bool currentChannelOnly);
    void saveTmpParameters();
    // A channel's copy taken again from the controller (its value was set
    // elsewhere), shown when it is the current channel.
    void refreshChannel(std::uint8_t channel);
    void setToForm();
    // Raises TConversionError at the first decimal field that does not convert.
    void getFromForm(std::uint8_t channel);
    void modulationChanged();
    void buildUWTable(bool currentChannelOnly);
    void fillUWList();
    void processUW();
    void Translate();

    // Handlers (tests call them as the operator's clicks do).
    void lbUniqWordsClick();
    void lbCodeRateClick();
    void btnLoadClick();
    void bForAllChannelsClick();
    // Opens the window as the unique-word button does.
    void open();

    bool isObserverVisible() const override { return isVisible(); }
    void currentChannelChanged(std::uint8_t lastChNum) override;

    std::array<TIDirUWTable, 8> channelsDispaly;
    std::array<TIDirSelection, 8> lastSelParam{};
    std::array<TIDirSelection, 8> lastSelParamBackup{};
    bool restoreBackupParam = false;
    // Per channel: the Evolution demodulator block, the decoder block and
    // the "Calc UW by IQ" switch (the other fields of the copies are unused).
    std::array<TIDirParam, 8> tmpIdr{};

    QListWidget* lbActiveChannel = nullptr;
    QLineEdit* edUW = nullptr;
    QRadioButton* rbUWAll = nullptr;
    QRadioButton* rbUWIQ = nullptr;
    QLineEdit* edUWI = nullptr;
    QLineEdit* edUWQ = nullptr;
    QCheckBox* chbCalkUW = nullptr;
    QLineEdit* edPreambleLength = nullptr;
    QLineEdit* edBurstLength = nullptr;
    QLineEdit* edCorellatorThreshold = nullptr;
    QLineEdit* edPayloadLength = nullptr;
    QLineEdit* edP = nullptr;
    QLineEdit* edYPunctPeriod = nullptr;
    QLineEdit* edQ0 = nullptr;
    QLineEdit* edYPunctPattern = nullptr;
    QLineEdit* edQ1 = nullptr;
    QLineEdit* edPilotPeriod = nullptr;
    QLineEdit* edQ2 = nullptr;
    QLineEdit* edPilotBlock = nullptr;
    QLineEdit* edQ3 = nullptr;
    std::array<QLineEdit*, 4> edPilot{};
    std::array<QLabel*, 4> lblPilot{};
    QLabel* lblPilots = nullptr;
    QListWidget* lbUniqWords = nullptr;
    QListWidget* lbCodeRate = nullptr;
    QRadioButton* rbEvolution = nullptr;
    QRadioButton* rbInfinity = nullptr;
    QPushButton* bForAllChannels = nullptr;
    QPushButton* btnLoad = nullptr;
    QPushButton* btnCancel = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void build();
    void switchUWForm();
    void reportInvalidUW(std::uint8_t channel);
    std::uint8_t current() const;
    std::uint8_t modulationOf(std::uint8_t channel) const;

    TBurstHost host_;
    TCheckClass check_;
    TKeyFilter* keys_ = nullptr;
    TfmIDirectInfParam* infinity_ = nullptr;
    QLabel* lblUW = nullptr;
    QLabel* lblI = nullptr;
    QLabel* lblQ = nullptr;
    bool settingForm_ = false;
};

class TfmIDirectInfParam : public QWidget, public IChannelObserver {
    Q_OBJECT
public:
    explicit TfmIDirectInfParam(TBurstHost host, QWidget* parent = nullptr);
    ~TfmIDirectInfParam() override;
    void setEvolutionWindow(TfmIDirectParam* evo) { evolution_ = evo; }

    void UpdateTmpParameters(bool currentChannelOnly);
    void saveTmpParameters();
    void refreshChannel(std::uint8_t channel);
    void setToForm();
    void getFromForm(std::uint8_t channel);
    void Translate();
    void btnLoadClick();
    void bForAllChannelsClick();
    void open();

    bool isObserverVisible() const override { return isVisible(); }
    void currentChannelChanged(std::uint8_t lastChNum) override;

    struct TInfBlock {
        std::uint8_t infinityMode = 0;
        std::int32_t infinityCorrelatorThreshold = 0;
    };
    std::array<TInfBlock, 8> tmpIdrInfDemParam{};

    QListWidget* lbActiveChannel = nullptr;
    std::array<QRadioButton*, 4> rgInfinityMode{};
    QButtonGroup* modeGroup = nullptr;
    QLabel* lblCorellatorThreshold = nullptr;
    QLineEdit* edCorellatorThreshold = nullptr;
    QRadioButton* rbEvolution = nullptr;
    QRadioButton* rbInfinity = nullptr;
    QPushButton* bForAllChannels = nullptr;
    QPushButton* btnLoad = nullptr;
    QPushButton* btnCancel = nullptr;

private:
    void build();
    void enableForChannel();
    std::uint8_t current() const;

    TBurstHost host_;
    TCheckClass check_;
    TKeyFilter* keys_ = nullptr;
    TfmIDirectParam* evolution_ = nullptr;
};

} // namespace ardyn
