// The main window's refresh from the controller (UpdateFace and the controls
// that follow the mode), its texts, and the channel list.

#include "program/MainWindow.h"

#include "app/AppContext.h"
#include "app/NumberText.h"
#include "capture/NetworkManager.h"
#include "console_logic/BoardNames.h"
#include "app/ModulationList.h"
#include "window_kit/texts/WindowText.h"
#include "window_kit/MyLedRect.h"
#include "window_kit/WindowTexts.h"
#include "device/DECUnit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

namespace ardyn {

namespace {

// Copies the state of the controller, the decoder and the settings into the window, and takes the
// operator's channel and destination choices back. UpdateFace does the main refresh; it holds
// updatingFace_ for its whole run, and the handlers for rows, check marks and destination test
// that flag so that a refresh is not written back as an edit. A picked row goes to the controller
// through channelRowChanged, and currentChannelChanged, the observer's side, then redraws for the
// new channel. TranslateMainForm sets the texts that depend on language, mode and board.
void setIndex(QComboBox* box, int index) {
    const QSignalBlocker block(box);
    box->setCurrentIndex(index);
}

// With the signals blocked, a handler hanging on this button does not run, so a caller that needs
// its side effects calls it by hand, as UpdateFace does with chbRru2Click.
void setChecked(QAbstractButton* button, bool checked) {
    const QSignalBlocker block(button);
    button->setChecked(checked);
}

} // namespace

// Does nothing until both the controller and the decoder exist. Past the point where updatingFace_
// is set there must be no early return, or the flag would stay on and later edits would be
// ignored.
void TfmMain::UpdateFace() {
    TArdynHWClass* hw = ArdynHW();
    TDECClass* dec = DecControl();
    if (!hw || !dec)
        return;
    const TDeviceState& dev = ctx_.dev;
    const std::uint8_t c = hw->currentChannel();
    // The recording arrays have an entry per channel in use with MultiChannelDmd; otherwise entry
    // 0 serves the whole board. With the fourth channel current, c is 3 and recCh is 3 or 0.
    const std::uint8_t recCh = dev.MultiChannelDmd ? c : 0;
    updatingFace_ = true;

    // 1. The channel list.
    {
        // Moving the row and changing item flags both raise list signals, which could come back as
        // a channel choice or a check mark change.
        const QSignalBlocker block(clbSelectChannel);
        clbSelectChannel->setCurrentRow(c);
        // Rows beyond the channel count are skipped and so keep the disabled state that
        // disableChannelsBeyondCount gave them.
        for (int i = 0; i < dev.ChannelCount && i < 8; ++i) {
            QListWidgetItem* item = clbSelectChannel->item(i);
            const Qt::ItemFlags flags = item->flags();
            item->setFlags(hw->ChRestrict[i] ? flags & ~Qt::ItemIsEnabled : flags | Qt::ItemIsEnabled);
        }
    }
    // 2. Captions of the current channel.
    showChannelCaptions(c);
    // 3.
    edAru1Soft->setReadOnly(hw->LCType <= 2);
    // 4.
    edCentralFreq->setText(formatGeneral(hw->CentralFreq / 1000));
    edCentralFreq->setEnabled(hw->DemMode == 0);
    // 5. Recording destination and buffer size.
    edRecFileName->setText(windowSettings_.RecFileName);
    setIndex(cbRecDest, hw->RecDest);
    // Called by hand because setIndex blocks the signal. It switches the panels for the
    // destination, and as updatingFace_ is set it does not write RecDest.
    cbRecDestChange();
    setBuffSzCbIdx();
    // 6.
    updateRecordPageParts();
    // 7.
    const bool decoderFormat = hw->RecFormat[recCh] == 3;
    StaticText2->setEnabled(decoderFormat);
    cbRecBufSize->setEnabled(decoderFormat && bRecStart->isEnabled());
    // 8. Manual second gain stage of this channel.
    setChecked(chbRru2, hw->ARU2.Manual[c] == 1);
    chbRru2Click();
    // 9. Check marks.
    {
        const QSignalBlocker block(clbSelectChannel);
        // Runs over eight rows whatever the channel count is, so the list must hold at least eight
        // items.
        for (int i = 0; i < 8; ++i)
            clbSelectChannel->item(i)->setCheckState(hw->RecordEnabled[i] ? Qt::Checked : Qt::Unchecked);
    }
    // 10.
    setIndex(cbRecSource, hw->RecFormat[recCh]);
    // 11. Demodulator fields.
    edCarrierFreq->setText(formatGeneral(hw->CarrFreq[c], 11, 3));
    edFarawayBand->setText(formatGeneral(hw->ClockFreq[c]));
    setIndex(cbFilter, hw->Filter[c]);
    setIndex(cbPLL, hw->PLLBand[c]);
    edTuneStep->setText(formatGeneral(hw->TuneStep[c], 4, 6));
    // 12. Second gain stage mode and its user values.
    const TRegARU2& aru2 = hw->RegARU2Arr[c];
    setIndex(cbRegARU2, aru2.Kind);
    // The index is read back from the list instead of using Kind, so a Kind without an entry
    // counts as -1 and hides the group. Index 1 shows the group in iDirect and hides it in the
    // other modes; index 2 shows it in both cases.
    if (dev.CurrentTdmaMode != tmIDirect && cbRegARU2->currentIndex() <= 1) {
        GroupBox1->hide();
    } else {
        GroupBox1->setVisible(cbRegARU2->currentIndex() != 0);
        edTHi->setText(QString::number(aru2.T_hi));
        edTLo->setText(QString::number(aru2.T_lo));
        edARUCoef->setText(formatFixed(aru2.ARUCoef, 2));
    }
    // 13. Tracking and decoder fields.
    setChecked(chbCarrierTracking, hw->CarrierTracking[c] != 0);
    setChecked(chbClockTracking, hw->ClockTracking[c] != 0);
    setChecked(cbDECInv, dec->SpectrInv != 0);
    setChecked(CheckBox2, dec->ChannelOrder != 0);
    // The low 16 bits as four upper-case hex digits with leading zeros: 0x5A shows as 005A, and
    // 0x1A2F3 as A2F3.
    edDecScrambler->setText(QStringLiteral("%1").arg(dec->Scr & 0xFFFF, 4, 16, QLatin1Char('0')).toUpper());
    edDecPackLength->setText(QString::number(dec->AllPacketLength));
    setChecked(chbDwScrEn, dec->ScrEn);
    setChecked(chbHeader, dec->header);
    // 14. Modulation.
    const bool aTdma = dev.CurrentTdmaMode == tmATdma;
    if (aTdma || dev.ModulationSelectable) {
        // The position depends on the mode because adaptToMode takes entries out of the list in
        // A-TDMA.
        int index = indexOfModulation(aTdma, hw->ModKind[c]);
        if (index < 0) {
            // A modulation that the list does not offer is replaced in the controller as well, so
            // that the shown entry and the stored kind agree. The refresh thus changes controller
            // state here, as it can in setBuffSzCbIdx.
            hw->ModKind[c] = stQPSK;
            index = indexOfModulation(aTdma, stQPSK);
        }
        setIndex(cbModulation, index);
    }
    // 15.
    setIndex(cbShMemCH, hw->LibtarvoChannel[recCh]);
    setChecked(chbReverseBits, hw->reverseDataBits[c]);
    // 16. The remote host's address is typed only in client mode.
    const bool client = network_->getMode() == 2;
    lblNWIP->setEnabled(client);
    edIPAddr->setEnabled(client && !recordingPageLocked_);
    // Cleared last, so that the signals of the steps above still find it set.
    updatingFace_ = false;
}

// "channel N" over the gain readings and in the gain group's caption.
void TfmMain::showChannelCaptions(std::uint8_t channel) {
    const TStringsClass& s = ctx_.Strings;
    // Channels count from 0 inside and from 1 on screen, so channel 0 reads 1. No space is added
    // before the number; it has to come with the text.
    Label2->setText(s.GetStringByNum(169) + QString::number(channel + 1));
    gbAru->setTitle(s.GetStringByNum(170) + QString::number(channel + 1) + QLatin1Char(' ') + s.GetStringByNum(169));
}

void TfmMain::setBuffSzCbIdx() {
    TArdynHWClass* hw = ArdynHW();
    if (!hw)
        return;
    const std::uint8_t ch = ctx_.dev.MultiChannelDmd ? hw->currentChannel() : 0;
    // The size is matched by its text, so it has to equal an entry exactly. If none fits, the
    // first entry is selected and its number stored in the controller, which keeps the shown size
    // and the used one the same.
    const int index = cbRecBufSize->findText(QString::number(hw->buffSize[ch]));
    if (index >= 0) {
        setIndex(cbRecBufSize, index);
    } else {
        setIndex(cbRecBufSize, 0);
        hw->buffSize[ch] = cbRecBufSize->itemText(0).toUInt();
    }
}

// Direct Way and SkyWan on the sw7000 board replace the scrambler value with the check box but
// keep its label; the packet length stays in Direct Way and goes on sw7000. In iDirect and A-TDMA
// just the header box is left.
void TfmMain::setupDecTabControls() {
    const TmTDMA mode = ctx_.dev.CurrentTdmaMode;
    const bool dw = mode == tmDirectWay;
    const bool skyWan7000 = mode == tmSkyWan && ctx_.dev.CurrentSWMode == sw7000;
    const bool idrOrATdma = mode == tmIDirect || mode == tmATdma;
    edDecScrambler->setVisible(!dw && !skyWan7000 && !idrOrATdma);
    lblDecScrambler->setVisible(!idrOrATdma);
    chbDwScrEn->setVisible(dw || skyWan7000);
    lblDecPackLength->setVisible(!skyWan7000 && !idrOrATdma);
    edDecPackLength->setVisible(!skyWan7000 && !idrOrATdma);
    chbHeader->show();
    // iDirect and A-TDMA move the header box up into the packet length's row.
    decGrid->removeWidget(chbHeader);
    decGrid->addWidget(chbHeader, idrOrATdma ? 1 : 2, 0, 1, 3);
}

// The argument is ignored and the channel read from the controller, so the window follows the
// channel that is current now.
void TfmMain::currentChannelChanged(std::uint8_t) {
    TArdynHWClass* hw = ArdynHW();
    if (!hw)
        return;
    const std::uint8_t c = hw->currentChannel();
    {
        // Without the block, setting the row would reach channelRowChanged and select the channel
        // once more.
        const QSignalBlocker block(clbSelectChannel);
        clbSelectChannel->setCurrentRow(c);
    }
    if (RecStarted) {
        // While a recording runs, the format and destination lists are shut for a channel that
        // takes part in it and open for one that does not.
        const bool recording = hw->RecordEnabled[c];
        cbRecSource->setEnabled(!recording);
        cbRecDest->setEnabled(!recording);
    }
    setBuffSzCbIdx();
    UpdateFace();
}

void TfmMain::channelRowChanged(int row) {
    // The row is -1 when the list has no current item; cast to an unsigned byte it would become
    // channel 255.
    if (updatingFace_ || row < 0 || !ArdynHW())
        return;
    ArdynHW()->setCurrentChannel(static_cast<std::uint8_t>(row));
}

void TfmMain::channelCheckChanged() {
    TArdynHWClass* hw = ArdynHW();
    if (updatingFace_ || !hw)
        return;
    // The marks of the eight rows are collected first and the mask is set once afterwards, when
    // RecordEnabled is complete.
    for (int i = 0; i < 8; ++i)
        hw->RecordEnabled[i] = clbSelectChannel->item(i)->checkState() == Qt::Checked;
    hw->setChannelMask();
}

// Takes over the mark of the current row alone, unlike channelCheckChanged. The first show also
// calls it directly, which sets the channel mask without a click.
void TfmMain::clbSelectChannelClickCheck() {
    TArdynHWClass* hw = ArdynHW();
    const int row = clbSelectChannel->currentRow();
    if (!hw || row < 0)
        return;
    hw->RecordEnabled[row] = clbSelectChannel->item(row)->checkState() == Qt::Checked;
    hw->setChannelMask();
}

void TfmMain::cbRecDestChange() {
    TArdynHWClass* hw = ArdynHW();
    const int dest = cbRecDest->currentIndex();
    if (hw && !updatingFace_)
        hw->RecDest = static_cast<std::uint8_t>(dest);
    // The remote host's delivery: in server mode its ports open now.
    if (hw && !closing_)
        network_->setEnable(dest == 2);
    const bool remote = dest == 2;
    // Destination 0 shows the file path; 1 adds the shared memory label and channel list; 2 hides
    // both panels and shows the network ones.
    pnlFilePath->setVisible(!remote);
    pnlShmem->setVisible(!remote);
    lblShMem->setVisible(dest == 1);
    cbShMemCH->setVisible(dest == 1);
    pnlNetwork->setVisible(remote);
    pnlNetworkStatus->setVisible(remote);
    updateRecordPageParts();
}

void TfmMain::TranslateMainForm() {
    const TDeviceState& dev = ctx_.dev;
    const int language = ctx_.UiLanguage;
    TextConditions conditions;
    conditions.iDirect = dev.CurrentTdmaMode == tmIDirect;
    conditions.directWay = dev.CurrentTdmaMode == tmDirectWay;
    conditions.aTdma = dev.CurrentTdmaMode == tmATdma;
    conditions.modulationSelectable = dev.ModulationSelectable;
    // The texts can be set without a board; the condition is then false.
    conditions.lcTypeAbove2 = ArdynHW() && ArdynHW()->LCType > 2;
    const texts::WindowTextTable table = texts::mainFormTexts();
    applyWindowTexts(this, table, language, conditions);
    // The view menu's caption names the ARDYN-E's 72 MHz band: it names the opened board's.
    if (dev.PanoramaViewBand > 0)
        mPanorama->setText(mPanorama->text().replace(QStringLiteral("72"), QString::number(dev.PanoramaViewBand)));
    iLedRectangle1->setHint(windowText(table, "iLedRectangle1", texts::TextProperty::Hint, language, conditions));

    QStringList channels;
    // Eight names whatever the channel count is, because other methods address rows 0 to 7.
    for (int n = 1; n <= 8; ++n)
        channels << (language == 0 ? QStringLiteral("%1 канал").arg(n) : QStringLiteral("Channel %1").arg(n));
    setItemsKeepingIndex(clbSelectChannel, channels);
    showChannelCaptions(ArdynHW() ? ArdynHW()->currentChannel() : 0);
    // The title is built anew here, so the remote suffix has to be added again, or a change of
    // language would drop it.
    setWindowTitle(mainWindowTitle(ctx_.Strings, dev.DeviceTypeCode, dev.CurrentTdmaMode, ctx_.launch.DemoMode) +
                   (remoteAnswering_ ? ctx_.Strings.ownText(TOwnText::RemoteAnswersMessages) : QString()));
}

void TfmMain::setRemoteAnswering(bool answering) {
    // An unchanged state returns before the title is rebuilt. Otherwise the flag is stored first,
    // since the title below and later TranslateMainForm read it.
    if (answering == remoteAnswering_)
        return;
    remoteAnswering_ = answering;
    const TDeviceState& dev = ctx_.dev;
    // The title says that the station's messages go to a client and shows no boxes.
    setWindowTitle(mainWindowTitle(ctx_.Strings, dev.DeviceTypeCode, dev.CurrentTdmaMode, ctx_.launch.DemoMode) +
                   (remoteAnswering_ ? ctx_.Strings.ownText(TOwnText::RemoteAnswersMessages) : QString()));
}

} // namespace ardyn
