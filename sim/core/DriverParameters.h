#pragma once

// The board's DMA set-up as the driver reads it from the driver parameter
// file (section [Parameters]: CHCount, BuffersPerCH, CHBufferLENs), with the
// driver's own defaults for what the file lacks or gets wrong.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ardyn::sim {

struct DriverParameters {
    int channels = 16;  // DMA channels
    int perChannel = 4; // buffers per DMA channel
    // channels x perChannel buffer sizes in bytes, descriptor by descriptor.
    std::vector<std::uint32_t> sizes = std::vector<std::uint32_t>(64, 1u << 20);
};

// At most this many buffers in all, and bytes per buffer.
inline constexpr int kMaxDmaBuffers = 256;
inline constexpr std::uint32_t kMaxDmaBufferBytes = 256u << 20;

// The set-up described by a driver parameter file's text. A count outside
// 1 .. 256 (or a product above 256) gives the default counts; a size that is
// not a number in 1 .. 256 MiB keeps 1 MiB.
DriverParameters parseDriverParameters(std::string_view text);
// The same from a file; a file that cannot be read gives the defaults.
DriverParameters readDriverParameters(const std::string& path);

} // namespace ardyn::sim
