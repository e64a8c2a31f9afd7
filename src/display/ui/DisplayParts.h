#pragma once

// Parts the display windows share: the key check of their numeric fields,
// the plot colours of the options, and "Save picture".

#include <QDateTime>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>

class QCustomPlot;
class QHBoxLayout;
class QPushButton;
class QToolButton;
class QWidget;
class QKeyEvent;
class QImage;

namespace ardyn {

class AppContext;
class IMessageBox;
class TStringsClass;

// What a key typed into a display's numeric field does: passes, is dropped
// silently ('+' and '-' where signs are dropped), or is refused with the
// "numbers only" warning.
enum class FieldKey { Pass, Drop, Refuse };
FieldKey classifyFieldKey(const QKeyEvent& key, bool allowPoint, bool dropSigns);
// The key filter of those fields: true when the key is swallowed (a refused
// one with message 10 as a warning).
bool swallowFieldKey(const QKeyEvent& key, bool allowPoint, bool dropSigns, AppContext& ctx);

class TScopeExCtrl;
class TArdynHWClass;

// The channels' tracking loops while the spectrum or the panorama drives
// the IQ output: each channel's second-stage gain is applied and its clock
// and carrier tracking held off from opening, then given back as they were
// at closing.
struct TTrackingHold {
    std::array<std::uint8_t, 8> OldPLL1{}; // clock tracking
    std::array<std::uint8_t, 8> OldPLL2{}; // carrier tracking
    void hold(TArdynHWClass& hw, int channelCount);
    void release(TArdynHWClass& hw, int channelCount);
};

// The plot toolbar of a display, added to `bar`: pan and zoom (one of them
// down, pan first), zoom out and in, area and markers, named as given.
struct ScopeToolButtons {
    QToolButton* pan = nullptr;
    QToolButton* zoom = nullptr;
    QToolButton* zoomOut = nullptr;
    QToolButton* zoomIn = nullptr;
    QToolButton* area = nullptr;
    QToolButton* cursors = nullptr;
};
struct ScopeToolNames {
    const char* pan;
    const char* zoom;
    const char* zoomOut;
    const char* zoomIn;
    const char* area;
    const char* cursors;
};
ScopeToolButtons addScopeToolButtons(QHBoxLayout* bar, const ScopeToolNames& names, QWidget* owner);
// The buttons drive the plot helper (the markers button is the owner's).
void wireScopeToolButtons(const ScopeToolButtons& buttons, TScopeExCtrl* scope);

// The plot in the options' point and background colours (as stored: blue,
// green, red bytes); axes, ticks and labels in the points' colour.
void colourPlot(QCustomPlot* plot, int pointColour, int backgroundColour);

// "<window>-ch<n>-<yyyyMMdd-hhmmss>.png": the picture's proposed name.
QString pictureName(const QString& window, int channel, const QDateTime& when);

// Where a picture goes: the operator's choice from a proposed path (empty:
// cancelled). Tests and the remote control give their own.
using PictureChooser = std::function<QString(const QString& proposedPath)>;

// The "Save picture" button of a display.
QPushButton* makeSavePictureButton();

// Saves a plot or an image as PNG where the chooser says; a file that cannot
// be written is said through the message interface. Returns the file saved
// (empty when cancelled or failed).
QString savePlotPicture(QCustomPlot* plot, const QString& proposedPath, const PictureChooser& choose,
                        IMessageBox& box, const TStringsClass& strings);
QString saveImagePicture(const QImage& image, const QString& proposedPath, const PictureChooser& choose,
                         IMessageBox& box, const TStringsClass& strings);

} // namespace ardyn
