#pragma once

// The plot helper every display window uses: the toolbar's pan, rectangle
// zoom and drag zoom, zoom in and out, the mouse wheel zooming frequency
// around the cursor (with Ctrl the level), the single marker line with its
// value label, the two measurement cursors with frequency, level and their
// differences (with placement at the level crossings around a click), peak
// hold, a double click reported as a frequency, shared X/Y drawing buffers
// and a level axis that fits the visible trace with hysteresis. Drawing hands the plot only what its pixel columns
// can show (minimum and maximum per column), so 32768 and 65536 points stay
// fast.

#include "display/ScopeGeometry.h"

#include <QObject>
#include <QPoint>
#include <QRect>
#include <QString>

#include <vector>

class QAbstractButton;
class QCPItemStraightLine;
class QCPItemText;
class QCustomPlot;
class QMouseEvent;
class QTimer;

namespace ardyn {

class TScopeExCtrl : public QObject {
    Q_OBJECT
public:
    static constexpr int kBufferPoints = 131073;

    explicit TScopeExCtrl(QCustomPlot* scope, QObject* parent = nullptr);

    // The owner's toolbar toggle buttons (any may be null).
    void setButtons(QAbstractButton* pan, QAbstractButton* zoom, QAbstractButton* area, QAbstractButton* cursors);

    // Toolbar: pan, zoom or area button clicked.
    void SetScopeMode();
    // Zoom both axes by a factor around the centre (0.5 zooms in, 2 out).
    void Zoom(double factor);
    // Back to the whole X range of the last drawing.
    void ResetView();
    // 0 no marker, 1 the marker line, 2 the two measurement cursors.
    void CursorCtrl(int CursorMode, bool UseAuto2Marker);
    void CursorPosCorrect();
    // The drawing: the first bfrSz points of XBuff/YBuff on graph Ch.
    void DrawBuffers(int Ch, int bfrSz);
    // Empties the plot (nothing drawn, nothing kept for the markers).
    void Clear();
    // Peak hold: a second trace of the highest level each point has had
    // since it was switched on (or the span changed).
    void setPeakHold(bool on);
    bool peakHold() const { return peakHold_; }
    const std::vector<double>& peakLevels() const { return peak_; }
    // Whether the operator set the level axis (zoom or pan of it); until
    // Reset the drawings then leave it as it is.
    bool levelAxisSet() const { return yManual_; }
    // The level of the drawn trace at x (nearest point; 0 without one).
    double levelAt(double x) const;

    double XAxisCurrentMin() const;
    double XAxisCurrentMax() const;
    double cursorX(int index) const;
    void setCursorX(int index, double x);
    bool cursorsShown() const;
    // The label of a measurement cursor (its frequency; the right one also
    // the distance between them); empty while the cursor is hidden.
    QString cursorText(int index) const;
    int CursorStyle = 0;
    bool UseAuto2MarkerMode = false;
    // The automatic markers: how far above the visible noise floor the
    // clicked level must stand, and how far the curve must fall below it to
    // be an edge (dB).
    static constexpr double kAutoMarkerMarginDb = 10;
    static constexpr double kAutoMarkerEdgeDb = 3;
    double Cursor0PositionX = 0;
    int mrkFloatFmt1 = 7;
    int mrkFloatFmt2 = 0;
    // The labels name the X axis's label as their unit (it is the unit, in
    // the window's language); X values are divided by this for them (1000:
    // kHz drawn, MHz on the axis).
    double mrkUnitScale = 1;
    double markerX() const;
    void setMarkerX(double x);
    QString markerText() const;
    // The pixel rectangle of a cursor's label (0, 1) or the marker's (2) as
    // last laid out.
    QRectF labelRect(int index) const;
    // The frequency under a pixel of the plot and the trace's level there
    // (empty outside the plot area).
    QString readoutAt(const QPoint& pixel) const;

    std::vector<double> XBuff;
    std::vector<double> YBuff;
    int BuffSz = 0;
    TScopeYRange yRange;
    QCustomPlot* ScopeObj = nullptr;

signals:
    // A click of the automatic markers found no signal standing
    // kAutoMarkerMarginDb above the visible noise floor at that level.
    void autoMarkersNotPlaced();
    // A right-button press on the marker line (no other button or key held).
    void markerRightPressed();
    // The marker line was dragged and let go.
    void markerReleased();
    // The visible X range changed by the operator's zoom or pan.
    void xRangeChanged();
    // A double click at a frequency (the plot's X unit), outside the markers.
    void frequencyDoubleClicked(double x);
    // The readout under the pointer as it moves over the plot (empty when it leaves).
    void pointerReadout(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void redrawVisible();
    void zoomToRectangle(const QRect& rect);
    void updateCursorLabels();
    QString withUnit(double x) const;
    void mrkUpdateLabel();
    // A label beside the line at x, whole within the plot area.
    void placeLabel(QCPItemText* label, double x, bool preferLeft, double yRatio, Qt::Alignment vertical);
    void SetCursorsOnMode3(const QPoint& pixel);
    int grabbedItem(const QPoint& pixel) const;

    QAbstractButton* sbPanMod = nullptr;
    QAbstractButton* sbZoomMod = nullptr;
    QAbstractButton* sbMouseArea = nullptr;
    QAbstractButton* sbCursorsBtn = nullptr;
    QCPItemStraightLine* mrkObj = nullptr;
    QCPItemText* mrkLbl = nullptr;
    QCPItemStraightLine* cursor_[2] = {nullptr, nullptr};
    QCPItemText* cursorLbl_[2] = {nullptr, nullptr};
    QTimer* mrkTmr = nullptr;
    bool EnableMouseZoom = false;
    bool oldxyInit = false;
    QPoint old_;
    int dragging_ = -1; // 0, 1 a cursor, 2 the marker line
    bool disableAutomarkerEvnt = false;
    bool mrkLblInLeft = false;
    bool drawing_ = false;
    bool yManual_ = false;
    bool peakHold_ = false;
    std::vector<double> peak_;
    double peakSpan_[2] = {0, 0};
};

} // namespace ardyn
