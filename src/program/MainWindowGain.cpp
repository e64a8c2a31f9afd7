// Manual control of the two gain stages from the main window's gain group.

#include "program/MainWindow.h"

#include "console_logic/GainStepping.h"
#include "window_kit/SpinButton.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QTimer>

namespace ardyn {

// A reading stepped by hand is red and bold.
void TfmMain::setReadingEmphasis(QLineEdit* field, bool on) {
    // The font is copied, changed and set back, because font() gives no writable reference to the
    // field's own font.
    QFont font = field->font();
    font.setBold(on);
    field->setFont(font);
    // Switching off clears the field's whole style sheet, so any other style set on it would go
    // too.
    field->setStyleSheet(on ? QStringLiteral("color: red") : QString());
}

void TfmMain::connectGain() {
    // clicked reports the operator's clicks but not setChecked, so code that sets these boxes
    // writes nothing to the board.
    connect(chbRru1, &QCheckBox::clicked, this, &TfmMain::chbRru1Click);
    connect(chbRru2, &QCheckBox::clicked, this, &TfmMain::chbRru2Click);
    connect(sbRRU1, &TSpinButton::upClick, this, [this] { stepGain(1, true); });
    connect(sbRRU1, &TSpinButton::downClick, this, [this] { stepGain(1, false); });
    connect(sbRRU2, &TSpinButton::upClick, this, [this] { stepGain(2, true); });
    connect(sbRRU2, &TSpinButton::downClick, this, [this] { stepGain(2, false); });
}

void TfmMain::chbRru1Click() {
    TArdynHWClass* hw = ArdynHW();
    if (!hw)
        return;
    if (chbRru1->isChecked()) {
        // SyncTimer6 drives the gain readings; at 300 ms they follow manual steps sooner than at
        // the usual 1000 ms.
        SyncTimer6->setInterval(300);
        hw->ARU1.Manual = 1;
        sbRRU1->show();
        // Manual stepping starts from the last reading.
        if (hw->LCType > 2) {
            hw->ARU1.Att = static_cast<std::uint8_t>(hw->ARUStatus.ARU1NewLConv_YE);
        } else {
            // A hard reading of 20 gives Att 10, and a soft reading of 100 gives Gain 12800. The
            // product fits 16 bits for soft readings up to 511.
            hw->ARU1.Att = static_cast<std::uint8_t>(hw->ARUStatus.ARU1Hard / 2);
            hw->ARU1.Gain = static_cast<std::uint16_t>((hw->ARUStatus.ARU1Soft & 0xFFFF) * 128);
        }
        hw->SetARU1();
        // Stepping begins with the hard reading, and the emphasis below must agree with this
        // choice.
        HardSoft = 0;
        setReadingEmphasis(edAru1Hard, true);
        setReadingEmphasis(edAru1Soft, false);
    } else {
        // Both stages share the timer, so it slows down only when the other one is automatic as
        // well.
        if (!chbRru2->isChecked())
            SyncTimer6->setInterval(1000);
        hw->ARU1.Manual = 0;
        sbRRU1->hide();
        hw->SetARU1();
        setReadingEmphasis(edAru1Hard, false);
        setReadingEmphasis(edAru1Soft, false);
    }
}

void TfmMain::chbRru2Click() {
    TArdynHWClass* hw = ArdynHW();
    if (!hw)
        return;
    // The second stage is kept per channel: the box switches only the channel that is current at
    // the click.
    const std::uint8_t c = hw->currentChannel();
    if (chbRru2->isChecked()) {
        SyncTimer6->setInterval(300);
        hw->ARU2.Manual[c] = 1;
        // A reading of 100 gives Gain 800.
        hw->ARU2.Gain[c] = static_cast<std::uint16_t>((hw->ARUStatus.ARU2_YE[c] & 0xFFFF) * 8);
        sbRRU2->show();
        setReadingEmphasis(edAru2, true);
    } else {
        if (!chbRru1->isChecked())
            SyncTimer6->setInterval(1000);
        hw->ARU2.Manual[c] = 0;
        sbRRU2->hide();
        setReadingEmphasis(edAru2, false);
    }
    // Both branches end here, so the changed mode goes out either way.
    hw->SetARU2(c);
}

void TfmMain::stepGain(int stage, bool up) {
    TArdynHWClass* hw = ArdynHW();
    if (!hw)
        return;
    // Any stage other than 1 is taken as the second.
    if (stage == 1) {
        stepFirstStage(hw->ARU1, hw->ARUStatus, hw->LCType, HardSoft, up);
        hw->SetARU1();
    } else {
        const std::uint8_t c = hw->currentChannel();
        stepSecondStage(hw->ARU2, hw->ARUStatus, c, up);
        hw->SetARU2(c);
    }
}

// Clicking a first-stage reading while the stage is manual chooses which one
// the spin buttons step (the soft one only with the old converters).
bool TfmMain::selectGainReading(QObject* watched) {
    TArdynHWClass* hw = ArdynHW();
    if (!hw || hw->ARU1.Manual != 1)
        return false;
    if (watched == edAru1Hard) {
        HardSoft = 0;
    } else if (watched == edAru1Soft && hw->LCType <= 2) {
        HardSoft = 1;
    } else {
        return false;
    }
    // Both fields are set from HardSoft, so exactly one is emphasised.
    setReadingEmphasis(edAru1Hard, HardSoft == 0);
    setReadingEmphasis(edAru1Soft, HardSoft == 1);
    return true;
}

} // namespace ardyn
