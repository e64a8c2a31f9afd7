#pragma once

// The ring of one network stream: the capture thread of the stream puts whole
// buffers in, the stream's sender takes bytes out. One producer, one
// consumer, no lock: each side owns its position and publishes it with
// release. A buffer that does not fit into the free space is not written at
// all (the caller counts it as lost): the sender never sends a torn buffer,
// and never data that were overwritten.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace ardyn {

class TStreamRing {
public:
    // 32 MiB, as the network delivery's rings have.
    static constexpr std::size_t kDefaultCapacity = 0x2000000;

    explicit TStreamRing(std::size_t capacity = kDefaultCapacity);

    // Producer: copies a whole buffer in; false (nothing written) when it
    // does not fit in the free space.
    bool write(const void* data, std::size_t size);

    // Consumer: the next bytes to send that lie together (the rest, when the
    // data wrap round the end, comes after them); empty when nothing waits.
    std::span<const std::uint8_t> readable() const;
    // Consumer: n bytes of readable() were sent.
    void consume(std::size_t n);
    // Consumer: drops everything written so far (the connection ended); the
    // number of whole buffers dropped, a buffer begun but not finished
    // counted as one.
    std::uint64_t discard();

    // Consumer: bytes still to send before the buffer in progress is whole
    // at the receiver (0 at a buffer's boundary).
    std::size_t toBoundary() const;

    // Bytes waiting to be sent.
    std::size_t pending() const;
    std::size_t capacity() const { return capacity_; }

private:
    std::size_t capacity_;
    std::unique_ptr<std::uint8_t[]> data_;
    std::atomic<std::uint64_t> written_{0}; // bytes ever written (producer)
    std::atomic<std::uint64_t> read_{0};    // bytes ever consumed (consumer)
    // Where each buffer ends (bytes ever written at its end), in a small
    // ring of their own, so that a discard can count the buffers it drops:
    // buffers ever written (producer), and how many of them were passed by
    // the consumer (consumer).
    static constexpr std::size_t kBoundaries = 8192;
    std::unique_ptr<std::atomic<std::uint64_t>[]> ends_;
    std::atomic<std::uint64_t> buffersWritten_{0};
    std::atomic<std::uint64_t> buffersPassed_{0};
    std::uint64_t lastPassedEnd_ = 0; // consumer: where the last passed buffer ended
};

} // namespace ardyn
