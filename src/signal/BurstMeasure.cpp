#include "signal/BurstMeasure.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <limits>
#include <numbers>
#include <vector>

// The vectors below never cross a library's boundary: how a processor
// without AVX passes them between functions does not matter.
#pragma GCC diagnostic ignored "-Wpsabi"

// Everything the measurement's kernel calls is inlined into it, so that it
// is compiled once for the processor's widest vectors and once plainly.
#define ARDYN_INLINE [[gnu::always_inline]] inline

namespace ardyn {

namespace {

// The measurement works on I and Q apart in vectors of eight lanes (two
// 128-bit halves where the processor has no wider ones), a block of 32
// symbols being four of them: sums within a block in single precision,
// across blocks in double.
constexpr std::size_t kLanes = 8;
constexpr std::size_t kBlock = kMeasureBlock;
constexpr std::size_t kVectors = kBlock / kLanes;
constexpr std::size_t kUniqueWordSymbols = 32;
constexpr double kFullScalePower = 32768.0 * 32768.0;
constexpr double kPi = std::numbers::pi;

using cd = std::complex<double>;
typedef float vf __attribute__((vector_size(32)));
typedef std::int32_t vi __attribute__((vector_size(32)));
typedef float vf4 __attribute__((vector_size(16)));
typedef double vd __attribute__((vector_size(32)));

// Eight floats at p, aligned or not (read as floats: the compiler knows
// they are no doubles, so stores of those need not wait for them).
typedef float vfUnaligned __attribute__((vector_size(32), aligned(4)));
ARDYN_INLINE vf load(const float* p) {
    return *reinterpret_cast<const vfUnaligned*>(p);
}
ARDYN_INLINE void store(float* p, vf v) {
    *reinterpret_cast<vfUnaligned*>(p) = v;
}
ARDYN_INLINE vf splat(float x) {
    return vf{x, x, x, x, x, x, x, x};
}
ARDYN_INLINE vi splat(std::int32_t x) {
    return vi{x, x, x, x, x, x, x, x};
}
// The lanes added in a fixed order (the same result on every processor).
ARDYN_INLINE float total(vf v) {
    const vf4 low = __builtin_shufflevector(v, v, 0, 1, 2, 3), high = __builtin_shufflevector(v, v, 4, 5, 6, 7);
    const vf4 a = low + high;
    const vf4 b = a + __builtin_shufflevector(a, a, 2, 3, 0, 1);
    return b[0] + b[1];
}
// The lanes into double precision, two halves of four.
ARDYN_INLINE vd wideLow(vf v) {
    return __builtin_convertvector(__builtin_shufflevector(v, v, 0, 1, 2, 3), vd);
}
ARDYN_INLINE vd wideHigh(vf v) {
    return __builtin_convertvector(__builtin_shufflevector(v, v, 4, 5, 6, 7), vd);
}
ARDYN_INLINE double total(vd v) {
    return (v[0] + v[2]) + (v[1] + v[3]);
}
ARDYN_INLINE vi bitsOf(vf v) {
    vi r;
    std::memcpy(&r, &v, sizeof r);
    return r;
}
ARDYN_INLINE vf floatsOf(vi v) {
    vf r;
    std::memcpy(&r, &v, sizeof r);
    return r;
}
// a where the mask (all ones or zeros a lane) is set, else b.
ARDYN_INLINE vf select(vi mask, vf a, vf b) {
    return floatsOf((mask & bitsOf(a)) | (~mask & bitsOf(b)));
}
// v where the mask is set, else 0.
ARDYN_INLINE vf keep(vi mask, vf v) {
    return floatsOf(mask & bitsOf(v));
}
constexpr std::int32_t kSign = std::numeric_limits<std::int32_t>::min();
ARDYN_INLINE vf magnitude(vf v) {
    return floatsOf(bitsOf(v) & splat(~kSign));
}
// The magnitude m (not negative) with the sign of s.
ARDYN_INLINE vf signed_(vf m, vf s) {
    return floatsOf(bitsOf(m) | (bitsOf(s) & splat(kSign)));
}

struct cv {
    vf re, im;
};
ARDYN_INLINE cv operator*(cv a, cv b) {
    return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
}

// e^(jx) and arg(z) by their series (errors below 1e-13 and 1e-11 rad):
// a few times faster than the library's, which a burst calls a dozen times.
cd expj(double x) {
    const double quarters = std::nearbyint(x * (2 / kPi));
    // x less whole quarter turns, in two steps (pi/2 in two parts).
    const double r = (x - quarters * 1.5707963267948966) - quarters * 6.123233995736766e-17;
    const double r2 = r * r;
    const double sine =
        r + r * r2 * (-1.0 / 6 + r2 * (1.0 / 120 + r2 * (-1.0 / 5040 + r2 * (1.0 / 362880 + r2 * (-1.0 / 39916800 +
                      r2 * (1.0 / 6227020800.0))))));
    const double cosine =
        1 + r2 * (-0.5 + r2 * (1.0 / 24 + r2 * (-1.0 / 720 + r2 * (1.0 / 40320 + r2 * (-1.0 / 3628800 +
                  r2 * (1.0 / 479001600.0 + r2 * (-1.0 / 87178291200.0)))))));
    switch (static_cast<long long>(quarters) & 3) {
    case 0:
        return {cosine, sine};
    case 1:
        return {-sine, cosine};
    case 2:
        return {-cosine, -sine};
    default:
        return {sine, -cosine};
    }
}

double argOf(cd z) {
    const double ax = std::abs(z.real()), ay = std::abs(z.imag());
    if (ax == 0 && ay == 0)
        return 0;
    const bool steep = ay > ax;
    double a = steep ? ax / ay : ay / ax; // in [0, 1]
    double base = 0;
    if (a > 0.41421356237309503) { // tan(pi / 8): atan(a) = pi / 4 + atan((a - 1) / (a + 1))
        a = (a - 1) / (a + 1);
        base = kPi / 4;
    }
    const double s = a * a;
    const double series =
        1 - s * (1.0 / 3 - s * (1.0 / 5 - s * (1.0 / 7 - s * (1.0 / 9 - s * (1.0 / 11 - s * (1.0 / 13 -
        s * (1.0 / 15 - s * (1.0 / 17 - s * (1.0 / 19 - s * (1.0 / 21 - s * (1.0 / 23)))))))))));
    double angle = base + a * series;
    if (steep)
        angle = kPi / 2 - angle;
    if (z.real() < 0)
        angle = kPi - angle;
    return z.imag() < 0 ? -angle : angle;
}

// start times step^k for k < count: eight chains of multiplications side
// by side (one alone would wait for each product's latency).
void powers(cd start, cd step, std::size_t count, std::vector<cd>& out) {
    out.resize(count);
    // Eight chains side by side, each on by step^8.
    constexpr std::size_t kChains = 8;
    cd t = start;
    for (std::size_t k = 0; k < std::min(count, kChains); ++k, t *= step)
        out[k] = t;
    cd by = step * step;
    by *= by;
    by *= by;
    for (std::size_t k = kChains; k < count; ++k)
        out[k] = out[k - kChains] * by;
}

// e^(-j (phase + turn k)) times gain for the symbols k of the blocks of a
// burst: each block's start from a table, the turn within a block from
// another.
class Turn {
public:
    ARDYN_INLINE Turn(double turn, double phase, double gain, std::size_t blocks, std::vector<cd>& starts)
        : starts_(starts) {
        cd t[kBlock];
        t[0] = 1;
        t[1] = expj(-turn);
        for (std::size_t have = 2; have < kBlock; have *= 2) {
            const cd by = t[have / 2] * t[have / 2];
            for (std::size_t i = 0; i < have; ++i)
                t[have + i] = t[i] * by;
        }
        float re[kBlock], im[kBlock];
        for (std::size_t i = 0; i < kBlock; ++i) {
            re[i] = static_cast<float>(t[i].real());
            im[i] = static_cast<float>(t[i].imag());
        }
        for (std::size_t v = 0; v < kVectors; ++v)
            table_[v] = {load(re + v * kLanes), load(im + v * kLanes)};
        powers(gain * expj(-phase), t[kBlock / 2] * t[kBlock / 2], blocks, starts_);
    }
    // Block b's phasors.
    ARDYN_INLINE void block(std::size_t b, cv* out) const {
        const cd at = starts_[b];
        const cv start{splat(static_cast<float>(at.real())), splat(static_cast<float>(at.imag()))};
        for (std::size_t v = 0; v < kVectors; ++v)
            out[v] = start * table_[v];
    }

private:
    cv table_[kVectors];
    std::vector<cd>& starts_;
};

// e^(-j (phase + turn x_b)) at the centres x_b of the blocks of 32 of n
// symbols (the last one's own centre where it is not whole).
void blockCentres(double turn, double phase, std::size_t n, std::vector<cd>& out) {
    const std::size_t blocks = (n + kBlock - 1) / kBlock;
    powers(expj(-(phase + turn * (kBlock - 1) / 2.0)), expj(-turn * static_cast<double>(kBlock)), blocks, out);
    const std::size_t last = (blocks - 1) * kBlock;
    if (blocks > 0 && n - last < kBlock)
        out[blocks - 1] = expj(-(phase + turn * (static_cast<double>(last) + static_cast<double>(n - last - 1) / 2)));
}

// The nearest ideal point of a unit-power constellation, lane by lane.
struct QpskSlicer {
    ARDYN_INLINE void operator()(vf x, vf y, vf& dx, vf& dy) const {
        const vf h = splat(std::numbers::sqrt2_v<float> / 2);
        dx = signed_(h, x);
        dy = signed_(h, y);
    }
};
struct BpskSlicer { // on either axis: the pi/2 rotation turns every other symbol
    ARDYN_INLINE void operator()(vf x, vf y, vf& dx, vf& dy) const {
        const vi real = magnitude(x) >= magnitude(y);
        dx = keep(real, signed_(splat(1.0f), x));
        dy = keep(~real, signed_(splat(1.0f), y));
    }
};
struct PskSlicer8 { // points at whole eighths of a turn
    ARDYN_INLINE void operator()(vf x, vf y, vf& dx, vf& dy) const {
        const vf ax = magnitude(x), ay = magnitude(y);
        const vf t = splat(0.41421356f); // tan(pi / 8)
        const vi onReal = ay < t * ax, onImaginary = ax < t * ay;
        const vf h = splat(std::numbers::sqrt2_v<float> / 2), one = splat(1.0f);
        dx = signed_(keep(~onImaginary, select(onReal, one, h)), x);
        dy = signed_(keep(~onReal, select(onImaginary, one, h)), y);
    }
};
struct QamSlicer16 { // levels -3, -1, 1, 3 over sqrt(10) on each axis
    ARDYN_INLINE static vf level(vf v) {
        const vf unit = splat(0.31622777f);
        const vf k = v * splat(3.16227766f); // -3, -1, 1, 3 at the ideal points
        const vf step = keep(k >= splat(2.0f), splat(2.0f)) - keep(k < splat(-2.0f), splat(2.0f));
        return (signed_(splat(1.0f), k) + step) * unit;
    }
    ARDYN_INLINE void operator()(vf x, vf y, vf& dx, vf& dy) const {
        dx = level(x);
        dy = level(y);
    }
};
// The unique word's QPSK points turned by a multiple of an eighth of a
// quarter turn from the slicer's frame (8PSK's points lie between them).
struct TurnedQpskSlicer {
    float c = 1, s = 0; // the turn
    ARDYN_INLINE void operator()(vf x, vf y, vf& dx, vf& dy) const {
        const vf vc = splat(c), vs = splat(s);
        vf qx, qy;
        QpskSlicer{}(x * vc + y * vs, y * vc - x * vs, qx, qy);
        dx = qx * vc - qy * vs;
        dy = qx * vs + qy * vc;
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

std::size_t blocksOf(std::size_t n) {
    return (n + kBlock - 1) / kBlock;
}

// arg(z) for z near the positive real axis, as the phases of blocks about
// their mean are: atan of the ratio by its series (error below 2e-8 up to
// a ratio of a tenth), argOf beyond.
double smallArg(cd z) {
    if (z.real() <= 0 || std::abs(z.imag()) > 0.1 * z.real())
        return argOf(z);
    const double t = z.imag() / z.real(), s = t * t;
    return t * (1 + s * (-1.0 / 3 + s * (1.0 / 5)));
}

// The room the measurement keeps between bursts (one per thread).
struct Scratch {
    std::vector<float> fa, fb; // their sums of four, after a vector of zeros
    std::vector<cd> sums;      // per block: the sum of its raised symbols
    std::vector<cd> cross;     // per block: z times the conjugate decision
    std::vector<float> i, q;   // interleaved symbols taken apart
    std::vector<cd> starts;    // per block: where a turn starts it
    std::vector<cd> turns;     // per block: a turn back
};
Scratch& scratch() {
    thread_local Scratch room;
    return room;
}

// One pass of decisions over the burst turned back by phase + turn k and
// scaled by gain: per block the sum of z d* (cross), and the sums of |d|²
// and |z|² over the burst.
template <class Slicer, class WordSlicer>
ARDYN_INLINE void decidePass(const float* xs, const float* ys, std::size_t n, double gain, double phase, double turn,
                             const Slicer& slice, const WordSlicer& uniqueWord, std::vector<cd>& cross,
                             double& decided, double& received) {
    const std::size_t blocks = blocksOf(n);
    const Turn rotation(turn, phase, gain, blocks, scratch().starts);
    cross.resize(blocks);
    vd dd = {0, 0, 0, 0}, zz = dd;
    for (std::size_t b = 0; b < blocks; ++b) {
        cv phasor[kVectors];
        rotation.block(b, phasor);
        vf cr = splat(0.0f), ci = splat(0.0f), d2 = splat(0.0f), z2 = splat(0.0f);
        for (std::size_t v = 0; v < kVectors; ++v) {
            const std::size_t k = b * kBlock + v * kLanes;
            const cv z = cv{load(xs + k), load(ys + k)} * phasor[v];
            vf dx, dy;
            if (b * kBlock < kUniqueWordSymbols)
                uniqueWord(z.re, z.im, dx, dy);
            else
                slice(z.re, z.im, dx, dy);
            if (k + kLanes > n) { // past the burst: no decisions
                const vi lane{0, 1, 2, 3, 4, 5, 6, 7};
                const vi inside = lane < splat(static_cast<std::int32_t>(n > k ? n - k : 0));
                dx = keep(inside, dx);
                dy = keep(inside, dy);
            }
            cr += z.re * dx + z.im * dy;
            ci += z.im * dx - z.re * dy;
            d2 += dx * dx + dy * dy;
            z2 += z.re * z.re + z.im * z.im;
        }
        cross[b] = cd(total(cr), total(ci));
        dd += wideLow(d2) + wideHigh(d2);
        zz += wideLow(z2) + wideHigh(z2);
    }
    decided = total(dd);
    received = total(zz);
}

// The straight line through the phases of the whole blocks' cross sums:
// what is left of the turn (its slope, per symbol) and the phase at the
// first symbol. False when there are fewer than two whole blocks.
bool fitLine(const std::vector<cd>& cross, std::size_t n, double& slope, double& start) {
    const std::size_t whole = n / kBlock;
    if (whole < 2)
        return false;
    // The turn from block to block, then the blocks turned back by it:
    // their phases about their mean phasor are small (no wrap).
    cd lag = 0;
    for (std::size_t b = 1; b < whole; ++b)
        lag += cross[b] * std::conj(cross[b - 1]);
    const double blockTurn = argOf(lag);
    std::vector<cd>& back = scratch().turns;
    powers(1, expj(-blockTurn), whole, back);
    cd mean = 0;
    for (std::size_t b = 0; b < whole; ++b)
        mean += cross[b] * back[b];
    const double count = static_cast<double>(whole);
    const double centre = (count - 1) / 2;
    const cd reference = std::conj(mean);
    double sxy = 0, sy = 0;
    for (std::size_t b = 0; b < whole; ++b) {
        const double y = smallArg(cross[b] * back[b] * reference);
        sxy += (static_cast<double>(b) - centre) * y;
        sy += y;
    }
    const double sxx = count * (count * count - 1) / 12; // the sum of (b - centre)²
    slope = (blockTurn + sxy / sxx) / kBlock;
    // The line's value at the first symbol: the mean's phase, the mean of
    // the deviations, less the slope back to the first block's centre.
    start = argOf(mean) + sy / count - (sxy / sxx) * centre - slope * ((kBlock - 1) / 2.0);
    return true;
}

template <class Slicer, class WordSlicer>
ARDYN_INLINE void decideAndMeasure(const float* xs, const float* ys, std::size_t n, double scale, double phase,
                                   double perSymbol, double symbolRateHz, const Slicer& slice,
                                   const WordSlicer& uniqueWord, TBurstMeasures& m, TBurstFit* fit) {
    Scratch& s = scratch();
    double decided = 0, received = 0;
    double slope = 0, start = 0;
    // One pass of decisions; the straight line through its blocks' phases
    // refines the turn and phase, and turns the blocks' sums back (within a
    // block what is left of the turn is far below a degree).
    decidePass(xs, ys, n, scale, phase, perSymbol, slice, uniqueWord, s.cross, decided, received);
    const bool fitted = fitLine(s.cross, n, slope, start);
    if (fitted)
        perSymbol += slope;
    cd cross = 0;
    if (fitted) {
        blockCentres(slope, start, n, s.turns);
        for (std::size_t b = 0; b < s.cross.size(); ++b)
            cross += s.cross[b] * s.turns[b];
    } else {
        for (const cd& c : s.cross)
            cross += c;
    }
    m.offsetHz = perSymbol / (2 * kPi) * symbolRateHz;
    // Least squares: z = g d + e; the error is what g d does not explain.
    const double signal = decided > 0 ? std::norm(cross) / decided : 0;
    const double error = std::max(received - signal, 0.0);
    if (signal > 0) {
        m.merDb = error > 0 ? 10 * std::log10(signal / error) : 99;
        m.evmPercent = 100 * std::sqrt(error / signal);
    }
    if (fit && decided > 0) {
        fit->scale = scale;
        fit->phase = phase + (fitted ? start : 0);
        fit->turn = perSymbol;
        fit->gain = cross / decided;
        fit->noise = error / static_cast<double>(n);
    }
}

// The unique word of an 8PSK burst, turned back by phase and turn: the
// multiple of an eighth of a quarter turn its QPSK points lie at from the
// slicer's frame (8PSK's points at whole eighths of a turn).
TurnedQpskSlicer uniqueWordOf8Psk(const float* xs, const float* ys, std::size_t n, double scale, double phase,
                                  double perSymbol) {
    cd fourth = 0, back = scale * expj(-phase);
    const cd step = expj(-perSymbol);
    const std::size_t count = std::min(n, kUniqueWordSymbols);
    for (std::size_t k = 0; k < count; ++k) {
        const cd z = cd(xs[k], ys[k]) * back;
        const cd z2 = z * z;
        fourth += z2 * z2;
        back *= step;
    }
    // QPSK's points raised to the 4th power are -1.
    const double eighths = std::round(argOf(-fourth) / 4 / (kPi / 8));
    const double turn = eighths * kPi / 8;
    return {static_cast<float>(std::cos(turn)), static_cast<float>(std::sin(turn))};
}

// The measurement in stages, each inlined into the two kernels below.

// The mean power of n symbols (I and Q apart, padded to whole blocks).
ARDYN_INLINE double meanPower(const float* xs, const float* ys, std::size_t n) {
    const std::size_t padded = blocksOf(n) * kBlock;
    vd wide = {0, 0, 0, 0};
    for (std::size_t b = 0; b < padded; b += kBlock) {
        vf acc = splat(0.0f);
        for (std::size_t k = b; k < b + kBlock; k += kLanes) {
            const vf x = load(xs + k), y = load(ys + k);
            acc += x * x + y * y;
        }
        wide += wideLow(acc) + wideHigh(acc);
    }
    return total(wide) / static_cast<double>(n);
}

// The sums of four raised symbols (I and Q apart) in the scratch room,
// each after a vector of zeros and readable a vector past the last.
struct TFours {
    float* re;
    float* im;
    std::size_t count; // whole fours
};

// The modulation taken off: each symbol (at unit mean power by scale)
// raised to the order's power. The first stage of the offset: the mean
// turn from each raised symbol to the next (radians per symbol, raised),
// returned; the raised symbols are summed in fours on the way.
//
// Of 16-QAM only the inner and the outer points (a fifth and 1.8 times
// the mean power) are raised: their 4th powers all lie on the negative
// axis as QPSK's do; the others', at a fifth of a turn from it, would
// only add noise to the turn.
ARDYN_INLINE double raiseAndTurn(const float* xs, const float* ys, std::size_t n, double scale, int order,
                                 bool rings, Scratch& s, TFours& fours) {
    const std::size_t blocks = blocksOf(n);
    const std::size_t padded = blocks * kBlock;
    for (std::vector<float>* v : {&s.fa, &s.fb}) {
        v->resize(std::max(v->size(), kLanes + padded / 4 + kLanes));
        std::fill(v->begin(), v->begin() + kLanes, 0.0f);
    }
    float* fa = s.fa.data() + kLanes;
    float* fb = s.fb.data() + kLanes;
    // Sums of neighbouring lanes of two vectors: x01 x23 x45 x67 y01 y23 y45 y67.
    const auto pairs = [](vf x, vf y) {
        return __builtin_shufflevector(x, y, 0, 2, 4, 6, 8, 10, 12, 14) +
               __builtin_shufflevector(x, y, 1, 3, 5, 7, 9, 11, 13, 15);
    };
    vd lagRe = {0, 0, 0, 0}, lagIm = lagRe;
    const vf g = splat(static_cast<float>(scale));
    cv before{splat(0.0f), splat(0.0f)}; // the vector before (its last lane the symbol before)
    for (std::size_t b = 0; b < blocks; ++b) {
        cv raised[kVectors];
        vf lr = splat(0.0f), li = splat(0.0f);
        for (std::size_t v = 0; v < kVectors; ++v) {
            const std::size_t k = b * kBlock + v * kLanes;
            cv z{load(xs + k) * g, load(ys + k) * g};
            const vf p = z.re * z.re + z.im * z.im;
            z = z * z;
            z = z * z;
            if (order == 8)
                z = z * z;
            if (rings) {
                const vi corner = (p < splat(0.6f)) | (p > splat(1.4f));
                z = {keep(corner, z.re), keep(corner, z.im)};
            }
            const cv previous{__builtin_shufflevector(before.re, z.re, 7, 8, 9, 10, 11, 12, 13, 14),
                              __builtin_shufflevector(before.im, z.im, 7, 8, 9, 10, 11, 12, 13, 14)};
            lr += z.re * previous.re + z.im * previous.im;
            li += z.im * previous.re - z.re * previous.im;
            raised[v] = before = z;
        }
        lagRe += wideLow(lr) + wideHigh(lr);
        lagIm += wideLow(li) + wideHigh(li);
        // The block's eight fours in order.
        store(fa + b * kLanes, pairs(pairs(raised[0].re, raised[1].re), pairs(raised[2].re, raised[3].re)));
        store(fb + b * kLanes, pairs(pairs(raised[0].im, raised[1].im), pairs(raised[2].im, raised[3].im)));
    }
    // Whole fours only from here: the sums past them are zero.
    fours = {fa, fb, n / 4};
    std::fill(fa + fours.count, fa + padded / 4 + kLanes, 0.0f);
    std::fill(fb + fours.count, fb + padded / 4 + kLanes, 0.0f);
    return argOf(cd(total(lagRe), total(lagIm)));
}

// The second stage: the turn from four to four is four times the turn,
// which the first stage knows to within a circle.
ARDYN_INLINE double turnByFours(const TFours& fours, double firstTurn) {
    if (fours.count < 2)
        return firstTurn;
    vd re = {0, 0, 0, 0}, im = re;
    for (std::size_t f = 0; f < fours.count; f += kLanes) {
        const vf xr = load(fours.re + f), xi = load(fours.im + f);
        const vf pr = load(fours.re + f - 1), pi = load(fours.im + f - 1);
        const vf lr = xr * pr + xi * pi, li = xi * pr - xr * pi;
        re += wideLow(lr) + wideHigh(lr);
        im += wideLow(li) + wideHigh(li);
    }
    const double byFours = argOf(cd(total(re), total(im)));
    return firstTurn + std::remainder(byFours - 4 * firstTurn, 2 * kPi) / 4;
}

// Sums of eight fours (32 raised symbols) into s.sums, each four turned
// back by the second stage's turn at its centre.
ARDYN_INLINE void sumBlocks(const TFours& fours, std::size_t blocks, double secondTurn, Scratch& s) {
    s.sums.resize(blocks);
    float re[kLanes], im[kLanes];
    cd t = 1;
    const cd step = expj(-secondTurn * 4);
    for (std::size_t i = 0; i < kLanes; ++i, t *= step) {
        re[i] = static_cast<float>(t.real());
        im[i] = static_cast<float>(t.imag());
    }
    const cv table{load(re), load(im)};
    powers(expj(-secondTurn * 1.5), t, blocks, s.starts);
    for (std::size_t b = 0; b < blocks; ++b) {
        const cd at = s.starts[b];
        const cv phasor = cv{splat(static_cast<float>(at.real())), splat(static_cast<float>(at.imag()))} * table;
        const cv z = cv{load(fours.re + b * kLanes), load(fours.im + b * kLanes)} * phasor;
        s.sums[b] = cd(total(z.re), total(z.im));
    }
}

// The third stage: the turn from one whole block's sum to the next.
ARDYN_INLINE double turnByBlocks(const std::vector<cd>& sums, std::size_t n) {
    if (n / kBlock < 2)
        return 0;
    cd lag32 = 0;
    for (std::size_t b = 1; b < n / kBlock; ++b)
        lag32 += sums[b] * std::conj(sums[b - 1]);
    return argOf(lag32) / kBlock;
}

// The burst's phase the same way: the raised symbols turned back by all
// three stages, summed (each block of 32 turned at its centre by the last
// stage, which within a block is small). Within the constellation's
// symmetry, which the fitted gain absorbs. The ideal points raised to the
// order are -1 for QPSK's (at odd eighths of a turn) and, on average,
// 16-QAM's; +1 for the others'.
ARDYN_INLINE double burstPhase(Scratch& s, double thirdTurn, std::size_t n, TSignalType modulation, int order) {
    cd sum = 0;
    blockCentres(thirdTurn, 0, n, s.turns);
    for (std::size_t b = 0; b < blocksOf(n); ++b)
        sum += s.sums[b] * s.turns[b];
    const bool negative = modulation == stQPSK || modulation == stOQPSK || modulation == stPI4QPSK ||
                          modulation == stQAM16;
    return argOf(negative ? -sum : sum) / order;
}

// The decisions and the error against them, with the modulation's slicer.
// A burst opens with its 32-symbol unique word, whose I and Q are the
// word's bits: QPSK points, decided as such - for 8PSK against the QPSK
// points where the word's own symbols put them.
ARDYN_INLINE void decideBurst(const float* xs, const float* ys, std::size_t n, TSignalType modulation, double scale,
                              double phase, double perSymbol, double symbolRateHz, TBurstMeasures& m,
                              TBurstFit* fit) {
    switch (modulation) {
    case stBPSK:
    case stPI2BPSK:
        decideAndMeasure(xs, ys, n, scale, phase, perSymbol, symbolRateHz, BpskSlicer{}, BpskSlicer{}, m, fit);
        break;
    case st8PSK:
        decideAndMeasure(xs, ys, n, scale, phase, perSymbol, symbolRateHz, PskSlicer8{},
                         uniqueWordOf8Psk(xs, ys, n, scale, phase, perSymbol), m, fit);
        break;
    case stQAM16:
        decideAndMeasure(xs, ys, n, scale, phase, perSymbol, symbolRateHz, QamSlicer16{}, QpskSlicer{}, m, fit);
        break;
    default:
        decideAndMeasure(xs, ys, n, scale, phase, perSymbol, symbolRateHz, QpskSlicer{}, QpskSlicer{}, m, fit);
        break;
    }
}

// The measurement: power; the offset in stages - the mean turn between
// sums of L raised symbols (L = 1, 4, 32), each stage within the range the
// one before leaves (a turn below half a circle from one sum to the next)
// while the noise, large in the raised symbols of 16-QAM, falls with every
// stage (the later stages work on the fours: a four's sum has the phase
// its centre has, whatever the turn within it); the phase; the decisions.
ARDYN_INLINE TBurstMeasures measureKernel(const float* xs, const float* ys, std::size_t n, TSignalType modulation,
                                          double symbolRateHz, TBurstFit* fit) {
    TBurstMeasures m;
    if (n == 0)
        return m;
    const double power = meanPower(xs, ys, n);
    m.powerDbfs = power > 0 ? 10 * std::log10(power / kFullScalePower) : -300;
    const int order = orderOf(modulation);
    if (power <= 0 || order == 0 || n < 2)
        return m;
    // The symbols at unit mean power: the slicer's and the offset's scale.
    const double scale = 1 / std::sqrt(power);
    Scratch& s = scratch();
    TFours fours{};
    const double firstTurn = raiseAndTurn(xs, ys, n, scale, order, modulation == stQAM16, s, fours);
    const double secondTurn = turnByFours(fours, firstTurn);
    sumBlocks(fours, blocksOf(n), secondTurn, s);
    const double thirdTurn = turnByBlocks(s.sums, n);
    const double perSymbol = (secondTurn + thirdTurn) / order; // radians
    m.offsetHz = perSymbol / (2 * kPi) * symbolRateHz;
    if (!decides(modulation))
        return m;
    const double phase = burstPhase(s, thirdTurn, n, modulation, order);
    decideBurst(xs, ys, n, modulation, scale, phase, perSymbol, symbolRateHz, m, fit);
    return m;
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
__attribute__((target("avx2,fma"))) TBurstMeasures measureAvx2(const float* xs, const float* ys, std::size_t n,
                                                                TSignalType modulation, double symbolRateHz,
                                                                TBurstFit* fit) {
    return measureKernel(xs, ys, n, modulation, symbolRateHz, fit);
}
#endif

TBurstMeasures measurePlain(const float* xs, const float* ys, std::size_t n, TSignalType modulation,
                            double symbolRateHz, TBurstFit* fit) {
    return measureKernel(xs, ys, n, modulation, symbolRateHz, fit);
}

} // namespace

namespace {

std::atomic<TMeasureKernel> gKernel{TMeasureKernel::Best};

bool widest() {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    static const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    return avx2 && gKernel.load(std::memory_order_relaxed) == TMeasureKernel::Best;
#else
    return false;
#endif
}

} // namespace

void useMeasureKernel(TMeasureKernel kernel) {
    gKernel.store(kernel, std::memory_order_relaxed);
}

TBurstMeasures measureBurst(const float* xs, const float* ys, std::size_t n, TSignalType modulation,
                            double symbolRateHz, TBurstFit* fit) {
    if (fit)
        *fit = {};
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    if (widest())
        return measureAvx2(xs, ys, n, modulation, symbolRateHz, fit);
#endif
    return measurePlain(xs, ys, n, modulation, symbolRateHz, fit);
}

std::size_t burstEndByDecisions(const float* xs, const float* ys, std::size_t available, std::size_t end,
                                TSignalType modulation, const TBurstFit& fit) {
    if (!(fit.noise > 0) || std::norm(fit.gain) == 0 || !decides(modulation) || end < kUniqueWordSymbols + 4)
        return end;
    // The four symbols before the end and the four after it (as many as there are).
    const std::size_t from = end - 4, to = std::min(available, end + 4);
    if (to <= end)
        return end;
    float re[kLanes] = {}, im[kLanes] = {};
    cd back = fit.scale * expj(-(fit.phase + fit.turn * static_cast<double>(from)));
    const cd step = expj(-fit.turn);
    for (std::size_t k = from; k < to; ++k, back *= step) {
        const cd z = cd(xs[k], ys[k]) * back;
        re[k - from] = static_cast<float>(z.real());
        im[k - from] = static_cast<float>(z.imag());
    }
    const vf x = load(re), y = load(im);
    vf dx, dy;
    switch (modulation) {
    case stBPSK:
    case stPI2BPSK:
        BpskSlicer{}(x, y, dx, dy);
        break;
    case st8PSK:
        PskSlicer8{}(x, y, dx, dy);
        break;
    case stQAM16:
        QamSlicer16{}(x, y, dx, dy);
        break;
    default:
        QpskSlicer{}(x, y, dx, dy);
        break;
    }
    // Each symbol's log-likelihood ratio of a point of the burst (gain
    // times its decision, one of the constellation's M points, with the
    // burst's noise) against noise alone; the end where their sum from the
    // first of them is largest.
    const double points = modulation == stQAM16 ? 16 : modulation == st8PSK ? 8 : modulation == stBPSK ? 2 : 4;
    const double prior = std::log(points);
    double sum = 0, best = 0;
    std::size_t ends = from;
    for (std::size_t k = from; k < to; ++k) {
        const cd z(re[k - from], im[k - from]);
        const cd point = fit.gain * cd(dx[k - from], dy[k - from]);
        sum += (std::norm(z) - std::norm(z - point)) / fit.noise - prior;
        if (sum > best) {
            best = sum;
            ends = k + 1;
        }
    }
    return ends;
}

TBurstMeasures measureBurst(const std::complex<float>* symbols, std::size_t n, TSignalType modulation,
                            double symbolRateHz) {
    Scratch& s = scratch();
    const std::size_t padded = blocksOf(n) * kBlock;
    s.i.assign(padded, 0.0f);
    s.q.assign(padded, 0.0f);
    for (std::size_t k = 0; k < n; ++k) {
        s.i[k] = symbols[k].real();
        s.q[k] = symbols[k].imag();
    }
    return measureBurst(s.i.data(), s.q.data(), n, modulation, symbolRateHz, nullptr); // (the measurement keeps to its own room)
}

// --- Where a burst without an end mark ends ------------------------------

namespace {

// The sums of the powers of each block of 32 symbols (the last one's, of
// what it has), inlined into the two kernels below.
ARDYN_INLINE void blockPowersKernel(const float* power, std::size_t n, double* sums) {
    const std::size_t whole = n / kBlock;
    for (std::size_t b = 0; b < whole; ++b) {
        vf acc = splat(0.0f);
        for (std::size_t k = b * kBlock; k < (b + 1) * kBlock; k += kLanes)
            acc += load(power + k);
        sums[b] = total(acc);
    }
    if (whole * kBlock < n) {
        double rest = 0;
        for (std::size_t k = whole * kBlock; k < n; ++k)
            rest += power[k];
        sums[whole] = rest;
    }
}
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
__attribute__((target("avx2,fma"))) void blockPowersAvx2(const float* power, std::size_t n, double* sums) {
    blockPowersKernel(power, n, sums);
}
#endif
void blockPowersPlain(const float* power, std::size_t n, double* sums) {
    blockPowersKernel(power, n, sums);
}

// The count (at least `least`) that maximises the sum of (power -
// threshold) over the first symbols, from the blocks' power sums: the
// best block end first, then only the blocks that could beat it (the
// rest of the burst after a block adds more than the block could) looked
// at symbol by symbol - those near the fall.
std::size_t changePoint(const float* power, std::size_t n, const std::vector<double>& blockPower, std::size_t least,
                        double threshold) {
    const std::size_t blocks = blockPower.size();
    const auto blockSum = [&](std::size_t b) {
        const std::size_t from = b * kBlock, to = std::min(n, from + kBlock);
        return blockPower[b] - threshold * static_cast<double>(to - from);
    };
    double best = 0;
    for (std::size_t k = 0; k < least; ++k)
        best += power[k] - threshold;
    std::size_t end = least;
    double prefix = 0;
    for (std::size_t b = 0; b < blocks; ++b) {
        prefix += blockSum(b);
        const std::size_t to = std::min(n, (b + 1) * kBlock);
        if (to > least && prefix > best) {
            best = prefix;
            end = to;
        }
    }
    // A block adds at most the sum of its powers above the threshold (which
    // is below the sum of its powers: only where that could beat the best
    // is the sum taken).
    prefix = 0;
    for (std::size_t b = 0; b < blocks; ++b) {
        const std::size_t from = b * kBlock, to = std::min(n, from + kBlock);
        bool could = to > least && prefix + blockPower[b] > best;
        if (could) {
            double rise = 0;
            for (std::size_t k = from; k < to; ++k)
                rise += std::max(static_cast<double>(power[k]) - threshold, 0.0);
            could = prefix + rise > best;
        }
        if (could) {
            double run = prefix;
            for (std::size_t k = from; k < to; ++k) {
                run += power[k] - threshold;
                if (k + 1 >= least && run > best) {
                    best = run;
                    end = k + 1;
                }
            }
        }
        prefix += blockSum(b);
    }
    return end;
}

// log I0(x), the modified Bessel function's logarithm (Abramowitz and
// Stegun 9.8.1 and 9.8.2, relative error below 2e-7).
double logBesselI0(double x) {
    if (x < 3.75) {
        const double t = (x / 3.75) * (x / 3.75);
        return std::log(1 + t * (3.5156229 + t * (3.0899424 + t * (1.2067492 + t * (0.2659732 + t * (0.0360768 + t * 0.0045813))))));
    }
    const double t = 3.75 / x;
    const double p = 0.39894228 + t * (0.01328592 + t * (0.00225319 + t * (-0.00157565 + t * (0.00916281 +
                     t * (-0.02057706 + t * (0.02635537 + t * (-0.01647633 + t * 0.00392377)))))));
    return x - 0.5 * std::log(x) + std::log(p);
}

// The weakest point of the modulation's constellation at unit mean power:
// its power and its share of the points.
struct Ring {
    double power = 1;
    double share = 1;
};
Ring weakestRing(TSignalType m) {
    switch (m) {
    case stQAM16:
        return {0.2, 0.25};
    case stQAM32:
        return {0.1, 0.125};
    case stQAM64:
        return {2.0 / 42, 1.0 / 16};
    default:
        return {};
    }
}

// The power at which a symbol is as likely a point of the ring (power a,
// the share w of the points; Rician with noise n) as noise alone.
double evenOdds(double a, double w, double noise) {
    // log w - a / n + log I0(2 sqrt(p a) / n) = 0, solved for x = 2 sqrt(p a) / n:
    // log I0(x) grows as x - log(2 pi x) / 2, whose root is near.
    const double target = a / noise - std::log(w);
    double x = target + 0.5 * std::log(2 * kPi * std::max(target, 1.0));
    double low = 0, high = target + 10;
    for (int i = 0; i < 30 && high - low > 1e-6 * high; ++i) {
        const double f = logBesselI0(x) - target;
        (f < 0 ? low : high) = x;
        // Newton's step (the derivative I1/I0 near 1 - 1/2x), kept in the bracket.
        const double next = x - f / std::max(1 - 0.5 / std::max(x, 0.5), 0.25);
        x = next > low && next < high ? next : (low + high) / 2;
    }
    return (x * noise / 2) * (x * noise / 2) / a;
}

} // namespace

std::size_t burstEndByPower(const float* power, std::size_t n, TSignalType modulation) {
    const std::size_t head = std::min<std::size_t>(n, kUniqueWordSymbols);
    if (head == 0)
        return 0;
    thread_local std::vector<double> blockPower;
    blockPower.resize((n + kBlock - 1) / kBlock);
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    if (widest())
        blockPowersAvx2(power, n, blockPower.data());
    else
#endif
        blockPowersPlain(power, n, blockPower.data());
    double headPower = 0;
    for (std::size_t k = 0; k < head; ++k)
        headPower += power[k];
    headPower /= static_cast<double>(head); // the unique word's: QPSK at unit power, with the noise
    const Ring ring = weakestRing(modulation);
    const std::size_t first = changePoint(power, n, blockPower, head, ring.power * headPower / 4);
    // The noise from the symbols after that end: the median of their powers
    // (exponential: ln 2 times the mean), which a few weak burst symbols
    // among them do not move far.
    const std::size_t tail = n - first;
    if (tail < 8)
        return first;
    thread_local std::vector<float> after;
    after.assign(power + first, power + n);
    std::nth_element(after.begin(), after.begin() + static_cast<std::ptrdiff_t>(tail / 2), after.end());
    const double noise = std::max(static_cast<double>(after[tail / 2]) / std::numbers::ln2, 1e-9 * headPower);
    const double signal = headPower - noise;
    if (signal <= 2 * noise)
        return first; // too weak for the finer threshold
    return changePoint(power, n, blockPower, head, evenOdds(ring.power * signal, ring.share, noise));
}

} // namespace ardyn
