#include "display/ui/ScopeExCtrl.h"

#include <qcustomplot.h>

#include <QAbstractButton>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace ardyn {

namespace {

QCPItemStraightLine* verticalLine(QCustomPlot* plot, const QPen& pen) {
    auto* line = new QCPItemStraightLine(plot);
    line->setPen(pen);
    line->point1->setType(QCPItemPosition::ptPlotCoords);
    line->point2->setType(QCPItemPosition::ptPlotCoords);
    line->setVisible(false);
    return line;
}

void placeVertical(QCPItemStraightLine* line, double x) {
    line->point1->setCoords(x, 0);
    line->point2->setCoords(x, 1);
}

// A value label on a pale ground, readable on any plot background.
QCPItemText* valueLabel(QCustomPlot* plot) {
    auto* label = new QCPItemText(plot);
    label->setBrush(QColor(0xFF, 0xFF, 0xE1)); // pale yellow
    label->setPen(QPen(Qt::black));
    label->setColor(Qt::black);
    label->setPadding(QMargins(2, 1, 2, 1));
    label->position->setType(QCPItemPosition::ptAxisRectRatio);
    label->setVisible(false);
    return label;
}

// The width of a label's box in pixels for its text, as QCPItemText draws
// it (text, padding, frame), known before the label was ever drawn.
double labelWidth(const QCPItemText* label) {
    const QFontMetricsF metrics(label->font());
    const QRectF text = metrics.boundingRect(QRectF(), Qt::TextDontClip | label->textAlignment(), label->text());
    return text.width() + label->padding().left() + label->padding().right() + 2 * label->pen().widthF() + 1;
}

double labelHeight(const QCPItemText* label) {
    const QFontMetricsF metrics(label->font());
    return metrics.height() + label->padding().top() + label->padding().bottom() + 2 * label->pen().widthF();
}

// The measurement cursors: bright, dashed and two pixels wide, so they stand
// out on the dark backgrounds operators choose as well as on light ones.
QPen cursorPen() {
    QPen pen(QColor(0xFF, 0x55, 0x55), 2, Qt::DashLine);
    pen.setCosmetic(true);
    return pen;
}

// The fewest pixels a rectangle must span on an axis to zoom it: a drag
// that is nearly a line zooms only the other axis.
constexpr int kRectangleMinPixels = 5;

} // namespace

TScopeExCtrl::TScopeExCtrl(QCustomPlot* scope, QObject* parent)
    : QObject(parent), XBuff(kBufferPoints), YBuff(kBufferPoints), ScopeObj(scope) {
    if (ScopeObj->graphCount() == 0)
        ScopeObj->addGraph();
    ScopeObj->setNoAntialiasingOnDrag(true);
    // The plot paints every pixel of itself (its background first), so an
    // update of it does not repaint the window and the tab page beneath.
    ScopeObj->setAttribute(Qt::WA_OpaquePaintEvent);
    // The hidden legend placed freely, so no replot measures its texts.
    if (ScopeObj->legend && ScopeObj->axisRect()->insetLayout()->elementCount() > 0)
        ScopeObj->axisRect()->insetLayout()->setInsetPlacement(0, QCPLayoutInset::ipFree);
    mrkObj = verticalLine(ScopeObj, QPen(Qt::yellow, 1));
    mrkLbl = valueLabel(ScopeObj);
    for (int i = 0; i < 2; ++i) {
        cursor_[i] = verticalLine(ScopeObj, cursorPen());
        cursorLbl_[i] = valueLabel(ScopeObj);
    }
    // The rectangle of the area mode: each axis zooms to the rectangle's
    // extent on it, unless the rectangle is nearly a line on that axis.
    connect(ScopeObj->selectionRect(), &QCPSelectionRect::accepted, this,
            [this](const QRect& rect, QMouseEvent*) { zoomToRectangle(rect); });
    mrkTmr = new QTimer(this);
    mrkTmr->setInterval(50);
    connect(mrkTmr, &QTimer::timeout, this, [this] {
        if (dragging_ != 2)
            mrkUpdateLabel();
    });
    // Zoom and pan change what the pixel columns hold.
    connect(ScopeObj->xAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this, [this] {
        if (drawing_)
            return;
        redrawVisible();
        if (cursor_[0]->visible())
            updateCursorLabels();
        emit xRangeChanged();
    });
    ScopeObj->installEventFilter(this);
    // The readout under the pointer follows it without a button.
    ScopeObj->setMouseTracking(true);
    SetScopeMode();
}

void TScopeExCtrl::setButtons(QAbstractButton* pan, QAbstractButton* zoom, QAbstractButton* area,
                              QAbstractButton* cursors) {
    sbPanMod = pan;
    sbZoomMod = zoom;
    sbMouseArea = area;
    sbCursorsBtn = cursors;
    SetScopeMode();
}

void TScopeExCtrl::SetScopeMode() {
    // Pan, zoom and area are one choice (the toolbar groups them): what the
    // toolbar shows pressed is what a drag does.
    const bool pan = sbPanMod && sbPanMod->isChecked();
    const bool zoom = sbZoomMod && sbZoomMod->isChecked();
    const bool area = sbMouseArea && sbMouseArea->isChecked();
    EnableMouseZoom = false;
    if (area) {
        ScopeObj->setInteractions(QCP::iRangeZoom); // the wheel still zooms
        ScopeObj->setSelectionRectMode(QCP::srmCustom); // rectangle zoom
    } else if (pan || !zoom) {
        ScopeObj->setSelectionRectMode(QCP::srmNone);
        ScopeObj->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    } else {
        ScopeObj->setSelectionRectMode(QCP::srmNone);
        ScopeObj->setInteractions(QCP::iRangeZoom);
        EnableMouseZoom = true; // dragging with the left button zooms
    }
    oldxyInit = false;
}

void TScopeExCtrl::zoomToRectangle(const QRect& rect) {
    const QRect r = rect.normalized();
    bool zoomed = false;
    if (r.width() >= kRectangleMinPixels) {
        ScopeObj->xAxis->setRange(ScopeObj->xAxis->pixelToCoord(r.left()), ScopeObj->xAxis->pixelToCoord(r.right()));
        zoomed = true;
    }
    if (r.height() >= kRectangleMinPixels) {
        ScopeObj->yAxis->setRange(ScopeObj->yAxis->pixelToCoord(r.bottom()), ScopeObj->yAxis->pixelToCoord(r.top()));
        yManual_ = true;
        zoomed = true;
    }
    if (zoomed)
        ScopeObj->replot(QCustomPlot::rpQueuedReplot);
}

void TScopeExCtrl::Zoom(double factor) {
    ScopeObj->xAxis->scaleRange(factor);
    ScopeObj->yAxis->scaleRange(factor);
    yManual_ = true;
    ScopeObj->replot();
}

void TScopeExCtrl::ResetView() {
    yManual_ = false;
    if (peakHold_)
        peak_.clear(); // held anew from the next drawing
    if (BuffSz <= 0)
        return;
    ScopeObj->xAxis->setRange(XBuff[0], XBuff[static_cast<std::size_t>(BuffSz) - 1]);
    const auto [lo, hi] = yRange.follow(yRange.ScopeOldYMin, yRange.ScopeOldYMax);
    ScopeObj->yAxis->setRange(lo, hi);
    ScopeObj->replot();
}

void TScopeExCtrl::DrawBuffers(int Ch, int bfrSz) {
    BuffSz = std::clamp(bfrSz, 0, kBufferPoints);
    if (BuffSz <= 0)
        return;
    while (ScopeObj->graphCount() <= Ch)
        ScopeObj->addGraph();
    drawing_ = true;
    // A first drawing, or one whose X span changed, shows its whole range.
    const double x0 = XBuff[0], x1 = XBuff[static_cast<std::size_t>(BuffSz) - 1];
    const QCPRange current = ScopeObj->xAxis->range();
    if (current.lower < x0 || current.upper > x1 || ScopeObj->graph(Ch)->dataCount() == 0)
        ScopeObj->xAxis->setRange(x0, x1);
    if (peakHold_) {
        if (peak_.size() != static_cast<std::size_t>(BuffSz) || peakSpan_[0] != x0 || peakSpan_[1] != x1) {
            peak_.assign(YBuff.begin(), YBuff.begin() + BuffSz);
            peakSpan_[0] = x0;
            peakSpan_[1] = x1;
        }
        for (int i = 0; i < BuffSz; ++i)
            peak_[static_cast<std::size_t>(i)] = std::max(peak_[static_cast<std::size_t>(i)], YBuff[static_cast<std::size_t>(i)]);
    }
    // The level axis fits the visible trace: from its lowest percent (single
    // empty bins and deep dips left out) to its top, with the rule's
    // hysteresis and margins, unless the operator set it.
    if (!yManual_) {
        const QCPRange visible = ScopeObj->xAxis->range();
        if (const auto fit = traceLevels(XBuff.data(), YBuff.data(), BuffSz, visible.lower, visible.upper)) {
            const auto [lo, hi] = yRange.follow(fit->first, std::max(fit->second, peakHold_ ? *std::max_element(peak_.begin(), peak_.end()) : fit->second));
            ScopeObj->yAxis->setRange(lo, hi);
        }
    }
    drawing_ = false;
    redrawVisible();
}

double TScopeExCtrl::levelAt(double x) const {
    if (BuffSz <= 0)
        return 0;
    const auto at = std::lower_bound(XBuff.begin(), XBuff.begin() + BuffSz, x) - XBuff.begin();
    return YBuff[static_cast<std::size_t>(std::clamp<std::ptrdiff_t>(at, 0, BuffSz - 1))];
}

void TScopeExCtrl::setPeakHold(bool on) {
    peakHold_ = on;
    peak_.clear();
    if (!on && ScopeObj->graphCount() > 1) {
        ScopeObj->graph(1)->data()->clear();
        ScopeObj->replot(QCustomPlot::rpQueuedReplot);
    }
}

void TScopeExCtrl::Clear() {
    BuffSz = 0;
    for (int g = 0; g < ScopeObj->graphCount(); ++g)
        ScopeObj->graph(g)->data()->clear();
    ScopeObj->replot(QCustomPlot::rpQueuedReplot);
}

void TScopeExCtrl::redrawVisible() {
    if (BuffSz <= 0 || ScopeObj->graphCount() == 0)
        return;
    const QCPRange r = ScopeObj->xAxis->range();
    const int columns = std::max(1, ScopeObj->axisRect()->width());
    const auto show = [&](int graph, const double* ys) {
        std::vector<double> x, y;
        reduceToColumns(XBuff.data(), ys, BuffSz, r.lower, r.upper, columns, x, y);
        QVector<QCPGraphData> data(static_cast<qsizetype>(x.size()));
        for (std::size_t i = 0; i < x.size(); ++i)
            data[static_cast<qsizetype>(i)] = QCPGraphData(x[i], y[i]);
        ScopeObj->graph(graph)->data()->set(data, true);
        // A trace denser than the pixel columns gains nothing from smoothing
        // its edges, which costs most of its drawing.
        ScopeObj->graph(graph)->setAntialiased(x.size() <= static_cast<std::size_t>(columns));
    };
    show(0, YBuff.data());
    if (peakHold_ && peak_.size() == static_cast<std::size_t>(BuffSz)) {
        if (ScopeObj->graphCount() < 2) {
            QCPGraph* held = ScopeObj->addGraph();
            QPen pen(QColor(0xFF, 0xA0, 0x20));
            pen.setCosmetic(true);
            held->setPen(pen);
        }
        show(1, peak_.data());
    }
    ScopeObj->replot(QCustomPlot::rpQueuedReplot);
}

double TScopeExCtrl::XAxisCurrentMin() const {
    return ScopeObj->xAxis->range().lower;
}

double TScopeExCtrl::XAxisCurrentMax() const {
    return ScopeObj->xAxis->range().upper;
}

double TScopeExCtrl::cursorX(int index) const {
    return cursor_[index]->point1->coords().x();
}

void TScopeExCtrl::setCursorX(int index, double x) {
    placeVertical(cursor_[index], x);
    updateCursorLabels();
}

QString TScopeExCtrl::cursorText(int index) const {
    return cursorLbl_[index]->visible() ? cursorLbl_[index]->text().trimmed() : QString();
}

QString TScopeExCtrl::withUnit(double x) const {
    QString text = QString::number(x / mrkUnitScale, 'f', std::max(mrkFloatFmt2, 3));
    if (const QString unit = ScopeObj->xAxis->label(); !unit.isEmpty())
        text += QLatin1Char(' ') + unit;
    return text;
}

void TScopeExCtrl::updateCursorLabels() {
    // Each cursor names its frequency at the top of the plot; the right one
    // also the distance between them.
    const int left = cursorX(0) <= cursorX(1) ? 0 : 1;
    for (int i = 0; i < 2; ++i) {
        QCPItemText* label = cursorLbl_[i];
        label->setVisible(cursor_[i]->visible());
        if (!label->visible())
            continue;
        const double x = cursorX(i);
        QString text = withUnit(x);
        if (BuffSz > 0)
            text += QStringLiteral("  %1 dB").arg(levelAt(x), 0, 'f', 1);
        if (i != left) {
            if (BuffSz > 0)
                text += QStringLiteral(", Δ %1 dB").arg(levelAt(x) - levelAt(cursorX(left)), 0, 'f', 1);
            text += QStringLiteral(", Δ ") + withUnit(std::abs(cursorX(1) - cursorX(0)));
        }
        label->setText(QLatin1Char(' ') + text + QLatin1Char(' '));
        // The left cursor's label stands left of its line, the right one's
        // right, each on the other side where it would not fit.
        placeLabel(label, x, i == left, 0.99, Qt::AlignBottom);
    }
    // Two labels that meet stand one above the other.
    if (cursorLbl_[0]->visible() && cursorLbl_[1]->visible()) {
        const QCPAxisRect* area = ScopeObj->axisRect();
        const auto span = [&](int i) {
            const double from = area->left() + cursorLbl_[i]->position->coords().x() * area->width();
            return std::pair{from, from + labelWidth(cursorLbl_[i])};
        };
        const auto [a0, a1] = span(0);
        const auto [b0, b1] = span(1);
        if (a0 < b1 && b0 < a1 && area->height() > 0) {
            const int upper = 1 - left;
            QCPItemText* label = cursorLbl_[upper];
            label->position->setCoords(label->position->coords().x(),
                                       0.99 - (labelHeight(cursorLbl_[left]) + 2) / area->height());
        }
    }
    ScopeObj->replot(QCustomPlot::rpQueuedReplot);
}

void TScopeExCtrl::placeLabel(QCPItemText* label, double x, bool preferLeft, double yRatio, Qt::Alignment vertical) {
    const QCPAxisRect* area = ScopeObj->axisRect();
    const double width = area->width();
    const QCPRange r = ScopeObj->xAxis->range();
    const double lineX = r.size() > 0 ? area->left() + (x - r.lower) / r.size() * width : area->left() + width / 2;
    constexpr double kGap = 4;
    const TLabelPlace place =
        placeBesideLine(lineX, labelWidth(label), kGap, area->left(), area->left() + width, preferLeft);
    label->setPositionAlignment(vertical | Qt::AlignLeft);
    label->position->setCoords(width > 0 ? (place.left - area->left()) / width : 0, yRatio);
    if (label == mrkLbl)
        mrkLblInLeft = place.onLeft;
}

bool TScopeExCtrl::cursorsShown() const {
    return CursorStyle == 2 && cursor_[0]->visible();
}

double TScopeExCtrl::markerX() const {
    return mrkObj->point1->coords().x();
}

void TScopeExCtrl::setMarkerX(double x) {
    placeVertical(mrkObj, x);
    mrkUpdateLabel();
}

QString TScopeExCtrl::markerText() const {
    return mrkLbl->text();
}

void TScopeExCtrl::CursorCtrl(int CursorMode, bool UseAuto2Marker) {
    CursorStyle = CursorMode;
    UseAuto2MarkerMode = UseAuto2Marker;
    const double mid = (XAxisCurrentMin() + XAxisCurrentMax()) / 2;
    const double tenth = (XAxisCurrentMax() - XAxisCurrentMin()) / 10;
    for (auto* c : cursor_)
        c->setVisible(false);
    mrkObj->setVisible(false);
    mrkLbl->setVisible(false);
    mrkTmr->stop();
    if (CursorMode == 1) {
        placeVertical(mrkObj, mid);
        mrkObj->setVisible(true);
        mrkLbl->setVisible(true);
        mrkUpdateLabel();
        mrkTmr->start();
    } else if (CursorMode == 2) {
        const bool shown = !sbCursorsBtn || sbCursorsBtn->isChecked();
        placeVertical(cursor_[0], mid - tenth);
        placeVertical(cursor_[1], mid + tenth);
        cursor_[0]->setVisible(shown);
        cursor_[1]->setVisible(shown);
    }
    updateCursorLabels();
}

void TScopeExCtrl::CursorPosCorrect() {
    if (cursorX(0) > cursorX(1)) {
        const double a = cursorX(0);
        placeVertical(cursor_[0], cursorX(1));
        placeVertical(cursor_[1], a);
    }
    updateCursorLabels();
}

void TScopeExCtrl::mrkUpdateLabel() {
    if (!mrkObj->visible())
        return;
    const double x = markerX();
    Cursor0PositionX = x;
    // The frequency with its unit, and the level of the trace there.
    QString text = QStringLiteral(" ") + withUnit(x);
    if (BuffSz > 0) {
        const auto at = std::lower_bound(XBuff.begin(), XBuff.begin() + BuffSz, x) - XBuff.begin();
        const auto i = static_cast<std::size_t>(std::clamp<std::ptrdiff_t>(at, 0, BuffSz - 1));
        text += QStringLiteral(", %1 dB").arg(YBuff[i], 0, 'f', 1);
    }
    mrkLbl->setText(text + QLatin1Char(' '));
    // The label sits beside the line, whole within the plot: it keeps its
    // side while it fits there and flips at the plot's edges.
    placeLabel(mrkLbl, x, mrkLblInLeft, 0.05, Qt::AlignTop);
    ScopeObj->replot(QCustomPlot::rpQueuedReplot);
}

QRectF TScopeExCtrl::labelRect(int index) const {
    const QCPItemText* label = index == 2 ? mrkLbl : cursorLbl_[index];
    return QRectF(label->topLeft->pixelPosition(), label->bottomRight->pixelPosition()).normalized();
}

QString TScopeExCtrl::readoutAt(const QPoint& pixel) const {
    if (!ScopeObj->axisRect()->rect().contains(pixel))
        return {};
    const double x = ScopeObj->xAxis->pixelToCoord(pixel.x());
    QString text = withUnit(x);
    if (BuffSz > 0) {
        const QString unit = ScopeObj->yAxis->label();
        text += QStringLiteral("   %1").arg(levelAt(x), 0, 'f', 1) + (unit.isEmpty() ? QString() : QLatin1Char(' ') + unit);
    }
    return text;
}

int TScopeExCtrl::grabbedItem(const QPoint& pixel) const {
    const auto near = [&](QCPItemStraightLine* line) {
        return line->visible() && std::abs(ScopeObj->xAxis->coordToPixel(line->point1->coords().x()) - pixel.x()) <= 3;
    };
    if (CursorStyle == 2) {
        for (int i = 0; i < 2; ++i)
            if (near(cursor_[i]))
                return i;
    }
    if (CursorStyle == 1 && near(mrkObj))
        return 2;
    return -1;
}

void TScopeExCtrl::SetCursorsOnMode3(const QPoint& pixel) {
    if (disableAutomarkerEvnt) {
        disableAutomarkerEvnt = false;
        return;
    }
    if (CursorStyle != 2 || !UseAuto2MarkerMode || BuffSz <= 0)
        return;
    const double x = ScopeObj->xAxis->pixelToCoord(pixel.x());
    const double y = ScopeObj->yAxis->pixelToCoord(pixel.y());
    // A level in the noise, or one whose edges are noise ripples, places no
    // markers: the operator is told, and the markers stay.
    const auto floor = visibleMedian(XBuff.data(), YBuff.data(), BuffSz, XAxisCurrentMin(), XAxisCurrentMax());
    const auto c = floor && y - *floor >= kAutoMarkerMarginDb
                       ? edgeCrossings(XBuff.data(), YBuff.data(), BuffSz, XAxisCurrentMin(), XAxisCurrentMax(), x, y,
                                       kAutoMarkerEdgeDb)
                       : std::nullopt;
    if (!c) {
        emit autoMarkersNotPlaced();
        return;
    }
    placeVertical(cursor_[0], c->first);
    placeVertical(cursor_[1], c->second);
    updateCursorLabels();
}

bool TScopeExCtrl::eventFilter(QObject* watched, QEvent* event) {
    if (watched != ScopeObj)
        return false;
    switch (event->type()) {
    case QEvent::Wheel: {
        // The wheel zooms the frequency around the cursor; with Ctrl the level.
        const bool level = static_cast<QWheelEvent*>(event)->modifiers() & Qt::ControlModifier;
        ScopeObj->axisRect()->setRangeZoom(level ? Qt::Vertical : Qt::Horizontal);
        if (level)
            yManual_ = true;
        break;
    }
    case QEvent::MouseButtonDblClick: {
        auto* m = static_cast<QMouseEvent*>(event);
        if (m->button() == Qt::LeftButton && grabbedItem(m->pos()) < 0 &&
            ScopeObj->axisRect()->rect().contains(m->pos())) {
            emit frequencyDoubleClicked(ScopeObj->xAxis->pixelToCoord(m->pos().x()));
            return true;
        }
        break;
    }
    case QEvent::MouseButtonPress: {
        auto* m = static_cast<QMouseEvent*>(event);
        if (m->button() == Qt::RightButton && m->buttons() == Qt::RightButton &&
            m->modifiers() == Qt::NoModifier && grabbedItem(m->pos()) == 2) {
            emit markerRightPressed();
            return true;
        }
        if (m->button() == Qt::LeftButton) {
            dragging_ = grabbedItem(m->pos());
            if (dragging_ >= 0)
                return true; // the cursor moves, not the plot
        }
        break;
    }
    case QEvent::Leave:
        emit pointerReadout(QString());
        break;
    case QEvent::MouseMove: {
        auto* m = static_cast<QMouseEvent*>(event);
        emit pointerReadout(readoutAt(m->pos()));
        if (CursorStyle == 2 && UseAuto2MarkerMode)
            disableAutomarkerEvnt = m->buttons() == Qt::LeftButton;
        if (dragging_ >= 0) {
            const QCPRange r = ScopeObj->xAxis->range();
            const double x = std::clamp(ScopeObj->xAxis->pixelToCoord(m->pos().x()), r.lower, r.upper);
            if (dragging_ == 2)
                setMarkerX(x);
            else
                setCursorX(dragging_, x);
            return true;
        }
        if (!EnableMouseZoom)
            break;
        if (m->buttons() != Qt::LeftButton) {
            oldxyInit = false;
            break;
        }
        if (oldxyInit) {
            // Right or up zooms in, left or down out, 0.1 % per pixel.
            ScopeObj->xAxis->scaleRange((old_.x() - m->pos().x()) / 1000.0 + 1);
            ScopeObj->yAxis->scaleRange((m->pos().y() - old_.y()) / 1000.0 + 1);
            ScopeObj->replot(QCustomPlot::rpQueuedReplot);
        }
        old_ = m->pos();
        oldxyInit = true;
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto* m = static_cast<QMouseEvent*>(event);
        if (dragging_ >= 0) {
            const bool marker = dragging_ == 2;
            dragging_ = -1;
            if (CursorStyle == 2)
                CursorPosCorrect();
            if (marker)
                emit markerReleased();
            return true;
        }
        SetCursorsOnMode3(m->pos());
        break;
    }
    case QEvent::Resize:
        QTimer::singleShot(0, this, [this] { redrawVisible(); });
        break;
    default:
        break;
    }
    return false;
}

} // namespace ardyn
