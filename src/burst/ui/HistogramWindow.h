#pragma once

// The packet statistics window: finds the burst length of an A-TDMA carrier
// from the correlator detections in the current channel's IQ blocks, as a
// bar chart of distances and their counts, a table and the best result. The
// operator tries a threshold and packet length on the board ("Load") and
// keeps them ("Apply in options"); closing restores whatever was not kept.

#include "burst/BurstLengthStatistics.h"
#include "device/ChannelParam.h"
#include "burst/ui/BurstHost.h"
#include "console_logic/CheckClass.h"
#include "device/ArdynHWClass.h"

#include "app/StringsClass.h"

#include <QWidget>

#include <array>
#include <functional>

class QCPBars;
class QComboBox;
class QCustomPlot;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QTimer;

class QLabel;

namespace ardyn {

class TKeyFilter;

class TfmHistogramm : public QWidget, public IChannelObserver {
    Q_OBJECT
public:
    explicit TfmHistogramm(TBurstHost host, QWidget* parent = nullptr);
    ~TfmHistogramm() override;

    // User-interface thread, while the IQ thread waits: one IQ block of the
    // current channel (bytes). Processed at most once per refresh period; a
    // block that comes earlier is passed over (the next one is taken).
    void ProcessData(const std::uint8_t* InputDataPrt, std::uint32_t InputDataLength);
    void initRefreshTimer();
    void Translate();

    void btnLoadClick();
    void btnAppyClick();
    // Told after "Apply in options" changed the channels' A-TDMA values.
    std::function<void()> optionsChanged;
    // What Load or Apply in options took (channel, threshold, packet length).
    QLabel* lblStored = nullptr;

    bool isObserverVisible() const override { return isVisible(); }
    void currentChannelChanged(std::uint8_t lastChNum) override;

    bool needDataBuffer = false;
    bool dataReady = false;
    bool timeoutReady = false;
    std::array<TATdmaParam, 8> tmpParams{};
    TBurstLengthStatistics statistics;
    TBurstLengthResult lastResult;

    QCustomPlot* iPlot1 = nullptr;
    QTableWidget* sgPacketStats = nullptr;
    QComboBox* cbChannelNumber = nullptr;
    QLineEdit* edMinMatchCount = nullptr;
    QLineEdit* edPacketsCount = nullptr;
    QLineEdit* edThreshold = nullptr;
    QLineEdit* edPacketLength = nullptr;
    QPushButton* btnAppy = nullptr;
    QPushButton* btnLoad = nullptr;
    QLineEdit* edMatchLen = nullptr;
    QLineEdit* edMatchCnt = nullptr;
    QLineEdit* edMatchPersent = nullptr;
    QLineEdit* edRefreshTimeout = nullptr;
    QTimer* getDataTimer = nullptr;
    QTimer* checkDataTimer = nullptr;
    QTimer* refreshTimer = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void sayStored(TOwnText what);
    void build();
    void display(const TBurstLengthResult& r, std::int32_t minLength);
    void storeEdits(std::uint8_t channel);
    void showChannel();
    void restore();
    std::uint8_t current() const;

    TBurstHost host_;
    TCheckClass check_;
    TKeyFilter* keys_ = nullptr;
    QCPBars* bars_ = nullptr;
    TPlotXRange xRange_;
    bool measuring_ = false;
};

} // namespace ardyn
