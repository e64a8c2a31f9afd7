/*
 * Turns buffers of IQ samples into averaged levels in dB, one block of FFT_Size samples at a time.
 * intake() takes a buffer, rebuilds the arrays and the plan if NewFFT is set, and works out the
 * blocks and their pacing; nextBlock() is then called until it returns false. Both views keep
 * their last Usred blocks in the ring InArrMagDb and its running sum in AccFFT: the spectrum view
 * leaves the average to averaged(), the clock view computes it at once. The remaining functions
 * order finished levels for drawing or search them.
 */
#include "display/SpectrumEngine.h"
#include "display/VectorLoops.h"

#include <algorithm>
#include <vector>
#include <cstring>
#include <cmath>

namespace ardyn {

namespace {

// The size has to be a power of two, as 32768 gives 15: the plan works on 2^order points while the
// arrays hold exactly the size asked for.
int orderOf(std::uint32_t size) {
    return static_cast<int>(std::lround(std::log2(static_cast<double>(size))));
}

} // namespace

// The buffers for 32768 points and averaging 20 are made with the first
// buffer, so that creating the window plans no transform.
TSpectrumEngine::TSpectrumEngine() {
    NewFFT = true;
}

TSpectrumEngine::~TSpectrumEngine() {
    FFT_Destroy();
}

void TSpectrumEngine::allocate(float*& p, std::size_t count) {
    p = static_cast<float*>(AllocBuffer(count * sizeof(float)));
}

// The count has to be the one the array was allocated with, since FreeBuffer needs the same size.
// Clearing the pointer makes a second release harmless, as FreeBuffer ignores null.
template <typename T> void TSpectrumEngine::release(T*& p, std::size_t count) {
    FreeBuffer(p, count * sizeof(T));
    p = nullptr;
}

void TSpectrumEngine::FFT_Init(std::uint32_t Size, std::uint16_t UsredD) {
    // FFT_Destroy() works out the sizes to free from Usred and FFT_Size, so neither may change
    // while the arrays live. New settings wait in UsredNew and FFT_SizeNew until intake()
    // rebuilds.
    Usred = UsredD;
    FFT_Size = Size;
    IndexFFT = 0;
    averagedBlocks_ = 0;
    width_.reset();
    const std::size_t n = Size;
    // The spectrum's transform is the interleaved one; the clock analysis's
    // split one is made when that tab first computes.
    CheckIppStatus(ippsFFTInitAlloc_C_32fc(&pFFTSpecC, orderOf(Size), IPP_FFT_DIV_FWD_BY_N, ippAlgHintNone));
    In_FFT_Re = static_cast<Ipp16s*>(AllocBuffer(n * sizeof(Ipp16s)));
    In_FFT_Im = static_cast<Ipp16s*>(AllocBuffer(n * sizeof(Ipp16s)));
    allocate(In_Re, n);
    allocate(In_Im, n);
    allocate(In_Re32K, 2 * n);
    allocate(In_Im32K, 2 * n);
    allocate(Out_Re32K, 2 * n);
    allocate(Out_Im32K, 2 * n);
    In32fc = static_cast<Ipp32fc*>(AllocBuffer(n * sizeof(Ipp32fc)));
    // The transform's input and output in one block, the output a few cache
    // lines past a page's multiple: two arrays each at the start of its own
    // pages have the same low address bits at every index, and the
    // processor then takes the transform's reads for reads of the writes
    // just made (4K aliasing), which made it a third slower.
    transformBytes_ = 2 * n * sizeof(Ipp32fc) + kOutputSkewBytes;
    auto* transformBlock = static_cast<std::uint8_t*>(AllocBuffer(transformBytes_));
    In32fcDest = reinterpret_cast<Ipp32fc*>(transformBlock);
    Out32fc = reinterpret_cast<Ipp32fc*>(transformBlock + n * sizeof(Ipp32fc) + kOutputSkewBytes);
    allocate(Mag, n);
    allocate(MagDb, n);
    InArrMagDb = static_cast<float**>(AllocBuffer(std::max<std::size_t>(Usred, 1) * sizeof(float*)));
    // The slots start zeroed like AccFFT, so the first round subtracts nothing. Until the ring is
    // full the average is drawn towards 0 dB: 5 blocks at -80 dB with an averaging of 20 give -400
    // / 20 = -20.
    for (std::size_t k = 0; k < Usred; ++k)
        allocate(InArrMagDb[k], n);
    allocate(UsredFFT, n);
    allocate(AccFFT, n);
    // The window with the exact power-of-two scalings folded in.
    allocate(WinN, n);
    allocate(WinScaled, 2 * n);
    const float* w = blackmanCoefficients(static_cast<int>(Size));
    for (std::size_t k = 0; k < n; ++k) {
        WinN[k] = w[k] / static_cast<float>(Size);
        WinScaled[2 * k] = WinScaled[2 * k + 1] = WinN[k] / kIqFullScale;
    }
}

// Plans both transforms of a size and frees them at once; FFTW keeps the wisdom it gained, which
// spares a later FFT_Init() the measuring. A failure is passed over here, as FFT_Init() reports
// its own.
void TSpectrumEngine::preparePlan(std::uint32_t Size) {
    IppsFFTSpec_C_32fc* interleaved = nullptr;
    if (ippsFFTInitAlloc_C_32fc(&interleaved, orderOf(Size), IPP_FFT_DIV_FWD_BY_N, ippAlgHintNone) == ippStsNoErr)
        ippsFFTFree_C_32fc(interleaved);
    IppsFFTSpec_C_32f* split = nullptr;
    if (ippsFFTInitAlloc_C_32f(&split, orderOf(Size), IPP_FFT_DIV_FWD_BY_N, ippAlgHintNone) == ippStsNoErr)
        ippsFFTFree_C_32f(split);
}

void TSpectrumEngine::FFT_Destroy() {
    // It points into a ring slot that is about to be freed.
    lastLevels_ = nullptr;
    averageStale_ = false;
    if (pFFTSpec)
        CheckIppStatus(ippsFFTFree_C_32f(pFFTSpec));
    pFFTSpec = nullptr;
    if (pFFTSpecC)
        CheckIppStatus(ippsFFTFree_C_32fc(pFFTSpecC));
    pFFTSpecC = nullptr;
    const std::size_t n = FFT_Size;
    release(In_FFT_Re, n);
    release(In_FFT_Im, n);
    release(In_Re, n);
    release(In_Im, n);
    release(In_Re32K, 2 * n);
    release(In_Im32K, 2 * n);
    release(Out_Re32K, 2 * n);
    release(Out_Im32K, 2 * n);
    release(In32fc, n);
    FreeBuffer(In32fcDest, transformBytes_); // the block holds Out32fc too
    In32fcDest = nullptr;
    Out32fc = nullptr;
    release(Mag, n);
    release(MagDb, n);
    if (InArrMagDb) {
        for (std::size_t k = 0; k < Usred; ++k)
            release(InArrMagDb[k], n);
        FreeBuffer(InArrMagDb, std::max<std::size_t>(Usred, 1) * sizeof(float*));
        InArrMagDb = nullptr;
    }
    release(UsredFFT, n);
    release(AccFFT, n);
    release(WinN, n);
    release(WinScaled, 2 * n);
}

// Replaces the oldest block in the ring by the levels in MagDb and brings the sum and the average
// up to date, without adding up all Usred slots again. The slot has to be subtracted before it is
// overwritten, or the old levels would stay in the sum.
void TSpectrumEngine::movingAverage(bool logDivision) {
    const int n = static_cast<int>(FFT_Size);
    float* slot = InArrMagDb[IndexFFT];
    CheckIppStatus(ippsSub_32f_I(slot, AccFFT, n));
    CheckIppStatus(ippsMulC_32f(MagDb, 20.0f, slot, n));
    CheckIppStatus(ippsAdd_32f_I(slot, AccFFT, n));
    const IppStatus division = ippsDivC_32f(AccFFT, static_cast<float>(Usred), UsredFFT, n);
    if (logDivision) {
        if (division != 0 && warn)
            warn(QStringLiteral("ippsDivC_32f(AccFFT, Usred, UsredFFT, FFT_Size{*2}) : division by zero"));
    } else {
        CheckIppStatus(division);
    }
    CheckIppStatus(ippsSubC_32f_I(Reference, UsredFFT, n));
    averageStale_ = false;
    // A remainder by zero is undefined, so the logging path leaves the index alone when Usred is
    // 0.
    if (!logDivision || Usred != 0)
        IndexFFT = static_cast<std::uint16_t>((IndexFFT + 1) % Usred);
    ++averagedBlocks_;
}

// The block procedure computes what the primitive sequence computes -
// split, convert, divide by 16384, n-th power, Blackman window, transform
// divided by N, magnitude (zero as 1e-15), log10, moving average, reference
// - in three passes around an interleaved transform: the divisions by 16384
// and by N are powers of two and hence exact, so they are folded into the
// window's coefficients; 20 log10 of the magnitude is 10 log10 of its
// square (no square root), taken by the fast logarithm (within 1e-5 dB),
// and the element-wise steps after the transform share one loop.
ARDYN_VECTOR_CLONES
void TSpectrumEngine::transform(const Ipp16sc* block) {
    const int n = static_cast<int>(FFT_Size);
    // Harm is the power less one: 0 leaves the signal as it is, 3 takes its fourth power.
    if (Harm == 0) {
        // I and Q words in a row, each times its coefficient (doubled).
        const auto* __restrict words = reinterpret_cast<const Ipp16s*>(block);
        auto* __restrict values = reinterpret_cast<float*>(In32fcDest);
        const float* __restrict win = WinScaled;
        for (int k = 0; k < 2 * n; ++k)
            values[k] = static_cast<float>(words[k]) * win[k];
    } else {
        // A chunk at a time, so that the powers are taken in the first-level
        // cache; the power by repeated squaring (the fourth, two squarings),
        // each step one pass over the chunk that vectorises.
        constexpr int kChunk = 512;
        constexpr float kInverseFullScale = 1.0f / kIqFullScale;
        const unsigned power = Harm + 1u;
        for (int from = 0; from < n; from += kChunk) {
            const int count = std::min(kChunk, n - from);
            float* __restrict base = reinterpret_cast<float*>(In32fc + from);
            float* __restrict w = reinterpret_cast<float*>(In32fcDest + from);
            const auto* words = reinterpret_cast<const Ipp16s*>(block + from);
            // Full scale is divided out before the power is taken: 16384 to the 16th is about
            // 2.7e67, far beyond a float. That is why this branch uses WinN and not WinScaled at
            // the end.
            for (int k = 0; k < 2 * count; ++k)
                base[k] = static_cast<float>(words[k]) * kInverseFullScale;
            // w = base^power: w takes the squares of base the power's bits ask for.
            bool taken = false;
            // Power 5 is binary 101: w takes base, base is squared to the 2nd and then the 4th
            // power, and w times base gives the 5th. Leaving the loop at the last bit saves a
            // squaring nobody would use.
            for (unsigned e = power;;) {
                if (e & 1u) {
                    if (!taken) {
                        std::copy(base, base + 2 * count, w);
                        taken = true;
                    } else {
                        for (int k = 0; k < count; ++k) {
                            // All four parts are read first, because w[2 * k] is overwritten while
                            // its old value is still needed for the imaginary part.
                            const float a = w[2 * k], b = w[2 * k + 1], c = base[2 * k], d = base[2 * k + 1];
                            w[2 * k] = a * c - b * d;
                            w[2 * k + 1] = a * d + b * c;
                        }
                    }
                }
                e >>= 1;
                if (e == 0)
                    break;
                for (int k = 0; k < count; ++k) {
                    const float a = base[2 * k], b = base[2 * k + 1];
                    base[2 * k] = a * a - b * b;
                    base[2 * k + 1] = 2.0f * a * b;
                }
            }
            const float* win = WinN + from;
            for (int k = 0; k < count; ++k) {
                w[2 * k] *= win[k];
                w[2 * k + 1] *= win[k];
            }
        }
    }
    // The division by N is already in the window, so the scaled transform would apply it twice.
    CheckIppStatus(fftForwardUnscaled(In32fcDest, Out32fc, pFFTSpecC));
}

// Adds one block to the ring and the sum but only marks the average stale, so several blocks
// between two drawings cost a single division pass in averaged().
ARDYN_VECTOR_CLONES
void TSpectrumEngine::spectrumBlock(const Ipp16sc* block) {
    const int n = static_cast<int>(FFT_Size);
    transform(block);
    // The arrays never overlap: said, so that the new sum stays in a
    // register instead of being stored and read back for the average.
    float* __restrict slot = InArrMagDb[IndexFFT];
    float* __restrict acc = AccFFT;
    const Ipp32fc* __restrict out = Out32fc;
    for (int k = 0; k < n; ++k) {
        const float db = powerToDbFast(out[k].re * out[k].re + out[k].im * out[k].im);
        acc[k] = (acc[k] - slot[k]) + db;
        slot[k] = db;
    }
    // These levels stay valid until the ring comes round to the slot again, Usred blocks later.
    lastLevels_ = slot;
    averageStale_ = true;
    // Usred has to be at least 1 here; averagingOf() returns nothing lower.
    IndexFFT = static_cast<std::uint16_t>((IndexFFT + 1) % Usred);
    ++averagedBlocks_;
}

// Brings UsredFFT up to date if blocks came in since the last call, otherwise returns it as it
// stands. After FFT_Destroy() the result is null until the arrays are made again.
ARDYN_VECTOR_CLONES
const float* TSpectrumEngine::averaged() const {
    if (averageStale_ && UsredFFT) {
        const int n = static_cast<int>(FFT_Size);
        const float inverse = 1.0f / static_cast<float>(Usred);
        const float reference = Reference;
        const float* __restrict acc = AccFFT;
        float* __restrict averaged = UsredFFT;
        for (int k = 0; k < n; ++k)
            averaged[k] = acc[k] * inverse - reference;
        averageStale_ = false;
    }
    return UsredFFT;
}

// Levels of a single block, left out of the ring and the sum. It overwrites the transform's shared
// input and output; out needs room for FFT_Size values.
ARDYN_VECTOR_CLONES
void TSpectrumEngine::blockLevels(const Ipp16sc* block, float* out) {
    const int n = static_cast<int>(FFT_Size);
    transform(block);
    for (int k = 0; k < n; ++k)
        out[k] = powerToDbFast(Out32fc[k].re * Out32fc[k].re + Out32fc[k].im * Out32fc[k].im);
}

// Hands over the blocks nextBlock() steps across: with 10 blocks and a step of 4 that one computes
// 0, 4 and 8, this one 1, 2, 3, 5, 6, 7 and 9.
void TSpectrumEngine::skippedBlocks(const std::function<void(const float* levels)>& take) {
    const std::uint32_t step = std::max<std::uint8_t>(pacing_.step, 1);
    if (!In_FFT || step <= 1 || !take)
        return;
    for (std::uint32_t i = 0; i < Amnt_Blk; ++i) {
        if (i % step == 0)
            continue;
        // Mag is reused for each block, so take has to finish with the levels before it returns.
        blockLevels(In_FFT + std::size_t{i} * L_Blk, Mag);
        take(Mag);
    }
}

void TSpectrumEngine::drawnOrder(const float* P, float* out, double& x0, double& stepX) const {
    const auto n = static_cast<std::int64_t>(FFT_Size);
    stepX = FClock / static_cast<double>(n);
    x0 = -FClock / 2.0;
    // The transform puts the negative frequencies in its upper half; this turns the array so that
    // frequency rises. With 8 points out[0] is P[4] and out[4] is P[0], so out must not be P
    // itself.
    for (std::int64_t i = 0; i < n; ++i)
        out[i] = P[(i - n / 2 + n) % n];
}

// The clock view's counterpart of spectrumBlock(), done step by step with the primitives. Its
// split plan is made on first use and kept until FFT_Destroy(); warnings from the divisions and
// the logarithm are logged instead of raised.
void TSpectrumEngine::clockAnalysisBlock(const Ipp16sc* block) {
    const int n = static_cast<int>(FFT_Size);
    const auto log = [this](const char* text) {
        if (warn)
            warn(QString::fromLatin1(text));
    };
    if (!pFFTSpec)
        CheckIppStatus(ippsFFTInitAlloc_C_32f(&pFFTSpec, orderOf(FFT_Size), IPP_FFT_DIV_FWD_BY_N, ippAlgHintNone));
    CheckIppStatus(ippsCplxToReal_16sc(block, In_FFT_Re, In_FFT_Im, n));
    CheckIppStatus(ippsConvert_16s32f(In_FFT_Re, In_Re, n));
    CheckIppStatus(ippsConvert_16s32f(In_FFT_Im, In_Im, n));
    if (ippsDivC_32f_I(kIqFullScale, In_Re, n) != 0)
        log("ippsDivC_32f_I(16384, In_Re, FFT_Size) : division by zero");
    if (ippsDivC_32f_I(kIqFullScale, In_Im, n) != 0)
        log("ippsDivC_32f_I(16384, In_Im, FFT_Size) : division by zero");
    for (int k = 0; k < n; ++k) {
        In_Re32K[2 * k] = In_Re[k];
        In_Re32K[2 * k + 1] = In_Im[k];
    }
    CheckIppStatus(ippsZero_32f(In_Im32K, 2 * n));
    CheckIppStatus(ippsWinBlackmanStd_32f_I(In_Re32K, 2 * n));
    CheckIppStatus(ippsFFTFwd_CToC_32f(In_Re32K, In_Im32K, Out_Re32K, Out_Im32K, pFFTSpec, nullptr));
    CheckIppStatus(ippsMagnitude_32f(Out_Re32K, Out_Im32K, Mag, n));
    // A zero would give a level of -inf, and once in AccFFT, subtracting it again would leave NaN
    // in that bin for good.
    for (int k = 0; k < n; ++k)
        Mag[k] = Mag[k] == 0.0f ? kTinyMagnitude : Mag[k];
    if (ippsLog10_32f_A24(Mag, MagDb, n) != 0)
        log("ippsLog10_32f_A24 : log10(0)");
    movingAverage(true);
}

// Chooses which blocks to compute from t, the milliseconds a block lasts: the shorter the block,
// the more are stepped over. The second value is the time one step covers: 32768 samples at 10000
// kHz last 3.28 ms, giving a step of 8 and 26 ms. Below 2.5 ms the step is the block count.
TSpectrumEngine::Pacing TSpectrumEngine::pacing(double t, std::uint32_t amntBlk) {
    if (t < 2.5)
        return {static_cast<std::uint8_t>(amntBlk), 0};
    if (t < 5)
        return {8, static_cast<int>(std::lround(8 * t))};
    if (t < 10)
        return {4, static_cast<int>(std::lround(4 * t))};
    if (t < 20)
        return {2, static_cast<int>(std::lround(2 * t))};
    return {1, static_cast<int>(std::lround(t))};
}

TSpectrumEngine::Intake TSpectrumEngine::intake(const std::uint8_t* data, std::uint32_t bytes, float clockKHz) {
    In_FFT = reinterpret_cast<const Ipp16sc*>(data);
    const std::uint32_t a = bytes / 4;
    // A new clock changes the frequency each bin stands for, so spectra summed under the old one
    // no longer fit.
    if (clockKHz != FClock)
        width_.reset();
    FClock = clockKHz;
    Intake result = Intake::Ok;
    if (NewFFT) {
        FFT_Destroy();
        // A buffer too short for the chosen size falls back to 1024 points: 100000 bytes are 25000
        // samples, less than 32768, and yield 24 blocks of 1024. BufferTooShort is still reported,
        // even if no whole block results.
        if (a < FFT_SizeNew) {
            FFT_SizeNew = 1024;
            result = Intake::BufferTooShort;
        }
        FFT_Init(FFT_SizeNew, UsredNew);
        NewFFT = false;
    }
    L_Blk = FFT_Size;
    Amnt_Blk = a / FFT_Size;
    Cnt_Blk = 0;
    if (Amnt_Blk == 0 || FClock <= 0) {
        pacing_ = {1, 0};
        return result == Intake::Ok ? Intake::NoWholeBlock : result;
    }
    const double t = a / (static_cast<double>(FClock) * Amnt_Blk);
    pacing_ = pacing(t, Amnt_Blk);
    return result;
}

// Computes the next block for the chosen view; false means no buffer yet or no block left in it.
bool TSpectrumEngine::nextBlock(bool spectrumView) {
    if (!In_FFT || Cnt_Blk >= Amnt_Blk)
        return false;
    const Ipp16sc* block = In_FFT + std::size_t{Cnt_Blk} * L_Blk;
    // The width is needed only while a power is shown, and it is taken from the raw samples,
    // before transform() raises them.
    if (spectrumView && Harm != 0)
        width_.add(block, L_Blk);
    if (spectrumView)
        spectrumBlock(block);
    else
        clockAnalysisBlock(block);
    // A step of 0 counts as 1; otherwise Cnt_Blk would stand still and the same block would come
    // round for ever.
    Cnt_Blk += std::max<std::uint8_t>(pacing_.step, 1);
    return true;
}

// Fills FFT_Size points in rising frequency and returns their number. The clock view has half the
// spacing and half the span: at 8192 kHz and 1024 points the spectrum runs from -4096 in steps of
// 8, the clock view from -2048 in steps of 4.
int TSpectrumEngine::drawPoints(const float* P, bool spectrumView, double* xs, double* ys, double& stepX) const {
    const auto n = static_cast<std::int64_t>(FFT_Size);
    stepX = spectrumView ? FClock / static_cast<double>(n) : FClock / static_cast<double>(n) / 2.0;
    const double start = spectrumView ? -FClock / 2.0 : -FClock / 4.0;
    for (std::int64_t i = 0; i < n; ++i) {
        xs[i] = start + static_cast<double>(i) * stepX;
        ys[i] = P[(i - n / 2 + n) % n];
    }
    return static_cast<int>(n);
}

double TSpectrumEngine::FindPeakFreq(const float* P, std::uint32_t N, double stepX, double a, double b) {
    const auto n = static_cast<std::int64_t>(N);
    // Negative frequencies wrap to the upper bins: with 1024 bins and a step of 1, -10 becomes bin
    // 1014.
    const auto bin = [&](double x) { return ((std::llround(x / stepX) % n) + n) % n; };
    const std::int64_t c = bin(a), e = bin(b);
    const auto peak = [&](std::int64_t from, std::int64_t to) {
        return from + (std::max_element(P + from, P + to + 1) - (P + from));
    };
    if (c < e) {
        const std::int64_t f = peak(c, e);
        return f < n / 2 ? f * stepX : (f - n) * stepX;
    }
    // The range runs through zero: from -10 to 20 it is bins 1014 to 1023 and 0 to 20, searched
    // apart. Equal bins come here too, and the two parts then cover the whole spectrum.
    const std::int64_t f1 = peak(0, e);
    const std::int64_t f2 = peak(c, n - 1);
    return P[f1] > P[f2] ? f1 * stepX : (f2 - n) * stepX;
}

// The median level, which carriers filling less than half of the bins cannot lift out of the
// noise. It works on a copy because nth_element reorders its input.
float TSpectrumEngine::NoiseFloor(const float* P, std::uint32_t N) {
    if (!P || N == 0)
        return 0;
    std::vector<float> bins(P, P + N);
    auto middle = bins.begin() + static_cast<std::ptrdiff_t>(N / 2);
    std::nth_element(bins.begin(), middle, bins.end());
    return *middle;
}

// Level of the bin nearest to x, wrapped round the band: with 1024 bins and a step of 2, -6 reads
// bin 1021.
float TSpectrumEngine::LevelAt(const float* P, std::uint32_t N, double stepX, double x) {
    const auto n = static_cast<std::int64_t>(N);
    if (!P || n == 0 || stepX <= 0)
        return 0;
    return P[((std::llround(x / stepX) % n) + n) % n];
}

// Searches up to 500 points either side of index n, cut at the ends of the array. The result is an
// offset from the first point, not a frequency from the centre, and 0 also stands for an empty
// range.
double TSpectrumEngine::FindPeakNear(const double* ys, int count, int n, double stepX) {
    const int from = std::max(0, n - 500);
    const int to = std::min(count - 1, n + 500);
    if (to < from)
        return 0;
    const int best = static_cast<int>(std::max_element(ys + from, ys + to + 1) - ys);
    return best * stepX;
}

std::uint16_t TSpectrumEngine::averagingOf(std::int64_t typed) {
    // The cast comes before the limits, so values wrap at 16 bits first: 65536 becomes 0 and gives
    // 1, while -1 becomes 65535 and gives 256.
    const auto held = static_cast<std::uint16_t>(typed);
    if (held == 0)
        return 1;
    return held > 256 ? 256 : held;
}

std::uint16_t TSpectrumEngine::harmonicOfItem(int item) {
    // "1", "2", "4", "8", "---------", "3", "5", "6", "7", "9" ... "16"
    static const std::uint16_t kOrders[] = {0, 1, 3, 7, 0, 2, 4, 5, 6, 8, 9, 10, 11, 12, 13, 14, 15};
    // The table holds the power less one, as Harm does: item 3, "8", gives 7. The separator line
    // and an index outside the list, such as -1 for no selection, give the plain signal.
    if (item < 0 || item >= static_cast<int>(std::size(kOrders)))
        return 0;
    return kOrders[item];
}

} // namespace ardyn
