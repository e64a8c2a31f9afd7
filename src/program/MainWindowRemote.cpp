// What the control socket and the fleet ask of the station: the window's
// state and controls a remote request reads or drives.

#include "program/MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>

namespace ardyn {

// Callers need this to be true before calls such as makeChannelCurrent, which uses the board
// without a null check.
bool TfmMain::remoteReady() const {
    return firstShowDone() && ArdynHW() && !closing_;
}

bool TfmMain::operatorIsTyping(QString* field) const {
    auto* typing = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    // isModified is cleared by setText, so a field counts only if the operator has edited it since
    // the program last filled it.
    if (!typing || !typing->isModified() || !numericFields_.count(typing))
        return false;
    if (field)
        *field = typing->objectName();
    return true;
}

void TfmMain::makeChannelCurrent(int channel) {
    if (ArdynHW()->currentChannel() != channel)
        clbSelectChannel->setCurrentRow(channel);
}

// An unknown name gives null, which the caller must handle.
QAction* TfmMain::viewAction(const QString& display) const {
    if (display == QLatin1String("spectrum"))
        return mSpectr;
    if (display == QLatin1String("panorama"))
        return mPanorama;
    if (display == QLatin1String("vector"))
        return mVectDiag;
    if (display == QLatin1String("bursts"))
        return mBurstList;
    if (display == QLatin1String("histogram"))
        return mHistogram;
    return nullptr;
}

bool TfmMain::viewMenuEnabled() const {
    return mView->isEnabled();
}

// The button's state serves as the flag: bRecStartClick disables it at once, and
// lockRecordingControls keeps it so while recording.
bool TfmMain::recordingCanStart() const {
    return bRecStart->isEnabled();
}

int TfmMain::recordFormatCount() const {
    return cbRecSource->count();
}

int TfmMain::tarvoChannelCount() const {
    return cbShMemCH->count();
}

// The match is exact, and a size not in the list gives -1.
int TfmMain::recordBufferSizeIndex(const QString& size) const {
    return cbRecBufSize->findText(size);
}

bool TfmMain::recordAddressEditable() const {
    return edIPAddr->isEnabled();
}

void TfmMain::setDelayedWrite(bool on) {
    // The box's handler listens to clicked, which setChecked does not emit, so the mode itself
    // must be set here.
    IQSigPackMode = on;
    const QSignalBlocker quiet(CheckBox1);
    CheckBox1->setChecked(on);
}

int TfmMain::delayedWriteSizeIndex() const {
    return ComboBox3->currentIndex();
}

void TfmMain::setDelayedWriteSizeIndex(int index) {
    ComboBox3->setCurrentIndex(index);
}

void TfmMain::startRecordingReplacing(bool overwrite) {
    replaceRecordingFilesOnce_ = overwrite;
    bRecStartClick();
    // bRecStartClick uses up the permission, but not when it returns early. Clearing it here keeps
    // a later Start by the operator from replacing files unasked.
    replaceRecordingFilesOnce_ = false;
}

void TfmMain::stopRecording() {
    bRecStopClick();
}

QString TfmMain::recordingsFolder() const {
    return dataPath(QStringLiteral("Data"));
}

QString TfmMain::configurationsFolder() const {
    return dataPath(QStringLiteral("Userconfig"));
}

bool TfmMain::configurationCanLoad() const {
    return mOpenConf->isEnabled();
}

} // namespace ardyn
