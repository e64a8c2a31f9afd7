/*
 * Helpers that several display windows call; they work on what the caller passes in, and the only
 * state kept between calls is the tracking values saved in TTrackingHold. A typed key is first
 * sorted into pass, drop or refuse, and the key filter then turns that into let through or
 * swallow, with a warning for a refused key. Holding and releasing the tracking loops form a pair,
 * called in that order on the same object. The picture savers take a path from the chooser, write
 * the PNG and return the path, or an empty string.
 */
#include "display/ui/DisplayParts.h"

#include "app/AppContext.h"
#include "app/MessageBox.h"
#include "app/StringsClass.h"

#include "device/ArdynHWClass.h"
#include "display/ui/ScopeExCtrl.h"

#include <qcustomplot.h>

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPushButton>
#include <QToolButton>

#include <QImage>
#include <QKeyEvent>

namespace ardyn {

FieldKey classifyFieldKey(const QKeyEvent& key, bool allowPoint, bool dropSigns) {
    const QString t = key.text();
    // Cursor keys carry no text and shortcuts such as Ctrl+C carry a modifier, so both leave
    // before the character check, which would refuse them.
    if (t.isEmpty() || (key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
        return FieldKey::Pass; // cursor keys and editing shortcuts
    switch (key.key()) {
    case Qt::Key_Backspace:
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Tab:
        return FieldKey::Pass;
    default:
        break;
    }
    // Signs are tested ahead of the final Refuse, which would otherwise answer them with a
    // warning.
    if (dropSigns && (t == QLatin1String("+") || t == QLatin1String("-")))
        return FieldKey::Drop;
    if (t.size() == 1 && (t[0].isDigit() || (allowPoint && t[0] == QLatin1Char('.'))))
        return FieldKey::Pass;
    return FieldKey::Refuse;
}

// The values are saved before they are zeroed. A second hold without a release between would save
// the zeros and lose the real values. The bound of 8 is the size of the arrays: with a larger
// count only the first eight channels are held.
void TTrackingHold::hold(TArdynHWClass& hw, int channelCount) {
    for (std::uint8_t ch = 0; ch < channelCount && ch < 8; ++ch) {
        hw.SetARU2(ch);
        OldPLL1[ch] = hw.ClockTracking[ch];
        OldPLL2[ch] = hw.CarrierTracking[ch];
        hw.ClockTracking[ch] = 0;
        hw.CarrierTracking[ch] = 0;
        hw.SetPLL(ch, false);
    }
}

// Needs an earlier hold with the same channel count: a channel that was not saved would be given
// the zeros the arrays start with.
void TTrackingHold::release(TArdynHWClass& hw, int channelCount) {
    for (std::uint8_t ch = 0; ch < channelCount && ch < 8; ++ch) {
        hw.SetARU2(ch);
        hw.ClockTracking[ch] = OldPLL1[ch];
        hw.CarrierTracking[ch] = OldPLL2[ch];
        hw.SetPLL(ch, false);
    }
}

ScopeToolButtons addScopeToolButtons(QHBoxLayout* bar, const ScopeToolNames& names, QWidget* owner) {
    const auto tool = [bar](const char* name, const QString& text, bool checkable) {
        auto* b = new QToolButton;
        b->setObjectName(QString::fromLatin1(name));
        b->setText(text);
        b->setCheckable(checkable);
        bar->addWidget(b);
        return b;
    };
    ScopeToolButtons t;
    t.pan = tool(names.pan, QStringLiteral("Сдвиг"), true);
    t.zoom = tool(names.zoom, QStringLiteral("Масштаб"), true);
    t.zoomOut = tool(names.zoomOut, QStringLiteral("−"), false);
    t.zoomIn = tool(names.zoomIn, QStringLiteral("+"), false);
    t.area = tool(names.area, QStringLiteral("Область"), true);
    t.cursors = tool(names.cursors, QStringLiteral("Маркеры"), true);
    // Pan, drag zoom and rectangle zoom exclude each other: one is pressed.
    auto* modes = new QButtonGroup(owner);
    // QButtonGroup is exclusive by default, so pressing one mode lifts the others. The markers
    // button stays outside and can be down together with any mode.
    modes->addButton(t.pan);
    modes->addButton(t.zoom);
    modes->addButton(t.area);
    t.pan->setChecked(true);
    return t;
}

void wireScopeToolButtons(const ScopeToolButtons& t, TScopeExCtrl* scope) {
    scope->setButtons(t.pan, t.zoom, t.area, t.cursors);
    // clicked comes from the operator and not from setChecked, so pressing a button from code does
    // not change the mode through this connection.
    for (QToolButton* b : {t.pan, t.zoom, t.area})
        QObject::connect(b, &QToolButton::clicked, scope, &TScopeExCtrl::SetScopeMode);
    QObject::connect(t.zoomIn, &QToolButton::clicked, scope, [scope] { scope->Zoom(0.5); });
    QObject::connect(t.zoomOut, &QToolButton::clicked, scope, [scope] { scope->Zoom(2); });
}

bool swallowFieldKey(const QKeyEvent& key, bool allowPoint, bool dropSigns, AppContext& ctx) {
    switch (classifyFieldKey(key, allowPoint, dropSigns)) {
    case FieldKey::Pass:
        return false;
    case FieldKey::Drop:
        return true;
    case FieldKey::Refuse:
        break;
    }
    showWarning(ctx.messages(), ctx.Strings.GetStringByNum(10));
    return true;
}

namespace {

// The lowest byte is red: 0xFF8000 gives red 0x00, green 0x80 and blue 0xFF, the reverse of the
// usual RRGGBB reading.
QColor fromStored(int bgr) {
    return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}

// Without a chooser the proposed path is taken unasked; an empty answer means cancelled.
QString savedWhere(const QString& proposedPath, const PictureChooser& choose) {
    return choose ? choose(proposedPath) : proposedPath;
}

void cannotWrite(IMessageBox& box, const QString& file, const TStringsClass& strings) {
    showError(box, strings.ownText(TOwnText::PictureNotWritten).arg(file));
}

} // namespace

void colourPlot(QCustomPlot* plot, int pointColour, int backgroundColour) {
    const QColor ink = fromStored(pointColour);
    const QColor background = fromStored(backgroundColour);
    // A plot that has no graph yet still gets its background and axes.
    if (plot->graphCount() > 0)
        plot->graph(0)->setPen(QPen(ink));
    plot->setBackground(background);
    plot->axisRect()->setBackground(background);
    for (QCPAxis* axis : {plot->xAxis, plot->yAxis}) {
        axis->setBasePen(QPen(ink));
        axis->setTickPen(QPen(ink));
        axis->setSubTickPen(QPen(ink));
        axis->setTickLabelColor(ink);
        axis->setLabelColor(ink);
        axis->grid()->setPen(QPen(ink, 0, Qt::DotLine));
    }
}

QPushButton* makeSavePictureButton() {
    auto* b = new QPushButton(QStringLiteral("Сохранить рисунок"));
    b->setObjectName(QStringLiteral("bSavePicture"));
    return b;
}

QString pictureName(const QString& window, int channel, const QDateTime& when) {
    return QStringLiteral("%1-ch%2-%3.png").arg(window).arg(channel).arg(when.toString(QStringLiteral("yyyyMMdd-hhmmss")));
}

QString savePlotPicture(QCustomPlot* plot, const QString& proposedPath, const PictureChooser& choose,
                        IMessageBox& box, const TStringsClass& strings) {
    const QString file = savedWhere(proposedPath, choose);
    // Cancelling is not an error, so it returns without a message.
    if (file.isEmpty())
        return {};
    if (!plot->savePng(file)) {
        cannotWrite(box, file, strings);
        return {};
    }
    return file;
}

QString saveImagePicture(const QImage& image, const QString& proposedPath, const PictureChooser& choose,
                         IMessageBox& box, const TStringsClass& strings) {
    const QString file = savedWhere(proposedPath, choose);
    if (file.isEmpty())
        return {};
    // The format is named, so the file is a PNG whatever extension the operator typed.
    if (!image.save(file, "PNG")) {
        cannotWrite(box, file, strings);
        return {};
    }
    return file;
}

} // namespace ardyn
