#include "capture/RingArithmetic.h"

namespace ardyn {

std::uint32_t iqBlocks(std::uint32_t irq, std::uint32_t last, std::uint32_t n) {
    return n == 0 ? 0 : static_cast<std::uint32_t>(irq - last) % n;
}

std::uint32_t iqLost(std::uint32_t irq, std::uint32_t last, std::uint32_t n) {
    return static_cast<std::uint32_t>(irq - last) - iqBlocks(irq, last, n);
}

std::uint32_t iqSlot(std::uint32_t currentBlock, std::uint32_t currentBlockOld, std::uint32_t n) {
    return n == 0 ? 0 : static_cast<std::uint32_t>((std::uint64_t{currentBlock} + n - currentBlockOld % n) % n);
}

std::uint32_t dmdBlocks(std::uint32_t irq, std::uint32_t last) {
    return static_cast<std::uint8_t>(static_cast<std::uint8_t>(irq) - static_cast<std::uint8_t>(last));
}

std::uint32_t dmdSlot(std::uint32_t last, std::uint32_t offset, std::uint32_t i, std::uint32_t n) {
    if (n == 0)
        return 0;
    const std::uint64_t since = static_cast<std::uint32_t>(last - offset); // buffers since preparation
    return static_cast<std::uint32_t>((since + i + n - 1) % n);
}

} // namespace ardyn
