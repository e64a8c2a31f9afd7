#pragma once

// How the capture threads find the buffers the board filled since their last
// pass: the DMA channel's interrupt counter (32 bits, wrapping) against the
// one seen before, in a ring of N buffers per DMA channel.
//
// With the counter at c the board has filled buffers 0 .. c - 1 of the
// stream and is filling buffer c, into the slot that held buffer c - N: the
// newest N - 1 buffers (c - N + 1 .. c - 1) are whole in the ring, any older
// one is being or has been overwritten. Each transfer (MasterStart) fills its
// ring from the first slot again, while the counters go on; the counter when
// the transfer was started is its base, and buffer b lies in slot
// (b - base) mod N.

#include <cstdint>

namespace ardyn {

// Of the buffers filled since the last pass ((irq - last) mod 2^32), those a
// pass takes: the newest N - 1 at most.
std::uint32_t ringTaken(std::uint32_t irq, std::uint32_t last, std::uint32_t n);
// The others: overwritten in the ring before the pass came.
std::uint32_t ringLost(std::uint32_t irq, std::uint32_t last, std::uint32_t n);
// Ring slot of buffer `buffer` (its counter value) of the transfer that began
// with the counter at base: (buffer - base) mod N, across the counter's wrap.
std::uint32_t ringSlot(std::uint32_t buffer, std::uint32_t base, std::uint32_t n);

// Where the current transfer of a DMA channel began: its counter then, and
// how many transfers began so far (modulo 2^31). A transfer begins with a
// stop of the one before (the counter stands still from the stop to the next
// start); a stop with nothing filled since the last one begins none, so
// several stops and starts in a row that fill nothing are one transfer.
// recordingGoesOn: a recording ran through the stop, so what the ended
// transfer filled is still that recording's; otherwise it is no recording's
// (the buffers before a recording's own transfer are not the recording's),
// though the displays may still show it.
struct TTransferMark {
    std::uint32_t transfers = 0;
    std::uint32_t counter = 0;
    bool recordingGoesOn = false;
    bool operator==(const TTransferMark&) const = default;
};
// The mark after a stop (or the preparation of a start) at counter.
TTransferMark nextTransferMark(TTransferMark mark, std::uint32_t counter, bool recordingGoesOn);
// The mark in one 64-bit word (for an atomic).
std::uint64_t packTransferMark(TTransferMark mark);
TTransferMark unpackTransferMark(std::uint64_t word);

// A capture thread's way through the ring, pass by pass: which buffers a pass
// takes (the newest whole ones, oldest first), which it counts lost, across
// transfers that stop and start again. Every buffer the board filled since
// the thread began is handed out by next(), or counted lost or passed over
// by pass(), exactly once; one handed out that is no longer whole() when its
// copy is done is the caller's to count (as lost when it is a recording's).
class TRingFollower {
public:
    struct Pass {
        std::uint32_t lost = 0;       // a recording's, overwritten before the pass came
        std::uint32_t passedOver = 0; // the same of a transfer that ended with no recording going on
    };
    struct Buffer {
        std::uint32_t number = 0; // its counter value
        std::uint32_t slot = 0;   // its ring slot
        bool ended = false;       // its transfer had ended when the pass began
        bool recording = true;    // a recording going on may take it (not so for an ended
                                  // transfer that no recording ran through)
    };

    explicit TRingFollower(std::uint32_t n) : n_(n) {}

    // As the thread begins, with the counter and the mark read then: the
    // buffers filled before are not the thread's.
    void begin(std::uint32_t counter, TTransferMark mark);
    // A new pass, with the counter and then the mark read now: the buffers
    // since the last pass that it does not hand out (overwritten before it
    // came, or filled by transfers that began and ended between two passes),
    // lost when a recording may have them, else passed over.
    Pass pass(std::uint32_t counter, TTransferMark mark);
    // The next buffer of the pass, oldest first; false when the pass is done.
    bool next(Buffer& buffer);
    // Whether a buffer of this pass is still whole with the counter and then
    // the mark read now: read before a buffer is copied, it says whether to
    // copy it; after, whether the copy is whole.
    bool whole(const Buffer& buffer, std::uint32_t counter, TTransferMark mark) const;

    std::uint32_t buffersPerChannel() const { return n_; }

private:
    // A buffer of a transfer that ended at the counter `stop`, whose next
    // transfer has the counter at `counter` now: whole in the ring when it
    // was among the newest N - 1 at the stop and the next transfer, filling
    // from the first slot, has not reached its slot.
    bool wholeAfterStop(std::uint32_t number, std::uint32_t slot, std::uint32_t stop, std::uint32_t counter) const;

    const std::uint32_t n_;
    std::uint32_t last_ = 0;   // buffers before this one were handled
    std::uint32_t base_ = 0;   // counter when the transfer of last_ began
    TTransferMark mark_{};     // the mark the pass was made with
    // The pass: buffers of the transfer that ended (with its base and stop),
    // then those of the current transfer.
    std::uint32_t endedFrom_ = 0, endedTo_ = 0, endedBase_ = 0;
    bool endedRecording_ = false;
    std::uint32_t currentFrom_ = 0, currentTo_ = 0;
};

} // namespace ardyn
