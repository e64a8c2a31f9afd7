/*
 * Moves the program settings between an XML document and a TProgramSettings value. Reading begins
 * with the defaults, lays each key of the file over them and then brings bad numbers back into
 * range, so the caller gets a usable value even from a sparse file. Writing sends the fields out
 * under the same section and key names, leaving a few out under certain conditions. Both
 * directions work on a TConfigXML that lives for one call, opened with Config and then bracketed
 * by its Begin and End calls.
 */
#include "console_logic/ProgramSettings.h"

#include "config/ConfigXML.h"

#include <QLocale>

#include <algorithm>

namespace ardyn {

namespace {

// The reader and the writer share these section names, but each spells out the key names itself. A
// renamed key must change in both functions, or a saved value is no longer found.
const QString kRoot = QStringLiteral("ARDYN");
const QString kDefault = QStringLiteral("DefaultParameters");
const QString kOptions = QStringLiteral("Options");
const QString kNetwork = QStringLiteral("Network");
const QString kCounterSync = QStringLiteral("CounterSync");
const QString kRemote = QStringLiteral("Remote");
const QString kRecording = QStringLiteral("Recording");
const QString kFleet = QStringLiteral("Fleet");

// The position in this table is the numeric value of the TmTDMA enumerator, since both conversions
// cast between the two. A new text needs its place in the enumeration's order and a higher bound
// in both functions, which use a literal 5.
const char* const kModeTexts[] = {"TDMA", "TDMA-SW", "TDMA-DW", "TDMA-IDERECT", "A-TDMA"};

} // namespace

TmTDMA tdmaModeOfSettingText(const QString& text) {
    for (int i = 0; i < 5; ++i) {
        if (text == QLatin1String(kModeTexts[i]))
            return static_cast<TmTDMA>(i);
    }
    // The comparison is exact, so "tdma" in lower case also ends here.
    return tmMCH;
}

QString settingTextOfTdmaMode(TmTDMA mode) {
    // A mode valued 5 or more would index past the table, so it is written as the first text,
    // "TDMA", and reads back as the mode with value 0.
    return QString::fromLatin1(kModeTexts[mode < 5 ? mode : 0]);
}

TProgramSettings defaultProgramSettings() {
    TProgramSettings s;
    s.Language = QLocale::system().language() == QLocale::Russian ? 0 : 1;
    s.SignalPath = QStringLiteral("/usr/bin/inspectrum");
    s.BitFlowPath = QStringLiteral("/usr/bin/ghex");
    return s;
}

TProgramSettings readProgramSettings(const QString& path) {
    TProgramSettings s = defaultProgramSettings();
    TConfigXML doc;
    doc.Config(path, kRoot, false);
    doc.BeginRead();
    s.UseDefaultDev = doc.ReadBool(kDefault, QStringLiteral("UseDefault"), false);
    s.DefaultDevSerial = doc.ReadInteger(kDefault, QStringLiteral("SerialNumber"), 0);
    // A missing key and an unknown text differ: without the key the fallback "TDMA" gives the mode
    // with value 0, while a text outside the table gives tmMCH.
    s.DefaultTdmaMode = tdmaModeOfSettingText(doc.ReadString(kDefault, QStringLiteral("TDMAMode"), QStringLiteral("TDMA")));
    // 0 Russian, 1 English; any other value would select neither table (empty
    // boxes, a window half translated): the user's default language instead.
    const int language = doc.ReadInteger(kOptions, QStringLiteral("Language"), s.Language);
    // The test runs on the full integer, before the narrowing cast. Cast first, a stored 256 would
    // become 0 and pass as Russian.
    if (language == 0 || language == 1)
        s.Language = static_cast<std::uint8_t>(language);
    s.SignalPath = doc.ReadString(kOptions, QStringLiteral("SignalPath"), s.SignalPath);
    s.BitFlowPath = doc.ReadString(kOptions, QStringLiteral("BitFlowPath"), s.BitFlowPath);
    s.ShowClkWarnings = doc.ReadBool(kOptions, QStringLiteral("ShowClkWarnings"), true);
    s.NetworkMode = doc.ReadInteger(kNetwork, QStringLiteral("Mode"), 1);
    s.IPAddress = doc.ReadString(kNetwork, QStringLiteral("IPAddress"), QStringLiteral("127.0.0.1"));
    // The highest port kept below is 65527, because the streams use the port and the next 8: 65527
    // + 8 = 65535.
    s.Port = doc.ReadInteger(kNetwork, QStringLiteral("Port"), 30000);
    s.ConnectionTimeout = doc.ReadInteger(kNetwork, QStringLiteral("ConnectionTimeout"), 3);
    // Where the field itself is passed as the fallback, its default stands in TProgramSettings
    // alone. The literals in the calls above repeat defaults of that structure and have to be
    // changed along with it.
    s.BindAddress = doc.ReadString(kNetwork, QStringLiteral("BindAddress"), s.BindAddress);
    s.AllowedHosts = doc.ReadString(kNetwork, QStringLiteral("AllowedHosts"), s.AllowedHosts);
    s.SyncClockCommand = doc.ReadString(kCounterSync, QStringLiteral("ClockCommand"), s.SyncClockCommand);
    s.SyncNtpOnCommand = doc.ReadString(kCounterSync, QStringLiteral("NtpOnCommand"), s.SyncNtpOnCommand);
    s.SyncNtpOffCommand = doc.ReadString(kCounterSync, QStringLiteral("NtpOffCommand"), s.SyncNtpOffCommand);
    s.SyncAllowedServers = doc.ReadString(kCounterSync, QStringLiteral("AllowedServers"), s.SyncAllowedServers);
    s.SyncClientEnabled = doc.ReadBool(kCounterSync, QStringLiteral("ClientEnabled"), s.SyncClientEnabled);
    s.SyncClientPort = doc.ReadInteger(kCounterSync, QStringLiteral("ClientPort"), s.SyncClientPort);
    s.RemoteEnabled = doc.ReadBool(kRemote, QStringLiteral("Enabled"), s.RemoteEnabled);
    s.RemoteFolders = doc.ReadString(kRemote, QStringLiteral("Folders"), s.RemoteFolders);
    s.FleetServers = doc.ReadString(kFleet, QStringLiteral("Servers"), s.FleetServers);
    s.FleetStation = doc.ReadString(kFleet, QStringLiteral("Station"), s.FleetStation);
    s.FleetCredentials = doc.ReadString(kFleet, QStringLiteral("Credentials"), s.FleetCredentials);
    s.FleetNKey = doc.ReadString(kFleet, QStringLiteral("NKey"), s.FleetNKey);
    // A port or a time-out the options window would refuse is read as its
    // default, as a missing key is.
    if (s.Port < 1 || s.Port > 65527)
        s.Port = 30000;
    if (s.ConnectionTimeout < 1 || s.ConnectionTimeout > 600)
        s.ConnectionTimeout = 3;
    // The client uses a single port, so the whole range up to 65535 is open. The field already
    // holds the file's value here, so the default comes from a fresh settings object (30010).
    if (s.SyncClientPort < 1 || s.SyncClientPort > 65535)
        s.SyncClientPort = defaultProgramSettings().SyncClientPort;
    // Unlike the ports, a queue size out of range moves to the nearer limit instead of the
    // default: 2 becomes 8 and 10000 becomes 4096.
    s.RecordQueueMiB = std::clamp(doc.ReadInteger(kRecording, QStringLiteral("QueueMiB"), s.RecordQueueMiB),
                                  kMinRecordQueueMiB, kMaxRecordQueueMiB);
    doc.EndRead();
    return s;
}

// Values go out as they are held, without the reader's range checks: a port of 70000 would be
// stored and come back as 30000.
QString writeProgramSettings(const QString& path, const TProgramSettings& s) {
    TConfigXML doc;
    doc.Config(path, kRoot, false);
    doc.BeginWrite();
    if (s.UseDefaultDev) {
        doc.WriteInteger(kDefault, QStringLiteral("SerialNumber"), s.DefaultDevSerial);
        doc.WriteString(kDefault, QStringLiteral("TDMAMode"), settingTextOfTdmaMode(s.DefaultTdmaMode));
    }
    // With the default board chosen but a serial of 0, the two keys above are still written, yet
    // the flag is stored as false, so the next start reads no default board.
    doc.WriteBool(kDefault, QStringLiteral("UseDefault"), s.UseDefaultDev && s.DefaultDevSerial != 0);
    doc.WriteInteger(kOptions, QStringLiteral("Language"), s.Language);
    doc.WriteString(kOptions, QStringLiteral("SignalPath"), s.SignalPath);
    doc.WriteString(kOptions, QStringLiteral("BitFlowPath"), s.BitFlowPath);
    doc.WriteInteger(kNetwork, QStringLiteral("Mode"), s.NetworkMode);
    doc.WriteString(kNetwork, QStringLiteral("IPAddress"), s.IPAddress);
    doc.WriteInteger(kNetwork, QStringLiteral("Port"), s.Port);
    doc.WriteInteger(kNetwork, QStringLiteral("ConnectionTimeout"), s.ConnectionTimeout);
    doc.WriteString(kNetwork, QStringLiteral("BindAddress"), s.BindAddress);
    doc.WriteString(kNetwork, QStringLiteral("AllowedHosts"), s.AllowedHosts);
    doc.WriteBool(kOptions, QStringLiteral("ShowClkWarnings"), s.ShowClkWarnings);
    doc.WriteString(kCounterSync, QStringLiteral("ClockCommand"), s.SyncClockCommand);
    doc.WriteString(kCounterSync, QStringLiteral("NtpOnCommand"), s.SyncNtpOnCommand);
    doc.WriteString(kCounterSync, QStringLiteral("NtpOffCommand"), s.SyncNtpOffCommand);
    doc.WriteString(kCounterSync, QStringLiteral("AllowedServers"), s.SyncAllowedServers);
    doc.WriteBool(kCounterSync, QStringLiteral("ClientEnabled"), s.SyncClientEnabled);
    doc.WriteInteger(kCounterSync, QStringLiteral("ClientPort"), s.SyncClientPort);
    doc.WriteBool(kRemote, QStringLiteral("Enabled"), s.RemoteEnabled);
    // The folders are maintained by hand in the file, so an empty field leaves the key alone
    // instead of writing an empty one.
    if (!s.RemoteFolders.isEmpty())
        doc.WriteString(kRemote, QStringLiteral("Folders"), s.RemoteFolders);
    doc.WriteInteger(kRecording, QStringLiteral("QueueMiB"), s.RecordQueueMiB);
    doc.WriteString(kFleet, QStringLiteral("Servers"), s.FleetServers);
    doc.WriteString(kFleet, QStringLiteral("Station"), s.FleetStation);
    doc.WriteString(kFleet, QStringLiteral("Credentials"), s.FleetCredentials);
    doc.WriteString(kFleet, QStringLiteral("NKey"), s.FleetNKey);
    doc.EndWrite();
    return doc.KeptDamagedAs;
}

} // namespace ardyn
