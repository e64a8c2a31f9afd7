#include "signal/BurstFramer.h"

#include "signal/BurstMarkScanner.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ardyn {

namespace {

// A burst's words as its samples: at most two a symbol and its start word.
constexpr std::size_t kMaxWords = 2 * TBurstFramer::kMaxSymbols + 2;
// The words taken at a time where quiet ends a burst: four blocks of quiet symbols.
constexpr std::size_t kQuietSteps = 8 * TBurstFramer::kQuietSymbols;

std::uint32_t wordAt(const std::uint8_t* bytes, std::size_t i) {
    std::uint32_t w = 0;
    std::memcpy(&w, bytes + 4 * i, 4);
    return w;
}

double dbfs(double power) {
    return power > 0 ? 10 * std::log10(power / kSampleFullScale) : -200.0;
}

// Room for at least n values without initialising them.
template <class T>
void reserve(std::vector<T>& v, std::size_t n) {
    if (v.size() < n)
        v.resize(std::max(n, 2 * v.size()));
}

} // namespace

TBurstFramer::TBurstFramer(Setup setup) : setup_(setup), bits_(markBitsOf(setup.marks)) {
    anyMark_ = bits_.start | bits_.end;
    open(State::Headless);
}

void TBurstFramer::open(State state) {
    state_ = state;
    afterGap_ = false;
    start_ = sample_;
    wordBytes_.clear();
    symbols_ = 0;
    headPower_ = 0;
    quietFrom_ = 0;
}

void TBurstFramer::feed(const std::uint8_t* bytes, std::size_t length, const Found& found) {
    if (carried_ > 0) {
        const std::size_t add = std::min(length, 4 - carried_);
        std::memcpy(carry_ + carried_, bytes, add);
        carried_ += add;
        bytes += add;
        length -= add;
        if (carried_ < 4)
            return;
        words(carry_, 1, found);
        carried_ = 0;
    }
    const std::size_t n = length / 4;
    words(bytes, n, found);
    carried_ = length % 4;
    std::memcpy(carry_, bytes + 4 * n, carried_);
}

void TBurstFramer::words(const std::uint8_t* bytes, std::size_t n, const Found& found) {
    std::size_t at = 0;
    while (at < n) {
        if (state_ == State::Idle) {
            // Between bursts only a start matters: blocks without one pass at once.
            const std::size_t next = at + TBurstMarkScanner::nextMarked(bytes + 4 * at, n - at, bits_.start);
            sample_ += next - at;
            at = next;
            if (at == n)
                break;
            open(State::Open);
            std::size_t taken = 0;
            take(bytes + 4 * at, 1, &taken, found); // its start mark is its first sample
            ++at;
            ++sample_;
            continue;
        }
        // Without end marks a burst ends where it falls quiet: its words are
        // taken a few blocks at a time, so that no more are looked at.
        const std::size_t upTo = bits_.end != 0 ? n : std::min(n, at + kQuietSteps);
        const std::size_t next = at + TBurstMarkScanner::nextMarked(bytes + 4 * at, upTo - at, anyMark_);
        std::size_t taken = 0;
        if (!take(bytes + 4 * at, next - at, &taken, found)) {
            // Closed (quiet, or too long) within these words: the rest is between bursts.
            sample_ += taken;
            at += taken;
            continue;
        }
        sample_ += next - at;
        at = next;
        if (at == upTo)
            continue;
        const TWordMarks marks = decodeMarks(wordAt(bytes, at), setup_.marks);
        // An end mark is the first sample after its burst: it closes the
        // burst before a start on the same sample opens the next.
        if (marks.end)
            close(Close::EndMark, found);
        if (marks.start) {
            if (state_ != State::Idle)
                close(Close::NextStart, found);
            open(State::Open);
            take(bytes + 4 * at, 1, &taken, found);
        }
        ++at;
        ++sample_;
    }
}

bool TBurstFramer::take(const std::uint8_t* bytes, std::size_t n, std::size_t* taken, const Found& found) {
    *taken = n;
    const std::size_t before = wordBytes_.size() / 4;
    bool tooLong = false;
    if (before + n > kMaxWords) {
        n = kMaxWords - before;
        tooLong = true;
    }
    wordBytes_.insert(wordBytes_.end(), bytes, bytes + 4 * n);
    const std::size_t room = symbols_ + n + kMeasureBlock;
    reserve(i_, room);
    reserve(q_, room);
    reserve(power_, room);
    reserve(at_, room);
    symbols_ += TBurstMarkScanner::symbols(bytes, n, static_cast<std::uint32_t>(before), i_.data() + symbols_,
                                           q_.data() + symbols_, power_.data() + symbols_, at_.data() + symbols_);
    // Without end marks: a block of quiet symbols ends the burst.
    if (bits_.end == 0) {
        while (quietFrom_ + kQuietSymbols <= symbols_) {
            // Summed in four lanes of a vector.
            typedef float Lanes __attribute__((vector_size(16)));
            Lanes sums = {0, 0, 0, 0};
            for (std::size_t k = 0; k < kQuietSymbols; k += 4) {
                Lanes v;
                std::memcpy(&v, power_.data() + quietFrom_ + k, sizeof v);
                sums += v;
            }
            const double mean = ((sums[0] + sums[2]) + (sums[1] + sums[3])) / static_cast<double>(kQuietSymbols);
            if (quietFrom_ == 0) {
                headPower_ = mean;
            } else if (mean < headPower_ / 4) {
                // Its words up to the pair of the quiet block's last symbol
                // (which the next words complete, if they have not); the
                // words after it are between bursts.
                const std::size_t last = quietFrom_ + kQuietSymbols - 1;
                const std::size_t end = at_[last] + 2;
                if (end > before + n)
                    break;
                symbols_ = last + 1;
                wordBytes_.resize(4 * end);
                *taken = end - before;
                close(Close::Quiet, found);
                return false;
            }
            quietFrom_ += kQuietSymbols;
        }
    }
    if (tooLong) {
        *taken = n;
        close(Close::TooLong, found);
        return false;
    }
    return true;
}

void TBurstFramer::close(Close why, const Found& found) {
    const State was = state_;
    state_ = State::Idle;
    if (was == State::Idle)
        return;
    const bool headless = was == State::Headless;
    const std::size_t samples = wordBytes_.size() / 4;
    const bool cutHere = why == Close::Gap || why == Close::Finish;
    if (why == Close::TooLong) {
        if (!headless)
            report(samples, symbols_, false, false, true, found);
        // The room of so long a burst is given back.
        wordBytes_ = {};
        i_ = q_ = power_ = {};
        at_ = {};
        return;
    }
    if (why == Close::EndMark) {
        if (report(samples, symbols_, true, headless, false, found) && headless && afterGap_)
            ++cutByGaps_;
        return;
    }
    if (bits_.end != 0) {
        // A scheme with end marks: a burst whose end mark never came is
        // cut where the stream was; one that began before the stream with
        // no mark seen is nobody's.
        if (headless)
            return;
        if (cutHere) {
            if (report(samples, symbols_, false, false, true, found) && why == Close::Gap)
                ++cutByGaps_;
            return;
        }
    }
    // Where the power fell; whether it fell before a cut: the symbols after it quiet.
    const std::size_t end = burstEndByPower(power_.data(), symbols_, setup_.modulation);
    const std::size_t ownSamples = end == 0 ? samples : std::min<std::size_t>(samples, at_[end - 1] + 2);
    const bool fell = why == Close::Quiet || quietAfter(end);
    if (headless) {
        // Before the first start mark only a stretch whose power fell is a burst.
        if (fell && report(ownSamples, end, false, true, false, found) && afterGap_)
            ++cutByGaps_;
        return;
    }
    if (fell || why == Close::NextStart)
        report(ownSamples, end, false, false, false, found, true);
    else if (report(samples, symbols_, false, false, true, found) && why == Close::Gap)
        ++cutByGaps_;
}

bool TBurstFramer::quietAfter(std::size_t end) const {
    if (symbols_ < kMinSymbols || symbols_ - end < kQuietSymbols / 2)
        return false;
    double head = 0, tail = 0;
    for (std::size_t k = 0; k < kMinSymbols; ++k)
        head += power_[k];
    for (std::size_t k = end; k < symbols_; ++k)
        tail += power_[k];
    return tail / static_cast<double>(symbols_ - end) < head / kMinSymbols / 4;
}

TBurstMeasures TBurstFramer::measureFirst(std::size_t count, TBurstFit* fit) {
    // Zero past the last symbol to a whole block, as the measurement reads.
    const std::size_t padded = (count + kMeasureBlock - 1) / kMeasureBlock * kMeasureBlock;
    reserve(i_, padded);
    reserve(q_, padded);
    std::fill(i_.data() + count, i_.data() + padded, 0.0f);
    std::fill(q_.data() + count, q_.data() + padded, 0.0f);
    return measureBurst(i_.data(), q_.data(), count, setup_.modulation, setup_.symbolRateHz, fit);
}

TBurstMeasures TBurstFramer::measureWhole(std::size_t& samples, std::size_t& symbols, bool endByPower) {
    // What the measurement's padding overwrites of the symbols after the
    // end is kept aside for the second look at the end.
    constexpr std::size_t kAfter = 4;
    const std::size_t kept = std::min(kAfter, symbols_ - std::min(symbols_, symbols));
    float keptI[kAfter], keptQ[kAfter];
    std::copy_n(i_.data() + symbols, kept, keptI);
    std::copy_n(q_.data() + symbols, kept, keptQ);
    TBurstFit fit;
    const TBurstMeasures measures = measureFirst(symbols, &fit);
    if (!endByPower)
        return measures;
    // Where the power put the end, looked at again with the burst's fit.
    std::copy_n(keptI, kept, i_.data() + symbols);
    std::copy_n(keptQ, kept, q_.data() + symbols);
    const std::size_t end =
        burstEndByDecisions(i_.data(), q_.data(), symbols + kept, symbols, setup_.modulation, fit);
    if (end == symbols)
        return measures;
    symbols = end;
    samples = std::min<std::size_t>(wordBytes_.size() / 4, at_[end - 1] + 2);
    return measureFirst(symbols, nullptr);
}

bool TBurstFramer::report(std::size_t samples, std::size_t symbols, bool endMarked, bool cutAtStart,
                          bool cutAtEnd, const Found& found, bool endByPower) {
    const bool whole = !cutAtStart && !cutAtEnd;
    if (samples == 0 || (whole && samples < kMinSamples))
        return false;
    TBurstMeasures measures;
    if (whole && setup_.measure)
        measures = measureWhole(samples, symbols, endByPower);
    TBurstRecord r;
    r.start = start_;
    r.count = samples;
    r.symbols = static_cast<std::uint32_t>(symbols);
    r.endMarked = endMarked;
    r.cutAtStart = cutAtStart;
    r.cutAtEnd = cutAtEnd;
    r.measures = measures;
    const TSamplePower p = TBurstMarkScanner::samplePower(wordBytes_.data(), samples);
    r.peakDbfs = dbfs(p.peak);
    r.meanDbfs = dbfs(static_cast<double>(p.sum) / static_cast<double>(samples));
    if (found)
        found(r, TBurstSymbols{i_.data(), q_.data(), symbols});
    return true;
}

void TBurstFramer::gap(const Found& found) {
    close(Close::Gap, found);
    carried_ = 0; // a word cut by the gap is no word
    open(State::Headless);
    afterGap_ = true;
}

void TBurstFramer::finish(const Found& found) {
    if (state_ != State::Idle)
        close(Close::Finish, found);
    carried_ = 0;
    state_ = State::Idle;
}

} // namespace ardyn
