/*
 * A small tool window that shows one device record in seven read-only fields. The constructor
 * builds the rows from kFields, and setRecord fills them by position, so the order of that table
 * and the indexes in setRecord must change together. showRecord fills the fields before the window
 * appears, and the window closes itself once it loses activation.
 */
#include "console/ui/DevParamWindow.h"

#include "console/DeviceProbe.h"
#include "console/texts/WindowText.h"
#include "console/ui/WindowTexts.h"

#include <QEvent>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>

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

} // namespace

TfmDevParam::TfmDevParam(QWidget* parent) : QWidget(parent, Qt::Tool) {
    setObjectName(QStringLiteral("TfmDevParam"));
    setWindowTitle(QStringLiteral("Device parameters"));
    auto* form = new QFormLayout(this);
    // Labels and fields are created without a parent; addRow hands them to this window, which then
    // deletes them.
    for (std::size_t i = 0; i < kFields.size(); ++i) {
        auto* label = new QLabel;
        label->setObjectName(QString::fromLatin1(kFields[i].first));
        fields_[i] = new QLineEdit;
        fields_[i]->setObjectName(QString::fromLatin1(kFields[i].second));
        fields_[i]->setReadOnly(true);
        form->addRow(label, fields_[i]);
    }
    // Comes last because the texts are matched to the labels by object name, so the labels must
    // already exist and be named.
    setLanguage(0);
}

void TfmDevParam::setLanguage(int language) {
    applyWindowTexts(this, texts::devParamTexts(), language);
}

void TfmDevParam::setRecord(const DevsParams& record) {
    fields_[0]->setText(QString::number(record.DeviceNum));
    // A record of type 255 shows only its number; the other six fields get a dash, which also
    // clears what a previous record left there.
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
    // Centres this window on the other one: with over at (100, 100) sized 800 by 600 and this
    // window 300 by 200, the centres (499, 399) and (149, 99) give the position (350, 300).
    if (over)
        move(over->geometry().center() - rect().center());
    show();
    raise();
    activateWindow();
}

void TfmDevParam::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The visibility test skips activation changes that arrive while the window is hidden.
    if (event->type() == QEvent::ActivationChange && isVisible() && !isActiveWindow())
        close();
}

} // namespace ardyn
