#pragma once

// The panorama window's computation: the averaged spectrum of the whole
// digitised band. Each block's IQ samples are the ADC's real samples two
// at a time (I then Q), so a block of N samples is 2N real values; their
// spectrum has 2N bins, the upper half mirroring the lower. Also here: the
// band the drawing covers in each input mode, the points drawn, the carrier
// and clock taken from two cursors, the view-band clamp and the marker's
// peak search. The window only wires timers, controls and the plot to it.

#include "display/SignalPrimitives.h"

#include <cstdint>
#include <optional>

namespace ardyn {

class TPanoramaEngine {
public:
    static constexpr std::uint32_t kBlockSamples = 32768;

    TPanoramaEngine();
    ~TPanoramaEngine();
    TPanoramaEngine(const TPanoramaEngine&) = delete;
    TPanoramaEngine& operator=(const TPanoramaEngine&) = delete;

    // Buffers for Size samples (2 Size real values) and a ring of UsredD spectra.
    void FFT_Init(std::uint32_t Size, std::uint16_t UsredD);
    void FFT_Destroy();
    // Measures the transform's plan ahead, outside a delivery.
    static void preparePlan(std::uint32_t Size);

    // One block: its first size() samples. The averaged 2N-value spectrum
    // minus the reference ends in averaged(); with an inverting converter
    // (type 5 and above) the first N values are put back in frequency order.
    // Re-initialises first when NewFFT is set.
    void block(const Ipp16sc* samples, bool invertingConverter);

    const float* averaged() const { return UsredFFT; }
    // The last block's own levels (N + 1 values, dB, before averaging, the
    // reference and the converter's order); null before a block.
    const float* lastLevels() const { return lastLevels_; }
    // Levels of N + 1 bins (as lastLevels gives) as a whole 2N-value
    // spectrum in the order averaged() has: mirrored, the reference taken
    // off, the first N put back in frequency order for an inverting converter.
    void wholeSpectrum(const float* half, bool invertingConverter, float* out) const;
    std::uint32_t size() const { return FFT_Size; }
    std::uint16_t averaging() const { return Usred; }

    std::uint16_t UsredNew = 8;
    float Reference = 0;
    bool NewFFT = false;

    // --- Input modes and drawing ------------------------------------------
    // What the board's input mode (0 L-band converter, 1 IF 140, 2 IF 70)
    // makes of the drawing: Fd (kHz), the bins cut at each edge, the
    // drawing's centre and the frequency scale factor. In input mode 0 the
    // drawing is the board's IF band (kHz: 72000, 110000 on the ARDYN-E3
    // with a converter of type 5 and above) around the central frequency.
    struct Band {
        float Fd = 0;
        std::int32_t CutPointCnt = 0;
        double StartX = 0;
        std::uint8_t K_PCH = 1;
    };
    static Band inputMode(int demMode, double sampleRateKHz, double ifBandKHz, double centrFreqKHz, std::uint32_t N);

    // Input mode 0: the middle Fd of 0 .. Fs/2 in absolute frequency around
    // the central frequency, cut to the view band (MHz). Returns the count.
    static int drawPointsL(const float* P, std::uint32_t N, double sampleRateKHz, const Band& band,
                           double centrFreqKHz, double viewBandMHz, double* xs, double* ys, double& stepX);
    // Input modes 1 and 2: Fd .. 2 Fd. Returns the count.
    static int drawPoints(const float* P, std::uint32_t N, const Band& band, double* xs, double* ys, double& stepX);

    // --- Operator's actions -------------------------------------------------
    struct Takeover {
        double CarrFreq = 0;
        double ClockFreq = 0;
        bool widthOutOfRange = false; // the clock fell back to 1000 kHz
    };
    // Carrier (centre) and clock (width) between two cursors at x0 <= x1 (kHz).
    static Takeover takeOver(double x0, double x1);
    // The view band typed (MHz), held within 1 .. the board's maximum.
    static double viewBandOf(double typed, double maximumMHz);
    // The highest drawn point (above -1000) within range r around c and
    // inside the visible span; none when no point qualifies.
    static std::optional<double> peakNear(const double* xs, const double* ys, int count, double c, double r,
                                          double visibleMin, double visibleMax);

private:
    template <typename T> void release(T*& p, std::size_t count);

    std::uint32_t FFT_Size = 0;
    std::uint16_t Usred = 0;
    std::uint16_t IndexFFT = 0;
    IppsFFTSpec_R_32f* pFFTSpec = nullptr;
    float* In_Re32K = nullptr;  // 2N windowed real values
    float* Out_CCS = nullptr;   // N + 1 bins, packed
    float* AccFFT = nullptr;    // N + 1
    float* UsredFFT = nullptr;  // 2N
    float** InArrMagDb = nullptr; // Usred spectra of N + 1 (the upper half is their mirror)
    float* WinScaled = nullptr; // Blackman of 2N / 2N / 16384
    const float* lastLevels_ = nullptr;
};

} // namespace ardyn
