/*
 * Shows the IQ data of the current hardware channel as a spectrum or, on a second tab, as a clock
 * analysis trace, and retunes carrier and clock from lines found there. Opening the window starts
 * the data and closing it stops them, while TimerRefreshTimer follows the channel's clock in
 * between. Buffers enter through FFT; processBlock takes the blocks one at a time, feeds the
 * waterfall and lets draw bring the engine's average to the active plot. ViewMode, 1 for the
 * spectrum and 0 for the clock analysis, ties plot, limit and data format together, so it must
 * follow the tab.
 */
#include "display/ui/SpectrumWindow.h"

#include "app/AppContext.h"
#include "window_kit/WindowParts.h"
#include "app/NumberText.h"
#include "window_kit/texts/WindowText.h"
#include "window_kit/WheelGuard.h"
#include "window_kit/WindowTexts.h"
#include "display/ClockLines.h"
#include "display/ui/ScopeExCtrl.h"
#include "display/ui/WaterfallView.h"
#include "config/WindowSettings.h"

#include <qcustomplot.h>

#include <QButtonGroup>
#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QSignalBlocker>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <optional>

namespace ardyn {

namespace {

// Rounds to three decimals, which for values in kHz is 1 Hz: 70000.12345 becomes 70000.123.
double round3(double v) {
    return std::round(v * 1000.0) / 1000.0;
}

// The spectrum's frequency axis: the offset from the channel's carrier
// (kHz, the plot's unit) over the absolute RF frequency (MHz) under it, as
// long as the harmonic is the first (a power's lines are not at RF).
class RfOffsetTicker : public QCPAxisTicker {
public:
    // The carrier comes through a function and not as a number, so each label is made with the
    // value of that moment and a retune needs no new ticker.
    explicit RfOffsetTicker(std::function<std::optional<double>()> carrierKHz) : carrier_(std::move(carrierKHz)) {}

protected:
    QString getTickLabel(double tick, const QLocale& locale, QChar format, int precision) override {
        // The base class formats the offset with the precision the axis has chosen; only the sign
        // and the second line are added here.
        const QString offset = QCPAxisTicker::getTickLabel(tick, locale, format, precision);
        const std::optional<double> carrier = carrier_();
        if (!carrier)
            return offset;
        // The base text carries its own minus, so only positive ticks get a sign. With a carrier
        // of 70000 kHz the tick 25 reads "+25" over "70.025", and the tick 0 reads "0" over
        // "70.000".
        return (tick > 0 ? QStringLiteral("+") : QString()) + offset + QLatin1Char('\n') +
               locale.toString((*carrier + tick) / 1000.0, 'f', 3);
    }

private:
    std::function<std::optional<double>()> carrier_;
};

} // namespace

// The tabs must be built before the buttons are connected at the end: buildTab creates bbMaxVN,
// bbMaxTI and BitBtn1 as well as both scopes. No hardware is touched here; that waits for
// showEvent.
TfmSpectr::TfmSpectr(Host host, QWidget* parent) : QWidget(parent, Qt::Window), host_(std::move(host)) {
    setObjectName(QStringLiteral("TfmSpectr"));
    setWindowTitle(QStringLiteral("Спектр"));
    closeOnEscape(this);
    auto* outer = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    bRefresh = new QPushButton(QStringLiteral("Сброс"));
    bRefresh->setObjectName(QStringLiteral("bRefresh"));
    bRefresh->setToolTip(QStringLiteral("Вернуть график в исходное состояние"));
    edUsred = new QLineEdit(QStringLiteral("20"));
    edUsred->setObjectName(QStringLiteral("edUsred"));
    edUsred->setMaximumWidth(60);
    CbNumChannel = new QComboBox;
    CbNumChannel->setObjectName(QStringLiteral("CbNumChannel"));
    cbHarm = new QComboBox;
    cbHarm->setObjectName(QStringLiteral("cbHarm"));
    // The separator takes index 4 and the order is not numeric, so an index is no harmonic:
    // harmonicOfItem translates it. engine.Harm then counts from zero, which is why the frequency
    // sums here divide by Harm + 1.
    cbHarm->addItems({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("4"), QStringLiteral("8"),
                      QStringLiteral("---------"), QStringLiteral("3"), QStringLiteral("5"), QStringLiteral("6"),
                      QStringLiteral("7"), QStringLiteral("9"), QStringLiteral("10"), QStringLiteral("11"),
                      QStringLiteral("12"), QStringLiteral("13"), QStringLiteral("14"), QStringLiteral("15"),
                      QStringLiteral("16")});
    cbSizeFFT = new QComboBox;
    cbSizeFFT->setObjectName(QStringLiteral("cbSizeFFT"));
    cbSizeFFT->addItems({QStringLiteral("1024"), QStringLiteral("2048"), QStringLiteral("4096"), QStringLiteral("8192"),
                         QStringLiteral("16384"), QStringLiteral("32768")});
    // Index 5 is 32768 points. This only moves the box: the engine's size is written in the
    // activated handler, which a change made by code does not reach.
    cbSizeFFT->setCurrentIndex(5);
    edRef = new QLineEdit(QStringLiteral("0"));
    edRef->setObjectName(QStringLiteral("edRef"));
    edRef->setMaximumWidth(60);
    const auto label = [](const char* name, const char* text) {
        auto* l = new QLabel(QString::fromUtf8(text));
        l->setObjectName(QString::fromLatin1(name));
        return l;
    };
    top->addWidget(bRefresh);
    top->addWidget(label("lblUsred", "Усреднение"));
    top->addWidget(edUsred);
    top->addWidget(CbNumChannel);
    top->addWidget(label("lblHarm", "Гармоника"));
    top->addWidget(cbHarm);
    top->addWidget(label("lblSizeFFT", "Кол-во точек"));
    top->addWidget(cbSizeFFT);
    top->addWidget(label("lblRef", "Опора, дБ"));
    top->addWidget(edRef);
    top->addStretch();
    bSavePicture = makeSavePictureButton();
    top->addWidget(bSavePicture);
    outer->addLayout(top);
    PageControl = new QTabWidget;
    PageControl->setObjectName(QStringLiteral("PageControl"));
    tsSpectrum = buildTab(true);
    tsClockAnalysis = buildTab(false);
    PageControl->addTab(tsSpectrum, QStringLiteral("Спектр"));
    PageControl->addTab(tsClockAnalysis, QStringLiteral("Анализ тактовой"));
    // Its visibility is also the window's flag for a channel without IQ data: TimerRefreshTimer
    // switches it, and draw and waterfallTakes test it.
    lblNoData = new QLabel;
    lblNoData->setObjectName(QStringLiteral("lblNoData"));
    lblNoData->setStyleSheet(QStringLiteral("color: #c00000"));
    lblNoData->hide();
    outer->addWidget(lblNoData);
    outer->addWidget(PageControl, 1);
    resize(900, 560);
    guardWheel(this);

    pmMarker = new QMenu(this);
    pmMarker->setObjectName(QStringLiteral("pmMarker"));
    QAction* carr = pmMarker->addAction(QStringLiteral("Маркер несущей"));
    carr->setObjectName(QStringLiteral("pmCarrMarker"));
    QAction* clock = pmMarker->addAction(QStringLiteral("Маркер тактовой"));
    clock->setObjectName(QStringLiteral("pmClockMarker"));
    // One line is enough to mark a carrier. The clock needs the two cursors, whose positions
    // bbMaxTIClick reads as the pair of lines to examine.
    connect(carr, &QAction::triggered, this, [this] { SpectrExCtrl->CursorCtrl(1, false); });
    connect(clock, &QAction::triggered, this, [this] { SpectrExCtrl->CursorCtrl(2, false); });

    TimerRefresh = new QTimer(this);
    TimerRefresh->setInterval(50);
    connect(TimerRefresh, &QTimer::timeout, this, &TfmSpectr::TimerRefreshTimer);
    // No interval is set here, because FFT starts this timer with the pacing the engine works out
    // for each buffer.
    TimerFFT = new QTimer(this);
    connect(TimerFFT, &QTimer::timeout, this, &TfmSpectr::processBlock);
    drawTimer_ = new QTimer(this);
    // Single shot, since it only makes up for one draw that processBlock put off.
    drawTimer_->setSingleShot(true);
    connect(drawTimer_, &QTimer::timeout, this, &TfmSpectr::draw);

    for (QLineEdit* e : {edUsred, edRef})
        e->installEventFilter(this);
    // activated comes only from the operator's choice, so setCurrentIndex elsewhere does not lead
    // back here. The size is stored and its plan prepared before NewFFT is set.
    connect(cbSizeFFT, &QComboBox::activated, this, [this](int i) {
        engine.FFT_SizeNew = TSpectrumEngine::sizeOfItem(i);
        TSpectrumEngine::preparePlan(engine.FFT_SizeNew);
        engine.NewFFT = true;
        activeScope().ScopeObj->setFocus();
    });
    connect(cbHarm, &QComboBox::activated, this, [this](int i) {
        engine.Harm = TSpectrumEngine::harmonicOfItem(i);
        engine.NewFFT = true;
        activeScope().ScopeObj->setFocus();
    });
    // Only the hardware object is told. When currentChannelChanged later sets this box's index,
    // activated is not emitted, so the two do not call each other in a circle.
    connect(CbNumChannel, &QComboBox::activated, this, [this](int i) {
        if (TArdynHWClass* hw = host_.hw())
            hw->setCurrentChannel(static_cast<std::uint8_t>(i));
    });
    connect(bRefresh, &QPushButton::clicked, this, [this] { activeScope().ResetView(); });
    connect(bSavePicture, &QPushButton::clicked, this, &TfmSpectr::savePicture);
    connect(bbMaxVN, &QPushButton::clicked, this, &TfmSpectr::bbMaxVNClick);
    connect(bbMaxTI, &QPushButton::clicked, this, &TfmSpectr::bbMaxTIClick);
    connect(BitBtn1, &QPushButton::clicked, this, &TfmSpectr::BitBtn1Click);
    connect(PageControl, &QTabWidget::currentChanged, this, &TfmSpectr::tabChanged);
}

TfmSpectr::~TfmSpectr() = default;

// Builds either tab from the same parts and stores its widgets in the members for that tab, so it
// has to run once with true and once with false before those members are used. The page has no
// parent until addTab takes it over.
QWidget* TfmSpectr::buildTab(bool spectrum) {
    auto* page = new QWidget;
    page->setObjectName(spectrum ? QStringLiteral("tsSpectrum") : QStringLiteral("tsClockAnalysis"));
    auto* layout = new QVBoxLayout(page);
    auto* bar = new QHBoxLayout;
    const ScopeToolButtons tools =
        addScopeToolButtons(bar,
                            spectrum ? ScopeToolNames{"sbSpectrPan", "sbSpectrZoom", "sbSpectrZoomOut", "sbSpectrZoomIm",
                                                      "sbSpectrMouseArea", "sbCursors"}
                                     : ScopeToolNames{"sbClkAPan", "sbClkAZoom", "sbClockAnalysisZoomOut",
                                                      "sbClockAnalysisZoomIn", "sbClkAMouseArea", "sbClkACursors"},
                            page);
    QToolButton* cursors = tools.cursors;
    auto* plot = new QCustomPlot;
    plot->setMinimumSize(640, 340);
    plot->setObjectName(spectrum ? QStringLiteral("iXYPlotSpectr") : QStringLiteral("scopeClkAnalysis"));
    plot->xAxis->setLabel(QStringLiteral("kHz"));
    plot->yAxis->setLabel(QStringLiteral("dB"));
    auto* scope = new TScopeExCtrl(plot, this);
    wireScopeToolButtons(tools, scope);
    // The level axis fits the trace: at least 20 dB, a little room above.
    scope->yRange.YAxeBand = 20;
    scope->yRange.YUpSpace = 3;
    scope->yRange.YDownSpace = 2;
    if (spectrum) {
        // The axis asks this function again for each label, so a change of channel, carrier or
        // harmonic shows at the next redraw.
        plot->xAxis->setTicker(QSharedPointer<QCPAxisTicker>(new RfOffsetTicker([this]() -> std::optional<double> {
            const TArdynHWClass* hw = host_.hw();
            // Harm 0 is the first harmonic. From the second on, a distance on the axis is a
            // multiple of the real one, and adding it to the carrier would give a wrong RF
            // frequency.
            if (!hw || engine.Harm != 0)
                return std::nullopt;
            return hw->CarrFreq[current()];
        })));
        connect(scope, &TScopeExCtrl::frequencyDoubleClicked, this, [this](double x) {
            if (host_.tuneCarrier && ViewMode == 1)
                host_.tuneCarrier(carrierAt(x));
        });
        SpectrExCtrl = scope;
        iXYPlotSpectr = plot;
        sbCursors = cursors;
        bbMaxVN = new QPushButton(QStringLiteral("Несущая"));
        bbMaxVN->setObjectName(QStringLiteral("bbMaxVN"));
        bbMaxVN->setToolTip(QStringLiteral("Определение точного значения несущей частоты."));
        bbMaxTI = new QPushButton(QStringLiteral("Тактовая"));
        bbMaxTI->setObjectName(QStringLiteral("bbMaxTI"));
        bbMaxTI->setToolTip(QStringLiteral("Определение точного значения тактовой частоты."));
        bar->addWidget(bbMaxVN);
        bar->addWidget(bbMaxTI);
        // Each click first takes the markers away and sets the scope's mode anew. Pressing the
        // button down then only opens the menu; the lines appear when one of its entries is
        // chosen.
        connect(cursors, &QToolButton::clicked, this, [this](bool down) {
            SpectrExCtrl->CursorCtrl(0, false);
            SpectrExCtrl->SetScopeMode();
            if (down)
                pmMarker->popup(QCursor::pos());
        });
    } else {
        ClkAnalysisExCtrl = scope;
        scopeClkAnalysis = plot;
        sbClkACursors = cursors;
        BitBtn1 = new QPushButton(QStringLiteral("Тактовая"));
        BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
        BitBtn1->setToolTip(QStringLiteral("Определение точного значения тактовой частоты."));
        bar->addWidget(BitBtn1);
        // This tab has a single marker and therefore no menu. BitBtn1Click takes the marker's
        // place in preference to its own search.
        connect(cursors, &QToolButton::clicked, this, [this](bool down) { ClkAnalysisExCtrl->CursorCtrl(down ? 1 : 0, false); });
    }
    if (spectrum) {
        chbPeakHold = new QCheckBox(QStringLiteral("Пики"));
        chbPeakHold->setObjectName(QStringLiteral("chbPeakHold"));
        bar->addWidget(chbPeakHold);
        connect(chbPeakHold, &QCheckBox::toggled, this, [this](bool on) { SpectrExCtrl->setPeakHold(on); });
        chbWaterfall = new QCheckBox(QStringLiteral("Водопад"));
        chbWaterfall->setObjectName(QStringLiteral("chbWaterfall"));
        bar->addWidget(chbWaterfall);
    }
    bar->addStretch();
    layout->addLayout(bar);
    layout->addWidget(plot, 3);
    if (spectrum) {
        // Frequency and level under the pointer, as the waterfall has its
        // own; the text never widens the window.
        lblPoint = new QLabel;
        lblPoint->setObjectName(QStringLiteral("lblSpectrPoint"));
        // Reserves one line of text even while the readout is empty, so the plot above does not
        // change height as the pointer comes and goes.
        lblPoint->setMinimumHeight(lblPoint->fontMetrics().height());
        lblPoint->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        layout->addWidget(lblPoint);
        connect(scope, &TScopeExCtrl::pointerReadout, lblPoint, &QLabel::setText);
        waterfall = new TWaterfallView(plot);
        waterfall->hide();
        layout->addWidget(waterfall, 2);
        // Runs for the operator's click and also when applyWaterfallSettings sets the box; in that
        // case the stored value is written back unchanged.
        connect(chbWaterfall, &QCheckBox::toggled, this, [this](bool shown) {
            showWaterfall(shown);
            if (host_.settings)
                host_.settings->SpectrumWaterfall = shown;
        });
        connect(waterfall, &TWaterfallView::lineDue, this, &TfmSpectr::waterfallLine);
        connect(waterfall, &TWaterfallView::settingsChanged, this, [this] {
            if (!host_.settings)
                return;
            host_.settings->WaterfallRate = waterfall->lineRate();
            // Stored as 1 for the average and 0 for the maximum, and applyWaterfallSettings reads
            // it the same way: anything but 1 gives the maximum.
            host_.settings->WaterfallJoin = waterfall->join() == TWaterfallJoin::Average ? 1 : 0;
        });
    }
    return page;
}

// Without hardware this gives 0, the first channel, so callers that index CarrFreq or ClockFreq
// with it check the hardware pointer themselves.
std::uint8_t TfmSpectr::current() const {
    const TArdynHWClass* hw = host_.hw();
    return hw ? hw->currentChannel() : 0;
}

TScopeExCtrl& TfmSpectr::activeScope() const {
    return ViewMode == 1 ? *SpectrExCtrl : *ClkAnalysisExCtrl;
}

void TfmSpectr::fillChannels(int channelCount) {
    fillChannelNames(CbNumChannel, channelCount, host_.ctx.UiLanguage);
}

// A window can be shown several times before it is closed, for instance after being minimised, so
// open_ lets the start below run once per opening. Without hardware open_ stays false and the next
// show tries again.
void TfmSpectr::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    TArdynHWClass* hw = host_.hw();
    if (open_ || !hw)
        return;
    open_ = true;
    // The transform is planned before the IQ data flow, not inside their delivery.
    TSpectrumEngine::preparePlan(engine.FFT_SizeNew);
    // The other displays are closed before the master is started, so whatever they stop in closing
    // cannot undo the start made here.
    if (host_.closeOtherDisplays)
        host_.closeOtherDisplays();
    hw->StartMaster();
    if (host_.mainLocked)
        host_.mainLocked(true);
    hw->ARU2Spectr = true;
    ViewMode = 1;
    // The IQChannel fields are filled before SetIQChannel is called, as everywhere in this window.
    // Format 1 goes with the spectrum; tabChanged uses 3 for the clock analysis.
    hw->IQChannel.Master = 1;
    hw->IQChannel.Format = 1;
    hw->IQChannel.StartStop = 1;
    hw->SetIQChannel(current(), 1);
    CbNumChannel->setCurrentIndex(current());
    // Paired with tracking.release in closeEvent, which open_ keeps in step: one hold, one
    // release.
    tracking.hold(*hw, host_.ctx.dev.ChannelCount);
    TimerRefresh->start();
    if (host_.colours) {
        const auto [point, background] = host_.colours();
        for (QCustomPlot* plot : {iXYPlotSpectr, scopeClkAnalysis})
            colourPlot(plot, point, background);
    }
    const TmTDMA mode = host_.ctx.dev.CurrentTdmaMode;
    // The clock analysis is offered in these two modes only. The choice is made at each opening,
    // so a change of mode while the window stays open does not alter the tabs.
    PageControl->setTabVisible(1, mode == tmIDirect || mode == tmATdma);
    // If the window was closed on the other tab, this runs tabChanged, which sets the spectrum's
    // format again; open_ is already true by then.
    PageControl->setCurrentIndex(0);
    applyWaterfallSettings();
    waterfall->clear();
}

void TfmSpectr::applyWaterfallSettings() {
    if (host_.settings) {
        // Both stored values go in before the view says it changed: telling
        // the rate alone would store the view's old joining over the stored one.
        const int rate = host_.settings->WaterfallRate;
        const int join = host_.settings->WaterfallJoin;
        const QSignalBlocker quiet(waterfall);
        waterfall->setLineRate(rate);
        waterfall->setJoin(join == 1 ? TWaterfallJoin::Average : TWaterfallJoin::Maximum);
        // The blocker covers the waterfall alone, so a changed tick still emits toggled and shows
        // or hides the view. An unchanged tick emits nothing, which is why showWaterfall is called
        // once more below.
        chbWaterfall->setChecked(host_.settings->SpectrumWaterfall);
    }
    showWaterfall(chbWaterfall->isChecked());
}

void TfmSpectr::showWaterfall(bool shown) {
    waterfall->setVisible(shown);
    // Room for both on a 1024 x 768 screen.
    iXYPlotSpectr->setMinimumHeight(shown ? 200 : 340);
    // A window not yet on screen keeps its size; showEvent comes back here through
    // applyWaterfallSettings. Hiding the waterfall does not shrink the window again.
    if (shown && isVisible())
        growWithinScreen(this, QSize(width(), 760));
}

// Blocks go to the waterfall only while it can be seen, on the spectrum tab and with IQ data
// present, so time spent otherwise leaves no lines in it.
bool TfmSpectr::waterfallTakes() const {
    return ViewMode == 1 && waterfall->isVisible() && !lblNoData->isVisible();
}

void TfmSpectr::waterfallLine() {
    // takeLine fills wfLine_ and returns the number of blocks joined in it. With none there is
    // nothing to add. A line collected at another transform size is dropped, since drawnOrder
    // works with the engine's present size and would not match its length.
    const int blocks = waterfall->takeLine(wfLine_);
    if (blocks == 0 || wfLine_.size() != engine.size())
        return;
    wfDrawn_.resize(wfLine_.size());
    double x0 = 0, step = 0;
    engine.drawnOrder(wfLine_.data(), wfDrawn_.data(), x0, step);
    // Levels enter the waterfall relative to the reference: with a reference of 10 dB a level of
    // -40 is added as -50.
    for (float& v : wfDrawn_)
        v -= engine.Reference;
    waterfall->addLine(wfDrawn_.data(), wfDrawn_.size(), x0, step, QDateTime::currentMSecsSinceEpoch(), blocks);
}

void TfmSpectr::closeEvent(QCloseEvent* event) {
    // The timers stop before the hardware is touched. A later tick of TimerRefresh would set
    // StartStop to 1 and ask for the data again.
    TimerRefresh->stop();
    TimerFFT->stop();
    drawTimer_->stop();
    TArdynHWClass* hw = host_.hw();
    // Undoes what showEvent began, and only if it did begin: a window shown without hardware never
    // started the master and must not stop it.
    if (open_ && hw) {
        hw->ARU2Spectr = false;
        hw->IQChannel.Master = 0;
        hw->IQChannel.Format = 0;
        hw->IQChannel.StartStop = 0;
        hw->SetIQChannel(current(), 0);
        tracking.release(*hw, host_.ctx.dev.ChannelCount);
        hw->StopMaster();
        if (host_.mainLocked)
            host_.mainLocked(false);
        if (host_.updateFace)
            host_.updateFace();
    }
    open_ = false;
    QWidget::closeEvent(event);
}

// Runs every 50 ms and compares the current channel's clock with the limit of the visible tab. A
// clock of 600 gives data on the spectrum tab (limit 150), but on the clock analysis tab (limit
// 1000) it stops them and brings up the message.
void TfmSpectr::TimerRefreshTimer() {
    TArdynHWClass* hw = host_.hw();
    if (!hw)
        return;
    const double clock = hw->ClockFreq[current()];
    // Below its limit the board gives no IQ data: the plot is emptied and
    // says why, rather than keep another channel's trace.
    const double limit = ViewMode == 1 ? 150 : 1000;
    // Testing the label as well makes this a step on the way down: the plots are cleared once and
    // not at every tick.
    if (clock < limit && !lblNoData->isVisible()) {
        SpectrExCtrl->Clear();
        ClkAnalysisExCtrl->Clear();
        lblNoData->setText(host_.ctx.Strings.ownText(TOwnText::IqOutputOffBelow).arg(limit, 0, 'f', 0));
        lblNoData->show();
    } else if (clock >= limit && lblNoData->isVisible()) {
        lblNoData->hide();
    }
    // The start is repeated at each tick while the clock suffices, so a change of channel or tab
    // is followed within 50 ms.
    if ((clock >= 150 && ViewMode == 1) || (clock >= 1000 && ViewMode == 0)) {
        hw->IQChannel.Master = 1;
        hw->IQChannel.StartStop = 1;
        hw->SetIQChannel(current(), static_cast<std::uint8_t>(ViewMode));
    } else if (hw->IQChannel.StartStop == 1) {
        hw->IQChannel.Master = 1;
        hw->IQChannel.StartStop = 0;
        hw->SetIQChannel(current(), static_cast<std::uint8_t>(ViewMode));
    }
}

// Takes one buffer of IQ bytes with the clock it was taken at. The first block is processed before
// returning and later ones follow from TimerFFT.
void TfmSpectr::FFT(const std::uint8_t* InputMas, std::uint32_t InputMasLength, float InputClockFreq) {
    const auto result = engine.intake(InputMas, InputMasLength, InputClockFreq);
    if (result == TSpectrumEngine::Intake::BufferTooShort) {
        showError(host_.ctx.messages(), host_.ctx.Strings.GetStringByNum(45) + QStringLiteral(" FFT"));
        // After the message the box shows 1024, the smallest size. The method does not return
        // here: the same buffer goes on to the waterfall and processBlock below.
        cbSizeFFT->setCurrentIndex(0);
    }
    if (result == TSpectrumEngine::Intake::NoWholeBlock) {
        TimerFFT->stop();
        return; // a buffer without one whole block is passed over
    }
    if (result == TSpectrumEngine::Intake::BufferTooShort)
        waterfall->clear();
    // The waterfall takes every block: those the pacing passes over now.
    if (waterfallTakes())
        engine.skippedBlocks([this](const float* levels) { waterfall->enterBlock(levels, engine.size()); });
    const auto& pacing = engine.currentPacing();
    // With an interval the remaining blocks are spread over time, one per tick. Without one, only
    // the block taken by the call below is used.
    if (pacing.intervalMs > 0)
        TimerFFT->start(pacing.intervalMs);
    else
        TimerFFT->stop();
    processBlock();
}

// One step of the chain, called by FFT and then by TimerFFT. When the engine has no further block
// the timer stops until FFT starts it for a new buffer.
void TfmSpectr::processBlock() {
    if (!engine.nextBlock(ViewMode == 1)) {
        TimerFFT->stop();
        return;
    }
    // The waterfall is fed before the drawing pause is checked, so it also gets the blocks for
    // which the plot is not redrawn.
    if (waterfallTakes() && engine.lastLevels())
        waterfall->enterBlock(engine.lastLevels(), engine.size());
    constexpr int kDrawPeriodMs = 40;
    // The plot is redrawn at most about every 40 ms. If the last draw was 15 ms ago, drawTimer_ is
    // set to 25 ms; blocks arriving meanwhile find it running and start no other. That one draw
    // reads the average as it then stands, so the last block of a burst still reaches the screen.
    if (lastDraw_.isValid() && lastDraw_.elapsed() < kDrawPeriodMs) {
        if (!drawTimer_->isActive())
            drawTimer_->start(kDrawPeriodMs - static_cast<int>(lastDraw_.elapsed()));
        return;
    }
    draw();
}

void TfmSpectr::draw() {
    // While the channel gives no IQ data, blocks of the previous channel
    // still on their way are not drawn.
    if (!engine.averaged() || lblNoData->isVisible())
        return;
    // Timed from the start of the draw, so the drawing itself counts towards the 40 ms. A draw
    // that returned above leaves the time as it was.
    lastDraw_.start();
    TScopeExCtrl& scope = activeScope();
    // The points are written straight into the active scope's own buffers, and BitBtn1Click later
    // searches those same buffers.
    const int count = engine.drawPoints(engine.averaged(), ViewMode == 1, scope.XBuff.data(), scope.YBuff.data(), Step_X);
    scope.DrawBuffers(0, count);
}

// Turns a position on the spectrum into a carrier in kHz. Raising a signal to a power multiplies
// its offset by the same number, so the offset is divided again: with a carrier of 70000, the
// fourth harmonic (Harm 3) and x = 10, the result is 70002.5.
double TfmSpectr::carrierAt(double x) const {
    const TArdynHWClass* hw = host_.hw();
    return hw ? round3(hw->CarrFreq[current()] + x / (engine.Harm + 1)) : 0;
}

void TfmSpectr::SetCarrier(double value) {
    TArdynHWClass* hw = host_.hw();
    if (!hw)
        return;
    // The value has to be in CarrFreq first, because SetCarrierFreq is given only the channel
    // number.
    hw->CarrFreq[current()] = value;
    hw->SetCarrierFreq(current());
    if (host_.updateFace)
        host_.updateFace();
}

void TfmSpectr::SetClock(double value) {
    TArdynHWClass* hw = host_.hw();
    if (!hw)
        return;
    const TDeviceState& dev = host_.ctx.dev;
    // Values outside the device's range are moved to its nearest limit: with limits of 100 and
    // 5000, 6000 becomes 5000. The minimum must not exceed the maximum, or std::clamp is
    // undefined.
    hw->ClockFreq[current()] = std::clamp(value, dev.ClockFreqMin, dev.ClockFreqMax);
    hw->SetClockFreq();
    if (host_.updateFace)
        host_.updateFace();
}

void TfmSpectr::bbMaxVNClick() {
    TArdynHWClass* hw = host_.hw();
    // Step_X is the distance between two points of the spectrum. At zero or below, no index can be
    // turned into a frequency and there is nothing to search.
    if (!hw || Step_X <= 0)
        return;
    // Only the visible part of the axis is searched, so the operator picks one of several lines by
    // zooming in on it.
    const double p = TSpectrumEngine::FindPeakFreq(engine.averaged(), engine.size(), Step_X,
                                                   SpectrExCtrl->XAxisCurrentMin(), SpectrExCtrl->XAxisCurrentMax());
    // A line of noise is no carrier: nothing is retuned, and that is said.
    if (!standsAboveNoise({p})) {
        showInformation(host_.ctx.messages(), host_.ctx.Strings.ownText(TOwnText::NoCarrierLine)
                                                  .arg(TSpectrumEngine::kLineMarginDb, 0, 'f', 0));
        return;
    }
    // With a carrier of 70000, the second harmonic (Harm 1) and a line at 12.3456 kHz, the carrier
    // moves by 6.1728 and becomes 70006.173.
    SetCarrier(round3(hw->CarrFreq[current()] + p / (engine.Harm + 1)));
}

// True if each given frequency reaches the margin above the noise floor of the whole spectrum, not
// just of the visible part. A level exactly at the margin counts, and an empty list gives true.
bool TfmSpectr::standsAboveNoise(std::initializer_list<double> lines) const {
    const float floor = TSpectrumEngine::NoiseFloor(engine.averaged(), engine.size());
    return std::all_of(lines.begin(), lines.end(), [&](double x) {
        return TSpectrumEngine::LevelAt(engine.averaged(), engine.size(), Step_X, x) - floor >=
               TSpectrumEngine::kLineMarginDb;
    });
}

// The clock is proposed only from a pair of clock lines symmetric about the
// carrier's line (ClockLines.h): the one the two markers point at when they
// are shown, else the strongest in the spectrum. The question's default
// keeps the clock: a wrong one loses the channel's lock.
void TfmSpectr::bbMaxTIClick() {
    TArdynHWClass* hw = host_.hw();
    const float* P = engine.averaged();
    if (!hw || !P || Step_X <= 0)
        return;
    const TScopeExCtrl& s = *SpectrExCtrl;
    const float margin = TSpectrumEngine::kLineMarginDb;
    const bool markers = s.cursorsShown();
    const std::optional<TClockLinePair> pair =
        markers ? clockLinePairAt(P, engine.size(), Step_X, s.cursorX(0), s.cursorX(1), margin)
                : findClockLinePair(P, engine.size(), Step_X, margin);
    const TStringsClass& t = host_.ctx.Strings;
    // Starts as NotTheClock, so finding no pair at all ends in the same message as a pair that
    // does not fit a clock.
    TRateOfPair rate{TRateOfPair::Kind::NotTheClock};
    std::optional<TSignalWidth::Estimate> width;
    if (pair) {
        // The pair's centre is a distance on the drawn harmonic, so it is brought back to the
        // first before the signal's width is looked up there. The estimate may be absent; the rate
        // is then worked out without it.
        width = engine.signalWidth().width(engine.clock(), pair->carrierKHz / (engine.Harm + 1));
        rate = symbolRateOfPair(pair->halfDistanceKHz, engine.clock() / 2,
                                width ? std::optional(width->kHz) : std::nullopt, width ? width->sigmaKHz : 0);
    }
    if (rate.kind == TRateOfPair::Kind::NotTheClock) {
        showInformation(host_.ctx.messages(),
                        t.ownText(markers ? TOwnText::NoClockLinesAtMarkers : TOwnText::NoClockLines).arg(margin, 0, 'f', 0));
        return;
    }
    // This answer requires a width estimate, because the message quotes width->kHz beside the two
    // candidate rates, the lower one first.
    if (rate.kind == TRateOfPair::Kind::Undecided) {
        // The clock stands within a few tenths of a per cent of the rate.
        showInformation(host_.ctx.messages(), t.ownText(TOwnText::ClockFoldUndecided)
                                                  .arg(formatGeneral(round3(std::min(rate.rate, rate.otherRate))),
                                                       formatGeneral(round3(std::max(rate.rate, rate.otherRate))),
                                                       QString::number(width->kHz, 'f', 1)));
        return;
    }
    const double proposal = round3(rate.rate);
    MessageRequest ask;
    ask.kind = MsgKind::Confirmation;
    ask.buttons = MsgButtons::OkCancel;
    ask.defaultAnswer = MsgAnswer::Cancel;
    ask.text = t.GetStringByNum(185) + QStringLiteral(" ") + formatGeneral(proposal) + t.GetStringByNum(41);
    if (host_.ctx.messages().show(ask).answer == MsgAnswer::Ok)
        SetClock(proposal);
}

// Corrects the clock by the distance of one line: the marker's position if a marker is shown,
// otherwise the line that stands out most from its surroundings. If none does, the clock stays as
// it is.
void TfmSpectr::BitBtn1Click() {
    TArdynHWClass* hw = host_.hw();
    if (!hw)
        return;
    TScopeExCtrl& s = *ClkAnalysisExCtrl;
    double a = 0;
    bool found = false;
    if (s.CursorStyle != 0) {
        a = s.Cursor0PositionX;
        found = true;
    } else {
        const int n = static_cast<int>(engine.size());
        double best = -9999;
        // The search keeps 20 points away from both ends of the lower half: for 1024 points i runs
        // from 20 to 492. The test against BuffSz keeps the averaging window, which reaches 15
        // points further, within what was drawn.
        for (int i = 20; i <= static_cast<int>(std::lround(n / 2.0 - 20)) && i + 15 < s.BuffSz; ++i) {
            double sum = 0;
            for (int k = i - 15; k <= i + 15; ++k)
                sum += s.YBuff[static_cast<std::size_t>(k)];
            // The mean covers 31 points including the candidate itself. A point at -40 dB among
            // others at -70 gives a mean of about -69.03 and so stands out by about 29 dB.
            const double m = sum / 31;
            const double y = s.YBuff[static_cast<std::size_t>(i)];
            // A candidate must exceed its mean by more than 10 dB and beat the best so far, so of
            // two equal ones the first stays. A level of exactly 0 is passed over.
            if (y - m > best && y != 0 && y - m > 10) {
                best = y - m;
                a = s.XBuff[static_cast<std::size_t>(i)];
                found = true;
            }
        }
    }
    if (found)
        SetClock(hw->ClockFreq[current()] - round3(std::abs(a)));
}

// The channel is read back through current() and not taken from the argument, so the box and the
// IQ request agree with the hardware object.
void TfmSpectr::currentChannelChanged(std::uint8_t) {
    TArdynHWClass* hw = host_.hw();
    if (!hw)
        return;
    CbNumChannel->setCurrentIndex(current());
    hw->SetIQChannel(current(), static_cast<std::uint8_t>(ViewMode));
    activeScope().ScopeObj->setFocus();
}

void TfmSpectr::tabChanged() {
    TArdynHWClass* hw = host_.hw();
    // Set before the checks below, so activeScope matches the visible tab even without hardware or
    // before the window has been opened.
    ViewMode = PageControl->currentIndex() == 0 ? 1 : 0;
    if (!hw || !open_)
        return;
    hw->IQChannel.Format = ViewMode == 1 ? 1 : 3;
    hw->SetIQChannel(current(), static_cast<std::uint8_t>(ViewMode));
}

// An entry that is no whole number is reported and cleared, and the engine keeps its averaging.
void TfmSpectr::edUsredEnter() {
    const auto value = parseDecimalInt64(edUsred->text().trimmed());
    if (!value) {
        showError(host_.ctx.messages(), host_.ctx.Strings.GetStringByNum(44));
        edUsred->clear();
        edUsred->setFocus();
        return;
    }
    const std::uint16_t used = TSpectrumEngine::averagingOf(*value);
    // The field is rewritten with what averagingOf made of the entry, so it shows the count really
    // in use.
    edUsred->setText(QString::number(used));
    engine.UsredNew = used;
    engine.NewFFT = true;
    activeScope().ScopeObj->setFocus();
}

void TfmSpectr::edRefEnter() {
    const auto value = parseDecimalDouble(edRef->text());
    if (!value) {
        showError(host_.ctx.messages(), host_.ctx.Strings.GetStringByNum(43));
        edRef->clear();
        edRef->setFocus();
        return;
    }
    // Unlike the averaging and the size, the reference sets no NewFFT; waterfallLine reads it
    // afresh for every line it adds.
    engine.Reference = static_cast<float>(*value);
    activeScope().ScopeObj->setFocus();
}

// Watches the two number fields. Enter applies the value and goes no further, so neither the field
// nor the window acts on it too; other keys pass unless swallowFieldKey takes them.
bool TfmSpectr::eventFilter(QObject* watched, QEvent* event) {
    if ((watched == edUsred || watched == edRef) && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            watched == edUsred ? edUsredEnter() : edRefEnter();
            return true;
        }
        if (swallowFieldKey(*key, false, false, host_.ctx))
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TfmSpectr::Translate() {
    applyWindowTexts(this, texts::spectrTexts(), host_.ctx.UiLanguage);
    waterfall->translate(host_.ctx.UiLanguage);
    // The names are made again in the new language for as many channels as the box already holds.
    fillChannels(CbNumChannel->count());
    const bool english = host_.ctx.UiLanguage == 1;
    for (QCustomPlot* plot : {iXYPlotSpectr, scopeClkAnalysis}) {
        plot->xAxis->setLabel(english ? QStringLiteral("kHz") : QStringLiteral("кГц"));
        plot->yAxis->setLabel(english ? QStringLiteral("dB") : QStringLiteral("дБ"));
    }
}

void TfmSpectr::savePicture() {
    // Without a data folder the user's home folder is proposed. The channel in the file name
    // counts from 1, while current() counts from 0.
    const QString folder = host_.ctx.DataFolder.isEmpty() ? QDir::homePath() : host_.ctx.DataFolder;
    const QString proposed =
        QDir(folder).filePath(pictureName(QStringLiteral("spectrum"), current() + 1, QDateTime::currentDateTime()));
    // With the waterfall on screen the picture holds plot and history together; otherwise only the
    // plot of the visible tab is saved.
    if (ViewMode == 1 && waterfall->isVisible()) {
        saveImagePicture(waterfall->plotAndHistory(), proposed, host_.choosePicture,
                         host_.ctx.messages(), host_.ctx.Strings);
        return;
    }
    savePlotPicture(ViewMode == 1 ? iXYPlotSpectr : scopeClkAnalysis, proposed, host_.choosePicture,
                    host_.ctx.messages(), host_.ctx.Strings);
}

} // namespace ardyn
