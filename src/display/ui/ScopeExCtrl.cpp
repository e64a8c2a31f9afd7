#include "display/ui/ScopeExCtrl.h"

#include <qcustomplot.h>

#include <QAbstractButton>
#include <QMouseEvent>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace ardyn {

namespace {

QCPItemStraightLine* verticalLine(QCustomPlot* plot, const QColor& colour) {
    auto* line = new QCPItemStraightLine(plot);
    line->setPen(QPen(colour, 1));
    line->point1->setType(QCPItemPosition::ptPlotCoords);
    line->point2->setType(QCPItemPosition::ptPlotCoords);
    line->setVisible(false);
    return line;
}

void placeVertical(QCPItemStraightLine* line, double x) {
    line->point1->setCoords(x, 0);
    line->point2->setCoords(x, 1);
}

} // namespace

TScopeExCtrl::TScopeExCtrl(QCustomPlot* scope, QObject* parent)
    : QObject(parent), XBuff(kBufferPoints), YBuff(kBufferPoints), ScopeObj(scope) {
    if (ScopeObj->graphCount() == 0)
        ScopeObj->addGraph();
    ScopeObj->setNoAntialiasingOnDrag(true);
    mrkObj = verticalLine(ScopeObj, Qt::yellow);
    mrkLbl = new QCPItemText(ScopeObj);
    mrkLbl->setBrush(QColor(0xFF, 0xFF, 0xE1)); // pale yellow
    mrkLbl->setPen(QPen(Qt::black));
    mrkLbl->setPadding(QMargins(2, 1, 2, 1));
    mrkLbl->position->setType(QCPItemPosition::ptAxisRectRatio);
    mrkLbl->setVisible(false);
    cursor_[0] = verticalLine(ScopeObj, Qt::red);
    cursor_[1] = verticalLine(ScopeObj, Qt::red);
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
        emit xRangeChanged();
    });
    ScopeObj->installEventFilter(this);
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
    const bool pan = sbPanMod && sbPanMod->isChecked();
    const bool zoom = sbZoomMod && sbZoomMod->isChecked();
    const bool area = sbMouseArea && sbMouseArea->isChecked();
    EnableMouseZoom = false;
    if ((pan || zoom) && area) {
        ScopeObj->setInteractions(QCP::Interactions());
        ScopeObj->setSelectionRectMode(QCP::srmZoom); // rectangle zoom
    } else if (pan) {
        ScopeObj->setSelectionRectMode(QCP::srmNone);
        ScopeObj->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    } else {
        ScopeObj->setSelectionRectMode(QCP::srmNone);
        ScopeObj->setInteractions(QCP::iRangeZoom);
        EnableMouseZoom = zoom; // dragging with the left button zooms
    }
    oldxyInit = false;
}

void TScopeExCtrl::Zoom(double factor) {
    ScopeObj->xAxis->scaleRange(factor);
    ScopeObj->yAxis->scaleRange(factor);
    ScopeObj->replot();
}

void TScopeExCtrl::ResetView() {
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
    const auto [mn, mx] = std::minmax_element(YBuff.begin(), YBuff.begin() + BuffSz);
    const auto [lo, hi] = yRange.follow(*mn, *mx);
    drawing_ = true;
    // A first drawing, or one whose X span changed, shows its whole range.
    const double x0 = XBuff[0], x1 = XBuff[static_cast<std::size_t>(BuffSz) - 1];
    const QCPRange current = ScopeObj->xAxis->range();
    if (current.lower < x0 || current.upper > x1 || ScopeObj->graph(Ch)->dataCount() == 0)
        ScopeObj->xAxis->setRange(x0, x1);
    ScopeObj->yAxis->setRange(lo, hi);
    drawing_ = false;
    redrawVisible();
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
    std::vector<double> x, y;
    reduceToColumns(XBuff.data(), YBuff.data(), BuffSz, r.lower, r.upper,
                    std::max(1, ScopeObj->axisRect()->width()), x, y);
    QVector<QCPGraphData> data(static_cast<qsizetype>(x.size()));
    for (std::size_t i = 0; i < x.size(); ++i)
        data[static_cast<qsizetype>(i)] = QCPGraphData(x[i], y[i]);
    ScopeObj->graph(0)->data()->set(data, true);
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
    ScopeObj->replot(QCustomPlot::rpQueuedReplot);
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
    ScopeObj->replot(QCustomPlot::rpQueuedReplot);
}

void TScopeExCtrl::CursorPosCorrect() {
    if (cursorX(0) > cursorX(1)) {
        const double a = cursorX(0);
        placeVertical(cursor_[0], cursorX(1));
        placeVertical(cursor_[1], a);
    }
}

void TScopeExCtrl::mrkUpdateLabel() {
    if (!mrkObj->visible())
        return;
    const double x = markerX();
    Cursor0PositionX = x;
    // The frequency with its unit, and the level of the trace there.
    QString text = QStringLiteral(" ") + QString::number(x, 'f', std::max(mrkFloatFmt2, 3));
    if (!mrkUnit.isEmpty())
        text += QLatin1Char(' ') + mrkUnit;
    if (BuffSz > 0) {
        const auto at = std::lower_bound(XBuff.begin(), XBuff.begin() + BuffSz, x) - XBuff.begin();
        const auto i = static_cast<std::size_t>(std::clamp<std::ptrdiff_t>(at, 0, BuffSz - 1));
        text += QStringLiteral(", %1 dB").arg(YBuff[i], 0, 'f', 1);
    }
    mrkLbl->setText(text + QLatin1Char(' '));
    // The label sits beside the line and flips to the other side at the plot's edges.
    const QCPRange r = ScopeObj->xAxis->range();
    const double ratio = r.size() > 0 ? (x - r.lower) / r.size() : 0.5;
    const double labelRatio =
        ScopeObj->axisRect()->width() > 0 ? (mrkLbl->right->pixelPosition().x() - mrkLbl->left->pixelPosition().x()) /
                                                ScopeObj->axisRect()->width()
                                          : 0.1;
    if (ratio + labelRatio > 1.0)
        mrkLblInLeft = true;
    else if (ratio - labelRatio < 0.0)
        mrkLblInLeft = false;
    mrkLbl->setPositionAlignment(Qt::AlignTop | (mrkLblInLeft ? Qt::AlignRight : Qt::AlignLeft));
    mrkLbl->position->setCoords(ratio + (mrkLblInLeft ? -0.01 : 0.01), 0.05);
    ScopeObj->replot(QCustomPlot::rpQueuedReplot);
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
    ScopeObj->replot(QCustomPlot::rpQueuedReplot);
}

bool TScopeExCtrl::eventFilter(QObject* watched, QEvent* event) {
    if (watched != ScopeObj)
        return false;
    switch (event->type()) {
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
    case QEvent::MouseMove: {
        auto* m = static_cast<QMouseEvent*>(event);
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
