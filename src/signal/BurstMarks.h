#pragma once

// The board's burst marks in the words of its IQ 16-bit stream (IqWord.h):
// which scheme a board in a TDMA mode marks with, the bits of each scheme,
// and the one decoder of a word's marks. Every reader of bursts - the
// framing and its word kernels, the burst-length statistics, the vector
// diagram - takes the marks from here.
//
// Bit 0 of I flags the symbol-timed sample of each pair. The correlator
// marks a burst's start at bit 4 of I and no end; DirectWay marks its start
// at bit 4 and its end at bit 0 of Q (on ARDYN-E3 boards start bit 1 and
// end bit 2 of I), the end on the first sample after the burst.

#include "app/Defines.h"

#include <cstdint>

namespace ardyn {

// How the board marks bursts in the words.
enum class TBurstMarks : std::uint8_t {
    CorrelatorStart, // bit 4 of I at each start
    DirectWay,       // start bit 4, end bit 0 of Q
    DirectWayE3,     // start bit 1, end bit 2 of I
};

inline constexpr std::uint32_t kSymbolTimedBit = 1u;

// The bits of a word that mark a burst's start and end (0: the scheme marks no end).
struct TMarkBits {
    std::uint32_t start = 0;
    std::uint32_t end = 0;
};

constexpr TMarkBits markBitsOf(TBurstMarks marks) {
    switch (marks) {
    case TBurstMarks::CorrelatorStart:
        return {1u << 4, 0};
    case TBurstMarks::DirectWay:
        return {1u << 20, 1u << 16};
    case TBurstMarks::DirectWayE3:
        return {1u << 1, 1u << 2};
    }
    return {};
}

// Whether the scheme marks where a burst ends.
constexpr bool marksEnds(TBurstMarks marks) {
    return markBitsOf(marks).end != 0;
}

constexpr bool isSymbolTimed(std::uint32_t word) {
    return (word & kSymbolTimedBit) != 0;
}

// What one word marks.
struct TWordMarks {
    bool symbolTimed = false;
    bool start = false;
    bool end = false;
    bool operator==(const TWordMarks&) const = default;
};

constexpr TWordMarks decodeMarks(std::uint32_t word, TBurstMarks marks) {
    const TMarkBits bits = markBitsOf(marks);
    return {isSymbolTimed(word), (word & bits.start) != 0, bits.end != 0 && (word & bits.end) != 0};
}

// The scheme the board marks with: DirectWay's own marks in DirectWay mode
// (in I on ARDYN-E3 boards, type code 30), the correlator's start in every
// other mode.
TBurstMarks burstMarksOf(TmTDMA mode, std::uint8_t deviceTypeCode);

} // namespace ardyn
