#include "capture/BurstMarkScanner.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ardyn {

namespace {

// Words looked at together: a block without marks is summed in one pass the
// compiler vectorises; only a block holding a mark is taken word by word.
constexpr std::size_t kBlock = 64;

std::uint32_t power(std::uint32_t w) {
    const auto i = static_cast<std::int32_t>(static_cast<std::int16_t>(w & 0xFFFFu));
    const auto q = static_cast<std::int32_t>(static_cast<std::int16_t>(w >> 16));
    return static_cast<std::uint32_t>(i * i) + static_cast<std::uint32_t>(q * q);
}

double dbfs(double power) {
    constexpr double kFullScale = 32768.0 * 32768.0;
    return power > 0 ? 10 * std::log10(power / kFullScale) : -200.0;
}

} // namespace

TBurstMarkScanner::TBurstMarkScanner(Marks marks) {
    switch (marks) {
    case Marks::CorrelatorStart:
        startMask_ = 0x0010u;
        break;
    case Marks::DirectWay:
        startMask_ = 0x0010u << 16;
        endMask_ = 0x0001u << 16;
        break;
    case Marks::DirectWayE3:
        startMask_ = 0x0002u;
        endMask_ = 0x0004u;
        break;
    }
}

void TBurstMarkScanner::scan(const std::uint8_t* data, std::size_t bytes, const Found& found) {
    if (carried_ > 0) {
        const std::size_t take = std::min(bytes, 4 - carried_);
        std::memcpy(carry_ + carried_, data, take);
        carried_ += take;
        data += take;
        bytes -= take;
        if (carried_ < 4)
            return;
        std::uint32_t w = 0;
        std::memcpy(&w, carry_, 4);
        word(w, found);
        carried_ = 0;
    }
    const std::size_t n = bytes / 4;
    std::uint32_t block[kBlock];
    for (std::size_t at = 0; at < n; at += kBlock) {
        const std::size_t count = std::min(kBlock, n - at);
        std::memcpy(block, data + 4 * at, 4 * count); // the buffer need not be aligned
        scanWords(block, count, found);
    }
    carried_ = bytes % 4;
    std::memcpy(carry_, data + 4 * n, carried_);
}

void TBurstMarkScanner::scanWords(const std::uint32_t* words, std::size_t n, const Found& found) {
    const std::uint32_t marks = startMask_ | endMask_;
    std::uint32_t any = 0;
    for (std::size_t i = 0; i < n; ++i)
        any |= words[i];
    if ((any & marks) != 0) {
        for (std::size_t i = 0; i < n; ++i)
            word(words[i], found);
        return;
    }
    if (open_) {
        std::uint64_t sum = 0;
        std::uint32_t peak = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint32_t p = power(words[i]);
            sum += p;
            peak = std::max(peak, p);
        }
        sum_ += sum;
        peak_ = std::max(peak_, peak);
    }
    sample_ += n;
}

void TBurstMarkScanner::word(std::uint32_t w, const Found& found) {
    // An end mark is the first sample after its burst: it closes the burst
    // before a start on the same sample opens the next.
    if ((w & endMask_) != 0 && open_)
        close(sample_, true, found);
    if ((w & startMask_) != 0) {
        if (open_)
            close(sample_, false, found);
        open_ = true;
        start_ = sample_;
        sum_ = 0;
        peak_ = 0;
    }
    if (open_) {
        const std::uint32_t p = power(w);
        sum_ += p;
        peak_ = std::max(peak_, p);
    }
    ++sample_;
}

void TBurstMarkScanner::close(std::uint64_t end, bool ended, const Found& found) {
    TMarkedBurst b;
    b.start = start_;
    b.count = end - start_;
    b.peakDbfs = dbfs(peak_);
    b.meanDbfs = b.count > 0 ? dbfs(static_cast<double>(sum_) / static_cast<double>(b.count)) : -200.0;
    b.ended = ended;
    open_ = false;
    if (found && b.count > 0)
        found(b);
}

std::optional<TMarkedBurst> TBurstMarkScanner::finish() {
    if (!open_)
        return std::nullopt;
    std::optional<TMarkedBurst> last;
    close(sample_, false, [&](const TMarkedBurst& b) { last = b; });
    return last;
}

} // namespace ardyn
