#pragma once

// Configuration and unique-word files of the opened board. A configuration
// file holds every operator setting: tuning, gain control, recording,
// decoder and display settings, and the burst formats. A unique-word file
// holds the burst formats of the current TDMA mode, for all channels or for
// one. Both are documents with the root element "ARDYN"; XML is read and
// written, INI files (any name not ending in ".xml") are read.

#include "config/ConfigXML.h"

#include <QString>

#include <cstdint>
#include <map>

namespace ardyn {

class AppContext;
class TArdynHWClass;
class TDECClass;
struct TWindowSettings;

class TStoregeClass {
public:
    // Keeps the controller and loads the start-up configuration: the launch
    // file when one was named, else ProgramFolder + "Config<device>.xml". A
    // file that cannot be read, or a launch file that does not exist, is
    // reported and the defaults are loaded.
    TStoregeClass(AppContext& ctx, TArdynHWClass& ArdynHWObject, TDECClass& decoder,
                  TWindowSettings& windows);

    // Each throws TConfigError when the file cannot be read or written. A
    // save over a file that is not a readable document keeps that file
    // beside the new one and returns the name it was kept under (empty when
    // the file was sound; see TConfigXML::EndWrite).
    void LoadConfig(const QString& FileName_ini);
    QString SaveConfig(const QString& FileName_ini);
    void LoadUWConfig(const QString& FileName_ini, bool allChannels);
    QString SaveUWConfig(const QString& FileName_ini, bool allChannels);

    // The start-up configuration of a device: ProgramFolder + "Config<n>.xml".
    static QString configPathOf(const QString& programFolder, std::uint8_t device);
    // True when a file is read as XML (its extension is ".xml", case-sensitively).
    static bool readsAsXml(const QString& fileName);
    // Whether a file is a configuration of the console (read as LoadConfig
    // reads it, with its demodulator section); false for what cannot be read.
    static bool isConfiguration(const QString& fileName);

private:
    void keepWithinRanges();

public:

    QString IniFileName;

private:
    void readConfig(TConfigXML& doc);
    void readUW(TConfigXML& doc, bool allChannels);
    void writeConfig(TConfigXML& doc);
    void writeUW(TConfigXML& doc, bool allChannels);
    void openForReading(TConfigXML& doc, const QString& fileName);

    // Values of the keys that the current mode takes in its own way, as the
    // last load read them (node/key -> value), written back by saves while
    // the session left them alone.
    std::map<QString, std::int32_t> raws_;

    AppContext& ctx_;
    TArdynHWClass& hw_;
    TDECClass& dec_;
    TWindowSettings& windows_;
};

} // namespace ardyn
