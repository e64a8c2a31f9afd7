#include "capture/BurstMarkScanner.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

namespace ardyn {

namespace {

// Words looked at together: a block without marks is checked in one pass,
// only a block holding a mark is taken word by word.
constexpr std::size_t kBlock = 64;
// The power of a burst is estimated from the first 8 words of every 64 (an
// eighth of its samples, hundreds in a burst of the board's lengths), so the
// scan costs a small part of the buffer's write.
constexpr std::size_t kSampledRun = 8;
constexpr std::size_t kSampledEvery = 64;

bool sampled(std::size_t inBlock) {
    return inBlock % kSampledEvery < kSampledRun;
}

// I² + Q² of a word in units of 32² (the marks' five low bits dropped), so
// 64 of them add up within 32 bits.
std::uint32_t power(std::uint32_t w) {
    const auto i = static_cast<std::int32_t>(static_cast<std::int16_t>(w & 0xFFFFu)) >> 5;
    const auto q = static_cast<std::int32_t>(static_cast<std::int16_t>(w >> 16)) >> 5;
    return static_cast<std::uint32_t>(i * i + q * q);
}

double dbfs(double power) {
    // The power's unit is 32²; full scale a magnitude of 32768 = 1024 units.
    constexpr double kFullScale = 1024.0 * 1024.0;
    return power > 0 ? 10 * std::log10(power / kFullScale) : -200.0;
}

// What a run of blocks without marks adds to an open burst.
struct RunPower {
    std::uint64_t sum = 0;
    std::uint32_t peak = 0;
};

// Blocks a run takes at most: each lane of the power sum gains at most 2^21
// a block, so 1024 blocks stay within 32 bits.
constexpr std::size_t kMaxRunBlocks = 1024;

// The kernels: run() scans up to `blocks` whole blocks and stops before the
// first that holds a mark, returning how many it passed (with their sampled
// power when asked); where() gives the marked words of a block (bit i for
// word i).
struct Kernels {
    std::size_t (*run)(const std::uint8_t* bytes, std::size_t blocks, std::uint32_t marks, bool withPower,
                       RunPower& power);
    std::uint64_t (*where)(const std::uint8_t* bytes, std::uint32_t marks);
};

std::uint32_t wordAt(const std::uint8_t* bytes, std::size_t i) {
    std::uint32_t w = 0;
    std::memcpy(&w, bytes + 4 * i, 4); // the buffer need not be aligned
    return w;
}

std::uint64_t whereScalar(const std::uint8_t* bytes, std::uint32_t marks) {
    std::uint64_t out = 0;
    for (std::size_t i = 0; i < kBlock; ++i)
        out |= static_cast<std::uint64_t>((wordAt(bytes, i) & marks) != 0) << i;
    return out;
}

std::size_t runScalar(const std::uint8_t* bytes, std::size_t blocks, std::uint32_t marks, bool withPower,
                      RunPower& out) {
    for (std::size_t b = 0; b < blocks; ++b, bytes += 4 * kBlock) {
        std::uint32_t any = 0;
        for (std::size_t i = 0; i < kBlock; ++i)
            any |= wordAt(bytes, i);
        if ((any & marks) != 0)
            return b;
        for (std::size_t i = 0; withPower && i < kSampledRun; ++i) {
            const std::uint32_t p = power(wordAt(bytes, i));
            out.sum += p;
            out.peak = std::max(out.peak, p);
        }
    }
    return blocks;
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define ARDYN_SCAN_X86 1

// 128-bit vectors, which every x86-64 processor has.
std::size_t runSse2(const std::uint8_t* bytes, std::size_t blocks, std::uint32_t marks, bool withPower,
                    RunPower& out) {
    const __m128i m = _mm_set1_epi32(static_cast<int>(marks));
    __m128i sum = _mm_setzero_si128();
    __m128i peak = _mm_setzero_si128();
    std::size_t b = 0;
    for (; b < blocks; ++b, bytes += 4 * kBlock) {
        const auto* v = reinterpret_cast<const __m128i*>(bytes); // loaded unaligned
        const __m128i first = _mm_loadu_si128(v), second = _mm_loadu_si128(v + 1);
        __m128i a = first, c = second, d = _mm_loadu_si128(v + 2), e = _mm_loadu_si128(v + 3);
        for (std::size_t k = 4; k < kBlock / 4; k += 4) {
            a = _mm_or_si128(a, _mm_loadu_si128(v + k));
            c = _mm_or_si128(c, _mm_loadu_si128(v + k + 1));
            d = _mm_or_si128(d, _mm_loadu_si128(v + k + 2));
            e = _mm_or_si128(e, _mm_loadu_si128(v + k + 3));
        }
        const __m128i hit = _mm_and_si128(_mm_or_si128(_mm_or_si128(a, c), _mm_or_si128(d, e)), m);
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(hit, _mm_setzero_si128())) != 0xFFFF)
            break;
        if (withPower) {
            for (const __m128i& w : {first, second}) {
                const __m128i x = _mm_srai_epi16(w, 5);
                const __m128i p = _mm_madd_epi16(x, x); // I² + Q² of each word, at most 2^21
                sum = _mm_add_epi32(sum, p);
                const __m128i greater = _mm_cmpgt_epi32(p, peak);
                peak = _mm_or_si128(_mm_and_si128(greater, p), _mm_andnot_si128(greater, peak));
            }
        }
    }
    alignas(16) std::uint32_t sums[4], peaks[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(sums), sum);
    _mm_store_si128(reinterpret_cast<__m128i*>(peaks), peak);
    for (int i = 0; i < 4; ++i) {
        out.sum += sums[i];
        out.peak = std::max(out.peak, peaks[i]);
    }
    return b;
}

std::uint64_t whereSse2(const std::uint8_t* bytes, std::uint32_t marks) {
    const auto* v = reinterpret_cast<const __m128i*>(bytes);
    const __m128i m = _mm_set1_epi32(static_cast<int>(marks));
    std::uint64_t out = 0;
    for (std::size_t k = 0; k < kBlock / 4; ++k) {
        const __m128i none = _mm_cmpeq_epi32(_mm_and_si128(_mm_loadu_si128(v + k), m), _mm_setzero_si128());
        out |= static_cast<std::uint64_t>(~_mm_movemask_ps(_mm_castsi128_ps(none)) & 0xF) << (4 * k);
    }
    return out;
}

// 256-bit vectors, where the processor has them.
__attribute__((target("avx2"))) std::size_t runAvx2(const std::uint8_t* bytes, std::size_t blocks,
                                                    std::uint32_t marks, bool withPower, RunPower& out) {
    const __m256i m = _mm256_set1_epi32(static_cast<int>(marks));
    __m256i sum = _mm256_setzero_si256();
    __m256i peak = _mm256_setzero_si256();
    std::size_t b = 0;
    for (; b < blocks; ++b, bytes += 4 * kBlock) {
        const auto* v = reinterpret_cast<const __m256i*>(bytes);
        const __m256i first = _mm256_loadu_si256(v);
        const __m256i a = _mm256_or_si256(first, _mm256_loadu_si256(v + 4));
        const __m256i c = _mm256_or_si256(_mm256_loadu_si256(v + 1), _mm256_loadu_si256(v + 5));
        const __m256i d = _mm256_or_si256(_mm256_loadu_si256(v + 2), _mm256_loadu_si256(v + 6));
        const __m256i e = _mm256_or_si256(_mm256_loadu_si256(v + 3), _mm256_loadu_si256(v + 7));
        if (!_mm256_testz_si256(_mm256_or_si256(_mm256_or_si256(a, c), _mm256_or_si256(d, e)), m))
            break;
        if (withPower) {
            const __m256i x = _mm256_srai_epi16(first, 5);
            const __m256i p = _mm256_madd_epi16(x, x); // I² + Q² of the block's first 8 words
            sum = _mm256_add_epi32(sum, p);
            peak = _mm256_max_epu32(peak, p);
        }
    }
    alignas(32) std::uint32_t sums[8], peaks[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(sums), sum);
    _mm256_store_si256(reinterpret_cast<__m256i*>(peaks), peak);
    for (int i = 0; i < 8; ++i) {
        out.sum += sums[i];
        out.peak = std::max(out.peak, peaks[i]);
    }
    return b;
}

__attribute__((target("avx2"))) std::uint64_t whereAvx2(const std::uint8_t* bytes, std::uint32_t marks) {
    const auto* v = reinterpret_cast<const __m256i*>(bytes);
    const __m256i m = _mm256_set1_epi32(static_cast<int>(marks));
    std::uint64_t out = 0;
    for (std::size_t k = 0; k < kBlock / 8; ++k) {
        const __m256i none = _mm256_cmpeq_epi32(_mm256_and_si256(_mm256_loadu_si256(v + k), m), _mm256_setzero_si256());
        out |= static_cast<std::uint64_t>(~_mm256_movemask_ps(_mm256_castsi256_ps(none)) & 0xFF) << (8 * k);
    }
    return out;
}
#endif

std::atomic<TBurstMarkScanner::Kernel> gKernel{TBurstMarkScanner::Kernel::Best};

Kernels kernels() {
    const auto asked = gKernel.load(std::memory_order_relaxed);
#if defined(ARDYN_SCAN_X86)
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (asked == TBurstMarkScanner::Kernel::Best && avx2)
        return {runAvx2, whereAvx2};
    if (asked != TBurstMarkScanner::Kernel::Scalar)
        return {runSse2, whereSse2};
#endif
    (void)asked;
    return {runScalar, whereScalar};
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

void TBurstMarkScanner::useKernel(Kernel kernel) {
    gKernel.store(kernel, std::memory_order_relaxed);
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
        word(w, true, found);
        carried_ = 0;
    }
    const std::size_t n = bytes / 4;
    const Kernels k = kernels();
    const std::uint32_t marks = startMask_ | endMask_;
    std::size_t at = 0;
    while (at + kBlock <= n) {
        // Whole blocks without a mark: only the power of an open burst changes.
        const std::size_t asked = std::min((n - at) / kBlock, kMaxRunBlocks);
        RunPower power;
        const std::size_t clean = k.run(data + 4 * at, asked, marks, open_, power);
        if (open_)
            take(power.sum, power.peak, clean * kSampledRun);
        sample_ += clean * kBlock;
        at += clean * kBlock;
        if (clean < asked) {
            markedBlock(data + 4 * at, k.where(data + 4 * at, marks), kBlock, found);
            at += kBlock;
        }
    }
    if (at < n) {
        // The last words, fewer than a block.
        std::uint64_t where = 0;
        for (std::size_t i = 0; at + i < n; ++i)
            where |= static_cast<std::uint64_t>((wordAt(data, at + i) & marks) != 0) << i;
        markedBlock(data + 4 * at, where, n - at, found);
    }
    carried_ = bytes % 4;
    std::memcpy(carry_, data + 4 * n, carried_);
}

void TBurstMarkScanner::markedBlock(const std::uint8_t* words, std::uint64_t where, std::size_t n,
                                    const Found& found) {
    // The words between marks at once, the marked ones one by one.
    std::size_t at = 0;
    while (where != 0) {
        const auto marked = static_cast<std::size_t>(__builtin_ctzll(where));
        where &= where - 1;
        unmarked(words, at, marked);
        word(wordAt(words, marked), sampled(marked), found);
        at = marked + 1;
    }
    unmarked(words, at, n);
}

void TBurstMarkScanner::unmarked(const std::uint8_t* words, std::size_t from, std::size_t to) {
    if (open_) {
        for (std::size_t i = from; i < std::min(to, kSampledRun); ++i) {
            const std::uint32_t p = power(wordAt(words, i));
            take(p, p, 1);
        }
    }
    sample_ += to - from;
}

void TBurstMarkScanner::take(std::uint64_t sum, std::uint32_t peak, std::uint64_t samples) {
    sum_ += sum;
    peak_ = std::max(peak_, peak);
    sampledCount_ += samples;
}

void TBurstMarkScanner::word(std::uint32_t w, bool sampledWord, const Found& found) {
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
        sampledCount_ = 0;
    }
    if (open_ && sampledWord) {
        const std::uint32_t p = power(w);
        take(p, p, 1);
    }
    ++sample_;
}

TMarkedBurst TBurstMarkScanner::current(std::uint64_t end, bool ended) const {
    TMarkedBurst b;
    b.start = start_;
    b.count = end - start_;
    b.peakDbfs = dbfs(peak_);
    b.meanDbfs = sampledCount_ > 0 ? dbfs(static_cast<double>(sum_) / static_cast<double>(sampledCount_)) : -200.0;
    b.ended = ended;
    return b;
}

void TBurstMarkScanner::close(std::uint64_t end, bool ended, const Found& found) {
    open_ = false;
    // Marks closer than a unique word are no burst (data that is not the
    // board's IQ, such as a test pattern, has them on every few words).
    if (found && end - start_ >= kMinBurstSamples)
        found(current(end, ended));
}

std::optional<TMarkedBurst> TBurstMarkScanner::finish() {
    if (!open_)
        return std::nullopt;
    // The burst cut by the end of the stream counts however short it is.
    open_ = false;
    if (sample_ == start_)
        return std::nullopt;
    return current(sample_, false);
}

} // namespace ardyn
