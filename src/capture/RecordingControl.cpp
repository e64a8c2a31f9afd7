/*
 * Runs a recording from start to stop, for one IQ thread and up to eight decoder threads. start()
 * first refuses what cannot work (no channel, no connection, bad file, no room), then sizes the
 * board's buffers and lets startChannel() arm each channel: a TRecordOrder goes to the thread's
 * recorder, Go is set, and only then is the board channel switched on. stop() goes the other way:
 * Go off, board off, queues drained within one time limit, then failures, sizes and log.
 * recStarted_, iqRecorded_ and dmdRecorded_ carry what was really started from one to the other,
 * so stop() can also clean up a start that failed half-way. The small helpers decide names,
 * formats and sizes, and both the checks and the real start use them so that they agree.
 */
#include "capture/RecordingControl.h"

#include "app/AppContext.h"
#include "capture/DMDRWThreadUnit.h"
#include "capture/DelayedWrite.h"
#include "capture/IQRWThreadUnit.h"
#include "capture/NetworkManager.h"
#include "capture/RecordFile.h"
#include "capture/SigmfMeta.h"
#include "capture/SigmfRecording.h"
#include "device/ArdynHWClass.h"
#include "device/TarvoLibrary.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstring>
#include <new>
#include <thread>

namespace ardyn {

namespace {

// The IQ channel record of each IQ-type format: Format and StartStop.
struct IqFormat {
    // Both values go unchanged into hw_.IQChannel when a channel starts.
    std::uint8_t format;
    std::uint8_t startStop;
};
// Called only for formats that isIqFormat() accepts, so the default case is met by format 4 of a
// single-channel device.
IqFormat iqFormatOf(std::uint8_t recFormat) {
    switch (recFormat) {
    case 0:
        return {2, 1}; // ADC 16-bit
    case 1:
        return {0, 0}; // IQ 8-bit
    case 2:
        return {1, 0}; // IQ 16-bit
    default:
        return {4, 0}; // debug
    }
}

// Rounds down to whole MiB for the messages: 1,572,864 bytes (1.5 MiB) shows as 1.
std::uint64_t megabytes(std::uint64_t bytes) {
    return bytes >> 20;
}

} // namespace

TRecordingControl::TRecordingControl(AppContext& ctx, TArdynHWClass& hw, TNetworkManager& network,
                                     const TarvoLibrary& tarvo, Threads threads)
    : ctx_(ctx), hw_(hw), network_(network), tarvo_(tarvo), threads_(threads) {}

// The channel counts from 0, the mark in the name from 1: "/data/run.bit" with channel 2 gives
// "/data/run_ch3.bit". A single-channel device keeps the name as given.
QString TRecordingControl::channelFileName(const QString& recFileName, int channel, bool multiChannelDmd) {
    if (!multiChannelDmd)
        return recFileName;
    const QString mark = QStringLiteral("_ch") + QString::number(channel + 1);
    // The extension: from the last "." of the file-name part.
    const qsizetype slash = recFileName.lastIndexOf(QLatin1Char('/'));
    // A dot in a folder name is no extension: in "/a.b/run" the last dot (2) lies before the last
    // slash (4), so the mark is appended, "/a.b/run_ch1". With neither in the name both are -1 and
    // the mark is appended too.
    const qsizetype dot = recFileName.lastIndexOf(QLatin1Char('.'));
    if (dot <= slash)
        return recFileName + mark;
    const QString extension = recFileName.mid(dot);
    // The search starts after the last slash, so the same text in a folder name is never split.
    // The mark goes before the first match in the file-name part: "a.bit.bit" becomes
    // "a_ch1.bit.bit".
    const qsizetype first = recFileName.indexOf(extension, slash + 1);
    return recFileName.left(first) + mark + recFileName.mid(first);
}

// Swaps the two known endings when the format changes between IQ samples and the rest; a name with
// neither ending stays as the user typed it. The comparison is case-sensitive, so "RUN.BIT" is not
// changed.
QString TRecordingControl::fileNameForFormat(const QString& name, std::uint8_t format) {
    // As SigMF readers match the data's extension: exactly.
    static const QString sigmf = QString::fromLatin1(kSigmfDataSuffix);
    static const QString bits = QStringLiteral(".bit");
    // Narrower than isIqFormat(): ADC data (format 0) passes through the IQ thread but gets no
    // SigMF name, just as startChannel() writes no sidecar for it.
    const bool iq = format == 1 || format == 2;
    if (iq && name.endsWith(bits))
        return name.left(name.size() - bits.size()) + sigmf;
    if (!iq && name.endsWith(sigmf))
        return name.left(name.size() - sigmf.size()) + bits;
    return name;
}

// Decides which thread records: true for the IQ thread, false for a decoder thread. Format 4
// depends on the device: IQ thread on a single-channel one, the channel's decoder thread on a
// multi-channel one.
bool TRecordingControl::isIqFormat(std::uint8_t format, bool multiChannelDmd) {
    return format <= 2 || (format == 4 && !multiChannelDmd);
}

// The choices are 1, 32, 128, 256 and 512 MiB. An index out of range takes the nearest end: -1
// gives 1 MiB, 9 gives 512 MiB.
std::int64_t TRecordingControl::delayedWriteSize(int index) {
    static const std::int64_t sizes[] = {0x100000, 0x2000000, 0x8000000, 0x10000000, 0x20000000};
    return sizes[std::clamp(index, 0, 4)];
}

std::optional<TBurstMarks> TRecordingControl::burstMarks(std::uint8_t format) const {
    if (format != 2)
        return std::nullopt; // IQ 8 bit carries no burst marks
    return burstMarksOf(ctx_.dev.CurrentTdmaMode, ctx_.dev.DeviceTypeCode);
}

QString TRecordingControl::burstLabel(std::uint8_t channel) const {
    static const char* const modes[] = {"MCH", "SkyWAN", "DirectWay", "iDirect", "A-TDMA"};
    // The unsigned cast lets one comparison cover both ends: a negative mode would turn into a
    // huge value and get the plain "TDMA" instead of reading outside the table.
    const auto mode = static_cast<std::size_t>(ctx_.dev.CurrentTdmaMode);
    return QString::fromLatin1(mode < 5 ? modes[mode] : "TDMA") + QStringLiteral(" ch") + QString::number(channel + 1);
}

// Compares the time the driver's ring can hold with kShortestIqRing. Example: format 2 at 1000 kHz
// makes 8,000,000 bytes a second; 4 buffers of 131072 bytes are 524,288 bytes, so the ring holds
// about 66 ms.
bool TRecordingControl::iqRingTooShort(std::uint8_t format, double clockKHz, std::uint32_t buffers) {
    double bytesPerSecond = 0;
    if (format == 2)
        bytesPerSecond = 8 * clockKHz * 1000; // IQ 16 bit: two 32-bit samples a symbol
    else if (format == 1)
        bytesPerSecond = 4 * clockKHz * 1000;
    // Other formats and a clock of 0 end here with "long enough", which also keeps the division
    // below from dividing by zero.
    if (bytesPerSecond <= 0)
        return false;
    return buffers * 131072.0 / bytesPerSecond < kShortestIqRing.count() / 1000.0;
}

// A count of zero or below counts as 4 buffers, so the ring length computed from it is never zero.
std::uint32_t TRecordingControl::buffersPerRing() const {
    return ctx_.dev.DrvBufsPerChannel > 0 ? static_cast<std::uint32_t>(ctx_.dev.DrvBufsPerChannel) : 4u;
}

// Gives the channels in rising order. A single-channel device always yields slot 0, whatever is
// checked; a multi-channel one may yield an empty list, which start() refuses before it uses
// channels[0].
std::vector<std::uint8_t> TRecordingControl::channelsToRecord() const {
    const TDeviceState& dev = ctx_.dev;
    if (!dev.MultiChannelDmd)
        return {0};
    std::vector<std::uint8_t> channels;
    for (std::uint8_t ch = 0; ch < dev.ChannelCount && ch < 8; ++ch) {
        if (hw_.RecordEnabled[ch])
            channels.push_back(ch);
    }
    return channels;
}

// Shared by the disk-room check in start() and by startChannel(), so the room asked for and the
// memory really used follow the same rule. ADC data (format 0) is never delayed, though it is an
// IQ-type format.
bool TRecordingControl::delayedWriteApplies(const Page& page, std::uint8_t format, bool multiChannelDmd,
                                            bool toFile) {
    return page.delayedWrite && toFile && format != 0 && isIqFormat(format, multiChannelDmd);
}

// On a single-channel device the index is always slot 0, so the real channel is the one that was
// current when start() ran; selecting another channel during the recording does not change the
// answer.
std::uint8_t TRecordingControl::recordedChannel(std::uint8_t index) const {
    return ctx_.dev.MultiChannelDmd ? index : currentAtStart_;
}

// Gives the first name that cannot be used, or an empty string when all can. An empty file name
// also passes here; startChannel() turns it down.
QString TRecordingControl::notRegularFile(const Page& page) const {
    if (hw_.RecDest != rdFile || page.recFileName.isEmpty())
        return {};
    for (const std::uint8_t ch : channelsToRecord()) {
        const QString file = channelFileName(page.recFileName, ch, ctx_.dev.MultiChannelDmd);
        if (!TRecordFile::isRegularOrMissing(file))
            return file;
    }
    return {};
}

// The names a start would replace or delete. The sidecar is listed even when its data file is
// gone, because startChannel() removes it in any case.
QStringList TRecordingControl::existingFiles(const Page& page) const {
    QStringList files;
    if (hw_.RecDest != rdFile || page.recFileName.isEmpty())
        return files;
    for (const std::uint8_t ch : channelsToRecord()) {
        const QString data = channelFileName(page.recFileName, ch, ctx_.dev.MultiChannelDmd);
        for (const QString& file : {data, sigmfMetaFileName(data)}) {
            if (QFileInfo::exists(file) && !files.contains(file))
                files.append(file);
        }
    }
    return files;
}

// Refused is returned before recordingEnabled is set and before the board is touched. Past that
// point a failing channel goes through stop(), and the result is StoppedAgain.
TRecordingControl::StartResult TRecordingControl::start(const Page& page, const std::function<void()>& wait) {
    const TDeviceState& dev = ctx_.dev;
    const TStringsClass& s = ctx_.Strings;
    const bool multi = dev.MultiChannelDmd;
    const std::vector<std::uint8_t> channels = channelsToRecord();
    // Nothing to record: said before anything is prepared.
    if (channels.empty()) {
        showError(ctx_.messages(), s.ownText(TOwnText::NoChannelChecked));
        return StartResult::Refused;
    }
    // 2. The remote host's connections.
    if (hw_.RecDest == rdRemoteHost && !network_.startWriting(page.ipAddress.trimmed().toStdString(), wait)) {
        // startWriting() fails only when not one of the nine streams connected. The port range in
        // the message ends at the base port + 8, so 30000 gives 30000 to 30008.
        network_.stopWriting();
        // The message says where the console tried to connect.
        showError(ctx_.messages(), s.GetStringByNum(210) + s.ownText(TOwnText::ConnectionTarget)
                                                                .arg(page.ipAddress.trimmed())
                                                                .arg(network_.Getport())
                                                                .arg(network_.Getport() + TNetworkManager::kStreams - 1));
        return StartResult::Refused;
    }
    // 4. One IQ-type recording at most.
    if (multi) {
        // There is one IQ thread with one recorder, so two channels cannot share it. Format 4 is
        // not counted: on a multi-channel device it goes to the channel's decoder thread.
        const auto iqChannels = std::count_if(channels.begin(), channels.end(),
                                              [&](std::uint8_t ch) { return hw_.RecFormat[ch] <= 2; });
        if (iqChannels > 1) {
            showError(ctx_.messages(), s.GetStringByNum(195));
            return StartResult::Refused;
        }
    }
    // A file recording writes regular files: what else stands at a name (a
    // FIFO, a device, a socket) would block or never end.
    if (const QString file = notRegularFile(page); !file.isEmpty()) {
        showError(ctx_.messages(), s.ownText(TOwnText::NotARegularFile).arg(file));
        return StartResult::Refused;
    }
    // A file recording needs room on its disk; a delayed write room for all
    // its memory may hold besides.
    if (hw_.RecDest == rdFile && !ctx_.launch.DemoMode) {
        const bool delayed = std::any_of(channels.begin(), channels.end(), [&](std::uint8_t ch) {
            return delayedWriteApplies(page, hw_.RecFormat[multi ? ch : 0], multi, true);
        });
        // The delayed memory is written to the disk at the stop, so its full size is asked for
        // now: with index 1 the disk must have kDiskMargin plus 32 MiB free.
        const std::uint64_t delayedBytes = delayed ? static_cast<std::uint64_t>(delayedWriteSize(page.delayedSizeIndex)) : 0;
        // The first channel stands for all, since the channel files differ only in their mark and
        // lie in the same folder. When the free space cannot be read the start is not held up.
        const auto free = TRecordFile::freeBytes(channelFileName(page.recFileName, channels[0], multi));
        if (free && *free < kDiskMargin + delayedBytes) {
            if (delayed)
                showError(ctx_.messages(), s.ownText(TOwnText::DelayedWriteNoRoom)
                                               .arg(megabytes(delayedBytes + kDiskMargin))
                                               .arg(megabytes(*free)));
            else
                showError(ctx_.messages(), s.ownText(TOwnText::DiskTooFullToStart).arg(megabytes(*free)));
            return StartResult::Refused;
        }
    }
    // 5.
    currentAtStart_ = hw_.currentChannel();
    // Set before the demo return, so a demo counts as recording until stop() clears it.
    hw_.recordingEnabled = true;
    // Stays false in demo mode, where no thread is armed; stop() then writes no counts to the log.
    recStarted_ = false;
    adcRecording_ = false;
    // 6.
    if (ctx_.launch.DemoMode)
        return StartResult::Started;
    // 7. Buffer sizes.
    if (multi) {
        // One flag goes to the board for all channels, so a single channel that needs large
        // buffers switches them on for every one.
        bool large = false;
        for (std::uint8_t ch = 0; ch < dev.ChannelCount && ch < 8; ++ch)
            large = large || hw_.RecFormat[ch] == 0 ||
                    (hw_.RecordEnabled[ch] && iqRingTooShort(hw_.RecFormat[ch], hw_.ClockFreq[ch],
                                                             buffersPerRing()));
        hw_.SetBuffersSize(large, hw_.buffSize[0]);
        for (std::uint8_t ch = 0; ch < dev.ChannelCount && ch < 8; ++ch)
            hw_.SetBuffersSizeMulti(ch, hw_.buffSize[ch]);
    } else {
        // The same choice as isIqFormat() for a single-channel device: IQ-type formats get the
        // large buffers, decoder output the small ones.
        const std::uint8_t f = hw_.RecFormat[0];
        hw_.SetBuffersSize(f == 0 || f == 1 || f == 2 || f == 4, hw_.buffSize[0]);
    }
    // 8.
    hw_.StartMaster();
    // 9.
    for (const std::uint8_t ch : channels) {
        // startChannel() returns false only after it has called stop(), which also ends the
        // channels started before this one and clears recStarted_.
        if (!startChannel(ch, page, hw_.RecDest == rdFile))
            return recStarted_ ? StartResult::Started : StartResult::StoppedAgain;
    }
    return StartResult::Started;
}

// Arms one channel. False means the whole recording was stopped and the user told; true also
// covers a channel left out (no shared memory, no thread) while the others go on.
bool TRecordingControl::startChannel(std::uint8_t ch, const Page& page, bool toFile) {
    const TDeviceState& dev = ctx_.dev;
    const TStringsClass& s = ctx_.Strings;
    const bool multi = dev.MultiChannelDmd;
    const std::uint8_t format = hw_.RecFormat[multi ? ch : 0];
    const bool iq = isIqFormat(format, multi);
    QString fileName;
    // 1. The file, or the shared-memory channel.
    if (toFile) {
        fileName = channelFileName(page.recFileName, ch, multi);
        // Made here on the calling thread, so a bad path is found before any thread is armed for
        // this channel. stop() comes before the message, so nothing is still recording while it is
        // shown.
        if (page.recFileName.isEmpty() || !TRecordFile::createEmpty(fileName)) {
            stop();
            showError(ctx_.messages(), s.GetStringByNum(22));
            return false;
        }
        // A sidecar of an earlier recording never stays beside data it does
        // not describe; an IQ recording writes its own below.
        QFile::remove(sigmfMetaFileName(fileName));
    } else if (hw_.RecDest == rdSharedMemory) {
        const std::uint32_t blockSize = iq ? hw_.getCurrentIQBuffSz() : hw_.buffSize[ch];
        void* handle = nullptr;
        if (tarvo_.Connect2SharedMem(0, hw_.LibtarvoChannel[ch], blockSize, &handle) != 0) {
            m_sharedMemConnected[ch] = false;
            showError(ctx_.messages(), s.GetStringByNum(176));
            return true; // the other channels go on
        }
        hw_.MemHandle[ch] = handle;
        // Tells stop() to disconnect this channel. The handle itself reaches the recorder through
        // the order below.
        m_sharedMemConnected[ch] = true;
    }
    // 3. to 6.
    TRecordOrder order;
    order.dest = static_cast<TRecordDest>(hw_.RecDest);
    order.fileName = fileName;
    order.tarvoHandle = hw_.MemHandle[ch];
    order.diskMargin = kDiskMargin;
    if (iq && threads_.iq) {
        const IqFormat f = iqFormatOf(format);
        // Only filled in here; SetIQChannel() below passes it to the board once the thread has its
        // order.
        hw_.IQChannel.Master = 1;
        hw_.IQChannel.Format = f.format;
        hw_.IQChannel.StartStop = f.startStop;
        if (delayedWriteApplies(page, format, multi, toFile)) {
            // The memory is the stop size plus one IQ buffer, at least 1 MiB: index 1 gives 32 + 1
            // = 33 MiB as long as a buffer is no larger than 1 MiB.
            order.stopSize = delayedWriteSize(page.delayedSizeIndex);
            // Room for the buffer that crosses the stop size.
            const std::size_t capacity = static_cast<std::size_t>(order.stopSize) +
                                         std::max<std::size_t>(hw_.getCurrentIQBuffSz(), 1u << 20);
            // A plain new would throw when up to half a GiB is not to be had; this gives null, and
            // the user gets a message. The bytes are left uninitialised.
            order.memory = std::shared_ptr<std::uint8_t[]>(new (std::nothrow) std::uint8_t[capacity]);
            if (!order.memory) {
                stop();
                showError(ctx_.messages(), s.ownText(TOwnText::DelayedWriteNoMemory).arg(megabytes(capacity)));
                return false;
            }
            order.memoryCapacity = capacity;
            // Buffers go to memory instead of the file while recording; stop() takes them out with
            // takeDelayed() and writes them through a TDelayedFlushJob.
            order.toMemBuf = true;
            order.toFileBuf = false;
        }
        if (toFile && (format == 1 || format == 2)) {
            const std::uint8_t c = hw_.currentChannel();
            TSigmfInfo meta;
            meta.sixteenBit = format == 2;
            // Two samples a symbol, and kHz to Hz: a clock of 1000 kHz gives 2,000,000 samples and
            // 1,000,000 symbols a second.
            meta.sampleRateHz = 2 * hw_.ClockFreq[c] * 1000;
            meta.symbolRateHz = hw_.ClockFreq[c] * 1000;
            meta.frequencyHz = hw_.CarrFreq[c] * 1000;
            meta.start = QDateTime::currentDateTimeUtc();
            meta.hardware = page.hardware;
            meta.recorder = QStringLiteral("ardyn-console") + TStringsClass::versionText();
            // The bursts measured as the burst list measures them.
            std::optional<TBurstCollector::Setup> measure;
            // Without burst marks (IQ 8 bit, for one) measure stays empty and no burst measuring
            // is set up.
            if (const auto marks = burstMarks(format))
                measure = TSigmfRecording::measureSetup(*marks, hw_.ModKind[c], meta.symbolRateHz);
            order.sigmf =
                std::make_shared<TSigmfRecording>(fileName, meta, burstMarks(format), burstLabel(ch), measure);
            QString why;
            // A sidecar that cannot be written does not stop the recording; the data matters more,
            // and the log keeps the reason.
            if (!order.sigmf->begin(&why))
                ctx_.AppLog.Add(QStringLiteral("w"), QStringLiteral("RecordStart"), ch,
                                QStringLiteral("SigMF sidecar of %1 not written: %2").arg(fileName, why));
        }
        // The old figures are cleared before Go, so the new recording never adds to those of the
        // last one.
        threads_.iq->recorder().resetRecSize();
        threads_.iq->recorder().resetLost();
        threads_.iq->recorder().order(std::move(order));
        // The release store publishes the order and the cleared counts to a thread that reads Go
        // with acquire. It must stay after them and before the board is switched on, so the first
        // buffers find a recorder that is ready.
        threads_.iq->Go.store(true, std::memory_order_release);
        recStarted_ = true;
        iqRecorded_ = true;
        // Kept because the one IQ recorder does not tell its channel; stop() books its size and
        // failures under this number.
        iqChannel_ = ch;
        hw_.SetIQChannel(hw_.currentChannel(), 0);
        adcRecording_ = format == 0;
        return true;
    }
    TRWThread_DMD* dmd = threads_.dmd[multi ? ch : 0];
    // A channel without a thread is passed over without a message and leaves recStarted_ alone.
    if (!dmd)
        return true;
    dmdRecorded_[multi ? ch : 0] = true;
    dmd->recorder().resetLost();
    dmd->recorder().order(std::move(order));
    dmd->Go.store(true, std::memory_order_release);
    // A multi-channel device takes one control record per channel, a single-channel one the shared
    // DMDChannel. Either way the board is told last, after Go.
    if (multi) {
        TIDirDMDCtrl param{};
        param.format = static_cast<std::uint8_t>(format == 4 ? 3 : 2);
        param.transferEnable = 1;
        param.reverseBits = hw_.reverseDataBits[ch] ? 1 : 0;
        hw_.SetIDirDMDChannel(ch, param);
    } else {
        hw_.DMDChannel.Master = 1;
        hw_.SetDMDChannel();
    }
    recStarted_ = true;
    return true;
}

// Ends only the threads whose Go is set, so it serves a full recording, a start that failed
// half-way and a call with nothing running. Once stopping_ is set there is no early return, so the
// held calls are released and the flag cleared at the end.
TRecordingControl::StopReport TRecordingControl::stop(const std::function<void()>& wait) {
    StopReport report;
    if (stopping_)
        return report; // a Stop inside Stop (a modal loop's event) does nothing
    stopping_ = true;
    const TDeviceState& dev = ctx_.dev;
    // Taken now, because recStarted_ is cleared before the counts are logged.
    const bool wasRecording = recStarted_;
    stoppedSize_.fill(0);
    // The threads' calls onto this thread wait until the end: the progress
    // dialog's loop runs no report of theirs (a failure found meanwhile is in
    // the recorder and goes into this Stop's report).
    std::vector<TCaptureThread*> held;
    if (threads_.iq)
        held.push_back(threads_.iq);
    for (TRWThread_DMD* t : threads_.dmd)
        if (t)
            held.push_back(t);
    for (TCaptureThread* t : held)
        t->holdUiCalls(true);

    // The recorders that end now, with the channel each recorded.
    struct Ending {
        TBufferRecorder* recorder;
        std::uint8_t channel;
        TRWThread_DMD* dmd; // its thread, for a decoder recording
    };
    std::vector<Ending> endings;
    if (!ctx_.launch.DemoMode) {
        // 1. The board's data stop, the threads record no more.
        if (threads_.iq && threads_.iq->Go.load(std::memory_order_acquire)) {
            // Go is cleared before the board is stopped, so the thread takes no new buffers into a
            // recorder that is about to close.
            threads_.iq->Go.store(false, std::memory_order_release);
            hw_.IQChannel.Master = 0;
            hw_.SetIQChannel(hw_.currentChannel(), 0);
            hw_.StopMaster();
            endings.push_back({&threads_.iq->recorder(), iqChannel_, nullptr});
        }
        for (int ch = 0; ch < dev.DmdChannelCount && ch < 8; ++ch) {
            TRWThread_DMD* dmd = threads_.dmd[static_cast<std::size_t>(ch)];
            if (!dmd || !dmd->Go.load(std::memory_order_acquire))
                continue;
            dmd->Go.store(false, std::memory_order_release);
            hw_.StopMaster();
            dmd->stopOutput();
            endings.push_back({&dmd->recorder(), static_cast<std::uint8_t>(ch), dmd});
        }
        // 2. Every queue is written out at once, and a delayed write's memory
        // beside them, within one bound.
        for (const Ending& e : endings)
            e.recorder->beginClose();
        // One deadline for all recorders and the delayed write together, so the wait does not grow
        // with the number of channels.
        const auto deadline = std::chrono::steady_clock::now() + kStopLimit;
        std::unique_ptr<TDelayedFlushJob> delayedJob;
        const std::size_t iqSlot = iqChannel_ < 8 ? iqChannel_ : 0;
        // The IQ entry, when there is one, was pushed first and is the one without a dmd, so
        // looking at the front finds it.
        if (!endings.empty() && !endings.front().dmd && endings.front().recorder->idle()) {
            // An IQ recording whose queue holds nothing ends at once; a
            // delayed write's memory then goes to its file while the other
            // queues drain.
            TBufferRecorder& iq = *endings.front().recorder;
            // A null recorder marks the entry as ended; the loops below skip it and do not close
            // it twice.
            endings.front().recorder = nullptr;
            iq.endClose(deadline);
            if (TDelayedCapture capture = iq.takeDelayed(); !capture.empty())
                delayedJob = std::make_unique<TDelayedFlushJob>(std::move(capture));
            else
                stoppedSize_[iqSlot] = iq.recSize();
        }
        // The bytes waiting when the drain begins, the 100 % of the progress shown.
        std::size_t backlog = 0;
        for (const Ending& e : endings)
            if (e.recorder)
                backlog += e.recorder->queuedBytes();
        const QString queuedLabel = ctx_.Strings.ownText(TOwnText::WritingQueuedAll);
        const QString delayedLabel =
            delayedJob ? ctx_.Strings.ownText(TOwnText::SavingDelayedWrite).arg(delayedJob->fileName()) : QString();
        for (;;) {
            bool busy = delayedJob && !delayedJob->done();
            std::size_t left = 0;
            for (const Ending& e : endings) {
                if (e.recorder && !e.recorder->idle()) {
                    busy = true;
                    left += e.recorder->queuedBytes();
                }
            }
            // Leaves as soon as nothing is busy; at the deadline it leaves with queues still
            // filled, and endClose() below settles them.
            if (!busy || std::chrono::steady_clock::now() >= deadline)
                break;
            if (flushProgress) {
                // The delayed write is shown first, the queues after it. With a backlog of 40 MiB
                // and 10 MiB left the value is 100 - 25 = 75; the min() keeps it from going below
                // 0, and backlog > 0 avoids a division by zero.
                if (delayedJob && !delayedJob->done())
                    flushProgress(delayedLabel, delayedJob->percent());
                else if (backlog > 0)
                    flushProgress(queuedLabel, static_cast<int>(100 - std::min(left, backlog) * 100 / backlog));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // 3. What the time did not allow is counted lost; a write that has not
        // returned gives its file up.
        for (const Ending& e : endings) {
            if (!e.recorder)
                continue;
            e.recorder->endClose(deadline);
            if (e.dmd) {
                e.dmd->recordClosed();
                stoppedSize_[e.channel] = e.dmd->stoppedRecSize();
            } else {
                stoppedSize_[iqSlot] = e.recorder->recSize();
            }
        }
        if (delayedJob) {
            // delayedJob exists only when an IQ recording ended above, so threads_.iq is not null
            // here.
            TBufferRecorder& iq = threads_.iq->recorder();
            const TDelayedFlush flush = delayedJob->finish();
            // The recorder learns the result of the flush first; its size is read after that.
            iq.delayedFlushed(flush);
            stoppedSize_[iqSlot] = iq.recSize();
            // Running out of time is reported as ETIMEDOUT and goes before a write error, so a
            // flush gives at most one entry.
            if (flush.givenUp)
                report.failures.push_back({iqChannel_, TBufferRecorder::Failure::GivenUp, ETIMEDOUT,
                                           delayedJob->fileName()});
            else if (flush.error != 0)
                report.failures.push_back({iqChannel_, TBufferRecorder::Failure::FileWrite, flush.error,
                                           delayedJob->fileName()});
        }
        if (flushProgress && (backlog > 0 || delayedJob))
            flushProgress(delayedJob ? delayedLabel : queuedLabel, 100);
        // 4. Every failure of the recording, once.
        if (threads_.iq && iqRecorded_) {
            // Tested by iqRecorded_ and not by the endings, so a failure is still reported when
            // the thread's Go was already clear at this stop.
            const TBufferRecorder& iq = threads_.iq->recorder();
            if (iq.failure() != TBufferRecorder::Failure::None)
                report.failures.push_back({iqChannel_, iq.failure(), iq.failureErrno(), iq.fileName()});
        }
        for (const Ending& e : endings)
            if (e.dmd && e.recorder->failure() != TBufferRecorder::Failure::None)
                report.failures.push_back(
                    {e.channel, e.recorder->failure(), e.recorder->failureErrno(), e.recorder->fileName()});
        for (int ch = 0; ch < dev.DmdChannelCount && ch < 8; ++ch) {
            if (!m_sharedMemConnected[static_cast<std::size_t>(ch)])
                continue;
            // Done after the queues are closed, since the recorders write through these handles.
            // When it fails the flag stays set, and a later stop() tries again.
            if (tarvo_.DisconnectSharedMem(0, hw_.LibtarvoChannel[static_cast<std::size_t>(ch)]) != 0)
                showWarning(ctx_.messages(), ctx_.Strings.GetStringByNum(178));
            else
                m_sharedMemConnected[static_cast<std::size_t>(ch)] = false;
        }
    }
    hw_.SetBuffersSize(false, hw_.buffSize[0]);
    recStarted_ = false;
    adcRecording_ = false;
    hw_.recordingEnabled = false;
    // StopMaster() above halted the board's data for all; it is started again for iqConstEnabled,
    // which goes on without a recording.
    if (hw_.iqConstEnabled)
        hw_.StartMaster();
    // After endClose(), so what the recorders still had queued has been handed over before the
    // connections are closed.
    if (hw_.RecDest == rdRemoteHost)
        network_.stopWriting(wait);
    // The figures once every queue was written: what the files, the status
    // and the fleet say too.
    if (wasRecording)
        logCounts();
    // Cleared only now, because the failure report and logCounts() read these flags.
    iqRecorded_ = false;
    dmdRecorded_.fill(false);
    for (TCaptureThread* t : held)
        t->holdUiCalls(false);
    stopping_ = false;
    return report;
}

// The recorder whose figures belong to a channel, or null. A multi-channel device gives none for
// an unchecked channel; a single-channel one ignores the number and goes by the format in slot 0.
TBufferRecorder* TRecordingControl::recorderOf(std::uint8_t channel) const {
    const TDeviceState& dev = ctx_.dev;
    const auto dmd = [&](std::size_t ch) -> TBufferRecorder* {
        return threads_.dmd[ch] ? &threads_.dmd[ch]->recorder() : nullptr;
    };
    TBufferRecorder* iq = threads_.iq ? &threads_.iq->recorder() : nullptr;
    if (dev.MultiChannelDmd) {
        if (channel >= 8 || !hw_.RecordEnabled[channel])
            return nullptr;
        return hw_.RecFormat[channel] <= 2 ? iq : dmd(channel);
    }
    return hw_.RecFormat[0] == 3 ? dmd(0) : iq;
}

std::int64_t TRecordingControl::recordedSize(std::uint8_t channel) const {
    const TBufferRecorder* r = recorderOf(channel);
    return r ? r->recSize() : 0;
}

// The size found by the last stop(). It stays readable after the recorder was reset for the next
// recording; a channel past 7 gives 0.
std::int64_t TRecordingControl::stoppedSize(std::uint8_t channel) const {
    return channel < 8 ? stoppedSize_[channel] : 0;
}

QString TRecordingControl::lostBuffersCount(std::uint64_t lost) {
    return lost == 1 ? QStringLiteral("1 buffer") : QStringLiteral("%1 buffers").arg(lost);
}

std::uint64_t TRecordingControl::lostBuffers(std::uint8_t channel) const {
    const TBufferRecorder* r = recorderOf(channel);
    return r ? r->lost() : 0;
}

// Must run after stop() has filled stoppedSize_ and before it clears the recorded flags. The
// high-water mark is shifted to KiB: 2,097,152 bytes are logged as 2048.
void TRecordingControl::logCounts() {
    // Each channel that recorded: its bytes as the file, the status and the
    // fleet give them, and its losses by where they happened.
    const auto line = [&](const TBufferRecorder& r, int channel, std::int64_t bytes, const QString& what) {
        ctx_.AppLog.Add(QStringLiteral("i"), QStringLiteral("RecordStop"), channel,
                        QStringLiteral("%1%2 bytes recorded, %3 lost (%4 in the DMA ring, %5 by the queue, "
                                       "%6 by the destination), queue high-water %7 KiB")
                            .arg(what)
                            .arg(bytes)
                            .arg(lostBuffersCount(r.lost()))
                            .arg(r.ringLost())
                            .arg(r.queueDropped())
                            .arg(r.destinationLost())
                            .arg(r.queueHighWater() >> 10));
    };
    if (threads_.iq && iqRecorded_)
        line(threads_.iq->recorder(), iqChannel_, stoppedSize_[iqChannel_ < 8 ? iqChannel_ : 0],
             QStringLiteral("IQ stream: "));
    for (std::size_t ch = 0; ch < 8; ++ch) {
        TRWThread_DMD* dmd = threads_.dmd[ch];
        if (dmd && dmdRecorded_[ch])
            line(dmd->recorder(), static_cast<int>(ch), stoppedSize_[ch], QString());
    }
}

} // namespace ardyn
