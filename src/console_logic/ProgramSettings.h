#pragma once

// The program settings file "Config.xml" in the data folder: the default
// board, the interface language, the external viewers, the clock-warning
// option, the network delivery settings and the counter synchronisation's
// commands and allowed stations.

#include "app/Defines.h"

#include "capture/BufferRecorder.h"

#include <QString>

#include <cstdint>

namespace ardyn {

struct TProgramSettings {
    // DefaultParameters
    bool UseDefaultDev = false;
    std::int32_t DefaultDevSerial = 0;
    TmTDMA DefaultTdmaMode = tmMCH;
    // Options
    std::uint8_t Language = 0;
    QString SignalPath;
    QString BitFlowPath;
    bool ShowClkWarnings = true;
    // Network
    std::int32_t NetworkMode = 1;
    QString IPAddress = QStringLiteral("127.0.0.1");
    std::int32_t Port = 30000;
    std::int32_t ConnectionTimeout = 3;
    // Server mode: the address the data ports are bound to, and the receiving
    // hosts allowed to connect (IPv4 addresses separated by blanks or commas;
    // empty: any).
    QString BindAddress = QStringLiteral("0.0.0.0");
    QString AllowedHosts;
    // CounterSync: the commands that set the clock from a host (HOST is
    // replaced by it, as one argument) and switch this machine's time server
    // on and off, run without a shell; the synchronising stations allowed to
    // connect to this station's client port (addresses separated by blanks or
    // commas; empty: any).
    QString SyncClockCommand = QStringLiteral("sudo -n ntpdate -b -u HOST");
    QString SyncNtpOnCommand = QStringLiteral("sudo -n chronyc allow all");
    QString SyncNtpOffCommand = QStringLiteral("sudo -n chronyc deny all");
    QString SyncAllowedServers;
    // The counter synchronisation's client station: listening for a
    // synchronising station (the synchronisation window's "Enable"), and its port.
    bool SyncClientEnabled = false;
    std::int32_t SyncClientPort = 30010;
    // Remote: the control socket is served (also the launch parameter --remote).
    bool RemoteEnabled = false;
    // Fleet: the message bus's servers (nats:// or tls:// URLs separated by
    // commas; empty: the station is not part of a fleet), the station's name
    // in the bus's subjects (empty: the host's name), and the client's
    // credentials: a NATS user credentials file, or an NKey seed file with
    // the NKey's public key. Only the files' names stand here.
    QString FleetServers;
    QString FleetStation;
    QString FleetCredentials;
    QString FleetNKey;
    // Recording: the memory the capture threads' queues may hold together
    // while destinations catch up (MiB, kMinRecordQueueMiB .. kMaxRecordQueueMiB).
    std::int32_t RecordQueueMiB = kDefaultRecordQueueMiB;
    // Folders beyond the data folder's Data and Userconfig where a remote
    // client's recordings and configurations may lie, ";" between
    // (Remote/Folders; set at the station only, in the file).
    QString RemoteFolders;
};

constexpr std::int32_t kMinRecordQueueMiB = 8;
constexpr std::int32_t kMaxRecordQueueMiB = 4096;

// Reads every key (defaults for what is missing). A file that cannot be read
// throws TConfigError; the caller reports it and keeps the defaults.
TProgramSettings readProgramSettings(const QString& path);
// Writes the keys as the main window does when it closes: SerialNumber and
// TDMAMode only while the default board is used, UseDefault only with a serial.
// A file that is not a readable document is kept beside the new one: the
// name it was kept under is returned (empty when the file was sound).
QString writeProgramSettings(const QString& path, const TProgramSettings& s);

// The defaults of a fresh settings file: the language follows the system's
// (Russian when it is Russian, else English); the viewers are the Debian
// programs for IQ files and for bit streams.
TProgramSettings defaultProgramSettings();

// "TDMA", "TDMA-SW", "TDMA-DW", "TDMA-IDERECT", "A-TDMA"; anything else is MCH.
TmTDMA tdmaModeOfSettingText(const QString& text);
QString settingTextOfTdmaMode(TmTDMA mode);

} // namespace ardyn
