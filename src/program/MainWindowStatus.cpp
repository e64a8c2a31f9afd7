// Status monitoring on the main window's timers: bit error rate, gain
// readings and the ADC overload LED, lock LEDs and the DirectWay code-rate
// statistics.

#include "program/MainWindow.h"

#include "app/AppContext.h"
#include "console_logic/StatusTexts.h"
#include "window_kit/LedColours.h"
#include "window_kit/MyLedRect.h"
#include "capture/NetworkManager.h"
#include "capture/RecordingControl.h"
#include "device/DECUnit.h"

#include <QFrame>
#include <QLineEdit>
#include <QTableWidget>
#include <QTimer>

namespace ardyn {

namespace {

const QColor kCurrentRate(0xCC, 0xFF, 0xCC); // light green

// A tick's handler may show a message box (a failing read), whose event loop
// lets the timers fire again: those ticks are skipped until the first one
// has ended, so boxes do not pile up on one another.
class TickGuard {
public:
    explicit TickGuard(bool& running) : running_(running), entered_(!running) { running_ = true; }
    ~TickGuard() {
        if (entered_)
            running_ = false;
    }
    bool entered() const { return entered_; }

private:
    bool& running_;
    bool entered_;
};

} // namespace

void TfmMain::connectStatus() {
    connect(SyncTimer2, &QTimer::timeout, this, &TfmMain::SyncTimer2Timer);
    connect(SyncTimer4, &QTimer::timeout, this, &TfmMain::SyncTimer4Timer);
    connect(SyncTimer6, &QTimer::timeout, this, &TfmMain::SyncTimer6Timer);
    connect(SyncTimer7, &QTimer::timeout, this, &TfmMain::SyncTimer7Timer);
}

bool TfmMain::reportStatusRead(TStatusReadReport& report, std::int32_t status, const char* location) {
    const QString where = QString::fromLatin1(location);
    switch (report.next(status)) {
    case TStatusReadReport::Outcome::Ok:
        return false;
    case TStatusReadReport::Outcome::Recovered:
        ctx_.AppLog.Add(QStringLiteral("i"), where, 255,
                        QStringLiteral("read again after %1 failed reads").arg(report.repeats()));
        return false;
    case TStatusReadReport::Outcome::Report:
        ReportLibError(ctx_, status, where);
        return true;
    case TStatusReadReport::Outcome::Repeat:
        ctx_.AppLog.Add(QStringLiteral("e"), where, 255,
                        QStringLiteral("%1 again (%2 in a row)").arg(status).arg(report.repeats()));
        return true;
    }
    return true;
}

QString TfmMain::failedReadText(std::int32_t status) const {
    return ctx_.Strings.ownText(TOwnText::StatusReadFails).arg(status);
}

// An LED whose reading is unknown (no reading yet, or the read fails) is grey.
void TfmMain::showLedKnown(TMyLedRect& lamp, bool known, std::uint32_t inactiveColour, bool active) {
    lamp.setInactiveColor(known ? inactiveColour : led::kGrey);
    lamp.setActive(known && active);
}

void TfmMain::SyncTimer2Timer() {
    const TickGuard tick(statusTickRunning_);
    if (tick.entered() && ArdynHW())
        ArdynHW()->SetIQChannel(0, 0);
}

void TfmMain::SyncTimer4Timer() {
    TArdynHWClass* hw = ArdynHW();
    const TickGuard tick(statusTickRunning_);
    if (!tick.entered() || !hw || !DecControl())
        return;
    double ber = DecControl()->DECErrors;
    const std::int32_t status = hw->readBER(hw->currentChannel(), ber);
    if (reportStatusRead(berRead_, status, "_ReadBER")) {
        // Failing reads give no rate: the readout says so, in red.
        edDecErrors->setText(failedReadText(status));
        edDecErrors->setStyleSheet(QStringLiteral("color: red"));
    } else {
        DecControl()->DECErrors = ber;
        edDecErrors->setStyleSheet(QString());
        edDecErrors->setText(berText(ber));
    }
    showNetworkStatus();
}

void TfmMain::showNetworkStatus() {
    if (pnlNetwork->isHidden() || !ArdynHW())
        return;
    // The stream the current channel's recording goes out on: the IQ stream
    // for IQ-type formats, else the channel's own.
    const TArdynHWClass& hw = *ArdynHW();
    const bool multi = ctx_.dev.MultiChannelDmd;
    const std::uint8_t c = hw.currentChannel();
    const int stream = TRecordingControl::isIqFormat(hw.RecFormat[multi ? c : 0], multi) ? TNetworkManager::kIqStream
                                                                                         : (multi ? c : 0);
    edNWStatus->setText(ctx_.Strings.getNwStatusStr(network_->getStatus(stream)));
    ednwMode->setText(ctx_.Strings.getNwModeStr(network_->getMode()));
}

void TfmMain::SyncTimer6Timer() {
    TArdynHWClass* hw = ArdynHW();
    const TickGuard tick(statusTickRunning_);
    if (!tick.entered() || !hw)
        return;
    const std::uint8_t c = hw->currentChannel();
    const std::int32_t status = hw->ReadARU(c);
    if (reportStatusRead(gainRead_, status, "_GetGCValues")) {
        showLedKnown(*iLedRectangle1, false, led::kRed, false);
        for (QLineEdit* readout : {edAru1Hard, edAru1Soft, edAru2})
            readout->setText(failedReadText(status));
        return;
    }
    showLedKnown(*iLedRectangle1, true, led::kRed, !hw->ARUStatus.GC1Overload);
    const TGainTexts texts = gainTexts(ctx_.Strings, hw->ARUStatus, hw->LCType, c);
    edAru1Hard->setText(texts.hard);
    edAru1Soft->setText(texts.soft);
    edAru2->setText(texts.aru2);
}

void TfmMain::SyncTimer7Timer() {
    TArdynHWClass* hw = ArdynHW();
    const TickGuard tick(statusTickRunning_);
    if (!tick.entered() || !hw)
        return;
    std::array<TSyncStatusRecord, kMaxChannels> records{};
    const TDeviceState& dev = ctx_.dev;
    const int channels = std::min<int>(dev.ChannelCount, kMaxChannels);
    const bool failed = reportStatusRead(syncRead_, hw->readSyncStatus(records), "lib_readSyncStatus");
    // Lock unknown while the reads fail: the channel LEDs are grey.
    for (int ch = 0; ch < channels; ++ch)
        showLedKnown(*iLedMatrix1[ch], !failed, led::kDarkGreen, iLedMatrix1[ch]->Active());
    if (failed)
        return;
    if (dev.CurrentTdmaMode == tmDirectWay) {
        const bool refresh = codeRates_.tick(records, channels, SyncTimer7->interval());
        for (int ch = 0; ch < channels; ++ch)
            iLedMatrix1[ch]->setActive(records[static_cast<std::size_t>(ch)].flags[0] != 0);
        if (refresh)
            fillCodeRateCounts();
        paintCodeRateGrid();
        return;
    }
    for (int ch = 0; ch < channels; ++ch)
        iLedMatrix1[ch]->setActive(lockFlag(records[static_cast<std::size_t>(ch)], dev.DeviceTypeCode,
                                            dev.CurrentTdmaMode) != 0);
}

bool TfmMain::currentChannelLocked() const {
    const TArdynHWClass* hw = ArdynHW();
    if (!hw)
        return false;
    const auto& led = iLedMatrix1[hw->currentChannel() % iLedMatrix1.size()];
    return led && led->Active();
}

void TfmMain::fillCodeRateCounts() {
    for (int ch = 0; ch < sgModCodeStat->rowCount() - 1; ++ch) {
        if (!codeRates_.full(ch))
            continue;
        const std::array<int, 4> n = codeRates_.counts(ch);
        for (int rate = 0; rate < 4; ++rate)
            sgModCodeStat->item(ch + 1, rate + 1)->setText(QString::number(n[static_cast<std::size_t>(rate)]));
    }
}

// The cell of each channel's current code rate is light green, the others white.
void TfmMain::paintCodeRateGrid() {
    for (int row = 1; row < sgModCodeStat->rowCount(); ++row) {
        const int current = codeRates_.channel(row - 1).current;
        for (int col = 1; col < sgModCodeStat->columnCount(); ++col) {
            if (QTableWidgetItem* cell = sgModCodeStat->item(row, col))
                cell->setBackground(col == current + 1 ? kCurrentRate : QColor(Qt::white));
        }
    }
}

} // namespace ardyn
