#pragma once

// The event log: a plain text file of timestamped lines with a type mark, a
// channel and a location, opened with a header describing the software, the
// operating system and the machine. The console creates it switched off; it
// is switched on only when ARDYN_DEBUG_LOG names a folder.

#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <mutex>

namespace ardyn {

class AppContext;

struct TSoftVersion {
    QString SoftwareName;
    QString SoftwareVersion;
    QString ardyndllversion;
    QString decoderdllversion;
    QString libtarvoversion;
};

class TLogger {
public:
    TLogger() = default;
    ~TLogger();
    TLogger(const TLogger&) = delete;
    TLogger& operator=(const TLogger&) = delete;

    // Switches the log on: creates LogDir (with parents) and the file
    // LogDir + "Debug_<yyyy.mm.dd_hh.nn.ss>.log" (emptied if it exists), and
    // writes the header. LogDir must end with '/'.
    void Enable(const QString& LogDir);
    // Writes one line while the log is on; nothing otherwise.
    void Add(const QString& MessageType, const QString& Location, std::int32_t Channel,
             const QString& DebugString);
    // Writes the closing line and switches the log off.
    void Disable();

    bool LogEnabled() const { return logEnabled_.load(); }
    // Path of the open (or last opened) file; empty before Enable.
    QString fileName() const;

    // The line Add writes, without its line end, for the given time text
    // ("dd.mm.yyyy hh.nn.ss.zzz").
    static QString formatLine(const QString& timeText, const QString& MessageType,
                              const QString& Location, std::int32_t Channel,
                              const QString& DebugString);

    TSoftVersion SoftwareVer;
    // The program path and its parameters, for the header; set by main.
    QStringList CommandLine;

private:
    void writeHeader();

    std::atomic<bool> logEnabled_{false};
    mutable std::mutex mutex_;
    int fd_ = -1;
    QString fileName_;
};

// The library error report: an error box "Error <code> in function
// <Location> : <text>" (Russian: "Ошибка <code> функции <Location> : <text>")
// and an "e" line in the event log with the code.
void ReportLibError(AppContext& ctx, std::int32_t errCode, const QString& Location);

} // namespace ardyn
