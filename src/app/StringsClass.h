#pragma once

#include <QString>

#include <cstdint>

namespace ardyn {

// The console's own texts, beyond the numbered messages of the catalogue.
enum class TOwnText {
    DamagedFileKept,       // %1 the file, %2 where its damaged bytes were kept
    LaunchConfigMissing,   // %1 the configuration file named at launch
    NoBoardWithSerial,     // %1 the serial number asked for at launch
    NoBoardOfTypeAndIndex, // %1 the board type, %2 the index asked for at launch
    StatusReadFails,       // %1 the status of a failing status read (readout text)
    HelpMissing,           // %1 the help file
    HelpNotOpened,         // %1 the help file, %2 why
    ValueAboveFieldRange,  // after message 72 when the value is refused, not replaced
    DiskTooFullToStart,    // %1 MB free
    DiskFullStopped,       // %1 MB free
    DelayedWriteNoMemory,  // %1 MB asked for
    RecordFileFailed,      // %1 the file, %2 the system's reason
    SharedMemoryShrank,    // the shared-memory channel's ring shrank under the recording
    LostBuffers,           // %1 buffers lost (after the recorded size)
    DiskTimeLeft,          // %1 a duration (DurationMinutes, DurationHoursMinutes)
    SavingDelayedWrite,    // %1 the file
    NotAnInteger,          // %1 the text of a field that is not a whole number
    IDirRowsLeftOut,       // %1 rows of the iDirect table, %2 channel
    PacketLengthNotCalculated, // %1 the library's status
    NotAFloat,             // %1 the text of a field that is not a number
    PictureNotWritten,     // %1 the picture file
    PictureSaved,          // %1 the picture file (status line)
    DelayedWriteNoRoom,    // %1 MB the delayed write needs, %2 MB free
    NoChannelChecked,      // Start with no channel checked for recording
    RecordingFilesExist,   // %1 the files, one a line (a question)
    ExitWhileRecording,    // a question
    DurationMinutes,       // %1 minutes
    DurationHoursMinutes,  // %1 hours, %2 minutes
    NoCarrierLine,         // %1 dB: no line stands that far above the noise
    NoClockLines,          // %1 dB: no pair of clock lines symmetric about the carrier's line
    NoClockLinesAtMarkers, // %1 dB: the two markers point at no such pair
    ClockFoldUndecided,    // %1, %2 kHz the rates a pair of clock lines may be, %3 kHz the signal's width
    NoMarkerPeaks,         // %1 dB (panorama's auto marker)
    RemoteAnswersMessages, // the main window title's suffix
    HistogramLoaded,       // %1 channel, %2 threshold, %3 packet length (loaded to the board)
    HistogramKept,         // the same, kept in the A-TDMA options
    IqOutputOffBelow,      // %1 kHz: the displays' hint when the channel's clock is below it
    NotLockedNoEvm,        // the constellation's EVM readout while the channel is not locked
    ConnectionTarget,      // after message 210: %1 the host, %2 .. %3 the ports
    FieldOutOfRange,       // %1 the field, %2 the text, %3 .. %4 its range
    FieldNotAnAddress,     // %1 the field, %2 the text
    ShownBand,             // %1 MHz the panorama's zoom shows
    LimitTaken,            // after a range warning: the field holds the crossed limit
    WritingQueued,         // %1 the file: Stop writes what the recording queue still holds
    RecordQueueState,      // %1 MiB queued, %2 MiB the queue's depth, %3 MiB the most it held
    FileNotWritten,        // %1 the file, %2 the system's reason (the burst list's CSV)
    FieldNotServers,       // %1 the field, %2 the text: no server URLs of the fleet's bus
    FieldNotAName,         // %1 the field, %2 the text: no station name of the fleet's bus
    RecordingGivenUp,      // %1 the file, %2 seconds: a write did not return by the end of Stop
    WritingQueuedAll,      // Stop writes what the recording queues still hold
    NotARegularFile,       // %1 the file: a recording goes to regular files only
    DmaTableMismatch,      // %1 buffers of the driver's table, %2 the file's, %3 DMA channels, %4 buffers each
};

// The message catalogue: every text the console composes at run time, in
// Russian (language 0) and English (language 1). It answers in the language
// it is bound to; any other language value gives empty texts.
class TStringsClass {
public:
    explicit TStringsClass(const std::uint8_t& uiLanguage) : language_(uiLanguage) {}

    static constexpr int kMessageCount = 218; // message numbers 0 .. 217

    // Numbered message; empty for a number without a message.
    QString GetStringByNum(int Number) const;
    // The number of the catalogue message a shown text begins with (the
    // longest such message in the bound language); -1 for a text that begins
    // with none (a library's own text, one of the console's own texts).
    int numberOfText(const QString& text) const;
    // Network delivery status (0..5) and mode (1..3); empty otherwise.
    QString getNwStatusStr(int status) const;
    QString getNwModeStr(int mode) const;
    // One of the console's own texts in the bound language.
    QString ownText(TOwnText text) const;
    // Counter synchronisation stage (0..8); empty otherwise.
    QString getHWSyncStageStr(int stage) const;

    // Text of a library error code: Russian for language 0, English for any
    // other language; empty for a code without a text.
    static QString getLibErrorStr(std::int32_t code, int language);

    // Version text of the window titles, with its leading blank.
    static QString versionText() { return QStringLiteral(" v1.39"); }

private:
    QString pick(const char* russian, const char* english) const;

    const std::uint8_t& language_;
};

} // namespace ardyn
