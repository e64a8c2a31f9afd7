#pragma once

// The SigMF metadata beside an IQ recording: what a signal tool needs to
// read the file as it is, which stays byte for byte the board's buffers.
//
// Names: a data file named <base>.sigmf-data is a SigMF recording of its
// own, its sidecar <base>.sigmf-meta without core:dataset (readers such as
// inspectrum find the pair by its base name); any other data name <name>
// gets <name>.sigmf-meta, which names the data in core:dataset.

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <cstdint>

namespace ardyn {

struct TSigmfInfo {
    bool sixteenBit = true;   // IQ 16-bit (ci16_le) or IQ 8-bit (ci8)
    double sampleRateHz = 0;  // two samples per symbol of the channel's clock
    double symbolRateHz = 0;  // the channel's: each burst's band (0: not known, no band given)
    double frequencyHz = 0;   // the channel's carrier
    QDateTime start;          // the recording's start (UTC): the time of its first sample
    QString hardware;         // board type and serial
    QString recorder;         // this console and its version
    QString dataset;          // the data file's name when it is not <base>.sigmf-data
    QString sha512;           // of the data file, hex; empty: not known
    QString note;             // what the recorder could not know, added to the description
    bool burstAnnotations = false; // annotations carry the console's burst keys
};

// Where the data continue the board's stream: from sample sampleStart of the
// file on, they are the board's sample globalIndex (counted from the
// recording's first, lost samples included).
struct TSigmfSegment {
    std::uint64_t sampleStart = 0;
    std::uint64_t globalIndex = 0;
};

// The namespace of the console's own annotation keys (declared in
// core:extensions when used), and the version of their meaning.
inline constexpr const char* kSigmfExtension = "ardyn";
inline constexpr const char* kSigmfExtensionVersion = "1.2.0";

// The SigMF core version the sidecar follows.
inline constexpr const char* kSigmfVersion = "1.2.0";

// The extension of a SigMF recording's data, and of its sidecar.
inline constexpr const char* kSigmfDataSuffix = ".sigmf-data";
inline constexpr const char* kSigmfMetaSuffix = ".sigmf-meta";

// The sidecar's name beside a data file (the names rule above).
QString sigmfMetaFileName(const QString& dataFile);
// What core:dataset says for a data file: its name, or nothing for a
// <base>.sigmf-data (the pair's own name).
QString sigmfDatasetName(const QString& dataFile);

// The "global" object of the document.
QByteArray sigmfGlobalJson(const TSigmfInfo& info);
// One capture segment: its start in the file and in the board's stream,
// the carrier, and the time of its first sample.
QByteArray sigmfSegmentJson(const TSigmfInfo& info, const TSigmfSegment& segment);
// The time of the board's sample globalIndex: the recording's start plus
// globalIndex / the sample rate, ISO 8601 in UTC to the microsecond.
QString sigmfDatetime(const QDateTime& start, std::uint64_t globalIndex, double sampleRateHz);

// Bytes of one sample of the datatype.
inline int sigmfSampleBytes(bool sixteenBit) {
    return sixteenBit ? 4 : 2;
}

} // namespace ardyn
