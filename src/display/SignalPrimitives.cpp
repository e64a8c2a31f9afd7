#include "display/SignalPrimitives.h"
#include "display/VectorLoops.h"

#include <fftw3.h>

#include <QByteArray>
#include <QFile>

#include <sys/mman.h>

#include <array>
#include <bit>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <numbers>
#include <vector>

// The loops below are plain on purpose: compiled with vectorisation and
// without errno for the square root (see CMakeLists.txt), each is a few
// instructions per element. The heaviest have a second build for AVX2,
// chosen when the process starts on a processor that has it.

namespace {

// A transform of n points and the arrays its plan was measured on: one
// block of `floats` floats holding `arrays` arrays at their offsets, the
// first `inputs` of them read and the others written, each with the
// alignment FFTW saw. FFTW runs a plan on other arrays only when each has
// the alignment of its planned one, the real and imaginary parts of split
// data lie as far apart as they did (a plan may reach an imaginary part
// from its real part by the planned distance), and the transform stays out
// of place; other arrays are copied through a block laid out as the planned
// one, made when first needed.
struct TransformPlans {
    int n = 0;
    fftwf_plan plan = nullptr;
    int arrays = 0;
    int inputs = 0;
    std::array<std::ptrdiff_t, 4> offset{};
    std::array<std::ptrdiff_t, 4> length{};
    std::array<int, 4> alignment{};
    std::size_t floats = 0;
    float* staging = nullptr;
};

} // namespace

struct ardyn::IppsFFTSpec_C_32f : TransformPlans {};
struct ardyn::IppsFFTSpec_R_32f : TransformPlans {};
struct ardyn::IppsFFTSpec_C_32fc : TransformPlans {};


namespace ardyn {

namespace {

QString& wisdomFile() {
    static QString file;
    return file;
}

bool wisdomLoaded = false;

void loadWisdomOnce() {
    if (wisdomLoaded)
        return;
    wisdomLoaded = true;
    if (!wisdomFile().isEmpty())
        fftwf_import_wisdom_from_filename(QFile::encodeName(wisdomFile()).constData());
}

void saveWisdom() {
    if (wisdomFile().isEmpty())
        return;
    // Written beside and renamed, so a reader never sees half a file.
    const QByteArray path = QFile::encodeName(wisdomFile());
    const QByteArray temp = path + ".new";
    if (fftwf_export_wisdom_to_filename(temp.constData()) != 0)
        std::rename(temp.constData(), path.constData());
}

using Arrays = std::array<float*, 4>;

// Where the arrays of each kind of transform lie in its block.
struct Layout {
    int arrays;
    int inputs;
    std::array<std::ptrdiff_t, 4> offset;
    std::array<std::ptrdiff_t, 4> length;
};

// Split complex: real and imaginary input, real and imaginary output.
Layout splitLayout(std::ptrdiff_t n) {
    return {4, 2, {0, n, 2 * n, 3 * n}, {n, n, n, n}};
}

// Interleaved complex: input and output of n pairs.
Layout interleavedLayout(std::ptrdiff_t n) {
    return {2, 1, {0, 2 * n}, {2 * n, 2 * n}};
}

// Real input of n values, packed output of n + 2.
Layout realLayout(std::ptrdiff_t n) {
    return {2, 1, {0, n}, {n, n + 2}};
}

fftwf_plan makeSplitPlan(int n, const Arrays& a, unsigned flags) {
    fftwf_iodim dim{n, 1, 1};
    return fftwf_plan_guru_split_dft(1, &dim, 0, nullptr, a[0], a[1], a[2], a[3], flags);
}

fftwf_plan makeInterleavedPlan(int n, const Arrays& a, unsigned flags) {
    return fftwf_plan_dft_1d(n, reinterpret_cast<fftwf_complex*>(a[0]), reinterpret_cast<fftwf_complex*>(a[1]),
                             FFTW_FORWARD, flags);
}

fftwf_plan makeRealPlan(int n, const Arrays& a, unsigned flags) {
    fftwf_iodim dim{n, 1, 1};
    return fftwf_plan_guru_dft_r2c(1, &dim, 0, nullptr, a[0], reinterpret_cast<fftwf_complex*>(a[1]), flags);
}

// A measured plan, from the remembered wisdom when there is one; a plan
// measured anew is remembered.
template <typename Make> fftwf_plan measuredPlan(Make make) {
    loadWisdomOnce();
    if (fftwf_plan known = make(FFTW_MEASURE | FFTW_WISDOM_ONLY))
        return known;
    fftwf_plan plan = make(FFTW_MEASURE);
    saveWisdom();
    return plan;
}

// The Blackman coefficients of the lengths in use, computed once per length.
const std::vector<float>& blackman(int len) {
    static std::map<int, std::vector<float>> cache;
    auto it = cache.find(len);
    if (it != cache.end())
        return it->second;
    std::vector<float> w(static_cast<std::size_t>(len));
    const double step = 2.0 * std::numbers::pi / (len - 1);
    for (int n = 0; n < len; ++n)
        w[static_cast<std::size_t>(n)] =
            static_cast<float>(0.42 - 0.5 * std::cos(step * n) + 0.08 * std::cos(2.0 * step * n));
    return cache.emplace(len, std::move(w)).first->second;
}

// A transform set up for 2^order points (order from minOrder to 27): its
// plan measured on a block of the layout's arrays, from the remembered
// wisdom when there is one.
template <typename Plans, typename Make>
IppStatus initPlans(Plans** out, int order, int minOrder, int flag, Layout (*layout)(std::ptrdiff_t), Make make) {
    if (!out)
        return ippStsNullPtrErr;
    *out = nullptr;
    if (order < minOrder || order > 27)
        return ippStsFftOrderErr;
    if (flag != IPP_FFT_DIV_FWD_BY_N)
        return ippStsFftFlagErr;
    const int n = 1 << order;
    auto s = std::make_unique<Plans>();
    s->n = n;
    const Layout l = layout(n);
    s->arrays = l.arrays;
    s->inputs = l.inputs;
    s->offset = l.offset;
    s->length = l.length;
    s->floats = static_cast<std::size_t>(l.offset[l.arrays - 1] + l.length[l.arrays - 1]);
    float* work = fftwf_alloc_real(s->floats);
    if (!work)
        return ippStsMemAllocErr;
    Arrays a{};
    for (int i = 0; i < l.arrays; ++i) {
        a[i] = work + l.offset[i];
        s->alignment[i] = fftwf_alignment_of(a[i]);
    }
    s->plan = measuredPlan([&](unsigned flags) { return make(n, a, flags); });
    fftwf_free(work);
    if (!s->plan)
        return ippStsFftOrderErr;
    *out = s.release();
    return ippStsNoErr;
}

template <typename Plans> IppStatus freePlans(Plans* plan) {
    if (!plan)
        return ippStsNullPtrErr;
    fftwf_destroy_plan(plan->plan);
    fftwf_free(plan->staging);
    delete plan;
    return ippStsNoErr;
}

std::uintptr_t address(const float* p) {
    return reinterpret_cast<std::uintptr_t>(p);
}

// Whether FFTW may run the plan on these arrays as they are: each aligned as
// its planned one, the parts of each side as far apart as planned, and no
// array written overlapping one read.
bool planFits(const TransformPlans& s, const Arrays& p) {
    for (int i = 0; i < s.arrays; ++i)
        if (fftwf_alignment_of(p[i]) != s.alignment[i])
            return false;
    const auto apartAsPlanned = [&](int first, int i) {
        const auto planned = static_cast<std::uintptr_t>(s.offset[i] - s.offset[first]) * sizeof(float);
        return address(p[i]) - address(p[first]) == planned;
    };
    for (int i = 1; i < s.inputs; ++i)
        if (!apartAsPlanned(0, i))
            return false;
    for (int i = s.inputs + 1; i < s.arrays; ++i)
        if (!apartAsPlanned(s.inputs, i))
            return false;
    for (int i = 0; i < s.inputs; ++i)
        for (int o = s.inputs; o < s.arrays; ++o) {
            const std::uintptr_t in = address(p[i]), out = address(p[o]);
            const auto inBytes = static_cast<std::uintptr_t>(s.length[i]) * sizeof(float);
            const auto outBytes = static_cast<std::uintptr_t>(s.length[o]) * sizeof(float);
            if (in < out + outBytes && out < in + inBytes)
                return false;
        }
    return true;
}

// The plan run on the caller's arrays where it fits them, otherwise on
// copies in the staging block (fftw_malloc gives every block the alignment
// of the one the plan was measured on).
template <typename Execute> IppStatus runPlan(TransformPlans& s, const Arrays& p, Execute execute) {
    if (planFits(s, p)) {
        execute(s.plan, p);
        return ippStsNoErr;
    }
    if (!s.staging) {
        float* block = fftwf_alloc_real(s.floats);
        if (!block)
            return ippStsMemAllocErr;
        for (int i = 0; i < s.arrays; ++i)
            if (fftwf_alignment_of(block + s.offset[i]) != s.alignment[i]) {
                fftwf_free(block);
                return ippStsMemAllocErr;
            }
        s.staging = block;
    }
    Arrays q{};
    for (int i = 0; i < s.arrays; ++i)
        q[i] = s.staging + s.offset[i];
    // All inputs are copied before anything is written: the caller's output
    // may be its input.
    for (int i = 0; i < s.inputs; ++i)
        std::memcpy(q[i], p[i], sizeof(float) * static_cast<std::size_t>(s.length[i]));
    execute(s.plan, q);
    for (int o = s.inputs; o < s.arrays; ++o)
        std::memcpy(p[o], q[o], sizeof(float) * static_cast<std::size_t>(s.length[o]));
    return ippStsNoErr;
}

} // namespace

const Ipp32f* blackmanCoefficients(int len) {
    return len >= 3 ? blackman(len).data() : nullptr;
}

void setFftWisdomFile(const QString& path) {
    wisdomFile() = path;
    wisdomLoaded = false;
}

IppStatus ippsFFTInitAlloc_C_32f(IppsFFTSpec_C_32f** plan, int order, int flag, int hint) {
    (void)hint;
    return initPlans(plan, order, 0, flag, splitLayout, makeSplitPlan);
}

IppStatus ippsFFTGetBufSize_C_32f(const IppsFFTSpec_C_32f* plan, int* size) {
    if (!plan || !size)
        return ippStsNullPtrErr;
    *size = 0; // the plans keep what they need
    return ippStsNoErr;
}

IppStatus ippsFFTFree_C_32f(IppsFFTSpec_C_32f* plan) {
    return freePlans(plan);
}

IppStatus ippsFFTFwd_CToC_32f(const Ipp32f* srcRe, const Ipp32f* srcIm, Ipp32f* dstRe, Ipp32f* dstIm,
                              const IppsFFTSpec_C_32f* plan, Ipp8u* buffer) {
    (void)buffer;
    const IppStatus status = fftForwardUnscaled(srcRe, srcIm, dstRe, dstIm, plan);
    if (status != ippStsNoErr)
        return status;
    const float scale = 1.0f / static_cast<float>(plan->n);
    for (int k = 0; k < plan->n; ++k) {
        dstRe[k] *= scale;
        dstIm[k] *= scale;
    }
    return ippStsNoErr;
}

IppStatus fftForwardUnscaled(const Ipp32f* srcRe, const Ipp32f* srcIm, Ipp32f* dstRe, Ipp32f* dstIm,
                             const IppsFFTSpec_C_32f* plan) {
    if (!srcRe || !srcIm || !dstRe || !dstIm || !plan)
        return ippStsNullPtrErr;
    const Arrays arrays{const_cast<float*>(srcRe), const_cast<float*>(srcIm), dstRe, dstIm};
    return runPlan(*const_cast<IppsFFTSpec_C_32f*>(plan), arrays, [](fftwf_plan p, const Arrays& a) {
        fftwf_execute_split_dft(p, a[0], a[1], a[2], a[3]);
    });
}

IppStatus ippsFFTInitAlloc_C_32fc(IppsFFTSpec_C_32fc** plan, int order, int flag, int hint) {
    (void)hint;
    return initPlans(plan, order, 0, flag, interleavedLayout, makeInterleavedPlan);
}

IppStatus ippsFFTFree_C_32fc(IppsFFTSpec_C_32fc* plan) {
    return freePlans(plan);
}

IppStatus fftForwardUnscaled(const Ipp32fc* src, Ipp32fc* dst, const IppsFFTSpec_C_32fc* plan) {
    if (!src || !dst || !plan)
        return ippStsNullPtrErr;
    const Arrays arrays{reinterpret_cast<float*>(const_cast<Ipp32fc*>(src)), reinterpret_cast<float*>(dst)};
    return runPlan(*const_cast<IppsFFTSpec_C_32fc*>(plan), arrays, [](fftwf_plan p, const Arrays& a) {
        fftwf_execute_dft(p, reinterpret_cast<fftwf_complex*>(a[0]), reinterpret_cast<fftwf_complex*>(a[1]));
    });
}

IppStatus ippsFFTInitAlloc_R_32f(IppsFFTSpec_R_32f** plan, int order, int flag, int hint) {
    (void)hint;
    return initPlans(plan, order, 1, flag, realLayout, makeRealPlan);
}

IppStatus ippsFFTFree_R_32f(IppsFFTSpec_R_32f* plan) {
    return freePlans(plan);
}

IppStatus fftForwardRealUnscaled(const Ipp32f* src, Ipp32f* dst, const IppsFFTSpec_R_32f* plan) {
    if (!src || !dst || !plan)
        return ippStsNullPtrErr;
    // The packed layout is FFTW's half-complex output as it stands.
    const Arrays arrays{const_cast<float*>(src), dst};
    return runPlan(*const_cast<IppsFFTSpec_R_32f*>(plan), arrays, [](fftwf_plan p, const Arrays& a) {
        fftwf_execute_dft_r2c(p, a[0], reinterpret_cast<fftwf_complex*>(a[1]));
    });
}

IppStatus ippsFFTFwd_RToCCS_32f(const Ipp32f* src, Ipp32f* dst, const IppsFFTSpec_R_32f* plan, Ipp8u* buffer) {
    (void)buffer;
    const IppStatus status = fftForwardRealUnscaled(src, dst, plan);
    if (status != ippStsNoErr)
        return status;
    const float scale = 1.0f / static_cast<float>(plan->n);
    for (int k = 0; k < plan->n + 2; ++k)
        dst[k] *= scale;
    return ippStsNoErr;
}

IppStatus ippsCplxToReal_16sc(const Ipp16sc* src, Ipp16s* dstRe, Ipp16s* dstIm, int len) {
    if (!src || !dstRe || !dstIm)
        return ippStsNullPtrErr;
    if (len <= 0)
        return ippStsSizeErr;
    for (int k = 0; k < len; ++k) {
        dstRe[k] = src[k].re;
        dstIm[k] = src[k].im;
    }
    return ippStsNoErr;
}

IppStatus ippsCplxToReal_32fc(const Ipp32fc* src, Ipp32f* dstRe, Ipp32f* dstIm, int len) {
    if (!src || !dstRe || !dstIm)
        return ippStsNullPtrErr;
    if (len <= 0)
        return ippStsSizeErr;
    for (int k = 0; k < len; ++k) {
        dstRe[k] = src[k].re;
        dstIm[k] = src[k].im;
    }
    return ippStsNoErr;
}

IppStatus ippsRealToCplx_32f(const Ipp32f* srcRe, const Ipp32f* srcIm, Ipp32fc* dst, int len) {
    if (!dst)
        return ippStsNullPtrErr;
    if (len <= 0)
        return ippStsSizeErr;
    // Either source may be absent: its part is then zero.
    for (int k = 0; k < len; ++k) {
        dst[k].re = srcRe ? srcRe[k] : 0.0f;
        dst[k].im = srcIm ? srcIm[k] : 0.0f;
    }
    return ippStsNoErr;
}

IppStatus ippsConvert_16s32f(const Ipp16s* src, Ipp32f* dst, int len) {
    if (!src || !dst)
        return ippStsNullPtrErr;
    if (len <= 0)
        return ippStsSizeErr;
    for (int k = 0; k < len; ++k)
        dst[k] = static_cast<float>(src[k]);
    return ippStsNoErr;
}

IppStatus ippsWinBlackmanStd_32f_I(Ipp32f* srcDst, int len) {
    if (!srcDst)
        return ippStsNullPtrErr;
    if (len < 3)
        return ippStsSizeErr;
    const float* w = blackman(len).data();
    for (int k = 0; k < len; ++k)
        srcDst[k] *= w[k];
    return ippStsNoErr;
}

ARDYN_VECTOR_CLONES
IppStatus ippsMagnitude_32f(const Ipp32f* srcRe, const Ipp32f* srcIm, Ipp32f* dst, int len) {
    if (!srcRe || !srcIm || !dst)
        return ippStsNullPtrErr;
    if (len <= 0)
        return ippStsSizeErr;
    for (int k = 0; k < len; ++k)
        dst[k] = std::sqrt(srcRe[k] * srcRe[k] + srcIm[k] * srcIm[k]);
    return ippStsNoErr;
}

ARDYN_VECTOR_CLONES
IppStatus ippsLog10_32f_A24(const Ipp32f* src, Ipp32f* dst, int len) {
    if (!src || !dst)
        return ippStsNullPtrErr;
    if (len <= 0)
        return ippStsSizeErr;
    // Normal positive numbers: x = m * 2^e with m in [sqrt(1/2), sqrt(2)),
    // ln m = 2 atanh(s) with s = (m - 1) / (m + 1), |s| < 0.172, as a series
    // to s^11 (error below 2^-24 relative).
    // log10(x) = e log10(2) + ln(m) log10(e); log10(2) split so that its
    // high part times e is exact.
    constexpr float kLog10E = 0.43429448190325182f;
    constexpr float kLog10_2Hi = 0.30102539f; // 12 significant bits
    constexpr float kLog10_2Lo = 4.6050390e-06f;
    std::uint32_t special = 0;
    for (int k = 0; k < len; ++k) {
        // Branch-free so that the loop vectorises.
        const auto bits = std::bit_cast<std::uint32_t>(src[k]);
        // Zero, negative, subnormal, infinite or NaN (sign and exponent
        // field outside 1..254): counted here, computed exactly below.
        special += ((bits >> 23) - 1u) > 253u;
        const auto e = static_cast<std::int32_t>((bits >> 23) & 0xFF) - 127;
        float m = std::bit_cast<float>((bits & 0x7FFFFFu) | 0x3F800000u);
        // m above sqrt(2) (mantissa bits 0x3504F3), as 0 or 1 without a branch.
        const std::uint32_t above = (bits & 0x7FFFFFu) > 0x3504F3u;
        const float high = static_cast<float>(static_cast<std::int32_t>(above));
        m *= 1.0f - 0.5f * high;
        const float fe = static_cast<float>(e) + high;
        const float s = (m - 1.0f) / (m + 1.0f);
        const float s2 = s * s;
        const float series =
            1.0f + s2 * (1.0f / 3 + s2 * (1.0f / 5 + s2 * (1.0f / 7 + s2 * (1.0f / 9 + s2 * (1.0f / 11)))));
        dst[k] = fe * kLog10_2Hi + (fe * kLog10_2Lo + 2.0f * s * series * kLog10E);
    }
    // The special inputs, when there are any: the exact rule.
    IppStatus status = ippStsNoErr;
    for (int k = 0; special != 0 && k < len; ++k) {
        const float x = src[k];
        if (x >= FLT_MIN && x <= FLT_MAX)
            continue;
        if (x == 0.0f)
            status = ippStsSingularity;
        dst[k] = std::log10(x);
    }
    return status;
}

IppStatus ippsMulC_32f(const Ipp32f* src, Ipp32f val, Ipp32f* dst, int len) {
    if (!src || !dst)
        return ippStsNullPtrErr;
    if (len <= 0)
        return ippStsSizeErr;
    for (int k = 0; k < len; ++k)
        dst[k] = src[k] * val;
    return ippStsNoErr;
}

IppStatus ippsAdd_32f_I(const Ipp32f* src, Ipp32f* srcDst, int len) {
    if (!src || !srcDst)
        return ippStsNullPtrErr;
    if (len <= 0)
        return ippStsSizeErr;
    for (int k = 0; k < len; ++k)
        srcDst[k] += src[k];
    return ippStsNoErr;
}

IppStatus ippsSub_32f_I(const Ipp32f* src, Ipp32f* srcDst, int len) {
    if (!src || !srcDst)
        return ippStsNullPtrErr;
    if (len <= 0)
        return ippStsSizeErr;
    for (int k = 0; k < len; ++k)
        srcDst[k] -= src[k];
    return ippStsNoErr;
}

IppStatus ippsSubC_32f_I(Ipp32f val, Ipp32f* srcDst, int len) {
    if (!srcDst)
        return ippStsNullPtrErr;
    if (len <= 0)
        return ippStsSizeErr;
    for (int k = 0; k < len; ++k)
        srcDst[k] -= val;
    return ippStsNoErr;
}

IppStatus ippsDivC_32f_I(Ipp32f val, Ipp32f* srcDst, int len) {
    if (!srcDst)
        return ippStsNullPtrErr;
    if (len <= 0)
        return ippStsSizeErr;
    if (val == 0.0f)
        return ippStsDivByZero; // the values stay as they were
    const float inverse = 1.0f / val;
    for (int k = 0; k < len; ++k)
        srcDst[k] *= inverse;
    return ippStsNoErr;
}

IppStatus ippsDivC_32f(const Ipp32f* src, Ipp32f val, Ipp32f* dst, int len) {
    if (!src || !dst)
        return ippStsNullPtrErr;
    if (len <= 0)
        return ippStsSizeErr;
    if (val == 0.0f) {
        std::memmove(dst, src, sizeof(float) * static_cast<std::size_t>(len));
        return ippStsDivByZero;
    }
    const float inverse = 1.0f / val;
    for (int k = 0; k < len; ++k)
        dst[k] = src[k] * inverse;
    return ippStsNoErr;
}

IppStatus ippsZero_32f(Ipp32f* dst, int len) {
    if (!dst)
        return ippStsNullPtrErr;
    if (len <= 0)
        return ippStsSizeErr;
    std::memset(dst, 0, sizeof(float) * static_cast<std::size_t>(len));
    return ippStsNoErr;
}

IppStatus ippsMaxIndx_32f(const Ipp32f* src, int len, Ipp32f* max, int* index) {
    if (!src || !max || !index)
        return ippStsNullPtrErr;
    if (len <= 0)
        return ippStsSizeErr;
    int best = 0;
    for (int k = 1; k < len; ++k)
        if (src[k] > src[best])
            best = k;
    *max = src[best];
    *index = best;
    return ippStsNoErr;
}

ARDYN_VECTOR_CLONES
IppStatus ippsMul_32fc_I(const Ipp32fc* src, Ipp32fc* srcDst, int len) {
    if (!src || !srcDst)
        return ippStsNullPtrErr;
    if (len <= 0)
        return ippStsSizeErr;
    for (int k = 0; k < len; ++k) {
        const float re = srcDst[k].re * src[k].re - srcDst[k].im * src[k].im;
        const float im = srcDst[k].re * src[k].im + srcDst[k].im * src[k].re;
        srcDst[k].re = re;
        srcDst[k].im = im;
    }
    return ippStsNoErr;
}

tiFFTException::tiFFTException(int status)
    : std::runtime_error(std::to_string(status)), status_(status) {}

void CheckIppStatus(int status) {
    const auto s = static_cast<std::int16_t>(status);
    if (s != 0)
        throw tiFFTException(s);
}

void* AllocBuffer(std::size_t size) {
    void* p = mmap(nullptr, size == 0 ? 1 : size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        throw std::runtime_error(std::strerror(errno));
    return p;
}

void FreeBuffer(void* pointer, std::size_t size) {
    if (!pointer)
        return;
    if (munmap(pointer, size == 0 ? 1 : size) != 0)
        throw std::runtime_error(std::strerror(errno));
}

} // namespace ardyn
