/*
 * Turns the facts about a recording into its sidecar's JSON texts and name. No state is kept: each
 * result follows from its arguments, so TSigmfRecording can make the global object at the start
 * and again at the end, when the hash is known. The global object goes through Qt's JSON classes,
 * which escape free text, while a segment is joined by hand from numbers and a time.
 */
#include "capture/SigmfMeta.h"

#include "app/Defines.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <charconv>
#include <cmath>

namespace ardyn {

namespace {

// What core:description says, sentence by sentence: the samples of each
// datatype as the board delivers them, the capture segments, and, where
// bursts are annotated, what each annotation key holds.
constexpr const char* kSamples16 =
    "I/Q samples as the board delivers them, two per symbol of the channel's clock: I in the low and Q in the "
    "high 16 bits of each 32-bit sample, whose five low bits carry the board's marks. Bit 0 of I is set on the "
    "symbol-timed sample of each pair, bit 4 of I on a burst start (correlator detection); in DirectWay bits 4 "
    "and 0 of Q mark burst start and end (bits 1 and 2 of I on ARDYN-E3 boards).";
constexpr const char* kSamples8 =
    "I/Q samples as the board delivers them, two per symbol of the channel's clock: a signed byte of I, then one "
    "of Q. Bit 0 of I is set on the symbol-timed sample of each pair; this format carries no burst marks, so no "
    "burst is annotated.";
// This text and the burst texts start with a space, since sigmfGlobalJson() joins them without a
// separator.
constexpr const char* kSegments =
    " A new capture segment begins wherever buffers of the board's stream were lost before they reached the "
    "file: its core:global_index counts the board's samples from the recording's first, the lost ones included, "
    "and its core:datetime is the recording's start plus that index over the sample rate.";
constexpr const char* kBurstPlace =
    " Each annotation is one burst: core:sample_start and core:sample_count place it in the file, from its "
    "start mark to its end mark, or where the mode marks no end to the pair of samples of its last symbol (where "
    "its power fell); no annotation crosses the start of a capture segment.";
// %1: the occupied band per unit of symbol rate.
constexpr const char* kBurstBand =
    " core:freq_lower_edge and core:freq_upper_edge are the carrier less and plus half the channel's occupied "
    "band (%1 times its symbol rate).";
// Describes the keys TSigmfRecording::annotate() writes, so the two have to change together.
constexpr const char* kBurstKeys =
    " ardyn:peak_dbfs and ardyn:mean_dbfs are the power of the burst's strongest sample and the mean power of "
    "its samples (each value read in the middle of the step its marks leave), in dB relative to a magnitude of "
    "32768. ardyn:cut says that the burst is not whole in the "
    "file: \"start\" where it began before the recording did or within lost buffers, \"end\" where the "
    "recording's end or lost buffers cut it, \"both\"; a cut burst carries no measures. A whole burst framed "
    "and measured as the console's burst list does carries ardyn:symbols, its length in symbols, and "
    "ardyn:power_dbfs, the mean power of those symbols; where the modulation gives decisions also ardyn:mer_db "
    "and ardyn:evm_percent against the channel's modulation, and ardyn:offset_hz, the carrier offset left in it.";

QByteArray indentedJson(const QJsonObject& object) {
    QByteArray text = QJsonDocument(object).toJson(QJsonDocument::Indented);
    // toJson() ends indented text with a newline; without it the object ends at its closing brace
    // and can be set inside a larger document.
    while (text.endsWith('\n'))
        text.chop(1);
    return text;
}

// A number as JSON, in plain notation, as short as its value allows.
QByteArray jsonNumber(double v) {
    char text[64];
    // The zero case turns -0.0 into 0, which would otherwise print with a sign. Fixed notation
    // writes 100000000 where the shortest form is 1e+08.
    const auto end = std::to_chars(text, text + sizeof text, v == 0 ? 0.0 : v, std::chars_format::fixed).ptr;
    return QByteArray(text, static_cast<qsizetype>(end - text));
}

} // namespace

QByteArray sigmfGlobalJson(const TSigmfInfo& info) {
    QJsonObject global;
    global.insert(QStringLiteral("core:datatype"), info.sixteenBit ? QStringLiteral("ci16_le") : QStringLiteral("ci8"));
    global.insert(QStringLiteral("core:sample_rate"), info.sampleRateHz);
    global.insert(QStringLiteral("core:version"), QString::fromLatin1(kSigmfVersion));
    global.insert(QStringLiteral("core:num_channels"), 1);
    if (!info.dataset.isEmpty())
        global.insert(QStringLiteral("core:dataset"), info.dataset);
    // TSigmfRecording::finish() fills this in for a complete recording; until then the key is left
    // out.
    if (!info.sha512.isEmpty())
        global.insert(QStringLiteral("core:sha512"), info.sha512);
    global.insert(QStringLiteral("core:hw"), info.hardware);
    global.insert(QStringLiteral("core:recorder"), info.recorder);
    QString description = QString::fromLatin1(info.sixteenBit ? kSamples16 : kSamples8) + QLatin1String(kSegments);
    if (info.burstAnnotations) {
        description += QLatin1String(kBurstPlace);
        // The same condition under which TSigmfRecording computes the band edges, so the text
        // mentions the two keys just where annotations carry them. arg() runs on this sentence
        // alone, so a %1 in the note stays as typed.
        if (info.symbolRateHz > 0)
            description += QString::fromLatin1(kBurstBand).arg(kOccupiedBandPerSymbolRate);
        description += QLatin1String(kBurstKeys);
        QJsonObject extension;
        extension.insert(QStringLiteral("name"), QString::fromLatin1(kSigmfExtension));
        extension.insert(QStringLiteral("version"), QString::fromLatin1(kSigmfExtensionVersion));
        // Tells a reader that does not know this namespace that it can still use the recording.
        extension.insert(QStringLiteral("optional"), true);
        global.insert(QStringLiteral("core:extensions"), QJsonArray{extension});
    }
    if (!info.note.isEmpty())
        description += QLatin1Char(' ') + info.note;
    global.insert(QStringLiteral("core:description"), description);
    return indentedJson(global);
}

// The time follows the global index, not the place in the file, so lost samples still take up
// time. With 4000 bytes of 16-bit data in the file and 800 lost after them, the next segment has
// sample_start 1000 and global_index 1200; at 1 MHz it begins 1200 microseconds after the start.
QByteArray sigmfSegmentJson(const TSigmfInfo& info, const TSigmfSegment& segment) {
    return "{\"core:sample_start\": " + QByteArray::number(static_cast<qulonglong>(segment.sampleStart)) +
           ", \"core:global_index\": " + QByteArray::number(static_cast<qulonglong>(segment.globalIndex)) +
           ", \"core:frequency\": " + jsonNumber(info.frequencyHz) + ", \"core:datetime\": \"" +
           sigmfDatetime(info.start, segment.globalIndex, info.sampleRateHz).toLatin1() + "\"}";
}

QString sigmfDatetime(const QDateTime& start, std::uint64_t globalIndex, double sampleRateHz) {
    // Without a rate the start time itself is given, instead of a division by zero.
    const double offsetUs = sampleRateHz > 0 ? static_cast<double>(globalIndex) * 1e6 / sampleRateHz : 0;
    const qint64 us = start.toMSecsSinceEpoch() * 1000 + std::llround(offsetUs);
    // Integer division rounds toward zero, so a time before 1970 is moved down first: -1
    // microsecond gives second -1 and fraction 999999, which keeps the fraction within 0 to
    // 999999.
    const qint64 seconds = us >= 0 ? us / 1000000 : (us - 999999) / 1000000;
    const qint64 fraction = us - seconds * 1000000;
    // The fraction is padded to six digits: 42 microseconds must read .000042, not .42.
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) +
           QStringLiteral(".%1Z").arg(fraction, 6, 10, QLatin1Char('0'));
}

QString sigmfMetaFileName(const QString& dataFile) {
    const QLatin1String data(kSigmfDataSuffix);
    // A name that is nothing but the suffix has no base to keep, so .sigmf-data gets
    // .sigmf-data.sigmf-meta. The directory is left out of the size, or it would pass for a base.
    if (dataFile.endsWith(data) && QFileInfo(dataFile).fileName().size() > data.size())
        return dataFile.left(dataFile.size() - data.size()) + QLatin1String(kSigmfMetaSuffix);
    return dataFile + QLatin1String(kSigmfMetaSuffix);
}

QString sigmfDatasetName(const QString& dataFile) {
    // Asks sigmfMetaFileName() which rule applied, so the two cannot disagree: run7.iq is named,
    // run7.sigmf-data gives an empty string.
    if (sigmfMetaFileName(dataFile) != dataFile + QLatin1String(kSigmfMetaSuffix))
        return {};
    return QFileInfo(dataFile).fileName();
}

} // namespace ardyn
