// The signal primitives against their published definitions: the status
// check, the page allocator, the transform (against a direct DFT), the
// window, the logarithm's accuracy and special values, and the arithmetic.

#include "display/SignalPrimitives.h"
#include "display/VectorLoops.h"

#include "support/TempDir.h"
#include <QFile>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>
#include <memory>
#include <numbers>
#include <random>
#include <span>
#include <vector>

using namespace ardyn;

namespace {

TEST(SignalPrimitives, StatusCheckRaisesTheDecimalStatus) {
    struct Case {
        int status;
        const char* message; // null: no exception
    };
    const Case cases[] = {{0, nullptr}, {-6, "-6"}, {3, "3"}, {-8, "-8"}, {65536, nullptr}, {65535, "-1"}};
    for (const Case& c : cases) {
        if (!c.message) {
            EXPECT_NO_THROW(CheckIppStatus(c.status)) << c.status;
            continue;
        }
        try {
            CheckIppStatus(c.status);
            ADD_FAILURE() << c.status << " did not raise";
        } catch (const tiFFTException& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

TEST(SignalPrimitives, PageBuffersAreZeroedAndANullFreeIsIgnored) {
    auto* p = static_cast<float*>(AllocBuffer(3 * 4096 + 5));
    for (int i = 0; i < 3 * 1024; ++i)
        ASSERT_EQ(p[i], 0.0f);
    p[3000] = 1.0f;
    FreeBuffer(p, 3 * 4096 + 5);
    EXPECT_NO_THROW(FreeBuffer(nullptr, 100));
}

TEST(SignalPrimitives, ForwardTransformIsTheDftDividedByN) {
    for (int order : {4, 10}) {
        const int n = 1 << order;
        std::mt19937 rng(order);
        std::normal_distribution<float> g;
        auto* buf = static_cast<float*>(AllocBuffer(4 * n * sizeof(float)));
        float *re = buf, *im = buf + n, *outRe = buf + 2 * n, *outIm = buf + 3 * n;
        for (int k = 0; k < n; ++k) {
            re[k] = g(rng);
            im[k] = g(rng);
        }
        IppsFFTSpec_C_32f* plan = nullptr;
        ASSERT_EQ(ippsFFTInitAlloc_C_32f(&plan, order, IPP_FFT_DIV_FWD_BY_N, ippAlgHintNone), 0);
        int bufSize = -1;
        EXPECT_EQ(ippsFFTGetBufSize_C_32f(plan, &bufSize), 0);
        ASSERT_EQ(ippsFFTFwd_CToC_32f(re, im, outRe, outIm, plan, nullptr), 0);
        for (int f : {0, 1, n / 2, n - 1}) {
            std::complex<double> sum;
            for (int k = 0; k < n; ++k)
                sum += std::complex<double>(re[k], im[k]) *
                       std::polar(1.0, -2.0 * std::numbers::pi * f * k / n);
            sum /= n;
            EXPECT_NEAR(outRe[f], sum.real(), 1e-5) << n << " bin " << f;
            EXPECT_NEAR(outIm[f], sum.imag(), 1e-5) << n << " bin " << f;
        }
        // Arrays the plan was not made for give the same result.
        std::vector<float> r2(re, re + n), i2(im, im + n), o2(n + 1), p2(n + 1);
        ASSERT_EQ(ippsFFTFwd_CToC_32f(r2.data(), i2.data(), o2.data() + 1, p2.data() + 1, plan, nullptr), 0);
        EXPECT_FLOAT_EQ(o2[1 + 1], outRe[1]);
        EXPECT_EQ(ippsFFTFree_C_32f(plan), 0);
        FreeBuffer(buf, 4 * n * sizeof(float));
    }
    IppsFFTSpec_C_32f* plan = nullptr;
    EXPECT_EQ(ippsFFTInitAlloc_C_32f(&plan, 10, 2, 0), ippStsFftFlagErr);
}

// Real input: bins 0 .. N/2 in the packed layout R0 0 R1 I1 ... R(N/2) 0,
// equal to the complex transform of the same values.
TEST(SignalPrimitives, RealTransformIsTheComplexOneOfRealInput) {
    const int order = 10, n = 1 << order;
    std::mt19937 rng(7);
    std::normal_distribution<float> g;
    auto* buf = static_cast<float*>(AllocBuffer((4 * n + n + 2) * sizeof(float)));
    float *re = buf, *im = buf + n, *outRe = buf + 2 * n, *outIm = buf + 3 * n, *ccs = buf + 4 * n;
    for (int k = 0; k < n; ++k)
        re[k] = g(rng);
    IppsFFTSpec_C_32f* complexPlan = nullptr;
    IppsFFTSpec_R_32f* realPlan = nullptr;
    ASSERT_EQ(ippsFFTInitAlloc_C_32f(&complexPlan, order, IPP_FFT_DIV_FWD_BY_N, 0), 0);
    ASSERT_EQ(ippsFFTInitAlloc_R_32f(&realPlan, order, IPP_FFT_DIV_FWD_BY_N, 0), 0);
    ASSERT_EQ(ippsFFTFwd_CToC_32f(re, im, outRe, outIm, complexPlan, nullptr), 0);
    ASSERT_EQ(ippsFFTFwd_RToCCS_32f(re, ccs, realPlan, nullptr), 0);
    for (int f = 0; f <= n / 2; ++f) {
        ASSERT_NEAR(ccs[2 * f], outRe[f], 1e-5) << f;
        ASSERT_NEAR(ccs[2 * f + 1], outIm[f], 1e-5) << f;
    }
    EXPECT_EQ(ccs[1], 0.0f);
    EXPECT_EQ(ccs[n + 1], 0.0f);
    // Unaligned and in place give the same.
    std::vector<float> shifted(n + 3);
    std::copy(re, re + n, shifted.begin() + 1);
    ASSERT_EQ(ippsFFTFwd_RToCCS_32f(shifted.data() + 1, shifted.data() + 1, realPlan, nullptr), 0);
    EXPECT_FLOAT_EQ(shifted[1 + 2], ccs[2]);
    EXPECT_EQ(ippsFFTFree_R_32f(realPlan), 0);
    EXPECT_EQ(ippsFFTFree_C_32f(complexPlan), 0);
    FreeBuffer(buf, (4 * n + n + 2) * sizeof(float));
    EXPECT_EQ(ippsFFTInitAlloc_R_32f(&realPlan, 0, IPP_FFT_DIV_FWD_BY_N, 0), ippStsFftOrderErr);
    EXPECT_EQ(ippsFFTInitAlloc_R_32f(&realPlan, 10, 2, 0), ippStsFftFlagErr);
}

// The transforms on arrays wherever a caller has them, against a direct
// DFT: each kind of transform with its arrays laid out as its plan was made
// (one block), apart from each other, in place and off the plan's
// alignment; split data also with the imaginary part before the real one.
// Nothing outside the output arrays may change. One point is the case that
// shows a plan run on arrays it was not made for: FFTW plans it as a copy of
// the real and imaginary parts taken as two rows the planned distance apart,
// so it reads and writes beside arrays lying elsewhere (larger measured plans
// hold the same step now and then: 65536 points in about a third of the
// plannings).
enum class Kind { Split, Interleaved, Real };

struct PageRelease {
    std::size_t bytes;
    void operator()(float* p) const { FreeBuffer(p, bytes); }
};

struct TransformCase {
    Kind kind;
    int order;
};

struct ArrayLayout {
    const char* name;
    // Where the arrays (inputs, then outputs) start in the memory given to
    // the transform: so many array lengths, gaps (at least 64 floats, so as
    // to keep the alignment) and single floats.
    std::array<int, 4> ofN, ofGap, extra;
};

TEST(SignalPrimitives, TransformsGiveTheDftOnAnyArrays) {
    const TransformCase cases[] = {{Kind::Split, 0},        {Kind::Split, 1},        {Kind::Split, 4},
                                   {Kind::Split, 10},       {Kind::Split, 16},       {Kind::Interleaved, 0},
                                   {Kind::Interleaved, 4},  {Kind::Interleaved, 10}, {Kind::Real, 1},
                                   {Kind::Real, 4},         {Kind::Real, 10}};
    // Split: real in, imaginary in, real out, imaginary out (each n floats).
    const ArrayLayout split[] = {{"as planned", {0, 1, 2, 3}, {1, 1, 1, 1}, {}},
                                 {"apart", {0, 1, 2, 3}, {1, 2, 3, 4}, {}},
                                 {"imaginary first", {1, 0, 3, 2}, {1, 1, 1, 1}, {}},
                                 {"in place", {0, 1, 0, 1}, {1, 1, 1, 1}, {}},
                                 {"one float off", {0, 1, 2, 3}, {1, 1, 1, 1}, {1, 1, 1, 1}}};
    // Interleaved: input, output (each 2n floats; offsets in units of 2n);
    // real: input of n floats, output of n + 2.
    const ArrayLayout two[] = {{"as planned", {0, 1}, {1, 1}, {}},
                               {"apart", {0, 1}, {1, 2}, {}},
                               {"in place", {0, 0}, {1, 1}, {}},
                               {"one float off", {0, 1}, {1, 1}, {1, 1}}};
    for (const TransformCase& c : cases) {
        const int n = 1 << c.order;
        const std::ptrdiff_t gap = std::max(n, 64);
        // The input's length in floats per array and the output's.
        const int arrays = c.kind == Kind::Split ? 4 : 2;
        const int inputs = c.kind == Kind::Split ? 2 : 1;
        const std::ptrdiff_t unit = c.kind == Kind::Interleaved ? 2 * n : n;
        const std::array<std::ptrdiff_t, 4> length = c.kind == Kind::Split  ? std::array<std::ptrdiff_t, 4>{n, n, n, n}
                                                     : c.kind == Kind::Real ? std::array<std::ptrdiff_t, 4>{n, n + 2}
                                                                            : std::array<std::ptrdiff_t, 4>{2 * n, 2 * n};
        IppsFFTSpec_C_32f* splitPlan = nullptr;
        IppsFFTSpec_C_32fc* interleavedPlan = nullptr;
        IppsFFTSpec_R_32f* realPlan = nullptr;
        if (c.kind == Kind::Split)
            ASSERT_EQ(ippsFFTInitAlloc_C_32f(&splitPlan, c.order, IPP_FFT_DIV_FWD_BY_N, 0), 0);
        else if (c.kind == Kind::Interleaved)
            ASSERT_EQ(ippsFFTInitAlloc_C_32fc(&interleavedPlan, c.order, IPP_FFT_DIV_FWD_BY_N, 0), 0);
        else
            ASSERT_EQ(ippsFFTInitAlloc_R_32f(&realPlan, c.order, IPP_FFT_DIV_FWD_BY_N, 0), 0);
        std::mt19937 rng(static_cast<unsigned>(c.order));
        std::normal_distribution<float> g;
        const auto layouts = c.kind == Kind::Split ? std::span<const ArrayLayout>(split) : std::span<const ArrayLayout>(two);
        for (const ArrayLayout& l : layouts) {
            SCOPED_TRACE(testing::Message() << "kind " << static_cast<int>(c.kind) << ", order " << c.order << ", "
                                            << l.name);
            std::array<std::ptrdiff_t, 4> offset{};
            std::ptrdiff_t floats = 0;
            for (int i = 0; i < arrays; ++i) {
                offset[i] = l.ofN[i] * unit + l.ofGap[i] * gap + l.extra[i];
                floats = std::max(floats, offset[i] + length[i] + gap);
            }
            const std::size_t bytes = sizeof(float) * static_cast<std::size_t>(floats);
            const std::unique_ptr<float, PageRelease> pages(static_cast<float*>(AllocBuffer(bytes)), PageRelease{bytes});
            float* arena = pages.get();
            // Marks everywhere, then the inputs.
            std::fill(arena, arena + floats, -7.25e30f);
            for (int i = 0; i < inputs; ++i)
                for (std::ptrdiff_t k = 0; k < length[i]; ++k)
                    arena[offset[i] + k] = g(rng);
            std::vector<std::complex<double>> x(static_cast<std::size_t>(n));
            for (std::ptrdiff_t k = 0; k < n; ++k) {
                auto& v = x[static_cast<std::size_t>(k)];
                if (c.kind == Kind::Split)
                    v = {arena[offset[0] + k], arena[offset[1] + k]};
                else if (c.kind == Kind::Interleaved)
                    v = {arena[offset[0] + 2 * k], arena[offset[0] + 2 * k + 1]};
                else
                    v = arena[offset[0] + k];
            }
            const std::vector<float> before(arena, arena + floats);
            float* p[4] = {arena + offset[0], arena + offset[1], arena + offset[2], arena + offset[3]};
            if (c.kind == Kind::Split)
                ASSERT_EQ(ippsFFTFwd_CToC_32f(p[0], p[1], p[2], p[3], splitPlan, nullptr), 0);
            else if (c.kind == Kind::Interleaved)
                ASSERT_EQ(fftForwardUnscaled(reinterpret_cast<Ipp32fc*>(p[0]), reinterpret_cast<Ipp32fc*>(p[1]),
                                             interleavedPlan),
                          0);
            else
                ASSERT_EQ(ippsFFTFwd_RToCCS_32f(p[0], p[1], realPlan, nullptr), 0);
            // Interleaved is unscaled: the same comparison times n.
            const double scale = c.kind == Kind::Interleaved ? 1.0 : 1.0 / n;
            const auto output = [&](int f) -> std::complex<double> {
                if (c.kind == Kind::Split)
                    return {arena[offset[2] + f], arena[offset[3] + f]};
                return {arena[offset[1] + 2 * f], arena[offset[1] + 2 * f + 1]};
            };
            const int last = c.kind == Kind::Real ? n / 2 : n - 1;
            std::vector<int> bins;
            if (n <= 16)
                for (int f = 0; f <= last; ++f)
                    bins.push_back(f);
            else
                bins = {0, 1, 2, 777 % last, n / 4 + 3, last - 1, last};
            const double tolerance = 1e-5 * std::sqrt(static_cast<double>(n)) * scale;
            for (int f : bins) {
                std::complex<double> sum;
                for (int k = 0; k < n; ++k) {
                    const auto turn = static_cast<double>(static_cast<std::int64_t>(f) * k % n) / n;
                    sum += x[static_cast<std::size_t>(k)] * std::polar(1.0, -2.0 * std::numbers::pi * turn);
                }
                const std::complex<double> got = output(f);
                ASSERT_NEAR(got.real(), sum.real() * scale, tolerance) << "bin " << f;
                ASSERT_NEAR(got.imag(), sum.imag() * scale, tolerance) << "bin " << f;
            }
            // Every output written; nothing else changed (the inputs kept,
            // unless they are the outputs).
            std::vector<bool> written(static_cast<std::size_t>(floats), false);
            for (int o = inputs; o < arrays; ++o)
                for (std::ptrdiff_t k = 0; k < length[o]; ++k) {
                    written[static_cast<std::size_t>(offset[o] + k)] = true;
                    ASSERT_NE(arena[offset[o] + k], -7.25e30f) << "output " << o << " at " << k;
                }
            for (std::ptrdiff_t k = 0; k < floats; ++k) {
                if (!written[static_cast<std::size_t>(k)]) {
                    ASSERT_EQ(arena[k], before[static_cast<std::size_t>(k)]) << "float " << k;
                }
            }
        }
        if (splitPlan) {
            EXPECT_EQ(ippsFFTFree_C_32f(splitPlan), 0);
        }
        if (interleavedPlan) {
            EXPECT_EQ(ippsFFTFree_C_32fc(interleavedPlan), 0);
        }
        if (realPlan) {
            EXPECT_EQ(ippsFFTFree_R_32f(realPlan), 0);
        }
    }
}

TEST(SignalPrimitives, PlansAreRememberedInTheWisdomFile) {
    ardyn::test::TempDir dir;
    const QString file = dir.file(QStringLiteral("fftw-wisdom"));
    setFftWisdomFile(file);
    IppsFFTSpec_C_32f* plan = nullptr;
    ASSERT_EQ(ippsFFTInitAlloc_C_32f(&plan, 7, IPP_FFT_DIV_FWD_BY_N, 0), 0);
    ippsFFTFree_C_32f(plan);
    EXPECT_TRUE(QFile::exists(file));
    setFftWisdomFile(QString());
}

TEST(SignalPrimitives, BlackmanWindowAndLogarithm) {
    std::vector<float> w(9, 1.0f);
    ASSERT_EQ(ippsWinBlackmanStd_32f_I(w.data(), 9), 0);
    EXPECT_NEAR(w[0], 0.0f, 1e-6);
    EXPECT_NEAR(w[4], 1.0f, 1e-6);
    EXPECT_FLOAT_EQ(w[1], w[7]);
    EXPECT_NEAR(w[2], 0.42 - 0.5 * std::cos(std::numbers::pi / 2) + 0.08 * std::cos(std::numbers::pi), 1e-6);

    std::mt19937 rng(7);
    std::uniform_real_distribution<float> exponent(-37.0f, 38.0f);
    std::vector<float> x(4096), y(4096);
    for (float& v : x)
        v = std::pow(10.0f, exponent(rng));
    ASSERT_EQ(ippsLog10_32f_A24(x.data(), y.data(), static_cast<int>(x.size())), 0);
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double truth = std::log10(static_cast<double>(x[i]));
        // Within about one unit in the last place of the result.
        EXPECT_NEAR(y[i], truth, std::max(2e-7, std::abs(truth) * 1.2e-7)) << x[i];
    }
    const float special[] = {0.0f, -1.0f, 1e-40f, 1.0f, std::numeric_limits<float>::infinity()};
    float out[5];
    EXPECT_EQ(ippsLog10_32f_A24(special, out, 5), ippStsSingularity);
    EXPECT_TRUE(std::isinf(out[0]) && out[0] < 0);
    EXPECT_TRUE(std::isnan(out[1]));
    EXPECT_NEAR(out[2], -40.0, 1e-4);
    EXPECT_EQ(out[3], 0.0f);
    EXPECT_TRUE(std::isinf(out[4]) && out[4] > 0);
}

// The drawn levels' logarithm: within 0.001 dB of 10 log10 over every
// octave of a power (including the mantissas next to 1 and 2), and the
// floor: zero, subnormals and powers up to (1e-15)^2 give -300 dB exactly.
TEST(SignalPrimitives, FastPowerLevelWithinAThousandthOfADecibel) {
    double worst = 0;
    for (float p = 1.1e-30f; p < 1e12f; p = std::nextafter(p * 1.0137f, 1e13f)) {
        for (const float q : {p, std::nextafter(p, 0.0f)}) {
            const double error = std::abs(powerToDbFast(q) - 10 * std::log10(static_cast<double>(q)));
            worst = std::max(worst, error);
        }
    }
    for (int e = -99; e < 40; ++e) { // exact powers of two, the mantissa's ends
        const float q = std::ldexp(1.0f, e);
        worst = std::max(worst, std::abs(powerToDbFast(q) - 10 * std::log10(static_cast<double>(q))));
    }
    EXPECT_LT(worst, 0.001);
    for (const float floor : {0.0f, 1e-40f, 1e-31f, kTinyMagnitude * kTinyMagnitude})
        EXPECT_EQ(powerToDbFast(floor), -300.0f) << floor;
}

TEST(SignalPrimitives, Arithmetic) {
    const Ipp16sc iq[] = {{1, -2}, {-32768, 32767}};
    Ipp16s re[2], im[2];
    ASSERT_EQ(ippsCplxToReal_16sc(iq, re, im, 2), 0);
    EXPECT_EQ(re[1], -32768);
    EXPECT_EQ(im[0], -2);
    float f[2];
    ASSERT_EQ(ippsConvert_16s32f(im, f, 2), 0);
    EXPECT_EQ(f[1], 32767.0f);

    Ipp32fc a[] = {{1, 2}, {0, 1}};
    const Ipp32fc b[] = {{3, -1}, {0, 1}};
    ASSERT_EQ(ippsMul_32fc_I(b, a, 2), 0);
    EXPECT_EQ(a[0].re, 5.0f); // (1+2i)(3-i) = 5+5i
    EXPECT_EQ(a[0].im, 5.0f);
    EXPECT_EQ(a[1].re, -1.0f); // i*i

    const float m[] = {3, 7, 7, 1};
    float max = 0;
    int index = -1;
    ASSERT_EQ(ippsMaxIndx_32f(m, 4, &max, &index), 0);
    EXPECT_EQ(max, 7.0f);
    EXPECT_EQ(index, 1); // the first of equal maxima

    const float r[] = {3, 0}, i2[] = {4, 0};
    float mag[2];
    ASSERT_EQ(ippsMagnitude_32f(r, i2, mag, 2), 0);
    EXPECT_EQ(mag[0], 5.0f);
    EXPECT_EQ(mag[1], 0.0f);

    float v[] = {2, 4};
    EXPECT_EQ(ippsDivC_32f_I(0.0f, v, 2), ippStsDivByZero);
    EXPECT_EQ(v[1], 4.0f);
    EXPECT_EQ(ippsDivC_32f_I(2.0f, v, 2), 0);
    EXPECT_EQ(v[1], 2.0f);
    EXPECT_EQ(ippsSubC_32f_I(1.0f, v, 2), 0);
    EXPECT_EQ(v[0], 0.0f);
    EXPECT_EQ(ippsZero_32f(nullptr, 2), ippStsNullPtrErr);
    EXPECT_EQ(ippsAdd_32f_I(v, v, 0), ippStsSizeErr);
}

} // namespace
