/*
 * Fills seven read-only fields from one device record and shows them in a window beside the one
 * that asked. The constructor builds the rows from one name table, so a pair's place in that table
 * is also the index setRecord writes to. showRecord runs the whole path: fill, size, place, show,
 * activate. A window that is not embedded then closes itself from changeEvent once another one
 * becomes active.
 */
#include "program/DevParamWindow.h"

#include "console_logic/DeviceProbe.h"
#include "window_kit/texts/WindowText.h"
#include "window_kit/WindowTexts.h"

#include <QEvent>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>

#include <algorithm>

namespace ardyn {

namespace {

// Label and field names, in the order of the fields.
const std::array<std::pair<const char*, const char*>, 7> kFields = {{
    {"lblDevNum", "edDevNum"},
    {"lblDevSerial", "edDevSerial"},
    {"lblModuleVer", "edModuleVer"},
    {"lblDecoderVer", "edDecoderVer"},
    {"lblLCType", "edLCType"},
    {"lblLCSerial", "edLCSerial"},
    {"lblLCVer", "edLCVer"},
}};

QRect screenOf(const QWidget* widget) {
    const QScreen* screen = widget->screen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

} // namespace

// QRect::right() is the last pixel inside, hence the + 1 terms. On a screen 1024 wide, with a size
// of 200 and a window 600 wide at x = 100, x becomes 708 and fits. With that window at 400, x
// would be 1008, so it goes left: 400 - 8 - 200 = 192.
QPoint TfmDevParam::placeBeside(const QRect& window, const QSize& size, const QRect& screen) {
    constexpr int gap = 8;
    // To the right of the window; to its left when the right has no room;
    // always wholly on the screen.
    int x = window.right() + 1 + gap;
    if (x + size.width() > screen.right() + 1)
        x = window.left() - gap - size.width();
    // The inner max keeps the upper bound from falling below the lower one when the size exceeds
    // the screen, which std::clamp does not allow; the left edge then wins.
    x = std::clamp(x, screen.left(), std::max(screen.left(), screen.right() + 1 - size.width()));
    const int y = std::clamp(window.top(), screen.top(), std::max(screen.top(), screen.bottom() + 1 - size.height()));
    return {x, y};
}

TfmDevParam::TfmDevParam(QWidget* parent, bool embedded)
    : QWidget(parent, embedded ? Qt::Widget : Qt::Tool), embedded_(embedded) {
    setObjectName(QStringLiteral("TfmDevParam"));
    setWindowTitle(QStringLiteral("Device parameters"));
    auto* form = new QFormLayout(this);
    for (std::size_t i = 0; i < kFields.size(); ++i) {
        auto* label = new QLabel;
        label->setObjectName(QString::fromLatin1(kFields[i].first));
        fields_[i] = new QLineEdit;
        fields_[i]->setObjectName(QString::fromLatin1(kFields[i].second));
        fields_[i]->setReadOnly(true);
        form->addRow(label, fields_[i]);
    }
    // The labels are created empty, so the texts are applied once the rows exist.
    setLanguage(0);
}

void TfmDevParam::setLanguage(int language) {
    applyWindowTexts(this, texts::devParamTexts(), language);
}

void TfmDevParam::setRecord(const DevsParams& record) {
    fields_[0]->setText(QString::number(record.DeviceNum));
    // The number is written before this test, so it shows for type 255 too; the dashes also clear
    // what an earlier record left.
    if (record.DevType == 255) {
        for (std::size_t i = 1; i < fields_.size(); ++i)
            fields_[i]->setText(QStringLiteral("-"));
        return;
    }
    fields_[1]->setText(record.Serial);
    fields_[2]->setText(record.ModuleVersion);
    fields_[3]->setText(decoderVersionText(record.DECVersion));
    fields_[4]->setText(QString::number(record.LCType));
    fields_[5]->setText(record.LCSerial);
    fields_[6]->setText(record.LCVer);
}

void TfmDevParam::showRecord(const DevsParams& record, QWidget* over) {
    setRecord(record);
    adjustSize(); // its own size before it is first shown
    if (over)
        move(placeBeside(over->frameGeometry(), frameSize(), screenOf(over)));
    show();
    raise();
    activateWindow();
}

void TfmDevParam::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The visibility test keeps an activation change that reaches a hidden window from closing it.
    if (!embedded_ && event->type() == QEvent::ActivationChange && isVisible() && !isActiveWindow())
        close();
}

} // namespace ardyn
