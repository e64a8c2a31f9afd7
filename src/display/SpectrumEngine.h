#pragma once

// The spectrum window's computation: the transform of IQ blocks (raised to
// the n-th power, Blackman window, forward FFT divided by N, magnitude in
// dB), the moving average over a ring of blocks, the reference level, the
// clock-analysis variant, the pacing of blocks within a buffer, the points
// drawn and the peak searches of the carrier and clock buttons. The window
// only wires timers, controls and the plot to it.

#include "display/SignalPrimitives.h"
#include "display/SignalWidth.h"

#include <QString>

#include <cstdint>
#include <functional>

namespace ardyn {

class TSpectrumEngine {
public:
    TSpectrumEngine();
    ~TSpectrumEngine();
    TSpectrumEngine(const TSpectrumEngine&) = delete;
    TSpectrumEngine& operator=(const TSpectrumEngine&) = delete;

    // Buffers for Size points and a ring of UsredD spectra.
    void FFT_Init(std::uint32_t Size, std::uint16_t UsredD);
    // Measures the transform plan of a size ahead (user-interface thread,
    // outside a delivery), so that the re-initialisation inside the IQ
    // thread's call finds it remembered and does not hold that thread.
    static void preparePlan(std::uint32_t Size);
    void FFT_Destroy();

    // One block of N IQ samples (16-bit I then Q): the averaged spectrum
    // minus the reference ends in averaged().
    void spectrumBlock(const Ipp16sc* block);
    // One block's own levels (dB of each bin, before averaging and the
    // reference) into out (size() values); the average stays as it was.
    void blockLevels(const Ipp16sc* block, float* out);
    // The levels of the block spectrumBlock took last (null before one).
    const float* lastLevels() const { return lastLevels_; }
    // The blocks of the current buffer that the pacing passes over: each
    // one's levels to take (the waterfall takes every block).
    void skippedBlocks(const std::function<void(const float* levels)>& take);
    // Spectrum P in drawn order (bin 0 at the centre) into out, the first
    // point's x and the step (as drawPoints for the spectrum tab).
    void drawnOrder(const float* P, float* out, double& x0, double& stepX) const;
    // One block of the clock-analysis format: I and Q are two consecutive
    // real values; statuses of the divisions and the logarithm are reported
    // to `warn` instead of raised.
    void clockAnalysisBlock(const Ipp16sc* block);

    // Null before the first block. The spectrum's blocks only sum into the
    // ring; the average minus the reference is formed here, when it is read
    // (a few times a second for drawing, not for every block).
    const float* averaged() const;
    std::uint32_t size() const { return FFT_Size; }
    std::uint16_t averaging() const { return Usred; }
    // Blocks taken into the average since it was set up: below averaging()
    // the ring is not full yet and the average stands below the levels.
    std::uint32_t averagedBlocks() const { return averagedBlocks_; }

    // What the operator set; NewFFT makes the next buffer re-initialise.
    std::uint32_t FFT_SizeNew = 32768;
    std::uint16_t UsredNew = 20;
    std::uint16_t Harm = 0; // harmonic order minus 1
    float Reference = 0;
    bool NewFFT = false;
    // Logged statuses of the clock analysis (type "w", its location, channel 255).
    std::function<void(const QString& text)> warn;

    // --- Buffer intake and pacing ---------------------------------------
    struct Pacing {
        std::uint8_t step = 1;
        int intervalMs = 0; // 0: the block timer stays stopped
    };
    // Blocks of t ms (one block's duration) in a buffer of amntBlk blocks.
    static Pacing pacing(double blockMs, std::uint32_t amntBlk);

    enum class Intake { Ok, BufferTooShort, NoWholeBlock };
    // A new IQ buffer (bytes) at twice the channel's clock (kHz): restarts
    // the block sequence; re-initialises first when NewFFT is set (a buffer
    // shorter than the new size falls back to 1024 points and says so).
    Intake intake(const std::uint8_t* data, std::uint32_t bytes, float clockKHz);
    // The next block of the buffer, by view (true spectrum, false clock
    // analysis); false when the buffer is done.
    bool nextBlock(bool spectrumView);
    const Pacing& currentPacing() const { return pacing_; }
    float clock() const { return FClock; }
    // The width of the signal itself while a power of it is shown (the
    // spectrum view's blocks since the last set-up, clock or retune).
    const TSignalWidth& signalWidth() const { return width_; }
    void resetSignalWidth() { width_.reset(); }

    // --- Drawing and searching ------------------------------------------
    // Points of spectrum P (bin 0 at the centre frequency) for the plot:
    // x from -span/2 in steps of span/N (spectrum tab, span = FClock) or
    // from -span/4 in steps of span/2N (clock analysis). Returns the count
    // (at most N) and the step.
    int drawPoints(const float* P, bool spectrumView, double* xs, double* ys, double& stepX) const;
    // The largest bin between a and b kHz (relative to the centre), across
    // the wrap at the centre when a's bin lies at or after b's.
    static double FindPeakFreq(const float* P, std::uint32_t N, double stepX, double a, double b);
    // The noise floor of a spectrum (dB): its median bin, which the lines of
    // a carrier or of a clock never move far.
    static float NoiseFloor(const float* P, std::uint32_t N);
    // The level of the bin at x kHz (relative to the centre).
    static float LevelAt(const float* P, std::uint32_t N, double stepX, double x);
    // How far a line must stand above the noise floor before the carrier and
    // clock buttons take it (dB).
    static constexpr float kLineMarginDb = 10.0f;
    // Index of the first largest drawn value from n - 500 to n + 500, times the step.
    static double FindPeakNear(const double* ys, int count, int n, double stepX);

    // The averaging field's value: held in 16 bits, 0 becomes 1, above 256 256.
    static std::uint16_t averagingOf(std::int64_t typed);
    // The harmonic list's item to the order minus 1 ("1" 0, "2" 1, "4" 3,
    // "8" 7, the separator 0, then "3" 2, "5" 4 ... "16" 15).
    static std::uint16_t harmonicOfItem(int item);
    // FFT size of the size list's item: 1024 * 2^item.
    static std::uint32_t sizeOfItem(int item) { return 1024u << item; }

private:
    // The block windowed (and raised to the power) and transformed into Out32fc.
    void transform(const Ipp16sc* block);
    void movingAverage(bool logDivision);
    void allocate(float*& p, std::size_t count);
    template <typename T> void release(T*& p, std::size_t count);

    std::uint32_t FFT_Size = 0;
    std::uint16_t Usred = 0;
    std::uint16_t IndexFFT = 0;
    std::uint32_t averagedBlocks_ = 0;
    float FClock = 0;
    const Ipp16sc* In_FFT = nullptr;
    std::uint32_t L_Blk = 0, Amnt_Blk = 0, Cnt_Blk = 0;
    Pacing pacing_;
    TSignalWidth width_;

    IppsFFTSpec_C_32fc* pFFTSpecC = nullptr; // the spectrum's
    IppsFFTSpec_C_32f* pFFTSpec = nullptr;   // the clock analysis's, made on its first block
    Ipp16s* In_FFT_Re = nullptr;
    Ipp16s* In_FFT_Im = nullptr;
    float* In_Re = nullptr;
    float* In_Im = nullptr;
    float* In_Re32K = nullptr;
    float* In_Im32K = nullptr;
    float* Out_Re32K = nullptr;
    float* Out_Im32K = nullptr;
    Ipp32fc* In32fc = nullptr;
    Ipp32fc* In32fcDest = nullptr; // the start of the transform's block
    Ipp32fc* Out32fc = nullptr;    // in the same block, kOutputSkewBytes past the input's end
    static constexpr std::size_t kOutputSkewBytes = 17 * 64;
    std::size_t transformBytes_ = 0;
    const float* lastLevels_ = nullptr;
    // The sums took blocks since the average was last formed.
    mutable bool averageStale_ = false;
    float* Mag = nullptr;
    float* MagDb = nullptr;
    float* AccFFT = nullptr;
    float* UsredFFT = nullptr;
    float** InArrMagDb = nullptr;
    float* WinN = nullptr;      // Blackman / N
    float* WinScaled = nullptr; // Blackman / N / 16384, each twice (for I and Q)
};

} // namespace ardyn
