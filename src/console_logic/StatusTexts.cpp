/*
 * Builds the operator's texts for sizes, durations, error rates and gains, and picks the status
 * byte for a lock LED. Each result depends only on the arguments.
 */
#include "console_logic/StatusTexts.h"

#include "app/NumberText.h"
#include "app/StringsClass.h"

#include <algorithm>
#include <cmath>

namespace ardyn {

QString recordedSizeText(std::uint64_t bytes) {
    // Exactly 1048576 bytes still shows as 1024 КБ. In the default rounding mode nearbyint takes
    // halves to the even number, so 2621440 bytes (2.5) shows as 2 МБ.
    if (bytes > 1048576)
        return QString::number(std::nearbyint(static_cast<double>(bytes) / 1048576), 'f', 0) + QStringLiteral(" МБ");
    if (bytes <= 1024)
        return QString::number(bytes) + QStringLiteral(" Б");
    return QString::number(std::nearbyint(static_cast<double>(bytes) / 1024), 'f', 0) + QStringLiteral(" КБ");
}

QString durationText(const TStringsClass& strings, std::int64_t seconds) {
    // A negative duration counts as 0. Seconds are cut, not rounded: 5399 s is 89 minutes, shown
    // as 1 h 29 min.
    const std::int64_t minutes = std::max<std::int64_t>(seconds, 0) / 60;
    if (minutes < 60)
        return strings.ownText(TOwnText::DurationMinutes).arg(minutes);
    return strings.ownText(TOwnText::DurationHoursMinutes).arg(minutes / 60).arg(minutes % 60);
}

QString berText(double ber) {
    return formatExponent(ber, 3, 2);
}

TGainTexts gainTexts(const TStringsClass& strings, const TARUStatus& status, std::uint8_t lcType,
                     std::uint8_t channel) {
    static const QString dB = QStringLiteral(" дБ");
    TGainTexts t;
    const QString agc1 = strings.GetStringByNum(1) + QStringLiteral(" = ");
    if (lcType > 2) {
        t.hard = agc1 + formatFixed(status.ARU1Hard_NewLConv, 1) + dB;
        t.soft = formatFixed(status.ARU1Soft_NewLConv, 1);
    } else {
        t.hard = agc1 + QString::number(status.ARU1Hard) + dB;
        t.soft = QString::number(status.ARU1Soft);
    }
    // A channel number beyond the array shows 0.0 instead of reading past its end.
    const double aru2 = channel < kMaxChannels ? status.ARU2[channel] : 0;
    t.aru2 = strings.GetStringByNum(2) + QStringLiteral(" = ") + formatFixed(aru2, 1) + dB;
    return t;
}

std::uint8_t lockFlag(const TSyncStatusRecord& record, std::uint8_t deviceType, TmTDMA mode) {
    const bool newBoard = deviceType == 28 || deviceType == 29 || deviceType == 30;
    // Both conditions are needed for byte 1; DirectWay uses byte 0 on these boards too.
    if (mode != tmDirectWay && newBoard)
        return record.flags[1];
    return record.flags[0];
}

} // namespace ardyn
