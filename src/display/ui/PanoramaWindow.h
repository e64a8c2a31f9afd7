#pragma once

// The panorama window: the averaged spectrum of the whole band the board
// digitises, drawn in the frequencies of the board's input mode. The
// operator brackets a burst band with the two cursors and takes its centre
// as the current channel's carrier and its width as its clock; they reach
// the board when the window closes. While it is open the board's master
// acquisition runs, the tracking loops are off and the IQ output carries
// the ADC's wideband samples. The computation is TPanoramaEngine's.

#include "device/ArdynHWClass.h"
#include "display/PanoramaEngine.h"
#include "display/ui/DisplayParts.h"

#include <QElapsedTimer>
#include <QWidget>

#include <array>
#include <functional>
#include <vector>

class QCheckBox;
class QCPItemRect;
class QCPItemText;
class QComboBox;
class QCustomPlot;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTimer;
class QToolButton;

namespace ardyn {

class AppContext;
class TScopeExCtrl;
class TWaterfallView;
struct TWindowSettings;

class TfmPanorama : public QWidget {
    Q_OBJECT
public:
    struct Host {
        AppContext& ctx;
        std::function<TArdynHWClass*()> hw;
        std::function<void()> updateFace;
        // Opening and closing lock and unlock the main window's configuration menu.
        std::function<void(bool open)> mainLocked;
        // The other displays that share the IQ output close first.
        std::function<void()> closeOtherDisplays;
        // The IQ thread's flag: deliver blocks to this window.
        std::function<void(bool)> setPanoramaGo;
        // The stored view (central frequency, averaging, speed, reference,
        // view band) and the plot colours; never null.
        TWindowSettings* settings = nullptr;
        PictureChooser choosePicture;
    };
    explicit TfmPanorama(Host host, QWidget* parent = nullptr);
    ~TfmPanorama() override;

    // The IQ thread's block (bytes): its first 32768 samples; a shorter
    // block is passed over.
    void FFT(const std::uint8_t* InputMas, std::uint32_t InputMasLength);
    void Translate();

    // The operator's actions (tests call them).
    void bSettingClick();
    void edViewBandEnter();
    // The band the plot shows now, beside the view band, while zoomed.
    void showShownBand();
    // The widest view band (MHz): the board's IF band.
    double maximumViewBand() const;
    void edUsredEnter();
    void edOporaEnter();
    void bRefreshClick();
    void SnapMarkerToPeak();
    void savePicture();
    // Take and show a stored setting, as the window's own field or list
    // does: the averaging (held within 1 ... 256), the refresh speed, the
    // reference level, the view band (drawn anew while open), the waterfall.
    void applyAveraging();
    void applySpeedSetting();
    void applyReference();
    void applyViewBand();
    void applyWaterfallSettings();

    TPanoramaEngine engine;
    TPanoramaEngine::Band band;
    double ClockFreq = 0;
    double CarrFreq = 0;
    bool Setted = false;
    double OldCarrFreq = 0;
    double OldClockFreq = 0;
    double Step_X = 0;
    TTrackingHold tracking;
    int blocksTaken = 0;  // blocks averaged since the window was made
    int blocksDrawn = 0;
    int blocksSkipped = 0; // shorter than one block

    QPushButton* bRefresh = nullptr;
    QLineEdit* edUsred = nullptr;
    QComboBox* cbSpeed = nullptr;
    QLineEdit* edOpora = nullptr;
    QWidget* pnlMarkOpt = nullptr;
    QSpinBox* seMrkFndRange = nullptr;
    QToolButton* btnMarkiAdj = nullptr;
    QPushButton* bSavePicture = nullptr;
    QTabWidget* pgPan = nullptr;
    QWidget* tbHard = nullptr;
    QToolButton* sbHardPan = nullptr;
    QToolButton* sbHardZoom = nullptr;
    QToolButton* sbHardZoomOut = nullptr;
    QToolButton* sbHardZoomIn = nullptr;
    QToolButton* sbHardMouseArea = nullptr;
    QToolButton* sbHardCursors = nullptr;
    QPushButton* bSetting = nullptr;
    QLineEdit* edViewBand = nullptr;
    QLabel* lblShownBand = nullptr;
    QCustomPlot* iXYPlotHard = nullptr;
    // The waterfall under the band, and its toggle.
    QCheckBox* chbWaterfall = nullptr;
    QCheckBox* chbPeakHold = nullptr;
    // A double click's frequency taken as the current channel's carrier (kHz).
    void takeCarrierAt(double x);
    // The channels' carriers and bands over the plot (L-band input).
    void drawChannels();
    TWaterfallView* waterfall = nullptr;
    // Closes the waterfall's current line (its timer calls it).
    void waterfallLine();
    TScopeExCtrl* PanHEx = nullptr;
    QMenu* pmMarker = nullptr;
    QTimer* RefreshTimer1 = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applySpeed(int item);
    void draw();
    void LimitMarkerRange();
    std::uint8_t current() const;

    void showWaterfall(bool shown);

    Host host_;
    bool LSwitch = true;
    std::vector<float> wfLine_, wfWhole_, wfDrawn_;
    struct Overlay {
        QCPItemRect* band = nullptr;
        QCPItemText* label = nullptr;
    };
    std::vector<Overlay> overlays_;
    std::vector<double> wfXs_, wfYs_;
    bool open_ = false;
    QElapsedTimer lastDraw_;
    QTimer* drawTimer_ = nullptr;
};

} // namespace ardyn
