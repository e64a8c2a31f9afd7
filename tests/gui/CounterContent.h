#pragma once

// The simulator's counter content in recorded bytes: consecutive 64-bit words
// of a DMA channel, each carrying the channel and its place in the stream.
// A recording that lost, reordered or tore anything breaks the sequence.

#include "core/SimConfig.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace ardyn::test {

// Checks that bytes are the counter content of a DMA channel: consecutive
// 64-bit words of that channel. The index of the first word, or -1 (with a
// failure) when they are not.
inline std::int64_t counterStart(const QByteArray& bytes, int dma) {
    if (bytes.size() % 8 != 0 || bytes.isEmpty()) {
        ADD_FAILURE() << "size " << bytes.size();
        return -1;
    }
    std::uint64_t first = 0;
    std::memcpy(&first, bytes.constData(), 8);
    const std::uint64_t start = first & 0x00FFFFFFFFFFFFFFull;
    for (qsizetype at = 0; at < bytes.size(); at += 8) {
        std::uint64_t w = 0;
        std::memcpy(&w, bytes.constData() + at, 8);
        if (w != sim::counterWord(dma, start + static_cast<std::uint64_t>(at / 8))) {
            ADD_FAILURE() << "word at byte " << at << " is " << std::hex << w;
            return -1;
        }
    }
    return static_cast<std::int64_t>(start);
}

// Checks that bytes are whole buffers of a DMA channel's counter content,
// each of consecutive words, in order; a gap between two buffers is whole
// buffers the ring dropped, and all gaps together are at most the drops
// counted (a loaded machine may drop some; none goes unsaid). The number
// of buffers missing.
inline std::uint64_t wholeBuffersWithCountedGaps(const QByteArray& bytes, int dma, int bufferBytes, std::uint64_t counted) {
    if (bytes.isEmpty() || bytes.size() % bufferBytes != 0) {
        ADD_FAILURE() << "size " << bytes.size() << " is no whole number of buffers";
        return 0;
    }
    const std::uint64_t words = static_cast<std::uint64_t>(bufferBytes) / 8;
    std::uint64_t missing = 0;
    std::int64_t previous = -1;
    for (qsizetype at = 0; at < bytes.size(); at += bufferBytes) {
        const std::int64_t start = counterStart(bytes.mid(at, bufferBytes), dma);
        if (start < 0)
            return missing;
        if (previous >= 0) {
            const std::uint64_t step = static_cast<std::uint64_t>(start - previous);
            if (start <= previous || step % words != 0) {
                ADD_FAILURE() << "buffer at byte " << at << " starts at word " << start << " after " << previous;
                return missing;
            }
            missing += step / words - 1;
        }
        previous = start;
    }
    EXPECT_LE(missing, counted) << "buffers missing from the file but not counted as lost";
    return missing;
}

} // namespace ardyn::test
