// The recording page of the main window: its controls, Start and Stop (the
// sequence itself is TRecordingControl's), the recorded-size readout, the
// network status, the external viewers, and the capture threads' reports.

#include "program/MainWindow.h"

#include "app/AppContext.h"
#include "app/MessageRouting.h"
#include "capture/DMDRWThreadUnit.h"
#include "capture/IQRWThreadUnit.h"
#include "capture/NetworkManager.h"
#include "capture/RecordFile.h"
#include "capture/RecordingControl.h"
#include "console_logic/BoardNames.h"
#include "console_logic/StatusTexts.h"
#include "window_kit/FileDialogs.h"
#include "app/ModalScope.h"
#include "device/BoardLibraries.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include <cstring>
#include <utility>

namespace ardyn {

void TfmMain::connectRecording() {
    connect(cbRecSource, &QComboBox::currentIndexChanged, this, &TfmMain::cbRecSourceChange);
    connect(cbRecBufSize, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (updatingFace_ || !ArdynHW() || index < 0)
            return;
        ArdynHW()->buffSize[recordingIndex()] = cbRecBufSize->itemText(index).toUInt();
    });
    connect(cbShMemCH, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!updatingFace_ && ArdynHW() && index >= 0)
            ArdynHW()->LibtarvoChannel[recordingIndex()] = static_cast<std::uint8_t>(index);
    });
    connect(chbReverseBits, &QCheckBox::clicked, this, [this](bool on) {
        if (ArdynHW())
            ArdynHW()->reverseDataBits[ArdynHW()->currentChannel()] = on;
    });
    connect(CheckBox1, &QCheckBox::clicked, this, [this](bool on) { IQSigPackMode = on; });
    connect(edRecFileName, &QLineEdit::returnPressed, this,
            [this] { windowSettings_.RecFileName = edRecFileName->text(); });
    connect(sbRecFileName, &QToolButton::clicked, this, &TfmMain::browseRecordFile);
    connect(bRecStart, &QPushButton::clicked, this, &TfmMain::bRecStartClick);
    connect(bRecStop, &QPushButton::clicked, this, &TfmMain::bRecStopClick);
    connect(bMSignal, &QPushButton::clicked, this, [this] { startViewer(settings_.SignalPath, 14); });
    connect(bMBitFlow, &QPushButton::clicked, this, [this] { startViewer(settings_.BitFlowPath, 19); });
    connect(SyncTimer1, &QTimer::timeout, this, &TfmMain::SyncTimer1Timer);
}

QString TfmMain::recordFileName() const {
    const QString& name = windowSettings_.RecFileName;
    // A name without a folder lies in the data folder's "Data" folder, where
    // the browse dialog starts (the program folder may not be writable).
    if (name.isEmpty() || !QFileInfo(name).isRelative())
        return name;
    QDir().mkpath(dataPath(QStringLiteral("Data")));
    return dataPath(QStringLiteral("Data/")) + name;
}

std::uint8_t TfmMain::recordingIndex() const {
    return ctx_.dev.MultiChannelDmd && ArdynHW() ? ArdynHW()->currentChannel() : 0;
}

void TfmMain::cbRecSourceChange(int index) {
    TArdynHWClass* hw = ArdynHW();
    if (!hw || index < 0)
        return;
    if (!updatingFace_) {
        hw->RecFormat[recordingIndex()] = static_cast<std::uint8_t>(index);
        // The name follows the format where it has the console's own
        // extension (an I/Q recording is a SigMF pair).
        const QString shown = edRecFileName->text();
        const QString named = TRecordingControl::fileNameForFormat(shown, static_cast<std::uint8_t>(index));
        if (named != shown) {
            edRecFileName->setText(named);
            windowSettings_.RecFileName = named;
        }
    }
    const std::uint8_t f = hw->RecFormat[recordingIndex()];
    updateRecordPageParts();
    StaticText2->setEnabled(f == 3);
    cbRecBufSize->setEnabled(f == 3 && bRecStart->isEnabled());
}

// The parts of the recording page that follow format, destination and
// whether a recording runs: the delayed write exists only for IQ formats
// recorded to a file, and a file name only for a file.
void TfmMain::updateRecordPageParts() {
    const TArdynHWClass* hw = ArdynHW();
    if (!hw)
        return;
    const std::uint8_t f0 = hw->RecFormat[0];
    const std::uint8_t f = hw->RecFormat[recordingIndex()];
    const bool toFile = cbRecDest->currentIndex() == rdFile;
    const bool iq = ctx_.dev.MultiChannelDmd ? (f == 1 || f == 2) : (f0 == 1 || f0 == 2 || f0 == 4);
    gbDelayedWriteMode->setVisible(toFile && iq);
    edRecFileName->setEnabled(toFile && !recordingPageLocked_);
    sbRecFileName->setEnabled(toFile && !recordingPageLocked_);
}

void TfmMain::browseRecordFile() {
    // The dialog proposes the recording's current file.
    const QString current = recordFileName();
    const QString file = dialogs_.saveFile(this, current.isEmpty() ? dataPath(QStringLiteral("Data")) : current,
                                           QStringLiteral("All files (*)"), QString());
    if (file.isEmpty())
        return;
    edRecFileName->setText(file);
    windowSettings_.RecFileName = file;
}

void TfmMain::startViewer(const QString& viewer, int missingMessage) {
    TArdynHWClass* hw = ArdynHW();
    const QString file =
        TRecordingControl::channelFileName(recordFileName(), hw ? hw->currentChannel() : 0, ctx_.dev.MultiChannelDmd);
    if (!QFileInfo(viewer).isFile()) {
        RoutedMessageDlg(ctx_.RemoteControl, ctx_.messages(), ctx_.Strings.GetStringByNum(missingMessage),
                         MsgKind::Error, MsgButtons::Ok);
        return;
    }
    // The viewer and the file as one argument each: no shell reads them.
    QProcess process;
    process.setProgram(viewer);
    process.setArguments({file});
    qint64 pid = 0;
    if (!process.startDetached(&pid))
        showError(ctx_.messages(), process.errorString());
}

// The controls that a recording locks, and the menus it closes.
void TfmMain::lockRecordingControls(bool recording) {
    recordingPageLocked_ = recording;
    for (QWidget* w : std::initializer_list<QWidget*>{cbRecSource, cbRecBufSize, cbRecDest, cbShMemCH, chbReverseBits,
                                                      edIPAddr, CheckBox1, ComboBox3})
        w->setEnabled(!recording);
    updateRecordPageParts();
    bRecStart->setEnabled(!recording);
    bRecStop->setEnabled(recording);
    // The displays share the board's one IQ output: while it carries a
    // recording's IQ or ADC data they stay closed (a display would change
    // its format or channel). A decoder recording leaves it free, but the
    // spectrum and the panorama hold the channels' tracking off and retune
    // them, which would spoil the decoded data: those two stay closed.
    bool iqRecording = false;
    if (recording && recording_ && ArdynHW()) {
        for (const std::uint8_t ch : recording_->channelsToRecord())
            iqRecording = iqRecording ||
                          TRecordingControl::isIqFormat(ArdynHW()->RecFormat[ctx_.dev.MultiChannelDmd ? ch : 0],
                                                        ctx_.dev.MultiChannelDmd);
    }
    mView->setEnabled(!iqRecording);
    mSpectr->setEnabled(!recording);
    mPanorama->setEnabled(!recording);
    recordingLocksConfig_ = recording;
    updateConfigMenu();
    if (recording && ArdynHW() && ArdynHW()->RecFormat[0] < 3) {
        const QSignalBlocker block(cbRecBufSize);
        cbRecBufSize->setCurrentIndex(0);
    }
    if (!recording)
        cbRecSourceChange(cbRecSource->currentIndex());
}

void TfmMain::bRecStartClick() {
    TArdynHWClass* hw = ArdynHW();
    if (!hw || !recording_ || recording_->stopping())
        return;
    const bool replaceAllowed = std::exchange(replaceRecordingFilesOnce_, false);
    bRecStart->setEnabled(false);
    // The recording goes to the name the page shows, Enter pressed or not.
    windowSettings_.RecFileName = edRecFileName->text().trimmed();
    TRecordingControl::Page page;
    page.recFileName = recordFileName();
    page.ipAddress = edIPAddr->text();
    page.delayedWrite = IQSigPackMode;
    page.delayedSizeIndex = ComboBox3->currentIndex();
    page.hardware = boardTypeText(ctx_.Strings, ctx_.dev.DeviceTypeCode) + QStringLiteral(" serial ") +
                    (BoardSerial.isEmpty() ? QString::number(ctx_.launch.CmdLineParam.DevSN) : BoardSerial);
    // Only regular files are recorded (asked before anything else).
    if (const QString file = recording_->notRegularFile(page); !file.isEmpty()) {
        showError(ctx_.messages(), ctx_.Strings.ownText(TOwnText::NotARegularFile).arg(file));
        bRecStart->setEnabled(true);
        return;
    }
    // An earlier recording is never replaced without the operator's yes; the
    // question's default is No.
    if (const QStringList existing = recording_->existingFiles(page); !existing.isEmpty() && !replaceAllowed &&
        !askYesNo(ctx_.messages(), MsgKind::Confirmation,
                  ctx_.Strings.ownText(TOwnText::RecordingFilesExist).arg(existing.join(QLatin1Char('\n'))),
                  MsgAnswer::No)) {
        bRecStart->setEnabled(true);
        return;
    }
    lockRecordingControls(true);
    edRec->setText(recordedSizeText(0));
    recordingQueueBudget()->resetHighWater();
    edRec->setToolTip(queueText());
    const auto result = recording_->start(page, [] { QCoreApplication::processEvents(); });
    if (result != TRecordingControl::StartResult::Started) {
        lockRecordingControls(false);
        return;
    }
    RecStarted = recording_->RecStarted();
    m_sharedMemConnected = recording_->m_sharedMemConnected;
    recordedBefore_ = 0;
    recordedClock_.start();
    SyncTimer1->start();
    if (recording_->adcRecording())
        SyncTimer2->start();
    emit recordingChanged(true);
}

void TfmMain::bRecStopClick() {
    // Stop is a state: pressed again while it runs (from a modal loop), it
    // does nothing.
    if (!recording_ || recording_->stopping())
        return;
    if (!ctx_.launch.DemoMode) {
        SyncTimer1->stop();
        SyncTimer2->stop();
    }
    SyncTimer1Timer(); // the last size before the counts start again
    TRecordingControl::StopReport report;
    {
        // What the queues still hold and a delayed write's memory go to their
        // files now, within the stop's bound; the window shows how far it
        // got. A termination request that comes meanwhile closes the window
        // only after it is written. The capture threads' calls wait while
        // the dialog's loop runs.
        const TModalScope saving;
        std::unique_ptr<QProgressDialog> progress;
        recording_->flushProgress = [this, &progress](const QString& label, int percent) {
            if (!progress) {
                progress = std::make_unique<QProgressDialog>(label, QString(), 0, 100, this);
                progress->setWindowModality(Qt::WindowModal);
                progress->setMinimumDuration(500);
            }
            progress->setLabelText(label);
            progress->setValue(percent);
        };
        report = recording_->stop([] { QCoreApplication::processEvents(); });
        recording_->flushProgress = nullptr;
    }
    SyncTimer1Timer(); // what the delayed write's file took
    m_sharedMemConnected = recording_->m_sharedMemConnected;
    const bool wasRunning = RecStarted;
    RecStarted = false;
    lockRecordingControls(false);
    // Why it ended, once, after the stop.
    for (const TRecordingControl::StopReport::Failed& f : report.failures)
        reportRecordingFailure(f.why, f.error, f.file);
    if (wasRunning)
        emit recordingChanged(false);
}

void TfmMain::SyncTimer1Timer() {
    if (!recording_ || !ArdynHW())
        return;
    const std::uint8_t c = ArdynHW()->currentChannel();
    const std::int64_t size = recording_->recordedSize(c);
    const std::uint64_t lost = recording_->lostBuffers(c);
    edRec->setText(recordedSizeText(static_cast<std::uint64_t>(std::max<std::int64_t>(size, 0))) +
                   QStringLiteral(", ") + ctx_.Strings.ownText(TOwnText::LostBuffers).arg(lost));
    // How long the disk lasts at the rate of the last seconds.
    if (ArdynHW()->RecDest != rdFile || recordedClock_.elapsed() < 2000) {
        if (recordedClock_.elapsed() >= 2000)
            edRec->setToolTip(queueText());
        return;
    }
    const double seconds = static_cast<double>(recordedClock_.restart()) / 1000.0;
    const double rate = static_cast<double>(size - recordedBefore_) / seconds;
    recordedBefore_ = size;
    const auto free =
        TRecordFile::freeBytes(TRecordingControl::channelFileName(recordFileName(), c, ctx_.dev.MultiChannelDmd));
    if (rate > 0 && free) {
        const double room = static_cast<double>(*free) - static_cast<double>(TRecordingControl::kDiskMargin);
        edRec->setToolTip(ctx_.Strings.ownText(TOwnText::DiskTimeLeft)
                              .arg(durationText(ctx_.Strings, static_cast<std::int64_t>(std::max(0.0, room / rate)))) +
                          QLatin1Char('\n') + queueText());
    } else {
        edRec->setToolTip(queueText());
    }
}

QString TfmMain::queueText() const {
    const TQueueBudget& queue = *recordingQueueBudget();
    return ctx_.Strings.ownText(TOwnText::RecordQueueState)
        .arg(queue.used() >> 20)
        .arg(queue.limit() >> 20)
        .arg(queue.highWater() >> 20);
}

void TfmMain::recordingFailed(TBufferRecorder::Failure, int, const QString&) {
    // A destination failed: the whole recording stops; Stop says why.
    if (RecStarted && recording_ && !recording_->stopping())
        bRecStopClick();
}

void TfmMain::reportRecordingFailure(TBufferRecorder::Failure why, int error, const QString& failedFile) {
    const TStringsClass& s = ctx_.Strings;
    // The file of the channel whose recording failed (the current
    // channel's when the thread cannot say).
    const QString file = failedFile.isEmpty() ? TRecordingControl::channelFileName(
                                                    recordFileName(), ArdynHW() ? ArdynHW()->currentChannel() : 0,
                                                    ctx_.dev.MultiChannelDmd)
                                              : failedFile;
    switch (why) {
    case TBufferRecorder::Failure::None:
        break;
    case TBufferRecorder::Failure::DiskLow: {
        const auto free = TRecordFile::freeBytes(file);
        showError(ctx_.messages(), s.ownText(TOwnText::DiskFullStopped).arg(free ? (*free >> 20) : 0));
        break;
    }
    case TBufferRecorder::Failure::FileOpen:
        showError(ctx_.messages(), s.GetStringByNum(22));
        break;
    case TBufferRecorder::Failure::GivenUp:
        showError(ctx_.messages(),
                  s.ownText(TOwnText::RecordingGivenUp).arg(file).arg(TRecordingControl::kStopLimit.count()));
        break;
    case TBufferRecorder::Failure::SharedMemoryGone:
        showError(ctx_.messages(), s.ownText(TOwnText::SharedMemoryShrank));
        break;
    default:
        showError(ctx_.messages(),
                  s.ownText(TOwnText::RecordFileFailed).arg(file, QString::fromLocal8Bit(std::strerror(error))));
        break;
    }
}

} // namespace ardyn
