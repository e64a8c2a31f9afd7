#include "capture/SigmfMeta.h"

#include "platform/AtomicFile.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace ardyn {

QByteArray sigmfMetaDocument(const TSigmfInfo& info) {
    const QString datetime = info.start.toUTC().toString(Qt::ISODateWithMs);
    QJsonObject global;
    global.insert(QStringLiteral("core:datatype"), info.sixteenBit ? QStringLiteral("ci16_le") : QStringLiteral("ci8"));
    global.insert(QStringLiteral("core:sample_rate"), info.sampleRateHz);
    global.insert(QStringLiteral("core:version"), QString::fromLatin1(kSigmfVersion));
    global.insert(QStringLiteral("core:num_channels"), 1);
    if (!info.dataset.isEmpty())
        global.insert(QStringLiteral("core:dataset"), info.dataset);
    global.insert(QStringLiteral("core:hw"), info.hardware);
    global.insert(QStringLiteral("core:recorder"), info.recorder);
    global.insert(QStringLiteral("core:description"),
                  QStringLiteral("IQ samples as the board delivers them, two per symbol of the channel's clock. "
                                 "The low bits of I carry marks: bit 0 is set on the symbol-timed sample of each "
                                 "pair, bit 4 on a burst start (correlator detection); in DirectWay bits 4 and 0 "
                                 "of Q mark burst start and end (bits 1 and 2 of I on ARDYN-E3 boards)."));
    QJsonObject capture;
    capture.insert(QStringLiteral("core:sample_start"), 0);
    capture.insert(QStringLiteral("core:frequency"), info.frequencyHz);
    capture.insert(QStringLiteral("core:datetime"), datetime);
    QJsonObject root;
    root.insert(QStringLiteral("global"), global);
    root.insert(QStringLiteral("captures"), QJsonArray{capture});
    root.insert(QStringLiteral("annotations"), QJsonArray{});
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

QString sigmfMetaFileName(const QString& dataFile) {
    return dataFile + QStringLiteral(".sigmf-meta");
}

bool writeSigmfMeta(const QString& dataFile, const TSigmfInfo& info, QString* error) {
    TSigmfInfo named = info;
    named.dataset = QFileInfo(dataFile).fileName();
    QString reason;
    const bool ok = writeFileAtomically(sigmfMetaFileName(dataFile), sigmfMetaDocument(named), &reason);
    if (!ok && error)
        *error = reason;
    return ok;
}

} // namespace ardyn
