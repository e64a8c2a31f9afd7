// The signal primitives against their published definitions: the status
// check, the page allocator, the transform (against a direct DFT), the
// window, the logarithm's accuracy and special values, and the arithmetic.

#include "display/SignalPrimitives.h"
#include "display/VectorLoops.h"

#include "support/TempDir.h"
#include <QFile>
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <numbers>
#include <random>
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
