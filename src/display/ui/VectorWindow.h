#pragma once

// The vector diagram: the current channel's symbols as points in the I/Q
// plane, optionally over the 16-QAM grid, restricted to one burst in packet
// mode, with the error vector (EVM and MER) of the drawn symbols below the
// picture. The IQ thread hands it every block while it is visible.

#include "device/ArdynHWClass.h"
#include "display/VectorEngine.h"
#include "display/ui/DisplayParts.h"

#include <QImage>
#include <QPoint>
#include <QWidget>

#include <complex>
#include <functional>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace ardyn {

class AppContext;
class TBurstListPanel;

class TfmVectDiag : public QWidget, public IChannelObserver {
    Q_OBJECT
public:
    struct Host {
        AppContext& ctx;
        std::function<TArdynHWClass*()> hw;
        std::function<int()> pointColour; // as stored (blue, green, red bytes)
        // The packet length the configuration file stores (null: the window's own).
        std::uint32_t* storedPackLen = nullptr;
        // The other displays that share the IQ output close first.
        std::function<void()> closeOtherDisplays;
        PictureChooser choosePicture;
        // Whether the current channel is locked now (as the main window's
        // lock LED shows it); unset: taken as locked.
        std::function<bool()> locked;
        // Where the burst list's CSV goes (empty: cancelled).
        PictureChooser chooseCsv;
    };
    explicit TfmVectDiag(Host host, QWidget* parent = nullptr);
    ~TfmVectDiag() override;

    // missedBytes: what of the stream went by unseen before this buffer (the
    // burst list drops the burst it cut and counts the samples on).
    void DrawVector(const std::uint8_t* InpMass, std::uint32_t MassLength, std::uint64_t missedBytes = 0);
    void fillChannels(int channelCount);
    void Translate();
    void edPackLenEnter();
    // Takes the stored packet length (held within 16 ... 6000) and shows it.
    void applyStoredPacketLength();
    // Whether packet mode is on (the operator's box, for the session).
    bool packetMode() const;
    void VectTimer3Timer();
    void savePicture();

    bool isObserverVisible() const override { return isVisible(); }
    void currentChannelChanged(std::uint8_t lastChNum) override;

    std::uint32_t TiaPackLen = 6000;
    TVectGeometry geometry;
    int pointsDrawn = 0; // of the last block
    std::optional<TErrorVector> lastError;
    const QImage& picture() const { return bitmap_; }
    // Where the picture stands in the paint box (centred).
    QPoint pictureOrigin() const;

    QCheckBox* cbQamGrid = nullptr;
    QComboBox* CbNumChannel = nullptr;
    QCheckBox* chbPackMode = nullptr;
    QLabel* lblPackLen = nullptr;
    QLineEdit* edPackLen = nullptr;
    QWidget* PaintBox = nullptr;
    QLabel* lblErrorVector = nullptr;
    QPushButton* bSavePicture = nullptr;
    QTimer* VectTimer1 = nullptr;
    QTimer* VectTimer3 = nullptr;
    // The burst list beside the picture, and its toggle.
    QCheckBox* chbBurstList = nullptr;
    TBurstListPanel* burstList = nullptr;
    // Opens the window with the burst list shown.
    void openBurstList();
    // The burst drawn instead of the live blocks (empty: live).
    bool showsChosenBurst() const { return !chosen_.empty(); }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // Sizes the picture to the paint box.
    void fitPicture();
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void drawBackground();
    void drawChosen();
    void showBurstList(bool shown);
    // The burst list's framing and measuring for the current channel.
    void setUpBurstList();
    void DrawBlock(const std::uint8_t* InpMass, std::uint32_t MassLength);
    std::uint8_t current() const;

    Host host_;
    std::vector<std::complex<float>> chosen_;
    QImage bitmap_;
    bool open_ = false;
};

} // namespace ardyn
