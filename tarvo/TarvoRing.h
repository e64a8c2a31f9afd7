#pragma once

// Layout of a libtarvo channel in shared memory: a 64-byte header, then a
// ring of blockCount blocks of blockSize bytes. Block n (counting from 0
// since the channel was connected) lies in slot n % blockCount; writeCounter
// is the number of blocks written, published after each block's bytes.

#include <cstdint>
#include <string>

namespace ardyn::tarvo {

inline constexpr std::uint32_t kMagic = 0x4F565254; // "TRVO"
inline constexpr std::uint32_t kVersion = 1;
inline constexpr std::uint64_t kRingBytes = 32ull << 20;
inline constexpr std::uint32_t kMinBlocks = 8;
inline constexpr std::uint32_t kMaxBlockSize = 256u << 20;

enum WriterState : std::uint32_t { writerConnected = 1, writerDisconnected = 2 };

struct Header {
    std::uint32_t magic;
    std::uint32_t version;
    std::uint32_t blockSize;
    std::uint32_t blockCount;
    std::uint64_t writeCounter; // atomic
    std::uint32_t state;        // atomic WriterState
    std::uint32_t generation;   // advances at every connection
    std::uint8_t reserved[32];
};
static_assert(sizeof(Header) == 64);

inline std::uint32_t blocksFor(std::uint32_t blockSize) {
    const std::uint64_t n = kRingBytes / blockSize;
    return n < kMinBlocks ? kMinBlocks : static_cast<std::uint32_t>(n);
}

// Name of a channel's shared-memory object.
std::string objectName(int channel);

} // namespace ardyn::tarvo
