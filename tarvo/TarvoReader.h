#pragma once

// The reading side of a libtarvo channel, over the channel's mapped memory.
// The header lies in memory that the writer (or anything else with access to
// the object) may change at any time: the ring's geometry is read from it
// once, checked against the mapping, and only that copy is used afterwards.
// A new connection (another generation) asks for the channel to be mapped
// again. Another process may also truncate the object under the reader: the
// reader touches the memory only under a fault guard, and a ring that shrank
// is said (Gone) instead of ending the process.

#include "TarvoRing.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace ardyn::tarvo {

struct RingGeometry {
    std::uint32_t blockSize = 0;
    std::uint32_t blockCount = 0;
};

// The geometry a header describes when it is a ring a reader can use inside
// a mapping of `bytes`: the magic, a block size of 1 .. kMaxBlockSize, at
// least one block, and the whole ring inside the mapping.
std::optional<RingGeometry> usableGeometry(const Header& header, std::size_t bytes);

class RingReader {
public:
    enum class Step {
        Block, // block holds the next block
        Idle,  // nothing new yet
        Ended, // the writer disconnected and every block is out
        Remap, // a new connection: map the channel again and attach anew
        Gone,  // the memory shrank under the reader: this ring cannot be read on
    };

    // Attaches to a mapped channel. False when its header does not describe a
    // usable ring (or the memory shrank while it was read). onlyNew: start
    // with the next block written, else with the oldest block still in the
    // ring.
    bool attach(const std::uint8_t* memory, std::size_t bytes, bool onlyNew);
    // The next step; on Block, `block` holds the block's bytes and `lostNow`
    // how many blocks were overwritten before they could be read.
    Step next(std::vector<std::uint8_t>& block, std::uint64_t& lostNow);

    const RingGeometry& geometry() const { return geometry_; }
    std::uint32_t generation() const { return generation_; }

private:
    const std::uint8_t* memory_ = nullptr;
    std::size_t bytes_ = 0;
    const Header* header_ = nullptr;
    const std::uint8_t* ring_ = nullptr;
    RingGeometry geometry_;
    std::uint32_t generation_ = 0;
    std::uint64_t next_ = 0;
};

} // namespace ardyn::tarvo
