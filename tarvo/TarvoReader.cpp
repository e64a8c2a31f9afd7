#include "TarvoReader.h"

#include <cstring>

namespace ardyn::tarvo {

std::optional<RingGeometry> usableGeometry(const Header& header, std::size_t bytes) {
    if (bytes < sizeof(Header) || header.magic != kMagic || header.blockSize == 0 ||
        header.blockSize > kMaxBlockSize || header.blockCount == 0)
        return std::nullopt;
    const std::uint64_t ring = std::uint64_t{header.blockSize} * header.blockCount;
    if (ring > bytes - sizeof(Header))
        return std::nullopt;
    return RingGeometry{header.blockSize, header.blockCount};
}

bool RingReader::attach(const std::uint8_t* memory, std::size_t bytes, bool onlyNew) {
    header_ = nullptr;
    if (!memory || bytes < sizeof(Header))
        return false;
    const auto* shared = reinterpret_cast<const Header*>(memory);
    // One copy of the header: whatever changes in the memory afterwards, the
    // geometry checked here is the one used.
    Header copy{};
    std::memcpy(&copy, memory, sizeof copy);
    copy.generation = __atomic_load_n(&shared->generation, __ATOMIC_ACQUIRE);
    copy.writeCounter = __atomic_load_n(&shared->writeCounter, __ATOMIC_ACQUIRE);
    const auto geometry = usableGeometry(copy, bytes);
    if (!geometry)
        return false;
    header_ = shared;
    ring_ = memory + sizeof(Header);
    geometry_ = *geometry;
    generation_ = copy.generation;
    const std::uint64_t written = copy.writeCounter;
    const std::uint64_t oldest = written > geometry_.blockCount - 1 ? written - (geometry_.blockCount - 1) : 0;
    next_ = onlyNew ? written : oldest;
    return true;
}

RingReader::Step RingReader::next(std::vector<std::uint8_t>& block, std::uint64_t& lostNow) {
    lostNow = 0;
    if (!header_)
        return Step::Remap;
    if (__atomic_load_n(&header_->generation, __ATOMIC_ACQUIRE) != generation_)
        return Step::Remap;
    const std::uint64_t count = geometry_.blockCount;
    const std::uint64_t written = __atomic_load_n(&header_->writeCounter, __ATOMIC_ACQUIRE);
    if (next_ < written) {
        if (written - next_ > count - 1) {
            lostNow = written - next_ - (count - 1);
            next_ += lostNow;
        }
        block.resize(geometry_.blockSize);
        std::memcpy(block.data(), ring_ + (next_ % count) * geometry_.blockSize, geometry_.blockSize);
        // The writer may have lapped the slot while it was copied: the block
        // is taken again, as an overrun, on the next step.
        const std::uint64_t after = __atomic_load_n(&header_->writeCounter, __ATOMIC_ACQUIRE);
        if (after - next_ >= count)
            return Step::Idle;
        ++next_;
        return Step::Block;
    }
    if (__atomic_load_n(&header_->state, __ATOMIC_ACQUIRE) == writerDisconnected && written == next_)
        return Step::Ended;
    return Step::Idle;
}

} // namespace ardyn::tarvo
