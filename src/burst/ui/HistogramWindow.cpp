/*
 * Runs a repeating measurement on the current channel while the window is open and draws its
 * result. Showing the window saves the A-TDMA records of the eight channels in tmpParams, puts
 * trial values in their place and starts the timers; getDataTimer asks for an IQ block,
 * ProcessData feeds it to statistics and passes the result to display. The flags needDataBuffer
 * and timeoutReady pace this loop. The trial values stand in the controller's own records
 * meanwhile, so closing writes tmpParams back, and Apply works by copying the tried values into
 * tmpParams.
 */
#include "burst/ui/HistogramWindow.h"

#include "app/AppContext.h"
#include "window_kit/WindowParts.h"
#include "app/NumberText.h"
#include "burst/BurstLoading.h"
#include "window_kit/texts/WindowText.h"
#include "window_kit/KeyFilter.h"
#include "window_kit/WheelGuard.h"
#include "window_kit/WindowTexts.h"

#include <qcustomplot.h>

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace ardyn {

namespace {

// Serves both correlator fields, as the trial value given to the channels at show and as the
// fallback when an edit holds no number.
constexpr std::int32_t kDefault = 600;

// Outer blanks are ignored, so " 250 " gives 250; text that does not parse as a 32-bit decimal,
// empty text included, gives the fallback. There is no range check here.
std::int32_t valueOr(const QLineEdit* e, std::int32_t fallback) {
    return parseDecimalInt32(e->text().trimmed()).value_or(fallback);
}

} // namespace

// The host argument is moved from, so check_ must read the context from host_, which has to stay
// declared before check_. build() hands its edits to keys_, so the filter is made first.
TfmHistogramm::TfmHistogramm(TBurstHost host, QWidget* parent)
    : QWidget(parent, Qt::Window), host_(std::move(host)), check_(host_.ctx) {
    setObjectName(QStringLiteral("TfmHistogramm"));
    setWindowTitle(QStringLiteral("Статистика пакетов"));
    closeOnEscape(this);
    keys_ = new TKeyFilter(check_, this);
    build();
}

TfmHistogramm::~TfmHistogramm() = default;

void TfmHistogramm::build() {
    auto* outer = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    iPlot1 = new QCustomPlot;
    iPlot1->setObjectName(QStringLiteral("iPlot1"));
    iPlot1->setMinimumSize(420, 300);
    // The plot of the two axes owns the bars and deletes them; bars_ is only a pointer for
    // display().
    bars_ = new QCPBars(iPlot1->xAxis, iPlot1->yAxis);
    // Absolute width means pixels: a bar stays 3 pixels wide whatever range the x axis gets.
    bars_->setWidthType(QCPBars::wtAbsolute);
    bars_->setWidth(3);
    bars_->setPen(QPen(QColor(0, 0, 160)));
    bars_->setBrush(QColor(0, 0, 160));
    iPlot1->yAxis->setLabel(QStringLiteral("Совпадений"));
    iPlot1->xAxis->setLabel(QStringLiteral("Длина пакета"));
    left->addWidget(iPlot1, 1);
    sgPacketStats = new QTableWidget(1, 3);
    sgPacketStats->setObjectName(QStringLiteral("sgPacketStats"));
    sgPacketStats->setHorizontalHeaderLabels({QStringLiteral("№"), QStringLiteral("Длина"), QStringLiteral("Совпадений")});
    sgPacketStats->verticalHeader()->hide();
    sgPacketStats->setEditTriggers(QAbstractItemView::NoEditTriggers);
    sgPacketStats->horizontalHeader()->setStretchLastSection(true);
    sgPacketStats->setMaximumHeight(140);
    left->addWidget(sgPacketStats);
    outer->addLayout(left, 1);

    auto* right = new QGridLayout;
    int row = 0;
    // Puts a label and its field on the next grid row. It advances the shared row counter, which
    // the buttons and plain labels below continue with row++.
    const auto add = [&](const char* labelName, const char* text, QWidget* w) {
        auto* l = new QLabel(QString::fromUtf8(text));
        l->setObjectName(QString::fromLatin1(labelName));
        right->addWidget(l, row, 0);
        right->addWidget(w, row, 1);
        ++row;
    };
    const auto edit = [this](const char* name, const char* text) {
        auto* e = new QLineEdit(QString::fromLatin1(text));
        e->setObjectName(QString::fromLatin1(name));
        e->setMaximumWidth(100);
        keys_->decimal(e);
        return e;
    };
    // The best result's fields hold up to "count/total" of five digits each.
    const int resultWidth = fontMetrics().horizontalAdvance(QStringLiteral("99999/99999")) + 12;
    const auto readOnly = [resultWidth](const char* name) {
        auto* e = new QLineEdit(QStringLiteral("0"));
        e->setObjectName(QString::fromLatin1(name));
        e->setReadOnly(true);
        e->setMinimumWidth(resultWidth);
        return e;
    };
    cbChannelNumber = new QComboBox;
    cbChannelNumber->setObjectName(QStringLiteral("cbChannelNumber"));
    for (int i = 1; i <= 8; ++i)
        cbChannelNumber->addItem(QString::number(i));
    edMinMatchCount = edit("edMinMatchCount", "5");
    edPacketsCount = edit("edPacketsCount", "20");
    edThreshold = edit("edThreshold", "600");
    edPacketLength = edit("edPacketLength", "600");
    edRefreshTimeout = edit("edRefreshTimeout", "1000");
    add("lblChannel", "Канал", cbChannelNumber);
    add("lblMinMatchCount", "Порог совпадений", edMinMatchCount);
    add("lblPacketsCount", "Количество пакетов", edPacketsCount);
    add("lblThreshold", "Порог коррелятора", edThreshold);
    add("lblPacketLength", "Длина пакета коррелятора", edPacketLength);
    add("lblRefreshTimeout", "Период обновления, мс", edRefreshTimeout);
    btnLoad = new QPushButton(QStringLiteral("Загрузить"));
    btnLoad->setObjectName(QStringLiteral("btnLoad"));
    btnAppy = new QPushButton(QStringLiteral("Применить в параметрах"));
    btnAppy->setObjectName(QStringLiteral("btnAppy"));
    right->addWidget(btnLoad, row++, 0, 1, 2);
    right->addWidget(btnAppy, row++, 0, 1, 2);
    lblStored = new QLabel;
    lblStored->setObjectName(QStringLiteral("lblStored"));
    lblStored->setWordWrap(true);
    right->addWidget(lblStored, row++, 0, 1, 2);
    auto* best = new QLabel(QStringLiteral("Лучший результат:"));
    best->setObjectName(QStringLiteral("lblBest"));
    right->addWidget(best, row++, 0, 1, 2);
    edMatchLen = readOnly("edMatchLen");
    edMatchCnt = readOnly("edMatchCnt");
    edMatchPersent = readOnly("edMatchPersent");
    add("lblMatchLen", "Длина", edMatchLen);
    add("lblMatchCnt", "Совпадений", edMatchCnt);
    add("lblMatchPersent", "%", edMatchPersent);
    // The first unused row takes the spare height, so the fields stay packed at the top.
    right->setRowStretch(row, 1);
    outer->addLayout(right);
    guardWheel(this);

    getDataTimer = new QTimer(this);
    getDataTimer->setInterval(100);
    checkDataTimer = new QTimer(this);
    checkDataTimer->setInterval(1000);
    checkDataTimer->setSingleShot(true);
    refreshTimer = new QTimer(this);
    // Each 100 ms tick asks for a block only if one is wanted. Clearing needDataBuffer keeps later
    // ticks from repeating the request while the answer is awaited.
    connect(getDataTimer, &QTimer::timeout, this, [this] {
        if (!needDataBuffer)
            return;
        dataReady = false;
        if (TArdynHWClass* hw = host_.hw())
            hw->SetIQChannel(hw->currentChannel(), 0);
        // The one-shot second starts with the request: if ProcessData accepts no block by then,
        // needDataBuffer is set again and the next tick repeats the request.
        checkDataTimer->start();
        needDataBuffer = false;
    });
    connect(checkDataTimer, &QTimer::timeout, this, [this] { needDataBuffer = true; });
    connect(refreshTimer, &QTimer::timeout, this, [this] { timeoutReady = true; });
    connect(edRefreshTimeout, &QLineEdit::textChanged, this, [this] { initRefreshTimer(); });
    // The combo's index is the zero-based channel, so entry "3" selects channel 2. The activated
    // signal comes from the operator's choice only; the setCurrentIndex calls in this class do not
    // trigger it.
    connect(cbChannelNumber, &QComboBox::activated, this, [this](int index) {
        if (TArdynHWClass* hw = host_.hw())
            hw->setCurrentChannel(static_cast<std::uint8_t>(index));
    });
    connect(btnLoad, &QPushButton::clicked, this, &TfmHistogramm::btnLoadClick);
    connect(btnAppy, &QPushButton::clicked, this, &TfmHistogramm::btnAppyClick);
}

std::uint8_t TfmHistogramm::current() const {
    const TArdynHWClass* hw = host_.hw();
    return hw ? hw->currentChannel() : 0;
}

// Starts a full new period and closes the gate for blocks until it ends. It runs at show, after
// each accepted block and at each change of the period's text.
void TfmHistogramm::initRefreshTimer() {
    refreshTimer->stop();
    timeoutReady = false;
    // An empty or unreadable period counts as 500 ms. The lower limit of 1 matters because a zero
    // interval would fire on every pass of the event loop: "0" becomes 1, "250" stays 250.
    refreshTimer->setInterval(std::max(1, valueOr(edRefreshTimeout, 500)));
    refreshTimer->start();
}

void TfmHistogramm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Qt can send a show event again without a close in between. A second pass would save the
    // trial values in tmpParams as if they were the channels' own, and closing could no longer
    // restore those.
    if (measuring_)
        return;
    TArdynHWClass* hw = host_.hw();
    TDECClass* decoder = host_.decoder();
    if (!hw || !decoder)
        return;
    measuring_ = true;
    statistics.restart();
    cbChannelNumber->setCurrentIndex(current());
    for (std::size_t ch = 0; ch < tmpParams.size(); ++ch) {
        // The record must be saved before the next two lines overwrite its threshold and length.
        tmpParams[ch] = hw->ChannelParam[ch].ATdma;
        hw->ChannelParam[ch].ATdma.correlatorThreshold = kDefault;
        hw->ChannelParam[ch].ATdma.correlatorPacketLength = kDefault;
    }
    loadAtdmaParameters(host_.ctx, *hw, *decoder);
    showChannel();
    hw->StartMaster();
    hw->IQChannel.Master = 1;
    hw->IQChannel.Format = 1;
    hw->IQChannel.StartStop = 1;
    // Set before the timer starts, so the first tick already requests a block.
    needDataBuffer = true;
    getDataTimer->start();
    initRefreshTimer();
    xRange_.reset();
}

void TfmHistogramm::showChannel() {
    const TArdynHWClass* hw = host_.hw();
    if (!hw)
        return;
    const TATdmaParam& p = hw->ChannelParam[current()].ATdma;
    edThreshold->setText(QString::number(p.correlatorThreshold));
    edPacketLength->setText(QString::number(p.correlatorPacketLength));
}

// Writes only the two correlator fields of the given channel into the controller's record. The
// channel is a parameter because at a channel change the edits still belong to the one just left.
void TfmHistogramm::storeEdits(std::uint8_t channel) {
    TArdynHWClass* hw = host_.hw();
    if (!hw)
        return;
    hw->ChannelParam[channel].ATdma.correlatorThreshold = valueOr(edThreshold, kDefault);
    hw->ChannelParam[channel].ATdma.correlatorPacketLength = valueOr(edPacketLength, kDefault);
}

void TfmHistogramm::ProcessData(const std::uint8_t* InputDataPrt, std::uint32_t InputDataLength) {
    // A block that arrives after the close is dropped. One that comes before the period ends is
    // passed over with checkDataTimer left running, so a new request can still follow.
    if (!measuring_ || !timeoutReady)
        return;
    initRefreshTimer();
    dataReady = true;
    checkDataTimer->stop();
    // A packet length that is not a number counts as the window's other
    // handlers read it.
    const std::int32_t minLength = valueOr(edPacketLength, kDefault);
    const std::int32_t minCount = valueOr(edMinMatchCount, 0);
    const std::int32_t target = valueOr(edPacketsCount, 20);
    // The chart, table and best result change only when scan returns true; otherwise the previous
    // picture stays and another block is requested.
    if (statistics.scan(InputDataPrt, InputDataLength, minLength, minCount, target))
        display(statistics.evaluate(minCount), minLength);
    needDataBuffer = true;
}

// Shows one result in the chart, the table and the best-result fields, and keeps it in lastResult.
// With no bars the three fields fall back to "0".
void TfmHistogramm::display(const TBurstLengthResult& r, std::int32_t minLength) {
    lastResult = r;
    QVector<double> keys, values;
    for (const TLengthElement& e : r.bars) {
        keys << e.length;
        values << e.count;
    }
    // The last argument tells the plot that the keys are already sorted, so r.bars must come in
    // ascending order of length.
    bars_->setData(keys, values, true);
    if (r.bars.empty()) {
        edMatchLen->setText(QStringLiteral("0"));
        edMatchCnt->setText(QStringLiteral("0"));
        edMatchPersent->setText(QStringLiteral("0"));
    } else {
        edMatchLen->setText(QString::number(r.best.length));
        edMatchCnt->setText(QStringLiteral("%1/%2").arg(r.best.count).arg(r.total));
        edMatchPersent->setText(QString::number(r.percent));
    }
    // One blank row follows the results: 3 entries give 4 rows.
    sgPacketStats->setRowCount(static_cast<int>(r.table.size()) + 1);
    for (int i = 0; i < static_cast<int>(r.table.size()); ++i) {
        const TLengthElement& e = r.table[static_cast<std::size_t>(i)];
        const QString cells[] = {QString::number(i + 1), QString::number(e.length), QString::number(e.count)};
        for (int c = 0; c < 3; ++c)
            sgPacketStats->setItem(i, c, new QTableWidgetItem(cells[c]));
    }
    // The blank row needs fresh items because a longer earlier table may have left text in it.
    // After 5 entries, a result of 3 would otherwise show the old fourth entry there.
    for (int c = 0; c < 3; ++c)
        sgPacketStats->setItem(static_cast<int>(r.table.size()), c, new QTableWidgetItem);
    const auto [low, high] = xRange_.update(r.maxLen, minLength);
    iPlot1->xAxis->setRange(low, high);
    // The upper limit is at least 1, so a total of 0 does not give the axis an empty range.
    iPlot1->yAxis->setRange(0, std::max(1, r.total));
    iPlot1->replot();
}

// Tries the edits on the board without touching tmpParams, so closing takes them back unless Apply
// follows.
void TfmHistogramm::btnLoadClick() {
    TArdynHWClass* hw = host_.hw();
    TDECClass* decoder = host_.decoder();
    if (!hw || !decoder)
        return;
    storeEdits(current());
    loadAtdmaParameters(host_.ctx, *hw, *decoder);
    sayStored(TOwnText::HistogramLoaded);
}

void TfmHistogramm::btnAppyClick() {
    TArdynHWClass* hw = host_.hw();
    if (!hw)
        return;
    storeEdits(current());
    // Takes over all eight channels, so values tried earlier on other channels are kept too.
    // Nothing is sent to the board here; restore() loads these records at the close.
    for (std::size_t ch = 0; ch < tmpParams.size(); ++ch)
        tmpParams[ch] = hw->ChannelParam[ch].ATdma;
    sayStored(TOwnText::HistogramKept);
    // The A-TDMA options window shows what its channels now hold.
    if (optionsChanged)
        optionsChanged();
}

// What the buttons took, as the operator reads it under them.
void TfmHistogramm::sayStored(TOwnText what) {
    const TArdynHWClass* hw = host_.hw();
    if (!hw)
        return;
    const TATdmaParam& p = hw->ChannelParam[current()].ATdma;
    lblStored->setText(host_.ctx.Strings.ownText(what)
                           .arg(current() + 1)
                           .arg(p.correlatorThreshold)
                           .arg(p.correlatorPacketLength));
}

// The edits are stored for the channel just left before showChannel() overwrites them with the new
// channel's values.
void TfmHistogramm::currentChannelChanged(std::uint8_t lastChNum) {
    storeEdits(lastChNum);
    cbChannelNumber->setCurrentIndex(current());
    showChannel();
}

// Only closeEvent calls this; merely hiding the window leaves the measurement running. The timers
// stop first, so no new request can start during the restore. Without a running measurement
// tmpParams holds nothing to give back, hence the return on measuring_.
void TfmHistogramm::restore() {
    getDataTimer->stop();
    checkDataTimer->stop();
    refreshTimer->stop();
    needDataBuffer = false;
    if (!measuring_)
        return;
    measuring_ = false;
    TArdynHWClass* hw = host_.hw();
    TDECClass* decoder = host_.decoder();
    if (!hw || !decoder)
        return;
    hw->IQChannel.Master = 0;
    hw->IQChannel.Format = 0;
    hw->IQChannel.StartStop = 0;
    hw->SetIQChannel(hw->currentChannel(), 0);
    hw->StopMaster();
    for (std::size_t ch = 0; ch < tmpParams.size(); ++ch)
        hw->ChannelParam[ch].ATdma = tmpParams[ch];
    // The restored records must be loaded again, since the board was last given the trial values.
    loadAtdmaParameters(host_.ctx, *hw, *decoder);
}

void TfmHistogramm::closeEvent(QCloseEvent* event) {
    restore();
    QWidget::closeEvent(event);
}

void TfmHistogramm::Translate() {
    const int lang = host_.ctx.UiLanguage;
    applyWindowTexts(this, texts::histogramTexts(), lang);
    // The axis titles are not widgets, so they are fetched by key and set by hand; the plot paints
    // them at the replot below.
    iPlot1->yAxis->setLabel(windowText(texts::histogramTexts(), "lblPlotY", texts::TextProperty::Caption, lang));
    iPlot1->xAxis->setLabel(windowText(texts::histogramTexts(), "lblPlotX", texts::TextProperty::Caption, lang));
    iPlot1->replot();
}

} // namespace ardyn
