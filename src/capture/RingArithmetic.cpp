#include "capture/RingArithmetic.h"

#include <algorithm>

namespace ardyn {

namespace {

// b - a when b is not before a (as 32-bit counters go), else 0.
std::uint32_t ahead(std::uint32_t a, std::uint32_t b) {
    return static_cast<std::int32_t>(b - a) > 0 ? b - a : 0;
}

} // namespace

std::uint32_t ringTaken(std::uint32_t irq, std::uint32_t last, std::uint32_t n) {
    return n == 0 ? 0 : std::min(static_cast<std::uint32_t>(irq - last), n - 1);
}

std::uint32_t ringLost(std::uint32_t irq, std::uint32_t last, std::uint32_t n) {
    return static_cast<std::uint32_t>(irq - last) - ringTaken(irq, last, n);
}

std::uint32_t ringSlot(std::uint32_t buffer, std::uint32_t base, std::uint32_t n) {
    return n == 0 ? 0 : static_cast<std::uint32_t>(buffer - base) % n;
}

namespace {

constexpr std::uint32_t kTransferBits = 0x7FFFFFFFu;

std::uint32_t transfersBetween(TTransferMark older, TTransferMark newer) {
    return (newer.transfers - older.transfers) & kTransferBits;
}

} // namespace

TTransferMark nextTransferMark(TTransferMark mark, std::uint32_t counter, bool recordingGoesOn) {
    if (counter == mark.counter)
        return mark; // nothing filled since the last stop: the same transfer's ring
    return {(mark.transfers + 1) & kTransferBits, counter, recordingGoesOn};
}

std::uint64_t packTransferMark(TTransferMark mark) {
    return (static_cast<std::uint64_t>(mark.transfers & kTransferBits) << 33) |
           (static_cast<std::uint64_t>(mark.recordingGoesOn) << 32) | mark.counter;
}

TTransferMark unpackTransferMark(std::uint64_t word) {
    return {static_cast<std::uint32_t>(word >> 33), static_cast<std::uint32_t>(word), ((word >> 32) & 1) != 0};
}

void TRingFollower::begin(std::uint32_t counter, TTransferMark mark) {
    last_ = counter;
    base_ = counter;
    mark_ = mark;
    endedFrom_ = endedTo_ = currentFrom_ = currentTo_ = counter;
}

TRingFollower::Pass TRingFollower::pass(std::uint32_t counter, TTransferMark mark) {
    Pass p;
    endedFrom_ = endedTo_ = 0;
    if (transfersBetween(mark_, mark) != 0) {
        // The transfer of the last pass ended at the mark's counter; what it
        // filled after the last pass is still in its ring, as far as whole.
        const std::uint32_t stop = mark.counter;
        const std::uint32_t since = ahead(last_, stop);
        std::uint32_t& gone = mark.recordingGoesOn ? p.lost : p.passedOver;
        if (transfersBetween(mark_, mark) == 1 && n_ > 0) {
            const std::uint32_t kept = std::min(since, n_ - 1);
            gone += since - kept;
            endedFrom_ = last_ + since - kept;
            endedTo_ = last_ + since;
            endedBase_ = base_;
            endedRecording_ = mark.recordingGoesOn;
        } else {
            gone += since; // transfers between two passes: their rings are gone
        }
        last_ += since;
        base_ = stop;
        mark_ = mark;
    }
    const std::uint32_t fresh = ahead(last_, counter);
    const std::uint32_t taken = n_ == 0 ? 0 : std::min(fresh, n_ - 1);
    p.lost += fresh - taken;
    currentTo_ = last_ + fresh;
    currentFrom_ = currentTo_ - taken;
    last_ = currentTo_;
    return p;
}

bool TRingFollower::next(Buffer& buffer) {
    if (endedFrom_ != endedTo_) {
        buffer = {endedFrom_, ringSlot(endedFrom_, endedBase_, n_), true, endedRecording_};
        ++endedFrom_;
        return true;
    }
    if (currentFrom_ != currentTo_) {
        buffer = {currentFrom_, ringSlot(currentFrom_, base_, n_), false, true};
        ++currentFrom_;
        return true;
    }
    return false;
}

bool TRingFollower::wholeAfterStop(std::uint32_t number, std::uint32_t slot, std::uint32_t stop,
                                   std::uint32_t counter) const {
    const std::uint32_t age = stop - number;
    if (age < 1 || age > n_ - 1)
        return false;
    // The next transfer has filled slots 0 .. k - 1 and is filling slot k.
    return slot > ahead(stop, counter);
}

bool TRingFollower::whole(const Buffer& buffer, std::uint32_t counter, TTransferMark mark) const {
    if (n_ == 0)
        return false;
    const std::uint32_t transfersSince = transfersBetween(mark_, mark);
    if (buffer.ended)
        return transfersSince == 0 && wholeAfterStop(buffer.number, buffer.slot, mark_.counter, counter);
    if (transfersSince == 0) {
        const std::uint32_t age = counter - buffer.number;
        return age >= 1 && age <= n_ - 1;
    }
    // Its transfer ended since the pass began; another one may be filling the ring.
    return transfersSince == 1 && wholeAfterStop(buffer.number, buffer.slot, mark.counter, counter);
}

} // namespace ardyn
