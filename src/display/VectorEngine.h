#pragma once

// The vector diagram's computation: the picture's geometry for a width,
// which words of an IQ block are drawn (the whole block, or one burst in
// packet mode, found by the board's marker bits), the symbol-timed sample
// of each pair, the burst length of the current mode, and the error vector
// of the drawn symbols against the nearest ideal point of the channel's
// modulation (EVM and MER).

#include "app/Defines.h"
#include "signal/BurstMarks.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace ardyn {

struct TChannelParam;

// 16-QAM's inner level in sample units: round(round(sqrt(9200) * 32768 / 128) / 3).
inline constexpr std::uint16_t kQamInnerLevel = 8185;

struct TVectGeometry {
    int W = 0;
    int Center = 0;
    double Scale = 0; // pixels per sample unit
    int CirclX0 = 0, CirclX1 = 0;

    static TVectGeometry forWidth(int width);
    int x(std::int16_t high) const;
    int y(std::int16_t low) const;
};

// Words b .. b + count - 1 of a block.
struct TWordRange {
    int first = 0;
    int count = 0;
};

// The words drawn of a block of n + 1 words (n = bytes / 4 - 1); nullopt:
// nothing (packet mode without a whole burst). In packet mode a burst runs
// from a start mark to its end mark (cut to tiaPackLen) where the board's
// marks have ends, else to the next start or burstLength words.
std::optional<TWordRange> selectWords(const std::uint32_t* words, int n, bool packetMode, TBurstMarks marks,
                                      std::uint32_t burstLength, std::uint32_t tiaPackLen);

// The burst length in words of the current mode for packet mode.
std::uint32_t burstLengthOf(TmTDMA mode, const TChannelParam& p);

// The packet length field: above 6000 (as unsigned) 6000, below 16 16.
std::uint32_t tiaPacketLengthOf(std::int64_t typed);

// The symbol-timed sample of each pair in the range: (high, low) half-words.
struct TIqPoint {
    std::int16_t high;
    std::int16_t low;
};
std::vector<TIqPoint> symbolPoints(const std::uint32_t* words, TWordRange range);

// Error vector of the points against the nearest ideal point of the
// modulation, after scaling the points to the constellation's mean power.
struct TErrorVector {
    double evmPercent = 0;
    double merDb = 0;
};
std::optional<TErrorVector> errorVector(const std::vector<TIqPoint>& points, TSignalType modulation);

} // namespace ardyn
