/*
 * Follows a ring that another process fills, taking no lock against the writer. attach() copies
 * the header once, checks it and picks the first block to read; each next() then hands out at most
 * one block and moves the position on. A failed attach() or a lost mapping leaves the reader
 * detached, and next() answers Remap until attach() succeeds again.
 */
#include "TarvoReader.h"

#include "FaultGuard.h"

#include <cstring>

namespace ardyn::tarvo {

std::optional<RingGeometry> usableGeometry(const Header& header, std::size_t bytes) {
    if (bytes < sizeof(Header) || header.magic != kMagic || header.blockSize == 0 ||
        header.blockSize > kMaxBlockSize || header.blockCount == 0)
        return std::nullopt;
    // Multiplied in 64 bits: 65536 blocks of 65536 bytes would wrap to 0 in 32 bits and pass the
    // check below.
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
    if (!guardedAccess(memory, bytes, [&copy, memory, shared] {
            std::memcpy(&copy, memory, sizeof copy);
            copy.generation = sharedLoad(&shared->generation);
            copy.writeCounter = sharedLoad(&shared->writeCounter);
        }))
        return false;
    learnFrom(shared);
    const auto geometry = usableGeometry(copy, bytes);
    if (!geometry)
        return false;
    memory_ = memory;
    bytes_ = bytes;
    header_ = shared;
    ring_ = memory + sizeof(Header);
    geometry_ = *geometry;
    generation_ = copy.generation;
    const std::uint64_t written = copy.writeCounter;
    // One block less than the ring holds, since the writer may already be filling the slot of the
    // oldest. With 8 slots and 20 written, reading starts at 13: block 12 shares slot 4 with block
    // 20.
    const std::uint64_t oldest = written > geometry_.blockCount - 1 ? written - (geometry_.blockCount - 1) : 0;
    next_ = onlyNew ? written : oldest;
    return true;
}

RingReader::Step RingReader::next(std::vector<std::uint8_t>& block, std::uint64_t& lostNow) {
    lostNow = 0;
    if (!header_)
        return Step::Remap;
    // The block's room is had before the memory is touched: nothing is
    // allocated while a fault may leave the access in the middle.
    block.resize(geometry_.blockSize);
    const Header* header = header_;
    const std::uint8_t* ring = ring_;
    const RingGeometry geometry = geometry_;
    const std::uint32_t generation = generation_;
    const std::uint64_t from = next_;
    std::uint8_t* into = block.data();
    Step step = Step::Idle;
    std::uint64_t at = from;
    std::uint64_t lost = 0;
    const bool readable = guardedAccess(
        memory_, bytes_, [&step, &at, &lost, header, ring, geometry, generation, into] {
            if (sharedLoad(&header->generation) != generation) {
                step = Step::Remap;
                return;
            }
            const std::uint64_t count = geometry.blockCount;
            const std::uint64_t written = sharedLoad(&header->writeCounter);
            if (at < written) {
                // With 8 slots, a reader at 3 and 20 written, 10 blocks are lost and reading goes
                // on at 13.
                if (written - at > count - 1) {
                    lost = written - at - (count - 1);
                    at += lost;
                }
                std::memcpy(into, ring + (at % count) * geometry.blockSize, geometry.blockSize);
                // The writer may have lapped the slot while it was copied: the
                // block is taken again, as an overrun, on the next step.
                const std::uint64_t after = sharedLoad(&header->writeCounter);
                // At a distance of count the writer may be inside this very slot: block 21 goes
                // where block 13 lay. The copy may be torn, so it isn't handed out.
                if (after - at >= count) {
                    step = Step::Idle;
                    return;
                }
                ++at;
                step = Step::Block;
                return;
            }
            if (sharedLoad(&header->state) == writerDisconnected && written == at)
                step = Step::Ended;
        });
    // The position stays as it was, and block may hold a partial copy.
    if (!readable) {
        header_ = nullptr;
        return Step::Gone;
    }
    learnFrom(header);
    lostNow = lost;
    next_ = at;
    return step;
}

} // namespace ardyn::tarvo
