/*
 * Passes buffers of bytes from one writing thread to one reading thread without a lock. write()
 * copies a buffer in and notes where it ends; the reader looks with readable() and frees with
 * consume(), or drops everything with discard(). Positions are running byte counts, reduced modulo
 * the capacity to reach the memory, so equal counts mean empty.
 */
#include "capture/StreamRing.h"

#include <algorithm>
#include <cstring>

namespace ardyn {

TStreamRing::TStreamRing(std::size_t capacity)
    : capacity_(capacity), data_(new std::uint8_t[capacity]), ends_(new std::atomic<std::uint64_t>[kBoundaries]) {
    for (std::size_t i = 0; i < kBoundaries; ++i)
        ends_[i].store(0, std::memory_order_relaxed);
}

bool TStreamRing::write(const void* data, std::size_t size) {
    if (size == 0)
        return true;
    const std::uint64_t w = written_.load(std::memory_order_relaxed);
    const std::uint64_t r = read_.load(std::memory_order_acquire);
    const std::uint64_t buffers = buffersWritten_.load(std::memory_order_relaxed);
    // All or nothing: a refused buffer leaves the ring unchanged. With capacity 10, w = 8 and r =
    // 5, 7 bytes are free, and a buffer of 4 puts 2 at offset 8 and 2 at offset 0.
    if (size > capacity_ - (w - r) || buffers - buffersPassed_.load(std::memory_order_acquire) >= kBoundaries)
        return false;
    const std::size_t start = static_cast<std::size_t>(w % capacity_);
    const std::size_t first = std::min(size, capacity_ - start);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    std::memcpy(data_.get() + start, bytes, first);
    if (first < size)
        std::memcpy(data_.get(), bytes + first, size - first);
    // The end is stored before either count is released, so a reader that sees the bytes also
    // finds their boundary.
    ends_[buffers % kBoundaries].store(w + size, std::memory_order_relaxed);
    buffersWritten_.store(buffers + 1, std::memory_order_release);
    written_.store(w + size, std::memory_order_release);
    return true;
}

// The span stops at the end of the memory, so wrapped data take a second call after consume().
std::span<const std::uint8_t> TStreamRing::readable() const {
    const std::uint64_t r = read_.load(std::memory_order_relaxed);
    const std::uint64_t w = written_.load(std::memory_order_acquire);
    if (r == w)
        return {};
    const std::size_t start = static_cast<std::size_t>(r % capacity_);
    const std::size_t len = static_cast<std::size_t>(std::min<std::uint64_t>(w - r, capacity_ - start));
    return {data_.get() + start, len};
}

void TStreamRing::consume(std::size_t n) {
    const std::uint64_t r = read_.load(std::memory_order_relaxed) + n;
    // Buffers whose end was reached are passed.
    std::uint64_t passed = buffersPassed_.load(std::memory_order_relaxed);
    const std::uint64_t buffers = buffersWritten_.load(std::memory_order_acquire);
    while (passed < buffers && ends_[passed % kBoundaries].load(std::memory_order_relaxed) <= r) {
        lastPassedEnd_ = ends_[passed % kBoundaries].load(std::memory_order_relaxed);
        ++passed;
    }
    // Slots are released before bytes: write() loads read_ first, so once it sees the freed space
    // it sees the freed slots too.
    buffersPassed_.store(passed, std::memory_order_release);
    read_.store(r, std::memory_order_release);
}

// What is left of a buffer read in part: with ends at 100 and 250 and 120 bytes consumed, 130.
std::size_t TStreamRing::toBoundary() const {
    const std::uint64_t r = read_.load(std::memory_order_relaxed);
    const std::uint64_t passed = buffersPassed_.load(std::memory_order_relaxed);
    if (r == lastPassedEnd_ || passed >= buffersWritten_.load(std::memory_order_acquire))
        return 0;
    return static_cast<std::size_t>(ends_[passed % kBoundaries].load(std::memory_order_relaxed) - r);
}

std::uint64_t TStreamRing::discard() {
    const std::uint64_t w = written_.load(std::memory_order_acquire);
    const std::uint64_t buffers = buffersWritten_.load(std::memory_order_acquire);
    std::uint64_t passed = buffersPassed_.load(std::memory_order_relaxed);
    std::uint64_t dropped = 0;
    // A buffer published after written_ was loaded may be in the count, but its end lies past w,
    // so it stays. One read in part counts as dropped.
    while (passed < buffers && ends_[passed % kBoundaries].load(std::memory_order_relaxed) <= w) {
        lastPassedEnd_ = ends_[passed % kBoundaries].load(std::memory_order_relaxed);
        ++passed;
        ++dropped;
    }
    buffersPassed_.store(passed, std::memory_order_release);
    read_.store(w, std::memory_order_release);
    return dropped;
}

std::size_t TStreamRing::pending() const {
    return static_cast<std::size_t>(written_.load(std::memory_order_acquire) - read_.load(std::memory_order_acquire));
}

} // namespace ardyn
