#pragma once

// The unique-word options dialog (MCH, SkyWAN, DirectWay): edits the unique
// words, mask, lengths, threshold and code rate of every channel on a private
// copy of the controller's records, switches SkyWAN between its standard and
// 7000 sub-modes, and on apply hands the copy's formats to applyUWFormats
// (burst/UWFormat.h), which stores and loads them.

#include "app/Defines.h"
#include "device/BitClass.h"
#include "device/ChannelParam.h"
#include "burst/ui/BurstHost.h"
#include "console_logic/CheckClass.h"
#include "device/ArdynHWClass.h"

#include <QDialog>

#include <array>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QToolButton;

namespace ardyn {

class TfmBitField;
class TKeyFilter;

class TfmUWOptions : public QDialog, public IChannelObserver {
    Q_OBJECT
public:
    explicit TfmUWOptions(TBurstHost host, QWidget* parent = nullptr);
    ~TfmUWOptions() override;

    void UpdateTmpParameters(bool currentChannelOnly);
    // A channel's copy taken again from the controller (its value was set
    // elsewhere), shown when it is the current channel.
    void refreshChannel(std::uint8_t channel);
    void SetToForm();
    // Raises TConversionError at the first field that does not convert.
    void GetFromForm(std::uint8_t chNum);
    void setupSWControls();
    void SetQWordInSW();
    void Translate();

    // IChannelObserver
    bool isObserverVisible() const override { return isVisible(); }
    void currentChannelChanged(std::uint8_t lastChNum) override;

    // The apply and the bit-editor button of a field (tests press them).
    void bApplyClick();
    void BitFieldOpen(QLineEdit* edit);
    TfmBitField* bitField() const { return bitField_; }

    TChannelParamArray TmpChannelParam{};
    TSWMode TmpSwMode = swStd;

    QListWidget* lbActiveChannel = nullptr;
    std::array<QGroupBox*, 4> gbUW{};
    std::array<QLineEdit*, 4> beUW_I{};
    std::array<QLineEdit*, 4> beUW_Q{};
    std::array<QLabel*, 4> lblUW_I{};
    std::array<QLabel*, 4> lblUW_Q{};
    QLineEdit* beMASK = nullptr;
    QLineEdit* edPackLen = nullptr;
    QLineEdit* edPreambleLen = nullptr;
    QLineEdit* edCorelThresh = nullptr;
    QLineEdit* edSlotLen = nullptr;
    QComboBox* cbSpd = nullptr;
    QGroupBox* gbSW7000Dec = nullptr;
    QComboBox* cbSW7000_infSize = nullptr;
    QComboBox* cbSW7000_speed = nullptr;
    QLineEdit* edSW7000_pilotCount = nullptr;
    QLineEdit* edSW7000_codeWordCnt = nullptr;
    QGroupBox* gbSwMode = nullptr;
    QRadioButton* rbSWStd = nullptr;
    QRadioButton* rbSW7000 = nullptr;
    QPushButton* bApply = nullptr;
    QPushButton* bCancel = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void build();
    QLineEdit* hexEdit(const char* name);
    void enableByMode();
    std::uint8_t current() const;

    TBurstHost host_;
    TCheckClass check_;
    TBitClass bits_;
    TKeyFilter* keys_ = nullptr;
    TfmBitField* bitField_ = nullptr;
    std::array<QLabel*, 4> lblSW7000{};
    QLabel* lblMask = nullptr;
    QLabel* lblPreambleLen = nullptr;
    QLabel* lblPackLen = nullptr;
    QLabel* lblCorelThresh = nullptr;
    QLabel* lblSlotLen = nullptr;
    QLabel* lblSpd = nullptr;
};

} // namespace ardyn
