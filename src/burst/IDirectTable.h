#pragma once

// The iDirect unique-word table of a channel, built from the decoder
// library's burst parameter table (rows 1 to 49): the unique words whose rows
// have the channel's modulation, in order of first appearance, each with its
// code rates in row order. A channel holds at most 22 unique words of at
// most 8 code rates; rows beyond that are left out and counted.

#include "device/ChannelParam.h"
#include "device/abi/libquarn.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

namespace ardyn {

class DecoderLibrary;

inline constexpr int kIDirTableRows = 49;
inline constexpr std::size_t kMaxUniqueWords = 22;
inline constexpr std::size_t kMaxCodeRates = 8;

// Rate names by their index in the table rows: "1/2", "1/3", "2/3", "3/4",
// "4/5", "5/6", "6/7", "7/8"; empty for any other index.
QString idirCodeRateName(int index);

struct TIDirCodeRate {
    std::uint8_t rateName = 0; // index of the rate name
    std::int32_t row = 0;      // table row 1..49
};

struct TIDirUWEntry {
    std::uint32_t uwId = 0;
    std::vector<TIDirCodeRate> rates;
};

using TIDirUWTable = std::vector<TIDirUWEntry>;

// One row of the library's table, as read.
struct TIDirRow {
    std::int32_t number = 0;
    TIDirTableRow record{};
};

// The rows the library has (a row whose call fails is skipped).
std::vector<TIDirRow> readIDirRows(const DecoderLibrary& decoder);

// The table of a channel of the given modulation; leftOut counts the rows
// that did not fit.
TIDirUWTable buildIDirUWTable(const std::vector<TIDirRow>& rows, std::uint8_t modulation, int& leftOut);

// The unique word of an identifier as the library gives it (hexadecimal text).
QString idirUWText(const DecoderLibrary& decoder, std::uint32_t uwId);

// The channel's unique word as stored: the first iDir.uwLength characters.
QString storedUWText(const TIDirParam& p);

// A unique word as text: not empty, hexadecimal digits only (no spaces).
bool isValidUWText(const QString& text);

// The Y puncture pattern as binary digits without leading zeros ("0" for zero).
QString puncturePatternText(std::int32_t pattern);
// Spaces removed; each "0" a 0 bit, any other character a 1 bit, most
// significant first.
std::int32_t puncturePatternValue(const QString& text);

} // namespace ardyn
