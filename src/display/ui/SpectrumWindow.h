#pragma once

// The spectrum window: the averaged power spectrum of the current channel's
// IQ samples (optionally raised to the n-th power), with buttons that set
// the channel's exact carrier and clock from it, and, in iDirect and A-TDMA,
// a clock-analysis tab. The IQ thread hands it every block while it is
// visible; the computation is TSpectrumEngine's.

#include "device/ArdynHWClass.h"
#include "display/SpectrumEngine.h"
#include "display/ui/DisplayParts.h"

#include <QElapsedTimer>
#include <QWidget>

#include <array>
#include <vector>
#include <functional>

class QCheckBox;
class QComboBox;
class QCustomPlot;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTabWidget;
class QTimer;
class QToolButton;

namespace ardyn {

class AppContext;
class TScopeExCtrl;
class TWaterfallView;
struct TWindowSettings;

class TfmSpectr : public QWidget, public IChannelObserver {
    Q_OBJECT
public:
    struct Host {
        AppContext& ctx;
        std::function<TArdynHWClass*()> hw;
        std::function<void()> updateFace;
        // Opening and closing lock and unlock the main window's configuration
        // menu and recording group.
        std::function<void(bool open)> mainLocked;
        // The other displays that share the IQ output close first.
        std::function<void()> closeOtherDisplays;
        // Plot colours (the options' point and background colours, as stored).
        std::function<std::pair<int, int>()> colours;
        PictureChooser choosePicture;
        // The stored waterfall settings (may be null: defaults, not kept).
        TWindowSettings* settings = nullptr;
        // Tunes the current channel's carrier (kHz) as its field does, with
        // its checks and messages (a double click on the spectrum).
        std::function<void(double kHz)> tuneCarrier;
    };
    explicit TfmSpectr(Host host, QWidget* parent = nullptr);
    ~TfmSpectr() override;

    // The IQ thread's block (bytes) at twice the channel's clock (kHz).
    void FFT(const std::uint8_t* InputMas, std::uint32_t InputMasLength, float InputClockFreq);
    // The channel list for ChannelCount channels (first show).
    void fillChannels(int channelCount);
    void Translate();

    bool isObserverVisible() const override { return isVisible(); }
    void currentChannelChanged(std::uint8_t lastChNum) override;

    // The buttons (tests press them).
    void bbMaxVNClick();
    // Whether every line (kHz from the centre) stands the margin above the
    // averaged spectrum's noise floor.
    bool standsAboveNoise(std::initializer_list<double> lines) const;
    void bbMaxTIClick();
    void BitBtn1Click();
    void TimerRefreshTimer();
    void edUsredEnter();
    void edRefEnter();
    void savePicture();
    // Shows the stored waterfall settings (shown or not, rate, joining), as
    // the window does when it opens.
    void applyWaterfallSettings();

    TSpectrumEngine engine;
    int ViewMode = 1; // 1 spectrum, 0 clock analysis
    double Step_X = 0;
    TTrackingHold tracking;

    QPushButton* bRefresh = nullptr;
    QLineEdit* edUsred = nullptr;
    QComboBox* CbNumChannel = nullptr;
    QComboBox* cbHarm = nullptr;
    QComboBox* cbSizeFFT = nullptr;
    QLineEdit* edRef = nullptr;
    QTabWidget* PageControl = nullptr;
    // Says why the plot is empty (the IQ output is off below its clock).
    QLabel* lblNoData = nullptr;
    // The frequency and level under the pointer on the spectrum plot.
    QLabel* lblPoint = nullptr;
    QWidget* tsSpectrum = nullptr;
    QWidget* tsClockAnalysis = nullptr;
    QCustomPlot* iXYPlotSpectr = nullptr;
    QCustomPlot* scopeClkAnalysis = nullptr;
    QToolButton* sbCursors = nullptr;
    QToolButton* sbClkACursors = nullptr;
    QPushButton* bbMaxVN = nullptr;
    QPushButton* bbMaxTI = nullptr;
    QPushButton* BitBtn1 = nullptr;
    QPushButton* bSavePicture = nullptr;
    QMenu* pmMarker = nullptr;
    QTimer* TimerRefresh = nullptr;
    QTimer* TimerFFT = nullptr;
    TScopeExCtrl* SpectrExCtrl = nullptr;
    // The waterfall under the spectrum, and its toggle.
    QCheckBox* chbWaterfall = nullptr;
    QCheckBox* chbPeakHold = nullptr;
    // The carrier a double click at x (kHz from the centre) tunes to.
    double carrierAt(double x) const;
    TWaterfallView* waterfall = nullptr;
    // Closes the waterfall's current line (its timer calls it).
    void waterfallLine();
    TScopeExCtrl* ClkAnalysisExCtrl = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildTab(bool spectrum);
    void processBlock();
    void draw();
    void SetCarrier(double value);
    void SetClock(double value);
    void tabChanged();
    TScopeExCtrl& activeScope() const;
    std::uint8_t current() const;

    bool waterfallTakes() const;
    void showWaterfall(bool shown);

    Host host_;
    bool open_ = false;
    std::vector<float> wfLine_, wfDrawn_;
    // Drawing is paced to the eye (at most every 40 ms); the average follows
    // every block. So the IQ thread, which waits for each delivery, is held
    // only for the block's computation.
    QElapsedTimer lastDraw_;
    QTimer* drawTimer_ = nullptr;
};

} // namespace ardyn
