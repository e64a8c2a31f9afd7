/*
 * The panorama window takes over the board's IQ output while it is open, averages the incoming
 * blocks into a wide spectrum, and lets the operator pick a carrier and clock for the current
 * channel. Opening saves the channel's frequencies and tracking and starts a timer that keeps
 * requesting IQ data; blocks then arrive through FFT, feed the engine and the waterfall, and are
 * drawn at a limited pace. Chosen frequencies are only remembered, with Setted marking that there
 * are any. Closing writes either them or the saved ones to the board and gives the tracking back,
 * so each opening must be matched by a close.
 */
#include "display/ui/PanoramaWindow.h"

#include "app/AppContext.h"
#include "app/NumberText.h"
#include "config/WindowSettings.h"
#include "window_kit/texts/WindowText.h"
#include "window_kit/WheelGuard.h"
#include "window_kit/WindowParts.h"
#include "window_kit/WindowTexts.h"
#include "display/SpectrumEngine.h"
#include "display/ui/ScopeExCtrl.h"
#include "display/ui/WaterfallView.h"

#include <qcustomplot.h>

#include <QButtonGroup>
#include <QCheckBox>
#include <QDateTime>
#include <QComboBox>
#include <QDir>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QSignalBlocker>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace ardyn {

namespace {

// The X values are kHz (the cursors' width is a clock in kHz); the axis
// reads in MHz.
class MegahertzTicker : public QCPAxisTicker {
protected:
    // Only the text is scaled, the tick positions stay in kHz: a tick at 950500 reads 950.5 where
    // the locale uses a decimal point.
    QString getTickLabel(double tick, const QLocale& locale, QChar, int) override {
        return locale.toString(tick / 1000.0, 'g', 9);
    }
};

// At most about 25 paced drawings a second, however fast the blocks come.
constexpr int kDrawPeriodMs = 40;

} // namespace

// Builds the widgets, then the plot helper, then the connections, since each step uses the
// pointers set by the one before. The board is not touched here; that waits for showEvent.
TfmPanorama::TfmPanorama(Host host, QWidget* parent) : QWidget(parent, Qt::Window), host_(std::move(host)) {
    setObjectName(QStringLiteral("TfmPanorama"));
    setWindowTitle(QStringLiteral("Панорама"));
    closeOnEscape(this);
    auto* outer = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    const auto label = [](const char* name, const char* text) {
        auto* l = new QLabel(QString::fromUtf8(text));
        l->setObjectName(QString::fromLatin1(name));
        return l;
    };
    const auto field = [](const char* name, const QString& text, int width) {
        auto* e = new QLineEdit(text);
        e->setObjectName(QString::fromLatin1(name));
        e->setMaximumWidth(width);
        return e;
    };
    bRefresh = new QPushButton(QStringLiteral("Сброс"));
    bRefresh->setObjectName(QStringLiteral("bRefresh"));
    bRefresh->setToolTip(QStringLiteral("Вернуть график в исходное состояние"));
    edUsred = field("edUsred", QStringLiteral("8"), 60);
    cbSpeed = new QComboBox;
    cbSpeed->setObjectName(QStringLiteral("cbSpeed"));
    cbSpeed->addItems({QStringLiteral("Низкая"), QStringLiteral("Средняя"), QStringLiteral("Высокая")});
    edOpora = field("edOpora", QStringLiteral("0"), 60);
    top->addWidget(bRefresh);
    top->addWidget(label("lblUsred", "Усреднение"));
    top->addWidget(edUsred);
    top->addWidget(label("lblSpeed", "Скорость"));
    top->addWidget(cbSpeed);
    top->addWidget(label("lblOpora", "Опора, дБ"));
    top->addWidget(edOpora);
    pnlMarkOpt = new QWidget;
    pnlMarkOpt->setObjectName(QStringLiteral("pnlMarkOpt"));
    auto* markOpt = new QHBoxLayout(pnlMarkOpt);
    markOpt->setContentsMargins(0, 0, 0, 0);
    seMrkFndRange = new QSpinBox;
    seMrkFndRange->setObjectName(QStringLiteral("seMrkFndRange"));
    // The upper bound still fits an int, which is what the visible width is cast to below.
    seMrkFndRange->setRange(0, 2000000000);
    seMrkFndRange->setValue(5000);
    btnMarkiAdj = new QToolButton;
    btnMarkiAdj->setObjectName(QStringLiteral("btnMarkiAdj"));
    btnMarkiAdj->setText(QStringLiteral("К пику"));
    btnMarkiAdj->setCheckable(true);
    markOpt->addWidget(seMrkFndRange);
    markOpt->addWidget(label("lblMrkFndUnit", "kHz"));
    markOpt->addWidget(btnMarkiAdj);
    // Hidden until a marker is pressed with the right button.
    pnlMarkOpt->hide();
    top->addWidget(pnlMarkOpt);
    top->addStretch();
    bSavePicture = makeSavePictureButton();
    top->addWidget(bSavePicture);
    outer->addLayout(top);

    pgPan = new QTabWidget;
    pgPan->setObjectName(QStringLiteral("pgPan"));
    tbHard = new QWidget;
    tbHard->setObjectName(QStringLiteral("tbHard"));
    auto* page = new QVBoxLayout(tbHard);
    auto* bar = new QHBoxLayout;
    const ScopeToolButtons tools = addScopeToolButtons(
        bar, {"sbHardPan", "sbHardZoom", "sbHardZoomOut", "sbHardZoomIn", "sbHardMouseArea", "sbHardCursors"}, tbHard);
    sbHardPan = tools.pan;
    sbHardZoom = tools.zoom;
    sbHardZoomOut = tools.zoomOut;
    sbHardZoomIn = tools.zoomIn;
    sbHardMouseArea = tools.area;
    sbHardCursors = tools.cursors;
    bSetting = new QPushButton(QStringLiteral("Установить"));
    bSetting->setObjectName(QStringLiteral("bSetting"));
    bSetting->setToolTip(QStringLiteral("Установка несущей и тактовой частоты."));
    bar->addWidget(bSetting);
    bar->addWidget(label("lblViewBand", "  Полоса обзора, мГц"));
    edViewBand = field("edViewBand", QStringLiteral("72"), 60);
    bar->addWidget(edViewBand);
    // The band a zoom shows, beside the band drawn (the field is the cut of
    // the drawing, kept in the configuration; zooming does not change it).
    lblShownBand = new QLabel;
    lblShownBand->setObjectName(QStringLiteral("lblShownBand"));
    bar->addWidget(lblShownBand);
    chbPeakHold = new QCheckBox(QStringLiteral("Пики"));
    chbPeakHold->setObjectName(QStringLiteral("chbPeakHold"));
    bar->addWidget(chbPeakHold);
    chbWaterfall = new QCheckBox(QStringLiteral("Водопад"));
    chbWaterfall->setObjectName(QStringLiteral("chbWaterfall"));
    bar->addWidget(chbWaterfall);
    bar->addStretch();
    page->addLayout(bar);
    iXYPlotHard = new QCustomPlot;
    iXYPlotHard->setObjectName(QStringLiteral("iXYPlotHard"));
    iXYPlotHard->setMinimumSize(640, 340);
    iXYPlotHard->xAxis->setTicker(QSharedPointer<QCPAxisTicker>(new MegahertzTicker));
    iXYPlotHard->xAxis->setLabel(QStringLiteral("МГц"));
    iXYPlotHard->yAxis->setLabel(QStringLiteral("дБ"));
    page->addWidget(iXYPlotHard, 3);
    waterfall = new TWaterfallView(iXYPlotHard);
    waterfall->setUnitScale(1000); // kHz drawn, MHz read
    waterfall->hide();
    page->addWidget(waterfall, 2);
    pgPan->addTab(tbHard, QStringLiteral("Грубо"));
    outer->addWidget(pgPan, 1);
    resize(900, 560);
    guardWheel(this);

    PanHEx = new TScopeExCtrl(iXYPlotHard, this);
    PanHEx->yRange.YAxeBand = 20; // fits the trace, at least 20 dB
    PanHEx->yRange.YUpSpace = 5;
    PanHEx->yRange.YDownSpace = 0;
    PanHEx->yRange.YUpThresh = 5;
    PanHEx->yRange.YDownThresh = 5;
    PanHEx->mrkUnitScale = 1000; // MHz on the axis, kHz resolution
    wireScopeToolButtons(tools, PanHEx);
    connect(chbWaterfall, &QCheckBox::toggled, this, [this](bool shown) {
        showWaterfall(shown);
        host_.settings->PanoramaWaterfall = shown;
    });
    connect(waterfall, &TWaterfallView::lineDue, this, &TfmPanorama::waterfallLine);
    // Both settings are stored at every change of either, which is why applyWaterfallSettings has
    // to silence the view while it sets them one by one.
    connect(waterfall, &TWaterfallView::settingsChanged, this, [this] {
        host_.settings->WaterfallRate = waterfall->lineRate();
        host_.settings->WaterfallJoin = waterfall->join() == TWaterfallJoin::Average ? 1 : 0;
    });
    connect(PanHEx, &TScopeExCtrl::xRangeChanged, this, &TfmPanorama::LimitMarkerRange);
    connect(chbPeakHold, &QCheckBox::toggled, this, [this](bool on) { PanHEx->setPeakHold(on); });
    // A double click takes its frequency as the current channel's carrier,
    // as "Set" takes the markers' centre: applied when the window closes.
    connect(PanHEx, &TScopeExCtrl::frequencyDoubleClicked, this, &TfmPanorama::takeCarrierAt);
    // The search range starts as the whole visible width, cut to an integer: an axis from 949000
    // to 951500.7 kHz gives 2500.
    connect(PanHEx, &TScopeExCtrl::markerRightPressed, this, [this] {
        seMrkFndRange->setValue(static_cast<int>(std::trunc(PanHEx->XAxisCurrentMax() - PanHEx->XAxisCurrentMin())));
        pnlMarkOpt->show();
    });
    connect(PanHEx, &TScopeExCtrl::markerReleased, this, [this] {
        if (btnMarkiAdj->isChecked())
            SnapMarkerToPeak();
    });

    pmMarker = new QMenu(this);
    pmMarker->setObjectName(QStringLiteral("pmMarker"));
    // Style and mode are captured by value because the menu actions fire long after this
    // constructor has returned.
    const auto markerItem = [this](const char* name, const char* text, int style, bool automatic) {
        QAction* a = pmMarker->addAction(QString::fromUtf8(text));
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, [this, style, automatic] {
            PanHEx->CursorCtrl(style, automatic);
            PanHEx->SetScopeMode();
        });
    };
    markerItem("pmClockMarker", "Один маркер", 1, false);
    markerItem("pmCarrMarker", "Два маркера", 2, false);
    markerItem("pmAutoMarker", "Авто маркер", 2, true);
    connect(PanHEx, &TScopeExCtrl::autoMarkersNotPlaced, this, [this] {
        showInformation(host_.ctx.messages(), host_.ctx.Strings.ownText(TOwnText::NoMarkerPeaks)
                                                  .arg(TScopeExCtrl::kAutoMarkerMarginDb, 0, 'f', 0));
    });
    // Pressing and lifting the button both start from marker style 0 and hide the search range;
    // only a press goes on to offer the menu. popup returns at once, so the markers are set later
    // by the chosen item.
    connect(sbHardCursors, &QToolButton::clicked, this, [this](bool down) {
        PanHEx->CursorCtrl(0, false);
        PanHEx->SetScopeMode();
        pnlMarkOpt->hide();
        if (down)
            pmMarker->popup(QCursor::pos());
    });

    // Each tick requests IQ data for the channel that is current at that moment. The board is
    // looked up anew every time because the host may have none.
    RefreshTimer1 = new QTimer(this);
    connect(RefreshTimer1, &QTimer::timeout, this, [this] {
        if (TArdynHWClass* hw = host_.hw())
            hw->SetIQChannel(current(), 0);
    });
    // Single shot: it serves only the one drawing that FFT put off.
    drawTimer_ = new QTimer(this);
    drawTimer_->setSingleShot(true);
    connect(drawTimer_, &QTimer::timeout, this, &TfmPanorama::draw);

    for (QLineEdit* e : {edUsred, edOpora, edViewBand})
        e->installEventFilter(this);
    // activated is emitted only when the operator picks an item, so code that sets the index must
    // call applySpeed itself.
    connect(cbSpeed, &QComboBox::activated, this, &TfmPanorama::applySpeed);
    connect(bRefresh, &QPushButton::clicked, this, &TfmPanorama::bRefreshClick);
    connect(bSetting, &QPushButton::clicked, this, &TfmPanorama::bSettingClick);
    connect(bSavePicture, &QPushButton::clicked, this, &TfmPanorama::savePicture);
}

TfmPanorama::~TfmPanorama() = default;

// Channel 0 stands in when there is no board, so callers that use the board check for it
// themselves.
std::uint8_t TfmPanorama::current() const {
    const TArdynHWClass* hw = host_.hw();
    return hw ? hw->currentChannel() : 0;
}

// Takes the board over, once per opening. Qt also sends show events when a minimised window is
// restored; without the open_ check such an event would hold the tracking a second time, saving
// zeros over the real values, and would forget a carrier already taken.
void TfmPanorama::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    TArdynHWClass* hw = host_.hw();
    if (open_ || !hw)
        return;
    open_ = true;
    TWindowSettings& s = *host_.settings;
    // The transform is planned before the IQ data flow, not inside their delivery.
    TPanoramaEngine::preparePlan(TPanoramaEngine::kBlockSamples);
    if (host_.setPanoramaGo)
        host_.setPanoramaGo(true);
    pgPan->setCurrentWidget(tbHard);
    cbSpeed->setEnabled(true);
    // Read before anything here writes to the channel; closeEvent puts these back when nothing was
    // taken.
    OldCarrFreq = hw->CarrFreq[current()];
    OldClockFreq = hw->ClockFreq[current()];
    if (host_.closeOtherDisplays)
        host_.closeOtherDisplays();
    hw->StartMaster();
    // Averaging, speed and reference go from the settings to the fields on the first opening only;
    // later openings keep what the window already shows.
    if (LSwitch) {
        applyAveraging();
        cbSpeed->setCurrentIndex(std::min<int>(s.RefSpeed, 2));
        applyReference();
        LSwitch = false;
    }
    // The centre frequency is taken from the board first because both the band computed below and
    // SetCentralFreq use this stored value.
    s.CentrFreq = hw->CentralFreq;
    if (host_.mainLocked)
        host_.mainLocked(true);
    // The output format must be in place before the timer starts, as its ticks call SetIQChannel.
    hw->IQChannel.Master = 1;
    hw->IQChannel.Format = 2;
    hw->IQChannel.StartStop = 1;
    // Paired with the release in closeEvent, which has to see the same channel count.
    tracking.hold(*hw, host_.ctx.dev.ChannelCount);
    band = TPanoramaEngine::inputMode(hw->DemMode, host_.ctx.dev.SampleRateKHz, host_.ctx.dev.IfBandwidth, s.CentrFreq,
                                      TPanoramaEngine::kBlockSamples);
    if (hw->DemMode == 0)
        hw->SetCentralFreq(s.CentrFreq);
    // Sets the interval before the timer is started with it.
    applySpeed(cbSpeed->currentIndex());
    RefreshTimer1->start();
    // Nothing is taken yet: closing now would return the old frequencies.
    Setted = false;
    colourPlot(iXYPlotHard, s.PointColor, s.BGColor);
    // A band kept from a board with a wider IF band is this board's widest.
    s.ViewBand = TPanoramaEngine::viewBandOf(s.ViewBand, maximumViewBand());
    edViewBand->setText(formatGeneral(s.ViewBand));
    // Settings come first, then the lines left from an earlier opening are dropped, since they may
    // belong to another band.
    applyWaterfallSettings();
    waterfall->clear();
}

void TfmPanorama::applyWaterfallSettings() {
    const TWindowSettings& s = *host_.settings;
    {
        // Both stored values go in before the view says it changed: telling
        // the rate alone would store the view's old joining over the stored one.
        const int rate = s.WaterfallRate;
        const int join = s.WaterfallJoin;
        const QSignalBlocker quiet(waterfall);
        waterfall->setLineRate(rate);
        waterfall->setJoin(join == 1 ? TWaterfallJoin::Average : TWaterfallJoin::Maximum);
    }
    chbWaterfall->setChecked(s.PanoramaWaterfall);
    // Called directly as well, because setChecked emits toggled only when the state changes: with
    // the box already in the stored state nothing else would set the view.
    showWaterfall(chbWaterfall->isChecked());
}

// The limited value goes back to the settings and the field, so that engine, settings and field
// agree even when the stored number was out of range.
void TfmPanorama::applyAveraging() {
    engine.UsredNew = TSpectrumEngine::averagingOf(host_.settings->UsredNew);
    host_.settings->UsredNew = engine.UsredNew;
    edUsred->setText(QString::number(engine.UsredNew));
    engine.NewFFT = true;
}

// For a speed changed in the settings from outside. Stored values above 2 select the last item,
// since the list has three.
void TfmPanorama::applySpeedSetting() {
    cbSpeed->setCurrentIndex(std::min<int>(host_.settings->RefSpeed, 2));
    applySpeed(cbSpeed->currentIndex());
}

void TfmPanorama::applyReference() {
    engine.Reference = host_.settings->Opora;
    edOpora->setText(formatGeneral(host_.settings->Opora));
}

// Works from the stored band, not from the field's text, so whoever changes the band must store it
// first. With the window closed only the setting and the field are brought in line.
void TfmPanorama::applyViewBand() {
    TWindowSettings& s = *host_.settings;
    s.ViewBand = TPanoramaEngine::viewBandOf(s.ViewBand, maximumViewBand());
    edViewBand->setText(formatGeneral(s.ViewBand));
    if (!open_)
        return;
    // The new band is drawn before the view is reset to it, so a wider band is shown whole.
    draw();
    bRefreshClick();
}

void TfmPanorama::showWaterfall(bool shown) {
    waterfall->setVisible(shown);
    // The plot gives up minimum height to make room for the waterfall below it.
    iXYPlotHard->setMinimumHeight(shown ? 200 : 340);
    // The window grows for the waterfall but is not shrunk again when it is hidden.
    if (shown && isVisible())
        growWithinScreen(this, QSize(width(), 760));
}

// Turns the levels gathered since the last line into one waterfall row, using the same point
// functions as draw so that the row lines up with the trace above. The work buffers are members
// and are reused from line to line.
void TfmPanorama::waterfallLine() {
    const TArdynHWClass* hw = host_.hw();
    const int blocks = waterfall->takeLine(wfLine_);
    // No blocks means nothing to show. The size check turns away a line whose level count does not
    // match the engine, because wholeSpectrum is handed only a bare pointer and could not notice.
    if (blocks == 0 || !hw || wfLine_.size() != engine.size() + 1)
        return;
    // The engine's N + 1 levels unfold into 2N points: a size of 8 means 9 levels in and room for
    // 16 out.
    const std::size_t whole = 2 * std::size_t{engine.size()};
    wfWhole_.resize(whole);
    wfXs_.resize(whole);
    wfYs_.resize(whole);
    engine.wholeSpectrum(wfLine_.data(), hw->LCType >= 5, wfWhole_.data());
    const TWindowSettings& s = *host_.settings;
    double step = 0;
    const int count = hw->DemMode == 0
                          ? TPanoramaEngine::drawPointsL(wfWhole_.data(), engine.size(), host_.ctx.dev.SampleRateKHz, band,
                                                         s.CentrFreq, s.ViewBand, wfXs_.data(), wfYs_.data(), step)
                          : TPanoramaEngine::drawPoints(wfWhole_.data(), engine.size(), band, wfXs_.data(),
                                                        wfYs_.data(), step);
    if (count <= 0)
        return;
    // Only the first count points were filled; the rest of the buffer may hold values from an
    // earlier line. The first X and the step are enough to place the row.
    wfDrawn_.assign(wfYs_.begin(), wfYs_.begin() + count);
    waterfall->addLine(wfDrawn_.data(), wfDrawn_.size(), wfXs_[0], step, QDateTime::currentMSecsSinceEpoch(), blocks);
}

// Undoes showEvent. The timers stop first, so that no request or delayed drawing comes in while
// the board is being given back.
void TfmPanorama::closeEvent(QCloseEvent* event) {
    RefreshTimer1->stop();
    drawTimer_->stop();
    TArdynHWClass* hw = host_.hw();
    if (host_.setPanoramaGo)
        host_.setPanoramaGo(false);
    // A close without a completed opening must not write frequencies, as none were saved. The
    // current channel has to be the one the window was opened on, because the saved values came
    // from it.
    if (open_ && hw) {
        hw->IQChannel.Master = 0;
        hw->IQChannel.Format = 0;
        hw->IQChannel.StartStop = 0;
        // Called after the fields are cleared, so that it works with the cleared output settings.
        hw->SetIQChannel(current(), 0);
        tracking.release(*hw, host_.ctx.dev.ChannelCount);
        // Old carrier 950000 and a taken 951200: closing writes 951200 if Setted, otherwise
        // 950000. The clock follows the same flag, so the two change together.
        hw->CarrFreq[current()] = Setted ? CarrFreq : OldCarrFreq;
        hw->ClockFreq[current()] = Setted ? ClockFreq : OldClockFreq;
        hw->SetCarrierFreq(current());
        hw->SetClockFreq();
        hw->StopMaster();
        if (host_.updateFace)
            host_.updateFace();
        if (host_.mainLocked)
            host_.mainLocked(false);
    }
    open_ = false;
    QWidget::closeEvent(event);
}

// The three items ask for data about 2, 3 and 20 times a second. The clamp also covers the index
// -1 a combo box gives when nothing is selected. Focus goes to the plot so that the list no longer
// takes the keys.
void TfmPanorama::applySpeed(int item) {
    static constexpr int kIntervalMs[] = {500, 300, 50};
    item = std::clamp(item, 0, 2);
    RefreshTimer1->setInterval(kIntervalMs[item]);
    host_.settings->RefSpeed = static_cast<std::uint8_t>(item);
    iXYPlotHard->setFocus();
}

// Entry point for the IQ data. The length is in bytes, and buffers arriving while the window is
// closed are ignored.
void TfmPanorama::FFT(const std::uint8_t* InputMas, std::uint32_t InputMasLength) {
    if (!open_)
        return;
    // The engine is not told the length, so a short buffer has to be turned away here or it could
    // be read past its end. One complex sample is two 16-bit numbers, 4 bytes.
    if (InputMasLength / sizeof(Ipp16sc) < TPanoramaEngine::kBlockSamples) {
        ++blocksSkipped;
        return; // shorter than one block: passed over
    }
    const TArdynHWClass* hw = host_.hw();
    engine.block(reinterpret_cast<const Ipp16sc*>(InputMas), hw && hw->LCType >= 5);
    ++blocksTaken;
    // A hidden waterfall gathers nothing, so it starts from fresh blocks when shown.
    if (waterfall->isVisible() && engine.lastLevels())
        waterfall->enterBlock(engine.lastLevels(), engine.size() + 1);
    // The average follows every block; the drawing is paced to the eye.
    if (lastDraw_.isValid() && lastDraw_.elapsed() < kDrawPeriodMs) {
        // If the last drawing was 15 ms ago, the timer is set to the remaining 25 ms. Blocks
        // arriving meanwhile find it active and only add to the average, so the last one of a
        // burst is still drawn.
        if (!drawTimer_->isActive())
            drawTimer_->start(kDrawPeriodMs - static_cast<int>(lastDraw_.elapsed()));
        return;
    }
    draw();
}

// Draws the current average; called by FFT, by the delayed timer and after a change of view.
void TfmPanorama::draw() {
    const TArdynHWClass* hw = host_.hw();
    if (!engine.averaged() || !hw)
        return;
    // Restarted on every path, so a drawing asked for by a button also postpones the next paced
    // one.
    lastDraw_.start();
    const TWindowSettings& s = *host_.settings;
    int count = 0;
    // Mode 0 cuts the trace to the view band around the centre frequency; the other modes draw the
    // input band as it is, without that cut.
    if (hw->DemMode == 0)
        count = TPanoramaEngine::drawPointsL(engine.averaged(), engine.size(), host_.ctx.dev.SampleRateKHz, band,
                                             s.CentrFreq, s.ViewBand, PanHEx->XBuff.data(), PanHEx->YBuff.data(), Step_X);
    else
        count = TPanoramaEngine::drawPoints(engine.averaged(), engine.size(), band, PanHEx->XBuff.data(),
                                            PanHEx->YBuff.data(), Step_X);
    PanHEx->DrawBuffers(0, count);
    drawChannels();
    showShownBand();
    ++blocksDrawn;
}

void TfmPanorama::takeCarrierAt(double x) {
    const TArdynHWClass* hw = host_.hw();
    if (!hw)
        return;
    // The sign is dropped and the value rounded to three decimals: -950123.45678 becomes
    // 950123.457.
    CarrFreq = std::round(std::abs(x) * 1000.0) / 1000.0;
    // Must come before Setted is raised: a clock taken earlier is kept, otherwise the channel's
    // own is used instead of a leftover from a previous opening.
    ClockFreq = Setted ? ClockFreq : OldClockFreq;
    Setted = true;
    drawChannels();
}

// Marks each channel's occupied band on the plot. The items are created once, when first needed,
// and afterwards only moved, recoloured or hidden; the plot owns them.
void TfmPanorama::drawChannels() {
    const TArdynHWClass* hw = host_.hw();
    // In the IF input modes the axis is not the RF frequency: no overlays.
    const int channels = hw && hw->DemMode == 0 ? host_.ctx.dev.ChannelCount : 0;
    while (static_cast<int>(overlays_.size()) < channels) {
        Overlay o;
        o.band = new QCPItemRect(iXYPlotHard);
        o.label = new QCPItemText(iXYPlotHard);
        // X follows the axis while Y is a share of the plot's height, 0 at the top and 1 at the
        // bottom, so the band stays full height at any zoom.
        for (QCPItemPosition* p : {o.band->topLeft, o.band->bottomRight}) {
            p->setTypeX(QCPItemPosition::ptPlotCoords);
            p->setTypeY(QCPItemPosition::ptAxisRectRatio);
        }
        o.label->position->setTypeX(QCPItemPosition::ptPlotCoords);
        o.label->position->setTypeY(QCPItemPosition::ptAxisRectRatio);
        o.label->setPositionAlignment(Qt::AlignTop | Qt::AlignHCenter);
        overlays_.push_back(o);
    }
    // Runs over all items made so far, not over the channels, so that items left from mode 0 are
    // hidden in the other modes.
    for (std::size_t ch = 0; ch < overlays_.size(); ++ch) {
        Overlay& o = overlays_[ch];
        const bool shown = static_cast<int>(ch) < channels;
        o.band->setVisible(shown);
        o.label->setVisible(shown);
        if (!shown)
            continue;
        // The channel's carrier and its occupied band; the current one brighter, a carrier
        // taken here but not yet applied where it will be.
        const bool isCurrent = ch == current();
        // The current channel is drawn from the values saved at opening or taken here; the others
        // are read from the board.
        const double carrier = isCurrent && Setted ? CarrFreq : (isCurrent ? OldCarrFreq : hw->CarrFreq[ch]);
        const double clock = isCurrent && Setted ? ClockFreq : (isCurrent ? OldClockFreq : hw->ClockFreq[ch]);
        const double half = clock * kOccupiedBandPerSymbolRate / 2;
        o.band->topLeft->setCoords(carrier - half, 0.0);
        o.band->bottomRight->setCoords(carrier + half, 1.0);
        const QColor colour = isCurrent ? QColor(0x40, 0xC0, 0xFF) : QColor(0xA0, 0xA0, 0xA0);
        QColor fill = colour;
        fill.setAlpha(isCurrent ? 50 : 30);
        o.band->setPen(QPen(colour, 1, Qt::DotLine));
        o.band->setBrush(fill);
        o.label->setColor(colour);
        o.label->setText(QString::number(ch + 1));
        o.label->position->setCoords(carrier, 0.0);
    }
}

// Takes the carrier and clock from two markers; with any other marker style there is no width to
// read. Nothing goes to the board until the window closes.
void TfmPanorama::bSettingClick() {
    if (PanHEx->CursorStyle != 2) {
        showInformation(host_.ctx.messages(), host_.ctx.Strings.GetStringByNum(133));
        return;
    }
    PanHEx->CursorPosCorrect();
    const auto t = TPanoramaEngine::takeOver(PanHEx->cursorX(0), PanHEx->cursorX(1));
    // The message does not end the operation: the frequencies the engine returned are taken either
    // way.
    if (t.widthOutOfRange)
        showError(host_.ctx.messages(), host_.ctx.Strings.GetStringByNum(132));
    CarrFreq = t.CarrFreq;
    ClockFreq = t.ClockFreq;
    Setted = true;
}

// Unlike the other two fields, a text that is not a number stays in place for correction instead
// of being cleared.
void TfmPanorama::edViewBandEnter() {
    const auto value = parseDecimalDouble(edViewBand->text().trimmed());
    if (!value) {
        // The platform's conversion error; the view band keeps its value.
        showError(host_.ctx.messages(), host_.ctx.Strings.ownText(TOwnText::NotAFloat).arg(edViewBand->text()));
        return;
    }
    TWindowSettings& s = *host_.settings;
    const double widest = maximumViewBand();
    s.ViewBand = TPanoramaEngine::viewBandOf(*value, widest);
    edViewBand->setText(formatGeneral(s.ViewBand));
    // A band outside 1 ... the board's band is not taken silently: the warning
    // names the limit the field now holds.
    if (s.ViewBand != *value)
        showWarning(host_.ctx.messages(),
                    host_.ctx.Strings.GetStringByNum(*value > widest ? 72 : 74) + formatGeneral(s.ViewBand) +
                        host_.ctx.Strings.GetStringByNum(73) + QLatin1Char(' ') +
                        host_.ctx.Strings.ownText(TOwnText::LimitTaken));
    applyViewBand();
}

// A board that states no band, or a negative one, gets 72 MHz, the same figure the field starts
// with.
double TfmPanorama::maximumViewBand() const {
    return host_.ctx.dev.PanoramaViewBand > 0 ? host_.ctx.dev.PanoramaViewBand : 72;
}

void TfmPanorama::edUsredEnter() {
    const auto value = parseDecimalInt64(edUsred->text().trimmed());
    if (!value) {
        // The field is emptied and focused for another try, while the stored averaging stays in
        // force.
        showError(host_.ctx.messages(), host_.ctx.Strings.GetStringByNum(44));
        edUsred->clear();
        edUsred->setFocus();
        return;
    }
    iXYPlotHard->setFocus();
    host_.settings->UsredNew = TSpectrumEngine::averagingOf(*value);
    applyAveraging();
}

// On failure the stored reference is untouched, although the field is emptied.
void TfmPanorama::edOporaEnter() {
    const auto value = parseDecimalDouble(edOpora->text().trimmed());
    if (!value) {
        showError(host_.ctx.messages(), host_.ctx.Strings.GetStringByNum(43));
        edOpora->clear();
        edOpora->setFocus();
        return;
    }
    host_.settings->Opora = static_cast<float>(*value);
    applyReference();
    iXYPlotHard->setFocus();
}

void TfmPanorama::bRefreshClick() {
    PanHEx->ResetView();
    const TArdynHWClass* hw = host_.hw();
    if (open_ && hw && hw->DemMode == 0) {
        // The drawing is cut to the view band anew with the next block.
        RefreshTimer1->start();
        if (engine.averaged())
            draw();
    }
}

// Looks for a peak around the first marker, within the search range and the visible part of the
// axis; without one the marker stays where it was dropped.
void TfmPanorama::SnapMarkerToPeak() {
    const auto x = TPanoramaEngine::peakNear(PanHEx->XBuff.data(), PanHEx->YBuff.data(), PanHEx->BuffSz,
                                             PanHEx->Cursor0PositionX, seMrkFndRange->value(),
                                             PanHEx->XAxisCurrentMin(), PanHEx->XAxisCurrentMax());
    if (!x)
        return;
    // On the pixel column of the peak.
    QCPAxis* axis = iXYPlotHard->xAxis;
    // A peak at pixel 312.4 puts the marker at 312, so its frequency may differ from the peak's by
    // up to half a pixel.
    PanHEx->setMarkerX(axis->pixelToCoord(std::round(axis->coordToPixel(*x))));
}

// Keeps the search range no wider than the view: zooming to 1200.6 kHz turns 5000 into 1201.
// Zooming out again does not widen it.
void TfmPanorama::LimitMarkerRange() {
    const double span = PanHEx->XAxisCurrentMax() - PanHEx->XAxisCurrentMin();
    if (span < seMrkFndRange->value())
        seMrkFndRange->setValue(static_cast<int>(std::lround(span)));
    showShownBand();
}

void TfmPanorama::showShownBand() {
    // Said only while a zoom or pan shows another band than the drawn one.
    const double shown = (PanHEx->XAxisCurrentMax() - PanHEx->XAxisCurrentMin()) / 1000;
    // The drawn width is the last X minus the first, which needs two points; with fewer the label
    // stays empty.
    const double drawn = PanHEx->BuffSz > 1 ? (PanHEx->XBuff[static_cast<std::size_t>(PanHEx->BuffSz) - 1] - PanHEx->XBuff[0]) / 1000 : 0;
    // The 1 % margin hides small differences: with 72 MHz drawn, the shown width must differ by
    // more than 0.72 MHz.
    const bool zoomed = PanHEx->BuffSz > 1 && std::abs(shown - drawn) > 0.01 * drawn;
    lblShownBand->setText(zoomed ? host_.ctx.Strings.ownText(TOwnText::ShownBand).arg(formatFixed(shown, 3)) : QString());
}

// Proposes a name in the data folder, or in the home folder when none is set, with the channel
// counted from one.
void TfmPanorama::savePicture() {
    const QString folder = host_.ctx.DataFolder.isEmpty() ? QDir::homePath() : host_.ctx.DataFolder;
    const QString proposed =
        QDir(folder).filePath(pictureName(QStringLiteral("panorama"), current() + 1, QDateTime::currentDateTime()));
    // A visible waterfall is saved together with the plot as one image.
    if (waterfall->isVisible()) {
        saveImagePicture(waterfall->plotAndHistory(), proposed, host_.choosePicture, host_.ctx.messages(),
                         host_.ctx.Strings);
        return;
    }
    savePlotPicture(iXYPlotHard, proposed, host_.choosePicture, host_.ctx.messages(), host_.ctx.Strings);
}

// Filters the keys of the three number fields. Enter is handled first, because the key check would
// let it pass to the field without applying the value.
bool TfmPanorama::eventFilter(QObject* watched, QEvent* event) {
    if ((watched == edUsred || watched == edOpora || watched == edViewBand) && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (watched == edUsred)
                edUsredEnter();
            else if (watched == edOpora)
                edOporaEnter();
            else
                edViewBandEnter();
            // Consumed here, so Enter does not travel on to the field or the window.
            return true;
        }
        // The decimal point is accepted only in the view band field, and signs are dropped
        // silently in all three.
        if (swallowFieldKey(*key, watched == edViewBand, true, host_.ctx))
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TfmPanorama::Translate() {
    applyWindowTexts(this, texts::panTexts(), host_.ctx.UiLanguage);
    waterfall->translate(host_.ctx.UiLanguage);
    // Language 1 is English, any other value gives the Russian labels. Axis labels belong to the
    // plot and are not widgets, so they are set here by hand.
    const bool english = host_.ctx.UiLanguage == 1;
    iXYPlotHard->xAxis->setLabel(english ? QStringLiteral("MHz") : QStringLiteral("МГц"));
    iXYPlotHard->yAxis->setLabel(english ? QStringLiteral("dB") : QStringLiteral("дБ"));
}

} // namespace ardyn
