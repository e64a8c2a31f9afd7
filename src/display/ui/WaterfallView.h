#pragma once

// The waterfall under a spectrum plot: lines of levels in time, newest at
// the top, sharing the plot's frequency axis (zoom and pan follow it). Every
// block the window computes enters the current line (its maximum or mean);
// a line is closed at the chosen rate and written as one row of a ring
// image - no rebuild of the picture per line. Its own bar: how lines join
// blocks, lines per second, the colour scale (following the noise floor or
// set), pause with scroll-back through the kept history, and the time,
// frequency and level under the cursor. The computation is display/Waterfall.

#include "display/Waterfall.h"

#include <QImage>
#include <QWidget>

#include <cstdint>
#include <vector>

class QCheckBox;
class QComboBox;
class QCustomPlot;
class QDoubleSpinBox;
class QLabel;
class QSpinBox;
class QTimer;
class QToolButton;

namespace ardyn {

class TWaterfallCanvas;

class TWaterfallView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMinLineRate = 5;
    static constexpr int kMaxLineRate = 50;

    TWaterfallView(QCustomPlot* plot, QWidget* parent = nullptr);
    ~TWaterfallView() override;

    // One block's levels (dB) in the owner's bin order.
    void enterBlock(const float* levels, std::size_t bins) { accumulator_.enter(levels, bins); }
    // The line so far into out; the blocks it held (0: none, nothing written).
    int takeLine(std::vector<float>& out) { return accumulator_.take(out); }
    // A closed line: count levels at x0 + i dx (the plot's unit), its time
    // and how many blocks it holds.
    void addLine(const float* levels, std::size_t count, double x0, double dx, std::int64_t utcMs, int blocks);

    int lineRate() const;
    void setLineRate(int linesPerSecond);
    TWaterfallJoin join() const;
    void setJoin(TWaterfallJoin join);
    // The joining list's text of an item in a language (1 English).
    static QString joinText(TWaterfallJoin join, int language);
    bool paused() const { return paused_; }
    void setPaused(bool paused);
    // Lines back from the newest at the top row (scroll-back while paused).
    void scrollBack(int lines);
    std::size_t viewAge() const { return viewAge_; }
    // The line shown in a row of the picture (null: none).
    const TWaterfallLine* lineAtRow(int row) const;
    const TWaterfallHistory& history() const { return history_; }
    const TWaterfallColours& colours() const { return colours_; }
    // Lines a second over the last two seconds (what is drawn, not what is set).
    double measuredLineRate() const;
    // The text of the bar's rate and blocks label.
    QString blocksText() const;
    // The readout under a point of the picture (empty outside the lines).
    QString readoutAt(int row, int column) const;
    // Frequency of a pixel column of the picture.
    double xOfColumn(int column) const;
    // The whole history drawn at the picture's width, newest at the top,
    // with its time axis (the saved picture's lower part).
    QImage historyPicture() const;
    // The saved picture: the plot as shown with the whole history under it,
    // its columns under the plot's axis.
    QImage plotAndHistory() const;
    void translate(int language);
    // X values are divided by this for the readout (1000: kHz drawn, MHz
    // on the axis), as the plot's marker labels do.
    void setUnitScale(double scale) { unitScale_ = scale; }
    // Empties the history and the current line (a new channel or size).
    void clear();

signals:
    // Time to close the current line (the owner takes it and adds it).
    void lineDue();
    // The operator changed the rate or the joining (to be remembered).
    void settingsChanged();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    friend class TWaterfallCanvas;
    void rebuild();
    void renderRow(const TWaterfallLine& line, int row);
    // A line into a row of pixels: its own floor while following the
    // noise, marked when it holds fewer blocks than usual.
    void renderLine(TWaterfallRow& row, const TWaterfallLine& line, int pixels, std::uint32_t* out) const;
    std::int32_t floorOf(const TWaterfallLine& line) const;
    void scaleChanged();
    void updateBlocksLabel(int blocks);
    QString timeText(std::int64_t utcMs, bool milliseconds) const;

    QCustomPlot* plot_;
    TWaterfallAccumulator accumulator_;
    TWaterfallHistory history_;
    TWaterfallColours colours_;
    TWaterfallFloor floor_;
    TWaterfallRow row_;
    TWheelLines wheel_;
    QImage ring_;
    int head_ = 0; // the ring's row of the top line
    std::size_t viewAge_ = 0;
    bool paused_ = false;
    int language_ = 0;
    int lastBlocks_ = 0;
    double from_ = 0, to_ = 1;
    double unitScale_ = 1;

    TWaterfallCanvas* canvas_ = nullptr;
    QComboBox* cbJoin_ = nullptr;
    QSpinBox* seRate_ = nullptr;
    QCheckBox* chbAutoFloor_ = nullptr;
    QDoubleSpinBox* seFloor_ = nullptr;
    QDoubleSpinBox* seRange_ = nullptr;
    QToolButton* btnPause_ = nullptr;
    QLabel* lblBlocks_ = nullptr;
    QLabel* lblPoint_ = nullptr;
    QTimer* lineTimer_ = nullptr;
    QTimer* rebuildTimer_ = nullptr;
};

} // namespace ardyn
