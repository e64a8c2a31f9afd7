#include "capture/SigmfMeta.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace ardyn {

namespace {

QByteArray indentedJson(const QJsonObject& object) {
    QByteArray text = QJsonDocument(object).toJson(QJsonDocument::Indented);
    while (text.endsWith('\n'))
        text.chop(1);
    return text;
}

} // namespace

QByteArray sigmfMetaHead(const TSigmfInfo& info) {
    const QString datetime = info.start.toUTC().toString(Qt::ISODateWithMs);
    QJsonObject global;
    global.insert(QStringLiteral("core:datatype"), info.sixteenBit ? QStringLiteral("ci16_le") : QStringLiteral("ci8"));
    global.insert(QStringLiteral("core:sample_rate"), info.sampleRateHz);
    global.insert(QStringLiteral("core:version"), QString::fromLatin1(kSigmfVersion));
    global.insert(QStringLiteral("core:num_channels"), 1);
    if (!info.dataset.isEmpty())
        global.insert(QStringLiteral("core:dataset"), info.dataset);
    if (!info.sha512.isEmpty())
        global.insert(QStringLiteral("core:sha512"), info.sha512);
    global.insert(QStringLiteral("core:hw"), info.hardware);
    global.insert(QStringLiteral("core:recorder"), info.recorder);
    QString description =
        QStringLiteral("IQ samples as the board delivers them, two per symbol of the channel's clock. "
                       "The low bits of I carry marks: bit 0 is set on the symbol-timed sample of each "
                       "pair, bit 4 on a burst start (correlator detection); in DirectWay bits 4 and 0 "
                       "of Q mark burst start and end (bits 1 and 2 of I on ARDYN-E3 boards).");
    if (info.burstAnnotations) {
        description += QStringLiteral(
            " Each annotation is a burst from its start mark to its end mark, or to the next start where the "
            "mode marks no end; ardyn:peak_dbfs and ardyn:mean_dbfs are its strongest and mean sample power "
            "in dB relative to a magnitude of 32768. Where the burst was measured (as the console's burst list "
            "does): ardyn:symbols its length in symbols (without an end mark, to where its power fell), "
            "ardyn:power_dbfs the mean power of its symbols, ardyn:mer_db and ardyn:evm_percent its error "
            "vector against the channel's modulation, ardyn:offset_hz the carrier offset left in it.");
        QJsonObject extension;
        extension.insert(QStringLiteral("name"), QString::fromLatin1(kSigmfExtension));
        extension.insert(QStringLiteral("version"), QStringLiteral("1.1.0"));
        extension.insert(QStringLiteral("optional"), true);
        global.insert(QStringLiteral("core:extensions"), QJsonArray{extension});
    }
    global.insert(QStringLiteral("core:description"), description);
    QJsonObject capture;
    capture.insert(QStringLiteral("core:sample_start"), 0);
    capture.insert(QStringLiteral("core:frequency"), info.frequencyHz);
    capture.insert(QStringLiteral("core:datetime"), datetime);
    return "{\n\"global\": " + indentedJson(global) + ",\n\"captures\": [\n" + indentedJson(capture) +
           "\n],\n\"annotations\": [";
}

QByteArray sigmfMetaTail() {
    return QByteArrayLiteral("\n]\n}\n");
}

QString sigmfMetaFileName(const QString& dataFile) {
    return dataFile + QStringLiteral(".sigmf-meta");
}

} // namespace ardyn
