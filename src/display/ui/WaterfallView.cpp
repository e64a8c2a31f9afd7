/*
 * Draws a scrolling picture of level lines beneath a spectrum plot, with a bar of controls and a
 * readout under it. While the view is visible, lineTimer_ emits lineDue; the owner answers with
 * takeLine and addLine, which stores the line in history_ and overwrites one row of ring_. The
 * canvas then paints ring_ in two pieces, starting at row head_. Changes of size, scale or plot
 * range go through rebuildTimer_ to rebuild(), which redraws each row from history_. The ring is
 * therefore a cache: history_ holds the data, viewAge_ chooses the part shown, and from_ and to_
 * record the range the ring was drawn with.
 */
#include "display/ui/WaterfallView.h"

#include <qcustomplot.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <limits>

namespace ardyn {

// The picture itself: the ring image aligned under the plot's axis rectangle,
// the time axis in the margin on its left.
class TWaterfallCanvas : public QWidget {
public:
    explicit TWaterfallCanvas(TWaterfallView& view) : view_(view) {
        setObjectName(QStringLiteral("wfCanvas"));
        // Without tracking, Qt sends move events only while a button is held, and the readout
        // would not follow the cursor.
        setMouseTracking(true);
        setMinimumHeight(120);
        // It paints every pixel of itself: no repaint of what lies beneath.
        setAttribute(Qt::WA_OpaquePaintEvent);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }

    // Where the lines are drawn: under the plot's axis rectangle.
    QRect imageRect() const {
        const QRect axis = view_.plot_->axisRect()->rect();
        // Both widgets are mapped into the window they share, so they may sit in different
        // parents. With the plot at x 10, the canvas at x 14 and the axis starting at 60 in the
        // plot, the offset is -4 and the picture starts at 56.
        const int offset = view_.plot_->mapTo(window(), QPoint(0, 0)).x() - mapTo(window(), QPoint(0, 0)).x();
        return {axis.left() + offset, 0, std::max(1, axis.width()), height()};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const QRect r = imageRect();
        // Only the margins beside the picture take the window's colour.
        p.fillRect(QRect(0, 0, r.left(), height()), palette().window());
        // QRect::right() is left + width - 1, hence the + 1: a picture at 56, 500 pixels wide,
        // ends at 555 and its right margin starts at 556.
        p.fillRect(QRect(r.right() + 1, 0, width() - r.right() - 1, height()), palette().window());
        // The plot's axis rectangle can change without a resize of this canvas, so the size is
        // compared at each paint. A ring that does not fit is not drawn; black stands in until the
        // rebuild has run and asked for another paint.
        if (view_.ring_.isNull() || view_.ring_.width() != r.width() || view_.ring_.height() != r.height()) {
            p.fillRect(r, Qt::black);
            view_.rebuildTimer_->start(0);
            return;
        }
        // The ring from its top line down, then the rows before it.
        const QImage& ring = view_.ring_;
        const int top = view_.head_;
        // With 300 rows and head_ at 299, ring row 299 is drawn at y 0 and rows 0 to 298 follow
        // from y 1.
        p.drawImage(QPoint(r.left(), 0), ring, QRect(0, top, ring.width(), ring.height() - top));
        if (top > 0)
            p.drawImage(QPoint(r.left(), ring.height() - top), ring, QRect(0, 0, ring.width(), top));
        // The time axis: a label about every 40 pixels, at its line's row.
        p.setPen(palette().windowText().color());
        // A tall font widens the spacing so that labels do not overlap: a height of 25 gives a
        // step of 50.
        const int step = std::max(40, fontMetrics().height() * 2);
        for (int y = 0; y < r.height(); y += step) {
            // Rows going down are ever older lines, so the first row without one means the rest
            // have none either.
            const TWaterfallLine* line = view_.lineAtRow(y);
            if (!line)
                break;
            const QString text = view_.timeText(line->utcMs, false);
            const QRect box(r.left() + 2, y, fontMetrics().horizontalAdvance(text) + 6, fontMetrics().height());
            p.fillRect(box, QColor(0, 0, 0, 160));
            p.setPen(Qt::white);
            p.drawText(box, Qt::AlignCenter, text);
        }
        if (view_.paused_) {
            p.setPen(Qt::yellow);
            // A one-pixel pen draws the right and bottom edges one pixel outside the rectangle, so
            // it is shrunk to stay on the picture.
            p.drawRect(r.adjusted(0, 0, -1, -1));
        }
    }

    void mouseMoveEvent(QMouseEvent* event) override {
        const QRect r = imageRect();
        const QPoint at = event->position().toPoint();
        view_.lblPoint_->setText(r.contains(at) ? view_.readoutAt(at.y() - r.top(), at.x() - r.left()) : QString());
    }

    void leaveEvent(QEvent*) override { view_.lblPoint_->clear(); }

    // The wheel scrolls through the history while paused (a notch, ten
    // lines; a touchpad's small steps add up).
    void wheelEvent(QWheelEvent* event) override {
        if (!view_.paused_) {
            // An ignored event goes on to the parent widget, which may scroll with it.
            event->ignore();
            return;
        }
        view_.scrollBack(-view_.wheel_.take(event->angleDelta().y()));
        event->accept();
    }

    void resizeEvent(QResizeEvent*) override { view_.rebuildTimer_->start(0); }

private:
    // The canvas keeps no state of its own: ring, scroll position and pause are read from the view
    // at each event, which is why the view names it a friend.
    TWaterfallView& view_;
};

namespace {

// Indexed by language (0 Russian, 1 English), then by joining (0 maximum, 1 average). The second
// index is also the item's index in cbJoin_, so the order must match the connection of that box
// and setJoin.
const char* kJoinItems[2][2] = {{"Максимум", "Среднее"}, {"Maximum", "Average"}};

} // namespace

// The plot is borrowed, not owned, and is used for as long as the view lives. Initial values are
// set before the signals are connected, so building the bar emits no settingsChanged. translate
// comes last because it needs the labels in place.
TWaterfallView::TWaterfallView(QCustomPlot* plot, QWidget* parent) : QWidget(parent), plot_(plot) {
    setObjectName(QStringLiteral("wfView"));
    // Its own background: a label of its bar set anew repaints the bar, not
    // the tab page and its frame beneath (a frame that spans the window).
    setAutoFillBackground(true);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QHBoxLayout;
    // The object name is what translate searches by to fill in the text; the label itself starts
    // empty.
    const auto label = [](const char* name) {
        auto* l = new QLabel;
        l->setObjectName(QString::fromLatin1(name));
        return l;
    };
    cbJoin_ = new QComboBox;
    cbJoin_->setObjectName(QStringLiteral("cbWfJoin"));
    cbJoin_->addItems({QString::fromUtf8(kJoinItems[0][0]), QString::fromUtf8(kJoinItems[0][1])});
    seRate_ = new QSpinBox;
    seRate_->setObjectName(QStringLiteral("seWfRate"));
    seRate_->setRange(kMinLineRate, kMaxLineRate);
    seRate_->setValue(25);
    chbAutoFloor_ = new QCheckBox;
    chbAutoFloor_->setObjectName(QStringLiteral("chbWfAutoFloor"));
    chbAutoFloor_->setChecked(true);
    seFloor_ = new QDoubleSpinBox;
    seFloor_->setObjectName(QStringLiteral("seWfFloor"));
    seFloor_->setRange(-300, 100);
    seFloor_->setDecimals(0);
    seFloor_->setValue(colours_.floorDb());
    seFloor_->setEnabled(false);
    seRange_ = new QDoubleSpinBox;
    seRange_->setObjectName(QStringLiteral("seWfRange"));
    seRange_->setRange(5, 200);
    seRange_->setDecimals(0);
    seRange_->setValue(40);
    btnPause_ = new QToolButton;
    btnPause_->setObjectName(QStringLiteral("btnWfPause"));
    btnPause_->setCheckable(true);
    lblBlocks_ = label("lblWfBlocks");
    bar->addWidget(label("lblWfJoin"));
    bar->addWidget(cbJoin_);
    bar->addWidget(label("lblWfRate"));
    bar->addWidget(seRate_);
    bar->addWidget(chbAutoFloor_);
    bar->addWidget(label("lblWfFloor"));
    bar->addWidget(seFloor_);
    bar->addWidget(label("lblWfRange"));
    bar->addWidget(seRange_);
    bar->addWidget(btnPause_);
    bar->addWidget(lblBlocks_);
    bar->addStretch();
    // The bar's widgets were made without a parent. Adding the bar here makes them children of
    // this view, which gives them an owner and lets findChild in translate reach the labels.
    outer->addLayout(bar);
    canvas_ = new TWaterfallCanvas(*this);
    outer->addWidget(canvas_, 1);
    lblPoint_ = label("lblWfPoint");
    // Keeps a line's height free while the readout is empty, so the picture does not change size
    // when text appears.
    lblPoint_->setMinimumHeight(lblPoint_->fontMetrics().height());
    outer->addWidget(lblPoint_);

    colours_.setScale(colours_.floorDb(), static_cast<float>(seRange_->value()));
    lineTimer_ = new QTimer(this);
    lineTimer_->setTimerType(Qt::PreciseTimer);
    // Whole milliseconds, rounded down: 25 lines a second give 40 ms, 30 give 33 ms.
    lineTimer_->setInterval(1000 / seRate_->value());
    connect(lineTimer_, &QTimer::timeout, this, [this] {
        // A directly connected owner adds its line inside this emit, so lastBlocks_ is already
        // that of the new line when the label is refreshed below.
        emit lineDue();
        updateBlocksLabel(lastBlocks_); // the rate falls when no line comes
    });
    rebuildTimer_ = new QTimer(this);
    // Starting a pending timer again only restarts it, so several changes in a row end in one
    // rebuild when control returns to the event loop.
    rebuildTimer_->setSingleShot(true);
    connect(rebuildTimer_, &QTimer::timeout, this, &TWaterfallView::rebuild);

    // activated comes only from the operator's choice, not from setCurrentIndex, so setJoin and
    // the refilling in translate do not emit settingsChanged.
    connect(cbJoin_, &QComboBox::activated, this, [this](int i) {
        accumulator_.setJoin(i == 1 ? TWaterfallJoin::Average : TWaterfallJoin::Maximum);
        emit settingsChanged();
    });
    // Unlike activated, valueChanged also fires for setValue: setLineRate relies on this to change
    // the timer, and it emits settingsChanged too when the value differs.
    connect(seRate_, &QSpinBox::valueChanged, this, [this](int rate) {
        lineTimer_->setInterval(1000 / std::max(rate, 1));
        emit settingsChanged();
    });
    // Switching on makes the tracker start afresh with the next line. Switching off applies the
    // box's value to the whole picture, because floorOf then passes over the floors stored with
    // the lines.
    connect(chbAutoFloor_, &QCheckBox::toggled, this, [this](bool automatic) {
        seFloor_->setEnabled(!automatic);
        if (automatic)
            floor_.reset();
        else
            scaleChanged();
    });
    connect(seFloor_, &QDoubleSpinBox::valueChanged, this, [this] {
        // While the noise is followed this box only displays the floor, so its changes must not
        // set the scale.
        if (!chbAutoFloor_->isChecked())
            scaleChanged();
    });
    connect(seRange_, &QDoubleSpinBox::valueChanged, this, &TWaterfallView::scaleChanged);
    connect(btnPause_, &QToolButton::toggled, this, &TWaterfallView::setPaused);
    // A zoom or pan changes the frequency of each pixel column, so no row of the ring can be kept.
    connect(plot_->xAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this,
            [this] { rebuildTimer_->start(0); });
    translate(0);
}

TWaterfallView::~TWaterfallView() = default;

void TWaterfallView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    lineTimer_->start();
}

void TWaterfallView::hideEvent(QHideEvent* event) {
    // A hidden view asks for no lines; blocks entered meanwhile gather in the accumulator until
    // the next takeLine.
    lineTimer_->stop();
    QWidget::hideEvent(event);
}

int TWaterfallView::lineRate() const {
    return seRate_->value();
}

void TWaterfallView::setLineRate(int linesPerSecond) {
    seRate_->setValue(std::clamp(linesPerSecond, kMinLineRate, kMaxLineRate));
}

TWaterfallJoin TWaterfallView::join() const {
    return accumulator_.join();
}

void TWaterfallView::setJoin(TWaterfallJoin join) {
    accumulator_.setJoin(join);
    cbJoin_->setCurrentIndex(join == TWaterfallJoin::Average ? 1 : 0);
}

QString TWaterfallView::joinText(TWaterfallJoin join, int language) {
    return QString::fromUtf8(kJoinItems[language == 1 ? 1 : 0][join == TWaterfallJoin::Average ? 1 : 0]);
}

void TWaterfallView::setPaused(bool paused) {
    // The button and this method call each other: setChecked below emits toggled, which returns
    // here with the same value and stops at this test. paused_ must therefore be set before
    // setChecked.
    if (paused == paused_)
        return;
    paused_ = paused;
    btnPause_->setChecked(paused);
    wheel_.reset();
    // Lines that came during the pause went into history_ but not into the ring, so returning to
    // the newest line needs a full rebuild.
    if (!paused) {
        viewAge_ = 0;
        rebuild();
    }
    canvas_->update();
}

void TWaterfallView::scrollBack(int lines) {
    const auto newest = static_cast<std::int64_t>(history_.size()) - 1;
    // Signed arithmetic keeps a negative step from wrapping the unsigned viewAge_. With 100 lines,
    // an age of 95 and a step of 10 the result is 99; an empty history gives 0.
    const auto age = std::clamp<std::int64_t>(static_cast<std::int64_t>(viewAge_) + lines, 0, std::max<std::int64_t>(newest, 0));
    if (static_cast<std::size_t>(age) == viewAge_)
        return;
    viewAge_ = static_cast<std::size_t>(age);
    rebuild();
}

void TWaterfallView::clear() {
    history_.clear();
    std::vector<float> drop;
    // Taking the line and dropping it empties the accumulator, so blocks from before the clear do
    // not enter the next line.
    accumulator_.take(drop);
    viewAge_ = 0;
    floor_.reset();
    rebuild();
}

const TWaterfallLine* TWaterfallView::lineAtRow(int row) const {
    if (row < 0)
        return nullptr;
    // Age 0 is the newest line: with viewAge_ 20, row 5 shows the line of age 25. The pointer
    // leads into history_, so do not keep it across addLine or clear.
    const std::size_t age = viewAge_ + static_cast<std::size_t>(row);
    return age < history_.size() ? &history_.line(age) : nullptr;
}

double TWaterfallView::xOfColumn(int column) const {
    const int width = std::max(1, ring_.width());
    // The half takes the middle of the pixel: from 100 to 200 over 100 columns, column 0 is 100.5.
    // from_ and to_ are those of the last rebuild, so the answer fits what is drawn even if the
    // axis has just moved.
    return from_ + (column + 0.5) * (to_ - from_) / width;
}

QString TWaterfallView::timeText(std::int64_t utcMs, bool milliseconds) const {
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(utcMs, Qt::UTC);
    return t.toString(milliseconds ? QStringLiteral("hh:mm:ss.zzz") : QStringLiteral("hh:mm:ss"));
}

QString TWaterfallView::readoutAt(int row, int column) const {
    const TWaterfallLine* line = lineAtRow(row);
    if (!line || line->empty())
        return {};
    const double x = xOfColumn(column);
    // Level i covers x0 + i dx up to the start of the next: with x0 1000 and dx 2, x 1005 falls in
    // level 2. The negated test below also turns away NaN, before the conversion to an integer.
    const double at = std::floor((x - line->x0) / line->dx);
    if (!(at >= 0 && at < static_cast<double>(line->level.size())))
        return {};
    const auto c = static_cast<std::int64_t>(at);
    // Levels are kept in hundredths of a dB: -8530 reads as -85.3.
    const double level = line->level[static_cast<std::size_t>(c)] / 100.0;
    const QString unit = plot_->xAxis->label();
    // The decimals grow with the unit scale so that the resolution stays the same: 3 for a scale
    // of 1, 6 for 1000. The scale must be positive.
    QString text = QStringLiteral("%1 UTC   %2 %3   %4 %5")
                       .arg(timeText(line->utcMs, true))
                       .arg(x / unitScale_, 0, 'f', 3 + static_cast<int>(std::lround(std::log10(unitScale_))))
                       .arg(unit)
                       .arg(level, 0, 'f', 1)
                       .arg(language_ == 1 ? QStringLiteral("dB") : QStringLiteral("дБ"));
    if (line->fewerBlocks())
        text += (language_ == 1 ? QStringLiteral("   %1 of %2 blocks") : QStringLiteral("   блоков %1 из %2"))
                    .arg(line->blocks)
                    .arg(line->usualBlocks);
    return text;
}

void TWaterfallView::addLine(const float* levels, std::size_t count, double x0, double dx, std::int64_t utcMs,
                             int blocks) {
    // Following the noise, each line keeps the floor it came with, so a
    // line scrolled back to looks as it did when it came.
    float lineFloor = std::numeric_limits<float>::quiet_NaN();
    if (chbAutoFloor_->isChecked()) {
        const float floor = floor_.follow(levels, count);
        colours_.setScale(floor, static_cast<float>(seRange_->value()));
        lineFloor = colours_.floorDb();
        // The box shows whole dB, so -97.4 appears as -97 and is written only when that number
        // changes. Blocked signals keep this from passing for an operator's entry.
        if (std::round(lineFloor) != seFloor_->value()) {
            const QSignalBlocker quiet(seFloor_);
            seFloor_->setValue(std::round(lineFloor));
        }
    }
    history_.add(levels, count, x0, dx, utcMs, blocks, lineFloor, accumulator_.join() == TWaterfallJoin::Maximum);
    updateBlocksLabel(blocks);
    // A line seen at age 20 has age 21 once a newer one is stored, so viewAge_ moves along with
    // it, but never past the oldest line.
    if (paused_) {
        // The view stays on the lines it shows; the new one is kept.
        viewAge_ = std::min(viewAge_ + 1, history_.size() - 1);
        return;
    }
    if (ring_.isNull() || !isVisible())
        return;
    // The head steps back one row and wraps: with 300 rows, 0 becomes 299. The row it reaches was
    // the bottom of the picture, so the new line replaces the oldest one shown. Adding the height
    // first keeps the remainder from going negative.
    head_ = (head_ + ring_.height() - 1) % ring_.height();
    renderRow(history_.line(0), head_);
    canvas_->update();
}

// A line's own floor counts only while the noise is followed. Lines stored without one, and all
// lines when following is off, take the floor of the current scale.
std::int32_t TWaterfallView::floorOf(const TWaterfallLine& line) const {
    return chbAutoFloor_->isChecked() && line.floorCenti != TWaterfallLine::kNoFloor ? line.floorCenti
                                                                                      : colours_.floorCenti();
}

// The caller supplies the working row: row_ for the screen, a local one for historyPicture, which
// is const. out must have room for the given number of pixels, and the mark goes on last because
// it changes pixels already rendered.
void TWaterfallView::renderLine(TWaterfallRow& row, const TWaterfallLine& line, int pixels, std::uint32_t* out) const {
    row.render(line, from_, to_, pixels, colours_, floorOf(line), out);
    if (line.fewerBlocks())
        TWaterfallRow::markFewerBlocks(out, pixels);
}

void TWaterfallView::renderRow(const TWaterfallLine& line, int row) {
    // Format_RGB32 holds one aligned 32-bit value per pixel, which is what makes this cast valid.
    renderLine(row_, line, ring_.width(), reinterpret_cast<std::uint32_t*>(ring_.scanLine(row)));
}

void TWaterfallView::rebuild() {
    const QRect r = canvas_->imageRect();
    // The range is copied only here, so rows added later by addLine use the same columns as those
    // already in the ring.
    from_ = plot_->xAxis->range().lower;
    to_ = plot_->xAxis->range().upper;
    if (ring_.width() != r.width() || ring_.height() != r.height())
        ring_ = QImage(r.width(), std::max(1, r.height()), QImage::Format_RGB32);
    // With the head at 0, ring row and picture row are the same, as the loop below assumes.
    head_ = 0;
    // Rows without a line must be filled too: a reused ring still holds old pixels, and a new
    // QImage starts uninitialised.
    for (int y = 0; y < ring_.height(); ++y) {
        if (const TWaterfallLine* line = lineAtRow(y))
            renderRow(*line, y);
        else
            std::fill_n(reinterpret_cast<std::uint32_t*>(ring_.scanLine(y)), ring_.width(), 0xFF000000u);
    }
    canvas_->update();
}

void TWaterfallView::scaleChanged() {
    // While the noise is followed, only the range changes and the followed floor stays.
    const float floor = chbAutoFloor_->isChecked() ? colours_.floorDb() : static_cast<float>(seFloor_->value());
    colours_.setScale(floor, static_cast<float>(seRange_->value()));
    rebuildTimer_->start(0);
}

QString TWaterfallView::blocksText() const {
    return lblBlocks_->text();
}

double TWaterfallView::measuredLineRate() const {
    return history_.lineRate(QDateTime::currentMSecsSinceEpoch());
}

void TWaterfallView::updateBlocksLabel(int blocks) {
    // Kept so that the timer and translate can compose the text again without a new line.
    lastBlocks_ = blocks;
    const double rate = measuredLineRate();
    const bool en = language_ == 1;
    const QString lines = (en ? QStringLiteral("%1 lines/s") : QStringLiteral("строк/с: %1")).arg(rate, 0, 'f', 0);
    const QString held = en ? (blocks == 1 ? QStringLiteral("1 block a line") : QStringLiteral("%1 blocks a line").arg(blocks))
                            : QStringLiteral("блоков в строке: %1").arg(blocks);
    const QString text = lines + QStringLiteral(", ") + held;
    if (text != lblBlocks_->text()) // a label set anew repaints the bar
        lblBlocks_->setText(text);
}

// Draws the history from its newest line whatever the scroll position, one pixel row a line, over
// the frequency range of the last rebuild.
QImage TWaterfallView::historyPicture() const {
    const int width = std::max(1, ring_.width());
    const int rows = static_cast<int>(history_.size());
    const int margin = fontMetrics().horizontalAdvance(QStringLiteral("00:00:00 ")) + 6;
    // At least one row, so that an empty history still gives a valid image.
    QImage image(width + margin, std::max(rows, 1), QImage::Format_RGB32);
    image.fill(Qt::white);
    TWaterfallRow row;
    for (int y = 0; y < rows; ++y)
        renderLine(row, history_.line(static_cast<std::size_t>(y)), width,
                   reinterpret_cast<std::uint32_t*>(image.scanLine(y)) + margin);
    QPainter p(&image);
    p.setPen(Qt::black);
    const int step = std::max(40, fontMetrics().height() * 2);
    for (int y = 0; y < rows; y += step) {
        p.drawText(QRect(0, y, margin - 6, fontMetrics().height()), Qt::AlignRight | Qt::AlignTop,
                   timeText(history_.line(static_cast<std::size_t>(y)).utcMs, false));
    }
    return image;
}

QImage TWaterfallView::plotAndHistory() const {
    const QImage plot = plot_->toPixmap().toImage();
    const QImage lines = historyPicture();
    // Recovers the time margin by taking off the picture's width, so this expression must match
    // the width used in historyPicture.
    const int margin = lines.width() - std::max(1, ring_.width());
    // Places the first column under the axis: an axis starting at 80 and a margin of 66 give 14,
    // and 14 + 66 is 80. An axis closer to the edge than the margin gives 0.
    const int left = std::max(0, plot_->axisRect()->rect().left() - margin);
    QImage image(std::max(plot.width(), left + lines.width()), plot.height() + lines.height(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.drawImage(0, 0, plot);
    p.drawImage(left, plot.height(), lines);
    return image;
}

void TWaterfallView::translate(int language) {
    language_ = language;
    const bool en = language == 1;
    const auto set = [this](const char* name, const QString& text) {
        if (auto* l = findChild<QLabel*>(QString::fromLatin1(name)))
            l->setText(text);
    };
    set("lblWfJoin", en ? QStringLiteral("Line holds") : QStringLiteral("Строка"));
    set("lblWfRate", en ? QStringLiteral("Lines/s") : QStringLiteral("Строк/с"));
    set("lblWfFloor", en ? QStringLiteral("Floor, dB") : QStringLiteral("Низ, дБ"));
    set("lblWfRange", en ? QStringLiteral("Range, dB") : QStringLiteral("Диапазон, дБ"));
    chbAutoFloor_->setText(en ? QStringLiteral("Follow noise") : QStringLiteral("По шуму"));
    chbAutoFloor_->setToolTip(en ? QStringLiteral("The colour scale's floor follows the noise floor")
                                 : QStringLiteral("Низ цветовой шкалы следует за уровнем шума"));
    btnPause_->setText(en ? QStringLiteral("Pause") : QStringLiteral("Пауза"));
    btnPause_->setToolTip(en ? QStringLiteral("Hold the picture; the mouse wheel scrolls back through the history")
                             : QStringLiteral("Остановить картину; колесо мыши листает историю"));
    // Clearing the list loses the current item, so its index is kept and restored; the items stand
    // in the same order in both languages.
    const int join = cbJoin_->currentIndex();
    cbJoin_->clear();
    cbJoin_->addItems({QString::fromUtf8(kJoinItems[en ? 1 : 0][0]), QString::fromUtf8(kJoinItems[en ? 1 : 0][1])});
    cbJoin_->setCurrentIndex(join);
    cbJoin_->setToolTip(en ? QStringLiteral("A line holds the maximum or the mean of every block since the previous one")
                           : QStringLiteral("Строка содержит максимум или среднее всех блоков после предыдущей"));
    updateBlocksLabel(lastBlocks_);
    lblBlocks_->setToolTip(en ? QStringLiteral("Lines drawn a second (at most the rate set: a line needs a block) and the "
                                               "blocks the last one holds; a line of maxima over at most three quarters of the usual blocks "
                                               "is marked at its right end")
                              : QStringLiteral("Строк в секунду на деле (не больше заданного: строке нужен блок) и блоков в "
                                               "последней; строка максимумов из не более трёх четвертей обычного числа блоков "
                                               "отмечена у правого края"));
    // The label and the floor change with the lines: held at a fixed size
    // (the widest text), a change does not lay out the window anew, which
    // would repaint all of it.
    const QFontMetrics metrics = lblBlocks_->fontMetrics();
    // The 50 is kMaxLineRate written out; a higher maximum with more digits needs a wider text
    // here.
    const QString widest = en ? QStringLiteral("50 lines/s, 9999 blocks a line")
                              : QStringLiteral("строк/с: 50, блоков в строке: 9999");
    lblBlocks_->setFixedSize(metrics.horizontalAdvance(widest) + 8, lblBlocks_->sizeHint().height());
    seFloor_->setFixedSize(seFloor_->sizeHint());
}

} // namespace ardyn
