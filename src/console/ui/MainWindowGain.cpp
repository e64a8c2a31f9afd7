// Manual control of the two gain stages from the main window's gain group.

#include "console/ui/MainWindow.h"

#include "console/ui/SpinButton.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QTimer>

namespace ardyn {

namespace {

// A reading stepped by hand is red and bold.
void setEmphasis(QLineEdit* field, bool on) {
    // font() gives a copy, so the change takes effect only through setFont.
    QFont font = field->font();
    font.setBold(on);
    field->setFont(font);
    field->setStyleSheet(on ? QStringLiteral("color: red") : QString());
}

} // namespace

void TfmMain::chbRru1Click() {
    TArdynHWClass* hw = ArdynHW();
    if (!hw)
        return;
    if (chbRru1->isChecked()) {
        // SyncTimer6 refreshes the gain readings; 300 ms lets the fields follow manual steps
        // closely.
        SyncTimer6->setInterval(300);
        hw->ARU1.Manual = 1;
        sbRRU1->show();
        // Manual stepping starts from the last reading.
        if (hw->LCType > 2) {
            hw->ARU1.Att = static_cast<std::uint8_t>(hw->ARUStatus.ARU1NewLConv_YE);
        } else {
            hw->ARU1.Att = static_cast<std::uint8_t>(hw->ARUStatus.ARU1Hard / 2);
            // Scales the reading to the units of Gain: a soft reading of 100 becomes 12800.
            hw->ARU1.Gain = static_cast<std::uint16_t>((hw->ARUStatus.ARU1Soft & 0xFFFF) * 128);
        }
        // Sent only after the mode and start values are stored, so the stage does not enter manual
        // control with old settings.
        hw->SetARU1();
        HardSoft = 0;
        setEmphasis(edAru1Hard, true);
        setEmphasis(edAru1Soft, false);
    } else {
        // Slows down only when the other stage is automatic too, since both share this timer.
        if (!chbRru2->isChecked())
            SyncTimer6->setInterval(1000);
        hw->ARU1.Manual = 0;
        sbRRU1->hide();
        hw->SetARU1();
        // Either reading may hold the emphasis by now, so both are reset.
        setEmphasis(edAru1Hard, false);
        setEmphasis(edAru1Soft, false);
    }
}

void TfmMain::chbRru2Click() {
    TArdynHWClass* hw = ArdynHW();
    if (!hw)
        return;
    // The second stage keeps its mode and gain per channel; the channel is read once so that every
    // access below concerns the same one.
    const std::uint8_t c = hw->currentChannel();
    if (chbRru2->isChecked()) {
        SyncTimer6->setInterval(300);
        hw->ARU2.Manual[c] = 1;
        // A reading of 1000 gives a starting gain of 8000.
        hw->ARU2.Gain[c] = static_cast<std::uint16_t>((hw->ARUStatus.ARU2_YE[c] & 0xFFFF) * 8);
        sbRRU2->show();
        setEmphasis(edAru2, true);
    } else {
        if (!chbRru1->isChecked())
            SyncTimer6->setInterval(1000);
        hw->ARU2.Manual[c] = 0;
        sbRRU2->hide();
        setEmphasis(edAru2, false);
    }
    // Serves both branches, after the channel's mode is stored.
    hw->SetARU2(c);
}

} // namespace ardyn
