#pragma once

// The decoder library's tables and conversions: the iDirect burst table, the
// unique-word texts and their I/Q form, and the A-TDMA packet length.

#include "device/abi/libquarn.h"

#include <cstdint>
#include <optional>
#include <string>

namespace ardyn::sim {

inline constexpr int kIDirTableRows = 49;

// Row 1..49 of the iDirect table; std::nullopt for another row number.
std::optional<TIDirTableRow> iDirTableRow(int row);

// Unique-word text (hexadecimal digits) of an identifier used by the table;
// std::nullopt for an unknown identifier.
std::optional<std::string> iDirUniqueWordText(std::uint32_t uwId);

// Symbols of a burst description's parts, and the packet length in IQ words
// (two words per symbol): std::nullopt when a field is out of range.
struct ATdmaBurst {
    std::int64_t uwSymbols;
    std::int64_t dataSymbols;
    std::int64_t pilotSymbols;
    std::int64_t guardSymbols;
    std::int64_t burstSymbols() const { return uwSymbols + dataSymbols + pilotSymbols; }
    std::int64_t periodSymbols() const { return burstSymbols() + guardSymbols; }
    std::int64_t packetLengthWords() const { return 2 * periodSymbols(); }
};
std::optional<ATdmaBurst> atdmaBurst(const std::uint8_t description[4], std::uint8_t modulation);

// convertIdirUW: direction 1 turns the block's text into its I/Q words,
// direction 0 the I/Q words into text. The block is the 153-byte Evolution
// demodulator block. Returns 0, or -113 when the text is empty or not
// hexadecimal or the direction is unknown.
std::int32_t convertIdirUniqueWord(std::int32_t direction, std::uint8_t* block,
                                   std::uint8_t modulation);

} // namespace ardyn::sim
