#pragma once

// How the capture threads find the buffers the board filled since their last
// pass: the DMA channel's interrupt counter (32 bits, wrapping) against the
// one seen before, in a ring of N buffers per DMA channel.

#include <cstdint>

namespace ardyn {

// The IQ thread: buffers to process in this pass, ((irq - last) mod 2^32)
// mod N. More than N - 1 new buffers are not all processed; exactly N give
// none.
std::uint32_t iqBlocks(std::uint32_t irq, std::uint32_t last, std::uint32_t n);
// Buffers the board filled since the last pass that the pass does not take
// (they were overwritten in the ring before the thread came).
std::uint32_t iqLost(std::uint32_t irq, std::uint32_t last, std::uint32_t n);
// Ring slot of the IQ buffer at ring position currentBlock, with the ring
// position at the last master stop: (currentBlock + N - old) mod N.
std::uint32_t iqSlot(std::uint32_t currentBlock, std::uint32_t currentBlockOld, std::uint32_t n);

// A demodulated-data thread: buffers since the last pass from the counters'
// low bytes, (irq - last) mod 256. N or more are dropped whole.
std::uint32_t dmdBlocks(std::uint32_t irq, std::uint32_t last);
// Ring slot of the i-th (1-based) new buffer of a pass: the buffer's number
// since the transfer was prepared (counter at preparation: offset), modulo
// N. The count since preparation is taken modulo 2^32, so a counter that
// wrapped since then still gives the right slot.
std::uint32_t dmdSlot(std::uint32_t last, std::uint32_t offset, std::uint32_t i, std::uint32_t n);

} // namespace ardyn
