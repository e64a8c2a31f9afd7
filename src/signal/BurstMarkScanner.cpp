/*
 * Scans blocks of 32-bit IQ words for the first one carrying a mark, sums and peaks their sample
 * power, and extracts the symbol-timed samples as floats. Each public call fetches a table of
 * kernels chosen by the processor and the requested setting, then runs one of them. The vector
 * kernels work in blocks and hand what is left to a narrower kernel, in the end to the scalar
 * loops, which therefore define the result the others must match. The requested kernel is the one
 * piece of state kept between calls that can change.
 */
#include "signal/BurstMarkScanner.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <atomic>
#include <cstring>

namespace ardyn {

namespace {

std::uint32_t wordAt(const std::uint8_t* bytes, std::size_t i) {
    std::uint32_t w = 0;
    std::memcpy(&w, bytes + 4 * i, 4); // the buffer need not be aligned
    return w;
}

// Power in squared half-steps: each component is an odd number of at most 2047 in magnitude, so
// the sum stays at or below 8,380,418 and fits the signed arithmetic.
std::uint32_t powerOf(std::uint32_t w) {
    const std::int32_t i = iqHalfSteps(static_cast<std::uint16_t>(w));
    const std::int32_t q = iqHalfSteps(static_cast<std::uint16_t>(w >> 16));
    return static_cast<std::uint32_t>(i * i + q * q);
}

// One matched set of kernels. power adds to the sum and peak it is given rather than replacing
// them, which is what lets a vector kernel pass its tail on to the scalar one.
struct Kernels {
    std::size_t (*next)(const std::uint8_t*, std::size_t, std::uint32_t);
    void (*power)(const std::uint8_t*, std::size_t, TSamplePower&);
    std::size_t (*symbols)(const std::uint8_t*, std::size_t, std::uint32_t, float*, float*, float*, std::uint32_t*);
};

// Returns how many symbols were written. A slot is also written for a word that is not
// symbol-timed, so the outputs need room for n entries, not just for the count, and what lies past
// the count is leftover.
std::size_t symbolsScalar(const std::uint8_t* words, std::size_t n, std::uint32_t first, float* i, float* q,
                          float* power, std::uint32_t* at) {
    // Every word is written, the count moves on by its symbol-timed bit:
    // no branch on data that alternates word by word.
    std::size_t count = 0;
    for (std::size_t k = 0; k < n; ++k) {
        const std::uint32_t w = wordAt(words, k);
        const auto vi = static_cast<float>(iqI(w));
        const auto vq = static_cast<float>(iqQ(w));
        i[count] = vi;
        q[count] = vq;
        power[count] = vi * vi + vq * vq;
        at[count] = first + static_cast<std::uint32_t>(k);
        // Adds 1 or 0, the bit being the lowest of the word. With bits 1, 0, 1 the second word
        // lands in slot 1, the third overwrites it there, and the count ends at 2.
        count += w & kSymbolTimedBit;
    }
    return count;
}

std::size_t nextScalar(const std::uint8_t* words, std::size_t n, std::uint32_t mask) {
    for (std::size_t i = 0; i < n; ++i)
        if ((wordAt(words, i) & mask) != 0)
            return i;
    // n stands for "none found", also for an empty block or a zero mask.
    return n;
}

void powerScalar(const std::uint8_t* words, std::size_t n, TSamplePower& out) {
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t p = powerOf(wordAt(words, i));
        out.sum += p;
        out.peak = std::max(out.peak, p);
    }
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define ARDYN_SCAN_X86 1

// 128-bit vectors, which every x86-64 processor has: 16 words a step.
std::size_t nextSse2(const std::uint8_t* words, std::size_t n, std::uint32_t mask) {
    const __m128i m = _mm_set1_epi32(static_cast<int>(mask));
    const __m128i zero = _mm_setzero_si128();
    std::size_t at = 0;
    for (; at + 16 <= n; at += 16) {
        const auto* v = reinterpret_cast<const __m128i*>(words + 4 * at); // loaded unaligned
        const __m128i a = _mm_loadu_si128(v), b = _mm_loadu_si128(v + 1), c = _mm_loadu_si128(v + 2),
                      d = _mm_loadu_si128(v + 3);
        // The four vectors are merged so that a block without marks costs a single test; which
        // word it was is worked out only after a hit.
        const __m128i any = _mm_and_si128(_mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d)), m);
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(any, zero)) == 0xFFFF)
            continue;
        std::uint32_t where = 0;
        int k = 0;
        for (const __m128i x : {a, b, c, d}) {
            // none is all ones in lanes without a mark, so its inverted sign bits flag the marked
            // words, four bits a vector in word order. A mark on word 6 is lane 2 of b and sets
            // bit 4 + 2 = 6.
            const __m128i none = _mm_cmpeq_epi32(_mm_and_si128(x, m), zero);
            where |= static_cast<std::uint32_t>(~_mm_movemask_ps(_mm_castsi128_ps(none)) & 0xF) << (4 * k++);
        }
        // where cannot be zero here, as the merged test found a mark; __builtin_ctz is undefined
        // for zero. The lowest set bit is the earliest word.
        return at + static_cast<std::size_t>(__builtin_ctz(where));
    }
    return at + nextScalar(words + 4 * at, n - at, mask);
}

// The steps 2k + 1 of the eight half-words of four words.
__m128i halfStepsSse2(__m128i w) {
    // The arithmetic shift keeps the sign and drops the low five bits, so flags there do not reach
    // the power. A half-word of 65 gives k = 2 and the step 5; one of -1 gives k = -1 and the step
    // -1.
    return _mm_or_si128(_mm_slli_epi16(_mm_srai_epi16(w, 5), 1), _mm_set1_epi16(1));
}

void powerSse2(const std::uint8_t* words, std::size_t n, TSamplePower& out) {
    // Lanes of 32 bits take at most 2 × 2047² a word: 128 words a lane
    // before they go into the 64-bit sums.
    constexpr std::size_t kRun = 4 * 128;
    __m128i sum64 = _mm_setzero_si128();
    __m128i peak = _mm_setzero_si128();
    std::size_t at = 0;
    while (at + 4 <= n) {
        // Ends on a multiple of four words from at, so that the inner loop never loads past n.
        // With n = 1030 the runs end at 512, 1024 and 1028, and two words remain for the scalar
        // loop.
        const std::size_t end = std::min(n - (n - at) % 4, at + kRun);
        __m128i sum32 = _mm_setzero_si128();
        for (; at < end; at += 4) {
            const __m128i x = halfStepsSse2(_mm_loadu_si128(reinterpret_cast<const __m128i*>(words + 4 * at)));
            const __m128i p = _mm_madd_epi16(x, x); // I² + Q² of each word
            sum32 = _mm_add_epi32(sum32, p);
            // SSE2 has no 32-bit maximum, so it is built from a signed compare and a blend.
            const __m128i greater = _mm_cmpgt_epi32(p, peak); // both below 2^31
            peak = _mm_or_si128(_mm_and_si128(greater, p), _mm_andnot_si128(greater, peak));
        }
        const __m128i zero = _mm_setzero_si128();
        // Interleaving with zero widens the four unsigned lanes to 64 bits before they are added.
        sum64 = _mm_add_epi64(sum64, _mm_add_epi64(_mm_unpacklo_epi32(sum32, zero), _mm_unpackhi_epi32(sum32, zero)));
    }
    alignas(16) std::uint64_t sums[2];
    alignas(16) std::uint32_t peaks[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(sums), sum64);
    _mm_store_si128(reinterpret_cast<__m128i*>(peaks), peak);
    out.sum += sums[0] + sums[1];
    for (const std::uint32_t p : peaks)
        out.peak = std::max(out.peak, p);
    powerScalar(words + 4 * at, n - at, out);
}

// 256-bit vectors, where the processor has them: 32 words a step.
__attribute__((target("avx2"))) std::size_t nextAvx2(const std::uint8_t* words, std::size_t n, std::uint32_t mask) {
    const __m256i m = _mm256_set1_epi32(static_cast<int>(mask));
    const __m256i zero = _mm256_setzero_si256();
    std::size_t at = 0;
    for (; at + 32 <= n; at += 32) {
        const auto* v = reinterpret_cast<const __m256i*>(words + 4 * at);
        const __m256i a = _mm256_loadu_si256(v), b = _mm256_loadu_si256(v + 1), c = _mm256_loadu_si256(v + 2),
                      d = _mm256_loadu_si256(v + 3);
        if (_mm256_testz_si256(_mm256_or_si256(_mm256_or_si256(a, b), _mm256_or_si256(c, d)), m))
            continue;
        std::uint32_t where = 0;
        int k = 0;
        for (const __m256i x : {a, b, c, d}) {
            const __m256i none = _mm256_cmpeq_epi32(_mm256_and_si256(x, m), zero);
            where |= static_cast<std::uint32_t>(~_mm256_movemask_ps(_mm256_castsi256_ps(none)) & 0xFF) << (8 * k++);
        }
        return at + static_cast<std::size_t>(__builtin_ctz(where));
    }
    return at + nextSse2(words + 4 * at, n - at, mask);
}

__attribute__((target("avx2"))) void powerAvx2(const std::uint8_t* words, std::size_t n, TSamplePower& out) {
    // Eight lanes of 128 words each, the same bound per lane as in the SSE2 kernel.
    constexpr std::size_t kRun = 8 * 128;
    __m256i sum64 = _mm256_setzero_si256();
    __m256i peak = _mm256_setzero_si256();
    const __m256i one = _mm256_set1_epi16(1);
    std::size_t at = 0;
    while (at + 8 <= n) {
        const std::size_t end = std::min(n - (n - at) % 8, at + kRun);
        __m256i sum32 = _mm256_setzero_si256();
        for (; at < end; at += 8) {
            const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(words + 4 * at));
            const __m256i x = _mm256_or_si256(_mm256_slli_epi16(_mm256_srai_epi16(w, 5), 1), one);
            const __m256i p = _mm256_madd_epi16(x, x);
            sum32 = _mm256_add_epi32(sum32, p);
            peak = _mm256_max_epu32(peak, p);
        }
        const __m256i zero = _mm256_setzero_si256();
        // The 256-bit unpacks work within each 128-bit half, so the lanes come out of order; for a
        // sum that does not matter.
        sum64 = _mm256_add_epi64(sum64, _mm256_add_epi64(_mm256_unpacklo_epi32(sum32, zero),
                                                         _mm256_unpackhi_epi32(sum32, zero)));
    }
    alignas(32) std::uint64_t sums[4];
    alignas(32) std::uint32_t peaks[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(sums), sum64);
    _mm256_store_si256(reinterpret_cast<__m256i*>(peaks), peak);
    out.sum += sums[0] + sums[1] + sums[2] + sums[3];
    for (const std::uint32_t p : peaks)
        out.peak = std::max(out.peak, p);
    powerScalar(words + 4 * at, n - at, out);
}

// Sixteen words at a time: where they alternate (the board's pairs, the
// symbol-timed one first or second) its eight symbol-timed words are taken
// out in one step, else word by word.
__attribute__((target("avx2"))) std::size_t symbolsAvx2(const std::uint8_t* words, std::size_t n,
                                                        std::uint32_t first, float* i, float* q, float* power,
                                                        std::uint32_t* at) {
    const __m256i evenFirst = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
    const __m256i oddFirst = _mm256_setr_epi32(1, 3, 5, 7, 0, 2, 4, 6);
    const __m256i steps = _mm256_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14);
    const __m256i middle = _mm256_set1_epi32(16);
    std::size_t count = 0, k = 0;
    for (; k + 16 <= n; k += 16) {
        const auto* v = reinterpret_cast<const __m256i*>(words + 4 * k);
        const __m256i a = _mm256_loadu_si256(v), b = _mm256_loadu_si256(v + 1);
        // Moves the symbol-timed bit into the sign position, where movemask collects it: 0x55
        // means words 0, 2, 4 and 6 are symbol-timed, 0xAA words 1, 3, 5 and 7.
        const int ma = _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_slli_epi32(a, 31)));
        const int mb = _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_slli_epi32(b, 31)));
        int odd = 0;
        if (ma == 0xAA && mb == 0xAA) {
            odd = 1;
        } else if (ma != 0x55 || mb != 0x55) {
            // Both halves must share one phase. A block where the alternation slips goes through
            // the scalar loop, appending at the same count, and the next block is tested afresh.
            count += symbolsScalar(words + 4 * k, 16, first + static_cast<std::uint32_t>(k), i + count, q + count,
                                   power + count, at + count);
            continue;
        }
        const __m256i order = odd ? oddFirst : evenFirst;
        // Each permutation brings the four wanted words of its vector into the low half; 0x20 then
        // joins the two low halves, a before b, which keeps the symbols in stream order.
        const __m256i w = _mm256_permute2x128_si256(_mm256_permutevar8x32_epi32(a, order),
                                                    _mm256_permutevar8x32_epi32(b, order), 0x20);
        // 32 k + 16 for the value's step k, I in the low half-word, Q in the high one.
        const __m256i ki = _mm256_srai_epi32(_mm256_slli_epi32(w, 16), 21);
        const __m256i kq = _mm256_srai_epi32(w, 21);
        const __m256 vi = _mm256_cvtepi32_ps(_mm256_add_epi32(_mm256_slli_epi32(ki, 5), middle));
        const __m256 vq = _mm256_cvtepi32_ps(_mm256_add_epi32(_mm256_slli_epi32(kq, 5), middle));
        _mm256_storeu_ps(i + count, vi);
        _mm256_storeu_ps(q + count, vq);
        // Exact in float: the values are 16 times an odd number up to 2047, so the sum is 256
        // times an integer below 2^24.
        _mm256_storeu_ps(power + count, _mm256_add_ps(_mm256_mul_ps(vi, vi), _mm256_mul_ps(vq, vq)));
        // With first = 100, k = 16 and odd = 1 the places are 117, 119 and so on up to 131.
        const __m256i places = _mm256_add_epi32(steps, _mm256_set1_epi32(static_cast<int>(first + k) + odd));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(at + count), places);
        count += 8;
    }
    return count + symbolsScalar(words + 4 * k, n - k, first + static_cast<std::uint32_t>(k), i + count,
                                 q + count, power + count, at + count);
}
#endif

// Relaxed access is enough, since the value only selects code and no other data is published
// through it.
std::atomic<TBurstMarkScanner::Kernel> gKernel{TBurstMarkScanner::Kernel::Best};

Kernels kernels() {
    const auto asked = gKernel.load(std::memory_order_relaxed);
#if defined(ARDYN_SCAN_X86)
    // The processor is asked once, on the first call; later calls reuse the answer.
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (asked == TBurstMarkScanner::Kernel::Best && avx2)
        return {nextAvx2, powerAvx2, symbolsAvx2};
    // Also reached when Best is asked for without AVX2. There is no SSE2 symbol kernel, so that
    // entry stays scalar.
    if (asked != TBurstMarkScanner::Kernel::Scalar)
        return {nextSse2, powerSse2, symbolsScalar};
#endif
    (void)asked;
    return {nextScalar, powerScalar, symbolsScalar};
}

} // namespace

// Takes effect from the next scan on; one already running keeps the kernel it fetched.
void TBurstMarkScanner::useKernel(Kernel kernel) {
    gKernel.store(kernel, std::memory_order_relaxed);
}

// The index returned is relative to words, and n when no word matches, so a caller can step over
// the whole block by adding it.
std::size_t TBurstMarkScanner::nextMarked(const std::uint8_t* words, std::size_t n, std::uint32_t mask) {
    return kernels().next(words, n, mask);
}

TSamplePower TBurstMarkScanner::samplePower(const std::uint8_t* words, std::size_t n) {
    TSamplePower p;
    kernels().power(words, n, p);
    return p;
}

// first is the place of words[0] in the caller's own numbering. The framer passes the number of
// words its burst already holds, so places continue across calls: after 10 words the next block
// starts at 10.
std::size_t TBurstMarkScanner::symbols(const std::uint8_t* words, std::size_t n, std::uint32_t first, float* i,
                                       float* q, float* power, std::uint32_t* at) {
    return kernels().symbols(words, n, first, i, q, power, at);
}

} // namespace ardyn
