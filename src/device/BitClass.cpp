/*
 * Copies bit ranges into 32-bit words and converts text between hexadecimal and binary digits.
 * Only the hexadecimal-to-binary direction needs the application context, to report a bad
 * character; the other operations are static and keep no state. Bad input is treated differently
 * by the two text conversions: one gives up with an empty text, the other leaves out the group and
 * goes on.
 */
#include "device/BitClass.h"

#include "app/AppContext.h"
#include "app/MessageRouting.h"

namespace ardyn {

void TBitClass::SetBits(int FromBit, int ToBit, std::uint32_t& DestVal, std::uint32_t SourceVal) {
    if (ToBit < FromBit)
        return;
    // The source index advances on skipped positions too: with FromBit -2, source bit 2 lands in
    // bit 0.
    for (int pos = FromBit, src = 0; pos <= ToBit; ++pos, ++src) {
        if (pos < 0 || pos > 31)
            continue;
        const std::uint32_t bit = src < 32 ? (SourceVal >> src) & 1u : 0u;
        DestVal = (DestVal & ~(1u << pos)) | (bit << pos);
    }
}

QString TBitClass::MyHexToBin(const QString& str) const {
    QString out;
    out.reserve(str.size() * 4);
    for (const QChar c : str) {
        const bool isHex = (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
                           (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
                           (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
        if (!isHex) {
            RoutedMessageDlg(ctx_.RemoteControl, ctx_.messages(),
                             str + QStringLiteral("is not a valid HEX value."), MsgKind::Error,
                             MsgButtons::Ok);
            return {};
        }
        const int digit = QString(c).toInt(nullptr, 16);
        // Padding keeps the digits aligned: "1" must give "0001", not "1".
        out += QString::number(digit, 2).rightJustified(4, QLatin1Char('0'));
    }
    return out;
}

QString TBitClass::MyBinToHex(const QString& str) {
    QString padded = str;
    // "10110" becomes "00010110" and gives "16".
    if (const qsizetype rest = padded.size() % 4)
        padded = QString(4 - rest, QLatin1Char('0')) + padded;
    QString out;
    for (qsizetype i = 0; i < padded.size(); i += 4) {
        int value = 0;
        bool binary = true;
        for (qsizetype k = 0; k < 4; ++k) {
            const QChar c = padded.at(i + k);
            if (c != QLatin1Char('0') && c != QLatin1Char('1')) {
                binary = false;
                break;
            }
            value = value * 2 + (c == QLatin1Char('1') ? 1 : 0);
        }
        if (binary)
            out += QString::number(value, 16).toUpper();
    }
    return out;
}

} // namespace ardyn
