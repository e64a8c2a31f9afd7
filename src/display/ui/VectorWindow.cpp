/*
 * Turns IQ samples into points on a square off-screen image, which the paint box then shows
 * centred. Blocks enter through DrawVector, which feeds the burst list while it is visible and
 * then redraws the image. While chosen_ holds a burst, live blocks leave the image alone, and
 * emptying it gives the picture back to them. Opening the window sets up the shared IQ output and
 * starts the timer that keeps calling SetIQChannel; closing undoes both, and open_ pairs the two
 * steps.
 */
#include "display/ui/VectorWindow.h"

#include "app/AppContext.h"
#include "window_kit/WindowParts.h"
#include "app/NumberText.h"
#include "window_kit/texts/WindowText.h"
#include "window_kit/WheelGuard.h"
#include "window_kit/WindowTexts.h"
#include "display/ui/BurstListPanel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QHBoxLayout>
#include <QPushButton>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace ardyn {

// The lambdas below read host_, not the parameter, which has been moved from by the time the body
// runs.
TfmVectDiag::TfmVectDiag(Host host, QWidget* parent) : QWidget(parent, Qt::Window), host_(std::move(host)) {
    setObjectName(QStringLiteral("TfmVectDiag"));
    setWindowTitle(QStringLiteral("Векторная диаграмма"));
    closeOnEscape(this);
    auto* outer = new QVBoxLayout(this);
    auto* panel = new QHBoxLayout;
    cbQamGrid = new QCheckBox(QStringLiteral("КАМ16 сетка"));
    cbQamGrid->setObjectName(QStringLiteral("cbQamGrid"));
    CbNumChannel = new QComboBox;
    CbNumChannel->setObjectName(QStringLiteral("CbNumChannel"));
    chbPackMode = new QCheckBox(QStringLiteral("Пакетный режим"));
    chbPackMode->setObjectName(QStringLiteral("chbPackMode"));
    lblPackLen = new QLabel(QStringLiteral("Длина пакета"));
    lblPackLen->setObjectName(QStringLiteral("lblPackLen"));
    edPackLen = new QLineEdit(QStringLiteral("6000"));
    edPackLen->setObjectName(QStringLiteral("edPackLen"));
    edPackLen->setMaximumWidth(70);
    panel->addWidget(cbQamGrid);
    panel->addWidget(CbNumChannel);
    panel->addWidget(chbPackMode);
    panel->addWidget(lblPackLen);
    panel->addWidget(edPackLen);
    chbBurstList = new QCheckBox(QStringLiteral("Список пакетов"));
    chbBurstList->setObjectName(QStringLiteral("chbBurstList"));
    panel->addWidget(chbBurstList);
    panel->addStretch();
    bSavePicture = makeSavePictureButton();
    connect(bSavePicture, &QPushButton::clicked, this, &TfmVectDiag::savePicture);
    panel->addWidget(bSavePicture);
    outer->addLayout(panel);
    auto* split = new QSplitter(Qt::Horizontal);
    split->setObjectName(QStringLiteral("splitBursts"));
    auto* left = new QWidget;
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    PaintBox = new QWidget;
    PaintBox->setObjectName(QStringLiteral("PaintBox"));
    PaintBox->setMinimumSize(400, 400);
    PaintBox->installEventFilter(this);
    leftLayout->addWidget(PaintBox, 1);
    lblErrorVector = new QLabel;
    lblErrorVector->setObjectName(QStringLiteral("lblErrorVector"));
    leftLayout->addWidget(lblErrorVector);
    split->addWidget(left);
    // The panel gets plain pointers to the context's messages and strings, so the context must
    // outlive this window.
    TBurstListPanel::Host listHost;
    listHost.messages = &host_.ctx.messages();
    listHost.strings = &host_.ctx.Strings;
    listHost.chooseFile = host_.chooseCsv;
    listHost.dataFolder = [this] {
        return host_.ctx.DataFolder.isEmpty() ? QDir::homePath() : host_.ctx.DataFolder;
    };
    // Starts hidden, to match the unchecked box. DrawVector tests the panel's visibility, so a
    // hidden list costs nothing per block.
    burstList = new TBurstListPanel(std::move(listHost));
    burstList->hide();
    split->addWidget(burstList);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 1);
    outer->addWidget(split, 1);
    connect(chbBurstList, &QCheckBox::toggled, this, &TfmVectDiag::showBurstList);
    // The symbols are copied into chosen_, so the picture no longer depends on what the list does
    // with its own storage. A filled chosen_ is also the flag that stops live drawing.
    connect(burstList, &TBurstListPanel::burstChosen, this, [this](const std::vector<std::complex<float>>& symbols) {
        chosen_ = symbols;
        drawChosen();
    });
    // Emptying chosen_ lets the next block draw again; until it arrives the operator sees the bare
    // background.
    connect(burstList, &TBurstListPanel::choiceLeft, this, [this] {
        chosen_.clear();
        drawBackground();
        PaintBox->update();
    });
    resize(560, 640);
    guardWheel(this);

    // The 200 ms only lasts until a tick finds a positive clock, which then sets the pace.
    VectTimer1 = new QTimer(this);
    VectTimer1->setInterval(200);
    VectTimer3 = new QTimer(this);
    VectTimer3->setInterval(10);
    connect(VectTimer1, &QTimer::timeout, this, [this] {
        TArdynHWClass* hw = host_.hw();
        if (!hw)
            return;
        hw->SetIQChannel(current(), 0);
        const double clock = hw->ClockFreq[current()];
        // With the clock in kHz the quotient is in milliseconds: 1000 kHz gives 32768 / 2000, cut
        // to 16 ms. Above 16384 kHz it would be cut to 0, a timer firing without pause, hence the
        // floor of 1. A zero clock keeps the old interval and avoids the division.
        if (clock > 0)
            VectTimer1->setInterval(std::max(1, static_cast<int>(32768 / (2 * clock))));
    });
    connect(VectTimer3, &QTimer::timeout, this, &TfmVectDiag::VectTimer3Timer);
    // The activated signal comes only from the operator's choice, so setCurrentIndex in
    // currentChannelChanged does not loop back into the device.
    connect(CbNumChannel, &QComboBox::activated, this, [this](int i) {
        if (TArdynHWClass* hw = host_.hw())
            hw->setCurrentChannel(static_cast<std::uint8_t>(i));
    });
    // The clicked signal does not fire when code sets the box, which is why showEvent sets the
    // enabled state again.
    connect(chbPackMode, &QCheckBox::clicked, this, [this](bool on) {
        lblPackLen->setEnabled(on);
        edPackLen->setEnabled(on);
    });
    edPackLen->installEventFilter(this);
    lblPackLen->setEnabled(false);
    edPackLen->setEnabled(false);
}

TfmVectDiag::~TfmVectDiag() = default;

// Channels count from 0, and without a device channel 0 is assumed, so callers that index device
// arrays must still check the device themselves.
std::uint8_t TfmVectDiag::current() const {
    const TArdynHWClass* hw = host_.hw();
    return hw ? hw->currentChannel() : 0;
}

void TfmVectDiag::fillChannels(int channelCount) {
    fillChannelNames(CbNumChannel, channelCount, host_.ctx.UiLanguage);
}

void TfmVectDiag::fitPicture() {
    // The square picture as large as the paint box allows; it follows the
    // box's own size, which the layout sets after the window's resize.
    const int side = std::min(PaintBox->width(), PaintBox->height());
    // A box not laid out yet has no side to draw on, and an unchanged side keeps the image with
    // its points.
    if (side <= 0 || (bitmap_.width() == side && bitmap_.height() == side))
        return;
    // The geometry must be renewed before drawBackground, which takes its centre, scale and circle
    // from it. The new image has no points; live ones return with the next block.
    geometry = TVectGeometry::forWidth(side);
    bitmap_ = QImage(side, side, QImage::Format_RGB32);
    bitmap_.fill(Qt::black);
    drawBackground();
}

// Wipes the image, so each redraw starts here and points go on top. Callers that have nothing to
// draw afterwards use it to clear old points.
void TfmVectDiag::drawBackground() {
    if (bitmap_.isNull())
        return;
    bitmap_.fill(Qt::black);
    QPainter p(&bitmap_);
    const TVectGeometry& g = geometry;
    p.setPen(QPen(Qt::gray, 1));
    p.drawLine(0, g.Center, g.W, g.Center);
    p.drawLine(g.Center, 0, g.Center, g.W);
    // With the solid axis, the dotted lines lie at 0, ±2 and ±4 times kQamInnerLevel. That makes 4
    // by 4 cells, in whose middles points at ±1 and ±3 levels fall.
    if (cbQamGrid->isChecked()) {
        p.setPen(QPen(Qt::gray, 1, Qt::DotLine));
        const auto px = [&](int units) { return static_cast<int>(std::lround(units * g.Scale)); };
        const int outer = px(4 * kQamInnerLevel), inner = px(2 * kQamInnerLevel);
        p.drawRect(g.Center - outer, g.Center - outer, 2 * outer, 2 * outer);
        for (int d : {-inner, inner}) {
            p.drawLine(g.Center + d, g.Center - outer, g.Center + d, g.Center + outer);
            p.drawLine(g.Center - outer, g.Center + d, g.Center + outer, g.Center + d);
        }
        p.setPen(QPen(Qt::gray, 1));
        const int axis = px(35200);
        p.drawLine(g.Center - axis, g.Center, g.Center + axis, g.Center);
        p.drawLine(g.Center, g.Center - axis, g.Center, g.Center + axis);
    }
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRect(QPoint(g.CirclX0, g.CirclX0), QPoint(g.CirclX1, g.CirclX1)));
}

// The list is fed before the test for a chosen burst, so collecting goes on while the operator
// studies an old one. Its setup is renewed with each block, so a changed clock or modulation
// reaches it without a separate notice.
void TfmVectDiag::DrawVector(const std::uint8_t* InpMass, std::uint32_t MassLength, std::uint64_t missedBytes) {
    if (burstList->isVisible()) {
        // The order matters: first the framing, then the gap, then the samples, so that the missed
        // stretch is counted ahead of the data that follows it. For example, 8192 missed bytes are
        // a gap of 2048 samples.
        setUpBurstList();
        if (missedBytes > 0)
            burstList->gap(missedBytes / 4); // IQ 16 bit: a sample a word
        burstList->feed(reinterpret_cast<const std::uint32_t*>(InpMass), MassLength / 4,
                        QDateTime::currentMSecsSinceEpoch());
    }
    // A burst chosen in the list stays drawn until the operator goes back to live.
    if (showsChosenBurst())
        return;
    drawBackground();
    DrawBlock(InpMass, MassLength);
}

// Without a device the panel keeps its previous setup.
void TfmVectDiag::setUpBurstList() {
    const TArdynHWClass* hw = host_.hw();
    if (!hw)
        return;
    const std::uint8_t ch = current();
    TBurstCollector::Setup setup;
    setup.marks = burstMarksOf(host_.ctx.dev.CurrentTdmaMode, host_.ctx.dev.DeviceTypeCode);
    setup.modulation = hw->ModKind[ch];
    // The clock is in kHz and the stream carries two samples per symbol: 1000 kHz gives 1,000,000
    // symbols and 2,000,000 samples a second.
    setup.symbolRateHz = hw->ClockFreq[ch] * 1000.0;
    setup.sampleRateHz = 2 * setup.symbolRateHz;
    burstList->setup(setup);
}

// Draws with the same colour and geometry as DrawBlock, but from the stored symbols and without
// asking whether the channel is locked.
void TfmVectDiag::drawChosen() {
    drawBackground();
    if (bitmap_.isNull())
        return;
    // The stored colour has red in its lowest byte, the reverse of QRgb, so the bytes are taken
    // apart: 0xFF8000 becomes red 0, green 128, blue 255. White serves when no colour source is
    // set.
    const int stored = host_.pointColour ? host_.pointColour() : 0xFFFFFF;
    const QRgb colour = qRgb(stored & 0xFF, (stored >> 8) & 0xFF, (stored >> 16) & 0xFF);
    std::vector<TIqPoint> points;
    points.reserve(chosen_.size());
    for (const std::complex<float>& z : chosen_) {
        // I in the low half-word, Q in the high one, as the board gives them.
        const TIqPoint pt{static_cast<std::int16_t>(z.imag()), static_cast<std::int16_t>(z.real())};
        points.push_back(pt);
        const int x = geometry.x(pt.high), y = geometry.y(pt.low);
        // Strong samples can map beyond the square, and setPixel accepts only coordinates inside
        // the image.
        if (x >= 0 && y >= 0 && x < bitmap_.width() && y < bitmap_.height())
            bitmap_.setPixel(x, y, colour);
    }
    // Points clipped at the edge are counted too.
    pointsDrawn = static_cast<int>(points.size());
    // The chosen burst's own measures, as its row shows them.
    const TArdynHWClass* hw = host_.hw();
    if (hw && !chosen_.empty()) {
        const TBurstMeasures m =
            measureBurst(chosen_.data(), chosen_.size(), hw->ModKind[current()], hw->ClockFreq[current()] * 1000.0);
        // A MER that is not a number blanks the label instead of printing it.
        lblErrorVector->setText(std::isnan(m.merDb) ? QString()
                                                    : QStringLiteral("EVM %1 %   MER %2 dB")
                                                          .arg(formatFixed(m.evmPercent, 1), formatFixed(m.merDb, 1)));
    }
    PaintBox->update();
}

// Hiding the list must also drop the chosen burst; otherwise showsChosenBurst would stay true and
// DrawVector would keep live blocks off the picture.
void TfmVectDiag::showBurstList(bool shown) {
    burstList->setVisible(shown);
    if (shown) {
        // The stream was not followed while the list was hidden: it starts anew.
        burstList->restart();
        setUpBurstList();
        growWithinScreen(this, QSize(1180, 700));
    } else if (showsChosenBurst()) {
        chosen_.clear();
        drawBackground();
    }
}

void TfmVectDiag::openBurstList() {
    // Checking the box emits toggled, which runs showBurstList; if it is already checked nothing
    // is emitted and the list stays as it is.
    chbBurstList->setChecked(true);
    showBesideParent(this);
    // Placing it took its natural size: it grows again as far as the screen allows.
    growWithinScreen(this, QSize(1180, 700));
}

// Expects the background to be drawn already. Picks a range of words, reduces it to symbol points,
// plots them and measures their error. When no range is found, the picture stays bare and the
// label empty.
void TfmVectDiag::DrawBlock(const std::uint8_t* InpMass, std::uint32_t MassLength) {
    pointsDrawn = 0;
    lastError.reset();
    const TArdynHWClass* hw = host_.hw();
    const auto* words = reinterpret_cast<const std::uint32_t*>(InpMass);
    // The cast comes before the subtraction, so an empty block gives -1 instead of wrapping to a
    // huge unsigned count; 8192 bytes give 2047.
    const int n = static_cast<int>(MassLength / 4) - 1;
    const TmTDMA mode = host_.ctx.dev.CurrentTdmaMode;
    // Without a device the burst length is passed as 0.
    const std::uint32_t burst = hw ? burstLengthOf(mode, hw->ChannelParam[current()]) : 0;
    const auto range =
        selectWords(words, n, chbPackMode->isChecked(), burstMarksOf(mode, host_.ctx.dev.DeviceTypeCode), burst, TiaPackLen);
    if (range && !bitmap_.isNull()) {
        const auto points = symbolPoints(words, *range);
        const int stored = host_.pointColour ? host_.pointColour() : 0xFFFFFF;
        const QRgb colour = qRgb(stored & 0xFF, (stored >> 8) & 0xFF, (stored >> 16) & 0xFF);
        for (const TIqPoint& pt : points) {
            const int x = geometry.x(pt.high), y = geometry.y(pt.low);
            if (x >= 0 && y >= 0 && x < bitmap_.width() && y < bitmap_.height())
                bitmap_.setPixel(x, y, colour);
        }
        pointsDrawn = static_cast<int>(points.size());
        if (hw)
            lastError = errorVector(points, hw->ModKind[current()]);
    }
    // Measures of noise are no measures: EVM and MER are shown only while
    // the channel is locked.
    const bool locked = !host_.locked || host_.locked();
    // Only the text depends on the lock; the points are drawn either way.
    if (!locked)
        lblErrorVector->setText(host_.ctx.Strings.ownText(TOwnText::NotLockedNoEvm));
    else
        lblErrorVector->setText(lastError ? QStringLiteral("EVM %1 %   MER %2 dB")
                                                .arg(formatFixed(lastError->evmPercent, 1), formatFixed(lastError->merDb, 1))
                                          : QString());
    PaintBox->update();
}

// Qt also sends show events when a minimised window comes back, so open_ limits the device setup
// to once per opening. Without a device open_ stays false, and a later show event can still do the
// setup.
void TfmVectDiag::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    TArdynHWClass* hw = host_.hw();
    if (open_ || !hw)
        return;
    open_ = true;
    // The stream was not followed while the window was closed.
    burstList->restart();
    // Comes before the IQ settings below, so that whatever the other displays do to the shared
    // output while closing cannot overwrite them.
    if (host_.closeOtherDisplays)
        host_.closeOtherDisplays();
    hw->iqConstEnabled = true;
    // A running recording is taken to have the master started already; closeEvent makes the same
    // test before stopping it.
    if (!hw->recordingEnabled)
        hw->StartMaster();
    hw->IQChannel.Master = 1;
    hw->IQChannel.Format = 1;
    hw->IQChannel.StartStop = 1;
    CbNumChannel->setCurrentIndex(current());
    // SetIQChannel is not called here but on this timer's first tick, after the fields above are
    // set.
    VectTimer1->start();
    applyStoredPacketLength();
    // The packet length is offered only in this mode, though packet mode itself can be switched on
    // in others.
    const bool dw = host_.ctx.dev.CurrentTdmaMode == tmDirectWay;
    lblPackLen->setVisible(dw);
    edPackLen->setVisible(dw);
    lblPackLen->setEnabled(chbPackMode->isChecked());
    edPackLen->setEnabled(chbPackMode->isChecked());
}

void TfmVectDiag::closeEvent(QCloseEvent* event) {
    // The timers stop first, since a later tick would call SetIQChannel again for a closed window.
    VectTimer1->stop();
    VectTimer3->stop();
    TArdynHWClass* hw = host_.hw();
    // A close without a completed opening leaves the device alone, as its IQ output may be serving
    // something else.
    if (open_ && hw) {
        hw->IQChannel.Master = 0;
        hw->IQChannel.Format = 0;
        hw->IQChannel.StartStop = 0;
        // Called after the fields are zeroed, so that the call works with the cleared values.
        hw->SetIQChannel(current(), 0);
        // A recording in progress still needs the master, so it keeps running.
        if (!hw->recordingEnabled)
            hw->StopMaster();
        hw->iqConstEnabled = false;
    }
    open_ = false;
    QWidget::closeEvent(event);
}

// Restarts the stream for the current channel, then hands over to VectTimer1 and stops its own
// timer. With a clock below 10 kHz it returns before that, so a running VectTimer3 tries again at
// its next tick.
void TfmVectDiag::VectTimer3Timer() {
    TArdynHWClass* hw = host_.hw();
    if (!hw || hw->ClockFreq[current()] < 10)
        return;
    hw->IQChannel.StartStop = 1;
    hw->SetIQChannel(current(), 0);
    VectTimer1->start();
    VectTimer3->stop();
}

// The argument is ignored: the new channel is read through current(), so the device must have
// switched before this is called.
void TfmVectDiag::currentChannelChanged(std::uint8_t) {
    TArdynHWClass* hw = host_.hw();
    if (!hw)
        return;
    // Another channel's stream: a burst chosen on the previous one is drawn
    // no more, with its measures, and the list starts anew for this one.
    burstList->restart();
    if (showsChosenBurst()) {
        chosen_.clear();
        drawBackground();
    }
    lblErrorVector->clear();
    PaintBox->update();
    CbNumChannel->setCurrentIndex(current());
    hw->SetIQChannel(current(), 0);
    VectTimer3Timer();
}

// The value goes to the store before applyStoredPacketLength, which reads it back from there; in
// the other order the old length would replace the new one. The field then shows the length in
// force, so an entry of 9000 turns into 6000.
void TfmVectDiag::edPackLenEnter() {
    // A text that is not a number keeps the previous value.
    if (const auto v = parseDecimalInt64(edPackLen->text().trimmed()))
        TiaPackLen = tiaPacketLengthOf(*v);
    if (host_.storedPackLen)
        *host_.storedPackLen = TiaPackLen;
    applyStoredPacketLength();
}

// The stored number passes through the same limits as a typed one, since a configuration file can
// hold anything. With no store the window's own length is shown.
void TfmVectDiag::applyStoredPacketLength() {
    if (host_.storedPackLen)
        TiaPackLen = tiaPacketLengthOf(*host_.storedPackLen);
    edPackLen->setText(QString::number(TiaPackLen));
}

bool TfmVectDiag::packetMode() const {
    return chbPackMode->isChecked();
}

// Half of the spare room on each side: a 600 by 500 box with a 500 pixel picture gives (50, 0).
QPoint TfmVectDiag::pictureOrigin() const {
    return {(PaintBox->width() - bitmap_.width()) / 2, (PaintBox->height() - bitmap_.height()) / 2};
}

// Resize is passed on after the picture is refitted. Paint is consumed, because the box's whole
// content is drawn here, with the fill covering the margins around the square.
bool TfmVectDiag::eventFilter(QObject* watched, QEvent* event) {
    if (watched == PaintBox && event->type() == QEvent::Resize)
        fitPicture();
    if (watched == PaintBox && event->type() == QEvent::Paint) {
        QPainter p(PaintBox);
        p.fillRect(PaintBox->rect(), Qt::black);
        p.drawImage(pictureOrigin(), bitmap_); // centred in the box
        return true;
    }
    if (watched == edPackLen && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Both the main and the keypad Enter commit the length, and the key goes no further.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            edPackLenEnter();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TfmVectDiag::Translate() {
    applyWindowTexts(this, texts::vectDiagTexts(), host_.ctx.UiLanguage);
    burstList->translate(host_.ctx.UiLanguage);
    // The channel names depend on the language, so the list is refilled with the number of entries
    // it already has.
    fillChannels(CbNumChannel->count());
}

// Saves the square image alone, without the margins or the EVM line. The name counts channels from
// 1, so channel 0 is saved as 1, and the home folder stands in when no data folder is set.
void TfmVectDiag::savePicture() {
    const QString folder = host_.ctx.DataFolder.isEmpty() ? QDir::homePath() : host_.ctx.DataFolder;
    saveImagePicture(bitmap_,
                     QDir(folder).filePath(pictureName(QStringLiteral("vector"), current() + 1, QDateTime::currentDateTime())),
                     host_.choosePicture, host_.ctx.messages(), host_.ctx.Strings);
}

} // namespace ardyn
