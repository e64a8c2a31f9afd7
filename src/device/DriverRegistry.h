#pragma once

// The board driver's DMA parameters, kept in the driver parameter file
// (kvbus.conf, see platform/DriverConfigPath.h), section [Parameters]:
//
//   CHCount=16             DMA channels
//   BuffersPerCH=4         buffers per DMA channel
//   CHBufferLENs=1048576,1048576,...   buffer sizes in bytes, buffer by buffer
//                                      (at most 256 sizes, comma-separated)
//
// The driver and the board simulator size their DMA from the same file.

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace ardyn {

class TDriverRegistry {
public:
    static constexpr int kMaxBufferSizes = 256; // 1024 bytes of 32-bit sizes

    // Works on the file named by driverConfigPath(), or on path when given.
    TDriverRegistry();
    explicit TDriverRegistry(QString path);

    // True, with value set, when "CHCount" exists and is an integer.
    bool getCHCount(std::int32_t& value) const;
    // The same for "BuffersPerCH".
    bool getBufsPerChannel(std::int32_t& value) const;
    // True, with the first buffSizeCount sizes copied into buffSize, only when
    // "CHBufferLENs" holds at least buffSizeCount sizes.
    bool getBuffSize(std::int32_t* buffSize, std::int32_t buffSizeCount) const;

    // Writes CHCount, BufsPerChannel and CHCount x BufsPerChannel sizes from
    // buffSize, replacing the file in one step and keeping its other keys.
    // True when the file was written.
    bool setChannelParameters(std::int32_t CHCount, std::int32_t BufsPerChannel,
                              const std::int32_t* buffSize);

    const QString& path() const { return path_; }

    // Sizes listed in a "CHBufferLENs" value; std::nullopt when any element
    // is not a size (0 .. 4294967295). At most kMaxBufferSizes are read.
    static std::optional<std::vector<std::int32_t>> parseSizeList(const std::string& value);

    // Buffer-size entries that channels x buffers per channel describe, or
    // -1 when that is not from 0 to limit (any values the file holds).
    static std::int64_t describedBuffers(std::int32_t chCount, std::int32_t bufsPerChannel, std::int64_t limit);
    // How many buffer sizes the opening checks: the buffers of the first two
    // DMA channels, at most kMaxBufferSizes (none for a negative count).
    static std::int32_t buffersToCheck(std::int32_t bufsPerChannel);

private:
    std::optional<std::string> readValue(const char* key) const;

    QString path_;
};

} // namespace ardyn
