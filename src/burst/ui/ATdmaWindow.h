#pragma once

// The A-TDMA burst-format window: information length, code rate, pilot size
// and period of every channel's bursts, and the correlator's threshold and
// packet length, edited on copies of all eight channels. "Calc" asks the
// decoder library for the packet length of the burst description; "Load"
// hands the copies to applyATdmaFormats (burst/ATdmaFormat.h).

#include "device/ChannelParam.h"
#include "burst/ui/BurstHost.h"
#include "console_logic/CheckClass.h"
#include "device/ArdynHWClass.h"

#include <QWidget>

#include <array>

class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace ardyn {

class TKeyFilter;

class TfmATdmaOptions : public QWidget, public IChannelObserver {
    Q_OBJECT
public:
    explicit TfmATdmaOptions(TBurstHost host, QWidget* parent = nullptr);
    ~TfmATdmaOptions() override;

    // The form into the channel's copy; false (said, nothing taken) when a
    // field is out of its range.
    bool getFromForm(std::uint8_t chNum);
    void setToForm();
    void UpdateTmpParameters(bool currentChannelOnly);
    void saveTmpParameters();
    // A channel's copy taken again from the controller (its value was set
    // elsewhere), shown when it is the current channel.
    void refreshChannel(std::uint8_t channel);
    void Translate();
    void open();

    void btnGetCorPackLenClick();
    void btnAllChannelsClick();
    void btnLoadClick();

    bool isObserverVisible() const override { return isVisible(); }
    void currentChannelChanged(std::uint8_t lastChNum) override;

    std::array<TATdmaParam, 8> tmpFormParams{};

    QListWidget* lbActiveChannel = nullptr;
    QComboBox* cbInfLen = nullptr;
    QComboBox* cbSpeed = nullptr;
    QComboBox* cbPilotSize = nullptr;
    QLineEdit* edPilotPeriod = nullptr;
    QLineEdit* edCorrelatorThreshold = nullptr;
    QLineEdit* edCorPackLen = nullptr;
    QPushButton* btnGetCorPackLen = nullptr;
    QPushButton* btnAllChannels = nullptr;
    QPushButton* btnLoad = nullptr;
    QPushButton* btnCancel = nullptr;

private:
    void build();
    std::uint8_t current() const;

    TBurstHost host_;
    TCheckClass check_;
    TKeyFilter* keys_ = nullptr;
};

} // namespace ardyn
