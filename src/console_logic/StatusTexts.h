#pragma once

// What the main window's status readouts show: recorded size, bit error
// rate, gain readings, and which status byte lights a channel's lock LED.

#include "app/Defines.h"
#include "device/abi/libquarn.h"

#include <QString>

#include <cstdint>

namespace ardyn {

class TStringsClass;

// "1024 Б" up to 1024 bytes, "<n> КБ" up to 1048576 bytes, then "<n> МБ"
// (rounded; the same units in both languages).
QString recordedSizeText(std::uint64_t bytes);

// A duration for the operator: "45 min", "89 h 51 min" (whole minutes).
QString durationText(const TStringsClass& strings, std::int64_t seconds);

// Exponent format with 3 significant digits: "1.23E-05".
QString berText(double ber);

struct TGainTexts {
    QString hard; // first stage, attenuation: "AGC1 = 12.5 дБ"
    QString soft; // first stage, the other reading
    QString aru2; // second stage of the channel: "AGC2 = 7.0 дБ"
};
// The gain readouts for the converter type (above 2: the new converter's
// readings with one decimal; else whole dB) and a channel.
TGainTexts gainTexts(const TStringsClass& strings, const TARUStatus& status, std::uint8_t lcType,
                     std::uint8_t channel);

// The status byte shown by a channel's lock LED: byte 0 in DirectWay and on
// boards other than types 28, 29, 30; byte 1 on those boards otherwise.
std::uint8_t lockFlag(const TSyncStatusRecord& record, std::uint8_t deviceType, TmTDMA mode);

} // namespace ardyn
