#include "capture/BurstMeasure.h"

#include <algorithm>
#include <limits>
#include <numbers>

namespace ardyn {

namespace {

using cf = std::complex<float>;

constexpr float kFullScale = 32768.0f;
constexpr std::size_t kUniqueWordSymbols = 32;

// The nearest ideal point of a unit-power constellation (none: 0).
struct Slicer {
    TSignalType modulation;
    cf operator()(cf z) const {
        switch (modulation) {
        case stBPSK:
        case stPI2BPSK: // on either axis: the pi/2 rotation turns every other symbol
            return std::abs(z.real()) >= std::abs(z.imag()) ? cf(z.real() >= 0 ? 1.0f : -1.0f, 0)
                                                             : cf(0, z.imag() >= 0 ? 1.0f : -1.0f);
        case stQPSK:
        case stOQPSK:
        case stPI4QPSK: {
            constexpr float h = std::numbers::sqrt2_v<float> / 2;
            return {z.real() >= 0 ? h : -h, z.imag() >= 0 ? h : -h};
        }
        case st8PSK: {
            const float sector = std::round(std::atan2(z.imag(), z.real()) / (std::numbers::pi_v<float> / 4));
            return std::polar(1.0f, sector * std::numbers::pi_v<float> / 4);
        }
        case stQAM16: {
            const float unit = 1.0f / std::sqrt(10.0f);
            const auto level = [unit](float v) {
                const float k = v / unit; // -3, -1, 1, 3 at the ideal points
                return (k >= 2 ? 3.0f : k >= 0 ? 1.0f : k >= -2 ? -1.0f : -3.0f) * unit;
            };
            return {level(z.real()), level(z.imag())};
        }
        default:
            return {0, 0};
        }
    }
};

bool decides(TSignalType m) {
    return m == stBPSK || m == stPI2BPSK || m == stQPSK || m == stOQPSK || m == stPI4QPSK || m == st8PSK ||
           m == stQAM16;
}

// The power the modulation is taken off by (the symbols' phases are then one).
int orderOf(TSignalType m) {
    switch (m) {
    case stBPSK:
    case stPI2BPSK: // +-1 turned by a quarter each symbol: the 4th power is constant
    case stQPSK:
    case stOQPSK:
    case stQAM16:
        return 4;
    case st8PSK:
        return 8;
    default:
        return 0;
    }
}

// The raised symbols' room, kept between bursts (one thread measures).
std::vector<cf>& scratch() {
    thread_local std::vector<cf> room;
    return room;
}

// v[k] turned back by k times radians (a recurrence, its rounding held off
// every 32 steps).
void turnBack(cf* v, std::size_t n, double radians) {
    if (radians == 0)
        return;
    const cf step = std::polar(1.0f, static_cast<float>(-radians));
    cf turn = 1;
    for (std::size_t k = 0; k < n; ++k) {
        v[k] *= turn;
        turn *= step;
        if (k % 32 == 31)
            turn = std::polar(1.0f, static_cast<float>(-radians * static_cast<double>(k + 1)));
    }
}

cf powerOf(cf z, int order) {
    cf r = z * z; // order 4 or 8
    r *= r;
    if (order == 8)
        r *= r;
    return r;
}

} // namespace

TBurstMeasures measureBurst(const cf* symbols, std::size_t count, TSignalType modulation, double symbolRateHz) {
    TBurstMeasures m;
    if (count == 0)
        return m;
    double power = 0;
    for (std::size_t k = 0; k < count; ++k)
        power += std::norm(symbols[k]);
    power /= static_cast<double>(count);
    const double fullScalePower = static_cast<double>(kFullScale) * kFullScale;
    m.powerDbfs = power > 0 ? 10 * std::log10(power / fullScalePower) : -300;
    if (power <= 0)
        return m;
    // The symbols at unit mean power: the slicer's and the offset's scale.
    const auto scale = static_cast<float>(1 / std::sqrt(power));
    const int order = orderOf(modulation);
    if (order == 0 || count < 2)
        return m;
    // The modulation taken off: each symbol raised to the order's power.
    std::vector<cf>& raised = scratch();
    raised.resize(count);
    for (std::size_t k = 0; k < count; ++k)
        raised[k] = powerOf(symbols[k] * scale, order);
    // The offset in stages: the mean turn between sums of L raised symbols
    // (L = 1, 4, 32), each stage on the raised symbols turned back by what
    // the stages before found, so that it stays within its own range (a
    // turn below half a circle from one sum to the next) while the noise -
    // large in the raised symbols of 16-QAM - falls with every stage.
    double raisedTurn = 0; // radians per symbol, of the raised symbols
    double turnedBack = 0; // how much of it the raised symbols no longer have
    for (const std::size_t span : {std::size_t{1}, std::size_t{4}, std::size_t{32}}) {
        const std::size_t sums = count / span;
        if (sums < 2)
            break;
        turnBack(raised.data(), count, raisedTurn - turnedBack);
        turnedBack = raisedTurn;
        std::complex<float> lag = 0, before = 0;
        for (std::size_t b = 0; b < sums; ++b) {
            cf sum = 0;
            for (std::size_t k = b * span; k < (b + 1) * span; ++k)
                sum += raised[k];
            if (b > 0)
                lag += sum * std::conj(before);
            before = sum;
        }
        raisedTurn += std::arg(std::complex<double>(lag)) / static_cast<double>(span);
    }
    double perSymbol = raisedTurn / order; // radians
    m.offsetHz = perSymbol / (2 * std::numbers::pi) * symbolRateHz;
    if (!decides(modulation))
        return m;
    // The burst turned back by the offset and by its phase (taken the same
    // way; within the constellation's symmetry, which the fitted gain
    // absorbs), then decided and compared. The ideal points raised to the
    // order are -1 for QPSK's (at odd eighths of a turn) and, on average,
    // 16-QAM's; +1 for the others'.
    const bool negative = modulation == stQPSK || modulation == stOQPSK || modulation == stPI4QPSK ||
                          modulation == stQAM16;
    turnBack(raised.data(), count, raisedTurn - turnedBack);
    std::complex<float> sum = 0;
    for (std::size_t k = 0; k < count; ++k)
        sum += raised[k];
    double phase = std::arg(std::complex<double>(negative ? -sum : sum)) / order;
    // A burst opens with its 32-symbol unique word, whose I and Q are the
    // word's bits: QPSK points, decided as such where the modulation lacks them.
    const Slicer slice{modulation};
    const Slicer uniqueWord{modulation == stQAM16 ? stQPSK : modulation};
    // Then from the decisions: the turn and phase of z d* over blocks of
    // symbols (the raised symbols' own noise, large for 16-QAM, left
    // behind), and the burst measured with them.
    constexpr std::size_t kBlock = 32;
    std::vector<std::complex<double>> blocks;
    const auto pass = [&](bool refine, std::complex<double>& cross, double& decided, double& received) {
        const cf step = std::polar(1.0f, static_cast<float>(-perSymbol));
        blocks.clear();
        // Block by block: sums in single precision within a block, in double across.
        for (std::size_t from = 0; from < count; from += kBlock) {
            const std::size_t to = std::min(count, from + kBlock);
            cf turn = std::polar(scale, static_cast<float>(-phase - perSymbol * static_cast<double>(from)));
            cf block = 0;
            float blockDecided = 0, blockReceived = 0;
            for (std::size_t k = from; k < to; ++k) {
                const cf z = symbols[k] * turn;
                const cf d = k < kUniqueWordSymbols ? uniqueWord(z) : slice(z);
                block += z * std::conj(d);
                blockDecided += std::norm(d);
                blockReceived += std::norm(z);
                turn *= step;
            }
            cross += std::complex<double>(block);
            decided += blockDecided;
            received += blockReceived;
            if (to - from == kBlock)
                blocks.push_back(std::complex<double>(block));
        }
        if (!refine || blocks.size() < 2)
            return;
        // The turn from block to block, then the blocks turned back by it:
        // their phases about their mean phasor are small (no wrap), and the
        // straight line through them gives what is left of the turn (its
        // slope) and the phase at the first symbol.
        std::complex<double> lag = 0;
        for (std::size_t b = 1; b < blocks.size(); ++b)
            lag += blocks[b] * std::conj(blocks[b - 1]);
        const double blockTurn = std::arg(lag);
        std::complex<double> mean = 0;
        for (std::size_t b = 0; b < blocks.size(); ++b) {
            blocks[b] *= std::polar(1.0, -blockTurn * static_cast<double>(b));
            mean += blocks[b];
        }
        const double n = static_cast<double>(blocks.size());
        const double centre = (n - 1) / 2;
        double sxy = 0, sxx = 0, sy = 0;
        for (std::size_t b = 0; b < blocks.size(); ++b) {
            const double y = std::arg(blocks[b] * std::conj(mean));
            const double x = static_cast<double>(b) - centre;
            sxy += x * y;
            sxx += x * x;
            sy += y;
        }
        const double slope = (blockTurn + sxy / sxx) / kBlock; // per symbol
        // The line's value at the first symbol: the mean's phase, the mean
        // of the deviations, less the slope back to the first block's centre.
        const double start = std::arg(mean) + sy / n - (sxy / sxx) * centre - slope * ((kBlock - 1) / 2.0);
        perSymbol += slope;
        phase += start;
    };
    std::complex<double> cross = 0; // the sum of z times the conjugate decision
    double decided = 0, received = 0;
    for (int refinements = 0; refinements < 2; ++refinements) {
        pass(true, cross, decided, received);
        cross = 0;
        decided = received = 0;
    }
    pass(false, cross, decided, received);
    m.offsetHz = perSymbol / (2 * std::numbers::pi) * symbolRateHz;
    // Least squares: z = g d + e; the error is what g d does not explain.
    const double signal = decided > 0 ? std::norm(cross) / decided : 0;
    const double error = std::max(received - signal, 0.0);
    if (signal > 0) {
        m.merDb = error > 0 ? 10 * std::log10(signal / error) : 99;
        m.evmPercent = 100 * std::sqrt(error / signal);
    }
    return m;
}

std::size_t burstEndByPower(const cf* symbols, std::size_t count) {
    const std::size_t head = std::min<std::size_t>(count, 32);
    if (head == 0)
        return 0;
    double headPower = 0;
    for (std::size_t k = 0; k < head; ++k)
        headPower += std::norm(symbols[k]);
    const double threshold = headPower / static_cast<double>(head) / 2;
    double sum = 0, best = -std::numeric_limits<double>::infinity();
    std::size_t end = head;
    for (std::size_t k = 0; k < count; ++k) {
        sum += std::norm(symbols[k]) - threshold;
        if (k + 1 >= head && sum > best) {
            best = sum;
            end = k + 1;
        }
    }
    return std::max(end, head);
}

// --- Collector ----------------------------------------------------------

TBurstCollector::TBurstCollector(Setup setup) : setup_(setup) {
    switch (setup_.marks) {
    case TBurstMarks::CorrelatorStart:
        startMask_ = 1u << 4;
        break;
    case TBurstMarks::DirectWay:
        startMask_ = 1u << 20;
        endMask_ = 1u << 16;
        break;
    case TBurstMarks::DirectWayE3:
        startMask_ = 1u << 1;
        endMask_ = 1u << 2;
        break;
    }
}

void TBurstCollector::close(bool endMarked, const Found& found) {
    open_ = false;
    std::size_t length = symbols_.size();
    if (!endMarked)
        length = burstEndByPower(symbols_.data(), symbols_.size());
    symbols_.resize(length);
    // Fewer symbols than a unique word: a mark of something else.
    if (length < 32)
        return;
    current_.symbols = static_cast<std::uint32_t>(length);
    current_.endMarked = endMarked;
    // Within the share of the time the measurements may take, every burst
    // is measured whole; beyond it, until the next second, its power only.
    const auto now = std::chrono::steady_clock::now();
    if (now - budgetStart_ >= std::chrono::seconds(1)) {
        budgetStart_ = now;
        spent_ = {};
    }
    const auto allowed = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(setup_.measureShare));
    if (setup_.measureShare >= 1.0 || spent_ < allowed) {
        current_.measures = measureBurst(symbols_.data(), symbols_.size(), setup_.modulation, setup_.symbolRateHz);
        spent_ += std::chrono::steady_clock::now() - now;
    } else {
        current_.measures = measureBurst(symbols_.data(), symbols_.size(), stDEC, setup_.symbolRateHz);
        ++powerOnly_;
    }
    current_.number = ++number_;
    if (found)
        found(current_, std::move(symbols_));
    symbols_ = {};
}

void TBurstCollector::gap() {
    if (!open_)
        return;
    open_ = false;
    symbols_.clear();
    ++cutByGaps_;
}

void TBurstCollector::feed(const std::uint32_t* words, std::size_t count, std::int64_t arrivedUtcMs,
                           const Found& found) {
    const double msPerSample = 1000.0 / setup_.sampleRateHz;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t w = words[i];
        if (open_ && (w & endMask_) != 0)
            close(true, found);
        if ((w & startMask_) != 0) {
            if (open_)
                close(false, found);
            open_ = true;
            quiet_ = 0;
            uniquePower_ = 0;
            symbols_.clear();
            current_ = {};
            current_.position = sample_ + i;
            current_.utcMs = arrivedUtcMs - static_cast<std::int64_t>(std::llround(static_cast<double>(count - 1 - i) * msPerSample));
        }
        if (!open_ || (w & 1u) == 0)
            continue;
        // The symbol-timed sample, its mark bits cleared.
        const cf z(static_cast<float>(static_cast<std::int16_t>(w & 0xFFE0u)),
                   static_cast<float>(static_cast<std::int16_t>((w >> 16) & 0xFFE0u)));
        symbols_.push_back(z);
        const float p = std::norm(z);
        if (symbols_.size() <= 32) {
            uniquePower_ += p / 32;
            continue;
        }
        if (endMask_ == 0) {
            quiet_ = p < uniquePower_ / 4 ? quiet_ + 1 : 0;
            if (quiet_ >= kQuietSymbols)
                close(false, found);
        }
        if (open_ && symbols_.size() >= kMaxSymbols)
            close(false, found);
    }
    sample_ += count;
}

} // namespace ardyn
