// Status monitoring on the main window's timers: bit error rate, gain
// readings and the ADC overload LED, lock LEDs and the DirectWay code-rate
// statistics.

#include "console/ui/MainWindow.h"

#include "app/AppContext.h"
#include "console/StatusTexts.h"
#include "console/ui/MyLedRect.h"
#include "device/DECUnit.h"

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

bool TfmMain::reportStatusError(std::int32_t status, const char* location) {
    if (status == 0)
        return false;
    ReportLibError(ctx_, status, QString::fromLatin1(location));
    return true;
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
    reportStatusError(hw->readBER(hw->currentChannel(), ber), "_ReadBER");
    DecControl()->DECErrors = ber; // shown even when the read failed
    edDecErrors->setText(berText(ber));
}

void TfmMain::SyncTimer6Timer() {
    TArdynHWClass* hw = ArdynHW();
    const TickGuard tick(statusTickRunning_);
    if (!tick.entered() || !hw)
        return;
    const std::uint8_t c = hw->currentChannel();
    hw->ReadARU(c);
    iLedRectangle1->setActive(!hw->ARUStatus.GC1Overload);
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
    if (reportStatusError(hw->readSyncStatus(records), "lib_readSyncStatus"))
        return;
    const TDeviceState& dev = ctx_.dev;
    const int channels = std::min<int>(dev.ChannelCount, kMaxChannels);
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
