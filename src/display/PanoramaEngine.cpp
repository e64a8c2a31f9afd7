#include "display/PanoramaEngine.h"
#include "display/VectorLoops.h"

#include <algorithm>
#include <cmath>

namespace ardyn {

namespace {

int orderOf(std::uint32_t realPoints) {
    return static_cast<int>(std::lround(std::log2(static_cast<double>(realPoints))));
}

float* allocateFloats(std::size_t count) {
    return static_cast<float*>(AllocBuffer(count * sizeof(float)));
}

double roundTo(double v, double unit) {
    return std::round(v / unit) * unit;
}

} // namespace

// The buffers for 32768 samples and averaging 8 are made with the first
// block, so that creating the window plans no transform.
TPanoramaEngine::TPanoramaEngine() {
    NewFFT = true;
}

TPanoramaEngine::~TPanoramaEngine() {
    FFT_Destroy();
}

template <typename T> void TPanoramaEngine::release(T*& p, std::size_t count) {
    FreeBuffer(p, count * sizeof(T));
    p = nullptr;
}

void TPanoramaEngine::FFT_Init(std::uint32_t Size, std::uint16_t UsredD) {
    Usred = std::max<std::uint16_t>(UsredD, 1);
    IndexFFT = 0;
    FFT_Size = Size;
    const std::size_t n = Size;
    CheckIppStatus(ippsFFTInitAlloc_R_32f(&pFFTSpec, orderOf(2 * Size), IPP_FFT_DIV_FWD_BY_N, ippAlgHintNone));
    In_Re32K = allocateFloats(2 * n);
    Out_CCS = allocateFloats(2 * n + 2);
    AccFFT = allocateFloats(n + 1);
    UsredFFT = allocateFloats(2 * n);
    InArrMagDb = static_cast<float**>(AllocBuffer(Usred * sizeof(float*)));
    for (std::size_t k = 0; k < Usred; ++k)
        InArrMagDb[k] = allocateFloats(n + 1);
    // The window with the exact power-of-two scalings (1/16384, 1/2N) folded in.
    WinScaled = allocateFloats(2 * n);
    const float* w = blackmanCoefficients(static_cast<int>(2 * Size));
    const float scale = 1.0f / (2.0f * static_cast<float>(Size)) / kIqFullScale;
    for (std::size_t k = 0; k < 2 * n; ++k)
        WinScaled[k] = w[k] * scale;
}

void TPanoramaEngine::preparePlan(std::uint32_t Size) {
    IppsFFTSpec_R_32f* plan = nullptr;
    if (ippsFFTInitAlloc_R_32f(&plan, orderOf(2 * Size), IPP_FFT_DIV_FWD_BY_N, ippAlgHintNone) == ippStsNoErr)
        ippsFFTFree_R_32f(plan);
}

void TPanoramaEngine::wholeSpectrum(const float* half, bool invertingConverter, float* out) const {
    const int n = static_cast<int>(FFT_Size);
    for (int k = 0; k <= n; ++k)
        out[k] = half[k] - Reference;
    for (int k = 1; k < n; ++k)
        out[2 * n - k] = out[k];
    if (invertingConverter)
        std::reverse(out, out + n);
}

void TPanoramaEngine::FFT_Destroy() {
    lastLevels_ = nullptr;
    if (pFFTSpec)
        CheckIppStatus(ippsFFTFree_R_32f(pFFTSpec));
    pFFTSpec = nullptr;
    const std::size_t n = FFT_Size;
    release(In_Re32K, 2 * n);
    release(Out_CCS, 2 * n + 2);
    release(AccFFT, n + 1);
    release(UsredFFT, 2 * n);
    if (InArrMagDb) {
        for (std::size_t k = 0; k < Usred; ++k)
            release(InArrMagDb[k], n + 1);
        FreeBuffer(InArrMagDb, Usred * sizeof(float*));
        InArrMagDb = nullptr;
    }
    release(WinScaled, 2 * n);
    FFT_Size = 0;
}

// The block computes what the primitive sequence computes - split, convert,
// divide by 16384, interleave to 2N real values, Blackman window, transform
// of 2N points divided by 2N, magnitude (zero as 1e-15), log10, moving
// average, reference, converter order - in fewer passes: 20 log10 of the
// magnitude is 10 log10 of its square, taken by the fast logarithm (within
// 1e-5 dB), in the same loop as the average. The input is real,
// so the transform is the real one: bins N+1 .. 2N-1 are the conjugates of
// bins N-1 .. 1 and their magnitudes, logarithms and averages are those of
// their mirror; they are copied rather than computed twice.
ARDYN_VECTOR_CLONES
void TPanoramaEngine::block(const Ipp16sc* samples, bool invertingConverter) {
    if (NewFFT || !pFFTSpec) {
        FFT_Destroy();
        FFT_Init(kBlockSamples, UsredNew);
        NewFFT = false;
    }
    const int n = static_cast<int>(FFT_Size);
    for (int k = 0; k < n; ++k) {
        In_Re32K[2 * k] = static_cast<float>(samples[k].re) * WinScaled[2 * k];
        In_Re32K[2 * k + 1] = static_cast<float>(samples[k].im) * WinScaled[2 * k + 1];
    }
    CheckIppStatus(fftForwardRealUnscaled(In_Re32K, Out_CCS, pFFTSpec));
    float* slot = InArrMagDb[IndexFFT];
    const float inverse = 1.0f / static_cast<float>(Usred);
    for (int k = 0; k <= n; ++k) {
        const float re = Out_CCS[2 * k];
        const float im = Out_CCS[2 * k + 1];
        const float db = powerToDbFast(re * re + im * im);
        AccFFT[k] = (AccFFT[k] - slot[k]) + db;
        slot[k] = db;
        UsredFFT[k] = AccFFT[k] * inverse - Reference;
    }
    for (int k = 1; k < n; ++k)
        UsredFFT[2 * n - k] = UsredFFT[k];
    lastLevels_ = slot;
    IndexFFT = static_cast<std::uint16_t>((IndexFFT + 1) % Usred);
    if (invertingConverter)
        std::reverse(UsredFFT, UsredFFT + n);
}

TPanoramaEngine::Band TPanoramaEngine::inputMode(int demMode, double fs, double ifBandKHz, double centrFreqKHz,
                                                 std::uint32_t N) {
    Band b;
    switch (demMode) {
    case 0:
        // The board's band, never wider than the digitised half of the rate.
        b.Fd = static_cast<float>(std::min(ifBandKHz > 0 ? ifBandKHz : 72000.0, fs / 2));
        b.CutPointCnt = static_cast<std::int32_t>(std::lround((fs / 2 - b.Fd) / (fs / 2) * N / 2));
        b.StartX = centrFreqKHz;
        b.K_PCH = 1;
        break;
    case 1:
        b.Fd = static_cast<float>(fs / 2);
        b.CutPointCnt = 0;
        b.K_PCH = 1;
        break;
    default:
        b.Fd = 46666.668f;
        b.K_PCH = 2;
        break;
    }
    return b;
}

int TPanoramaEngine::drawPointsL(const float* P, std::uint32_t N, double fs, const Band& band, double centrFreqKHz,
                                 double viewBandMHz, double* xs, double* ys, double& stepX) {
    stepX = fs / 2 / N * band.K_PCH;
    const double low = centrFreqKHz - viewBandMHz * 1000 / 2;
    const double high = centrFreqKHz + viewBandMHz * 1000 / 2;
    const double x0 = band.StartX - band.Fd / 2.0;
    int count = 0;
    const auto n = static_cast<std::int64_t>(N);
    for (std::int64_t i = band.CutPointCnt; i < n - band.CutPointCnt - 1; ++i) {
        const double x = x0 + static_cast<double>(i - band.CutPointCnt) * stepX;
        if (x > low && x < high) {
            xs[count] = x;
            ys[count] = P[i];
            ++count;
        }
    }
    return count;
}

int TPanoramaEngine::drawPoints(const float* P, std::uint32_t N, const Band& band, double* xs, double* ys,
                                double& stepX) {
    stepX = static_cast<double>(band.Fd) / N * band.K_PCH;
    const auto bins = static_cast<std::int64_t>(2 * N);
    int count = 0;
    for (;;) {
        const double x = band.Fd + count * stepX;
        if (count >= bins || x > 2.0 * band.Fd - stepX)
            break;
        xs[count] = x;
        ys[count] = P[std::llround(x / stepX) % bins];
        ++count;
    }
    return count;
}

TPanoramaEngine::Takeover TPanoramaEngine::takeOver(double x0, double x1) {
    Takeover t;
    double width = roundTo(x1 - x0, 1e-6);
    const double centre = roundTo((x0 + x1) / 2, 1e-6);
    if (width < 5.7 || width > 60000) {
        t.widthOutOfRange = true;
        width = 1000;
    }
    t.CarrFreq = roundTo(std::abs(centre), 0.001);
    t.ClockFreq = roundTo(std::abs(width), 0.001);
    return t;
}

double TPanoramaEngine::viewBandOf(double typed, double maximumMHz) {
    if (typed < 1)
        return 1;
    return typed > maximumMHz ? maximumMHz : typed;
}

std::optional<double> TPanoramaEngine::peakNear(const double* xs, const double* ys, int count, double c, double r,
                                                double visibleMin, double visibleMax) {
    if (count >= 2)
        r = std::max(r, xs[1] - xs[0]);
    const double low = std::max(visibleMin, c - r / 2);
    const double high = std::min(visibleMax, c + r / 2);
    std::optional<double> best;
    double bestValue = -1000;
    for (int i = 0; i < count; ++i) {
        if (xs[i] > low && xs[i] < high && ys[i] > bestValue) {
            bestValue = ys[i];
            best = xs[i];
        }
    }
    return best;
}

} // namespace ardyn
