#pragma once

// Recording control: starting and stopping the recording of the checked
// channels, in the order the board and the capture threads need, with the
// board settings of each format. The recording page's widgets and timers
// stay with the window; this is what runs behind its Start and Stop.

#include "capture/BufferRecorder.h"
#include "signal/BurstMarks.h"

#include <QString>
#include <QStringList>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace ardyn {

class AppContext;
class TArdynHWClass;
class TNetworkManager;
class TRWThread_DMD;
class TRWThread_IQ;
class TarvoLibrary;

class TRecordingControl {
public:
    struct Threads {
        TRWThread_IQ* iq = nullptr;
        std::array<TRWThread_DMD*, 8> dmd{};
    };
    // What the recording page holds when Start is pressed.
    struct Page {
        QString recFileName;
        QString ipAddress;
        bool delayedWrite = false; // IQSigPackMode
        int delayedSizeIndex = 0;  // ComboBox3
        QString hardware;          // board type and serial, for the IQ files' metadata
    };
    enum class StartResult {
        Refused,      // nothing started (its message was shown)
        Started,
        StoppedAgain, // it began, then a channel's file could not be made: stopped again
    };

    TRecordingControl(AppContext& ctx, TArdynHWClass& hw, TNetworkManager& network, const TarvoLibrary& tarvo,
                      Threads threads);

    // The files a file recording started now would replace (each channel's
    // data file and a SigMF sidecar beside it), those that exist.
    QStringList existingFiles(const Page& page) const;
    // The channels a start records: the checked ones with one data channel
    // per channel, else channel 0.
    std::vector<std::uint8_t> channelsToRecord() const;
    // The channel a recording of channelsToRecord()'s index holds: the index
    // itself with one data channel per channel; else the channel that was
    // current when it started (the board's one data channel follows it).
    std::uint8_t recordedChannel(std::uint8_t index) const;
    // The first file a file recording started now would write that is not a
    // regular file (a FIFO, a device, a socket: it would block or never
    // end); empty when there is none.
    QString notRegularFile(const Page& page) const;
    // Whether the delayed write takes a channel's recording of this format.
    static bool delayedWriteApplies(const Page& page, std::uint8_t format, bool multiChannelDmd, bool toFile);
    // Start: from the network connection to the channels' recording. wait()
    // is called while the network connections are awaited.
    StartResult start(const Page& page, const std::function<void()>& wait = {});
    // What Stop found, for the window to say once the recording has ended.
    struct StopReport {
        struct Failed {
            std::uint8_t channel = 0;
            TBufferRecorder::Failure why = TBufferRecorder::Failure::None;
            int error = 0;
            QString file;
        };
        std::vector<Failed> failures; // recordings a failure ended (while recording or while stopping)
    };
    // The most a Stop takes to write what the queues and a delayed write's
    // memory still hold, whatever the destinations do; a file whose write
    // has not returned by then is given up (its buffers counted lost).
    static constexpr std::chrono::seconds kStopLimit = TBufferRecorder::kCloseLimit;
    // Stop: the threads' recordings end, the board's data stop, every
    // recorder's queue and a delayed write's memory are written at once
    // (within kStopLimit), shared memory is disconnected, the recorded and
    // lost counts go to the event log. Stop is a state: while it runs, the
    // capture threads' calls onto the user-interface thread wait (a modal
    // loop that shows the progress runs none of them) and a second Stop does
    // nothing. Failures are not shown here: the report lists them.
    StopReport stop(const std::function<void()>& wait = {});
    bool stopping() const { return stopping_; }
    // Told while Stop writes what is still queued or what a delayed write's
    // memory holds (what is written where, 0..100), so the window can show
    // how far it got.
    std::function<void(const QString& label, int percent)> flushProgress;

    bool RecStarted() const { return recStarted_; }
    // The IQ recording is of the ADC format: SetIQChannel(0, 0) is repeated.
    bool adcRecording() const { return adcRecording_; }
    std::array<bool, 8> m_sharedMemConnected{};

    // What the recorded-size readout shows for the current channel: its
    // recorded bytes and the buffers lost on the way.
    std::int64_t recordedSize(std::uint8_t channel) const;
    std::uint64_t lostBuffers(std::uint8_t channel) const;
    // What a channel's recording held when it was last stopped (the
    // recorded size starts again at Stop).
    std::int64_t stoppedSize(std::uint8_t channel) const;

    // "rec.bin" gives "rec_ch1.bin" for channel 0 with one data channel per
    // channel (per-channel mode), "rec" gives "rec_ch1"; otherwise the name.
    static QString channelFileName(const QString& recFileName, int channel, bool multiChannelDmd);
    // The event log's count of lost buffers: "1 buffer", "0 buffers", "2 buffers".
    static QString lostBuffersCount(std::uint64_t lost);
    // The recording's name for a format: I/Q 8 and 16 bit recordings are
    // SigMF recordings, whose data file ends in ".sigmf-data" (its sidecar
    // then ends in ".sigmf-meta", as SigMF readers look for it); the other
    // formats' default extension is ".bit". A name with the other one of
    // these two extensions takes the format's; any other name stays.
    static QString fileNameForFormat(const QString& name, std::uint8_t format);
    // Formats that go through the IQ thread: 0, 1, 2, and 4 without per-channel mode.
    static bool isIqFormat(std::uint8_t format, bool multiChannelDmd);
    // The delayed write's memory for ComboBox3's index: 1, 32, 128, 256, 512 MiB.
    static std::int64_t delayedWriteSize(int index);
    // Free space a file recording keeps on its disk.
    static constexpr std::uint64_t kDiskMargin = 64ull << 20;
    // The IQ ring must hold at least this much of a recording: a capture
    // thread held up longer (a busy machine) would find it overwritten.
    static constexpr std::chrono::milliseconds kShortestIqRing{50};
    // With one data channel per channel the IQ ring has 128 KiB buffers
    // unless an ADC recording asks for the large ones; an IQ format whose
    // rate would run through such a ring of `buffers` in less than
    // kShortestIqRing takes the large ones too.
    static bool iqRingTooShort(std::uint8_t format, double clockKHz, std::uint32_t buffers);

private:
    bool startChannel(std::uint8_t ch, const Page& page, bool toFile);
    void applyFormat(std::uint8_t ch, std::uint8_t format);
    void logCounts();
    // The burst marks of an IQ format in the current mode (none for IQ 8 bit).
    std::optional<TBurstMarks> burstMarks(std::uint8_t format) const;
    // The SigMF annotations' label of a channel's bursts ("DirectWay ch1").
    QString burstLabel(std::uint8_t channel) const;
    std::uint32_t buffersPerRing() const;
    // The recorder of the stream a channel's recording uses (none while the
    // channel does not record in per-channel mode).
    TBufferRecorder* recorderOf(std::uint8_t channel) const;

    AppContext& ctx_;
    TArdynHWClass& hw_;
    TNetworkManager& network_;
    const TarvoLibrary& tarvo_;
    Threads threads_;
    bool recStarted_ = false;
    bool stopping_ = false;
    bool adcRecording_ = false;
    std::array<std::int64_t, 8> stoppedSize_{};
    std::uint8_t iqChannel_ = 0; // the channel whose recording the IQ thread makes
    std::uint8_t currentAtStart_ = 0;
    bool iqRecorded_ = false;    // the IQ thread made a recording since the last Stop
    std::array<bool, 8> dmdRecorded_{};
};

} // namespace ardyn
