#pragma once

// The SigMF metadata beside an IQ recording ("<data file>.sigmf-meta"): what
// a signal tool needs to read the file as it is, which stays byte for byte
// the board's buffers.

#include <QDateTime>
#include <QString>

#include <cstdint>

namespace ardyn {

struct TSigmfInfo {
    bool sixteenBit = true;   // IQ 16-bit (ci16_le) or IQ 8-bit (ci8)
    double sampleRateHz = 0;  // two samples per symbol of the channel's clock
    double frequencyHz = 0;   // the channel's carrier
    QDateTime start;          // the recording's start (UTC)
    QString hardware;         // board type and serial
    QString recorder;         // this console and its version
    QString dataset;          // the data file's name (beside the sidecar)
    QString sha512;           // of the data file, hex; empty: not known
    bool burstAnnotations = false; // annotations carry the console's burst keys
};

// The namespace of the console's own annotation keys (declared in
// core:extensions when used): ardyn:peak_dbfs, ardyn:mean_dbfs, and for a
// measured burst ardyn:symbols, ardyn:power_dbfs, ardyn:mer_db,
// ardyn:evm_percent, ardyn:offset_hz.
inline constexpr const char* kSigmfExtension = "ardyn";

// The SigMF core version the sidecar follows.
inline constexpr const char* kSigmfVersion = "1.2.0";

// The sidecar's name beside a data file.
QString sigmfMetaFileName(const QString& dataFile);
// The metadata document (SigMF core namespace, one capture segment) in two
// parts, the annotations (JSON objects, comma separated) going between them:
// the head ends in the annotations' "[", the tail closes the document. The
// data keeps the recording's own name, given in core:dataset.
QByteArray sigmfMetaHead(const TSigmfInfo& info);
QByteArray sigmfMetaTail();
// Bytes of one sample of the datatype.
inline int sigmfSampleBytes(bool sixteenBit) {
    return sixteenBit ? 4 : 2;
}

} // namespace ardyn
