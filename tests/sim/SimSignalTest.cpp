// What the simulated board's data and status say about the scene: marker
// bits, the spectrum of the IQ output, the ADC's placement of carriers, lock,
// bit error rate and gain, A-TDMA burst distance.

#include "SimFixture.h"
#include "support/QtPrinters.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>

using namespace ardyn;
using namespace ardyn::test;

namespace {

using cd = std::complex<double>;
constexpr double kPi = 3.14159265358979323846;

// Power of x at a frequency given in cycles per sample.
double powerAt(const std::vector<cd>& x, double cycles) {
    cd acc = 0;
    const cd step = std::polar(1.0, -2 * kPi * cycles);
    cd rot = 1;
    for (const cd& v : x) {
        acc += v * rot;
        rot *= step;
    }
    return std::norm(acc) / static_cast<double>(x.size());
}

// Mean power over a few frequencies around cycles (spacing in cycles).
double bandPower(const std::vector<cd>& x, double cycles, double spacing) {
    double sum = 0;
    for (int k = -4; k <= 4; ++k)
        sum += powerAt(x, cycles + k * spacing);
    return sum / 9;
}

class SimSignal : public SimFixture {
protected:
    void tune(std::uint8_t dev, std::uint8_t ch, double carrierKHz, double clockKHz,
              bool tracking) {
        ASSERT_EQ(quarn().setCarrierFrequency(&dev, ch, carrierKHz * 1e3), 0);
        ASSERT_EQ(quarn().setClockFrequency(&dev, ch, clockKHz * 1e3), 0);
        const TPLLRecord pll{0, static_cast<std::uint8_t>(tracking),
                             static_cast<std::uint8_t>(tracking), 32, 0};
        ASSERT_EQ(quarn().setPLL(&dev, ch, &pll), 0);
    }
    void routeIq(std::uint8_t dev, std::uint8_t ch, std::uint8_t kind,
                 std::uint8_t spectrumMode = 0) {
        const TDataChannelRecord r{kind, 1, 1, 0, spectrumMode};
        ASSERT_EQ(quarn().setDataChannel(&dev, ch, &r), 0);
    }
    void loadStandardCorrelator(std::uint8_t dev, std::uint8_t ch, std::uint32_t word,
                                std::uint32_t packetLength) {
        const TCorrelatorRecord r{word, word, 0xFFFFFFFFu, 0, packetLength, 100};
        ASSERT_EQ(quarn().loadCorrelator(&dev, ch, &r), 0);
    }
    std::vector<std::uint32_t> iqWords(std::uint8_t dev, std::uint8_t type, int buffers,
                                       int skip = 0) {
        std::vector<std::uint32_t> out;
        for (const auto& b : collect(dev, type, 1, buffers, skip)) {
            const std::size_t at = out.size();
            out.resize(at + b.size() / 4);
            std::memcpy(out.data() + at, b.data(), b.size() / 4 * 4);
        }
        return out;
    }
};

std::vector<std::size_t> marked(const std::vector<std::uint32_t>& w, std::uint32_t bit) {
    std::vector<std::size_t> at;
    for (std::size_t i = 0; i < w.size(); ++i)
        if (w[i] & bit)
            at.push_back(i);
    return at;
}

void expectSpacing(const std::vector<std::size_t>& at, std::size_t spacing, std::size_t atLeast) {
    ASSERT_GE(at.size(), atLeast);
    for (std::size_t i = 1; i < at.size(); ++i)
        EXPECT_EQ(at[i] - at[i - 1], spacing) << "mark " << i;
}

TEST_F(SimSignal, MarkerBitsInTheIqWords) {
    startSimulator();
    std::uint8_t dev = 0;
    openBoard(dev, 30, 0);            // MCH
    tune(dev, 0, 990000, 1000, true); // the bursty QPSK carrier: period 2000 symbols
    loadStandardCorrelator(dev, 0, 0x1ACFFC1D, 0);
    routeIq(dev, 0, 2);
    startTransfer(dev, 30, 131072);
    auto w = iqWords(dev, 30, 4);
    // One symbol-timed word in each pair.
    for (std::size_t i = 0; i + 1 < w.size(); i += 2)
        ASSERT_NE((w[i] & 1), (w[i + 1] & 1)) << i;
    // The correlator marks each burst start; two words per symbol.
    expectSpacing(marked(w, 0x10), 4000, 25);

    // A correlator loaded with another unique word detects nothing.
    loadStandardCorrelator(dev, 0, 0x12345678, 0);
    w = iqWords(dev, 30, 3, 1);
    EXPECT_TRUE(marked(w, 0x10).empty());
}

TEST_F(SimSignal, DirectWayMarksBurstStartAndEnd) {
    startSimulator();
    struct Row {
        std::uint8_t dev, type;
        std::uint32_t start, end;
    };
    for (const Row& r : {Row{1, 18, 1u << 20, 1u << 16}, Row{0, 30, 1u << 1, 1u << 2}}) {
        SCOPED_TRACE(int(r.type));
        std::uint8_t dev = r.dev;
        openBoard(dev, r.type, 3); // DirectWay
        tune(dev, 0, 990000, 1000, true);
        routeIq(dev, 0, 2);
        startTransfer(dev, r.type, 131072);
        const auto w = iqWords(dev, r.type, 3);
        const auto starts = marked(w, r.start);
        const auto ends = marked(w, r.end);
        expectSpacing(starts, 4000, 20);
        expectSpacing(ends, 4000, 20);
        // A burst is 1600 symbols: its end mark is 3200 words after its start.
        ASSERT_FALSE(ends.empty());
        EXPECT_EQ((ends[0] + 4000 - starts[0]) % 4000, 3200u);
        EXPECT_TRUE(marked(w, 0x10).empty() || r.type == 18); // no correlator mark in DirectWay
        ASSERT_EQ(driver(r.type).MasterStop(&dev), 0);
    }
}

TEST_F(SimSignal, SpectrumOfTheIqOutputHasTheRightSign) {
    startSimulator();
    std::uint8_t dev = 0;
    openBoard(dev, 30, 0);
    // Tracking off, as the spectrum window sets it: the QPSK carrier at
    // 1005000 kHz (2000 kHz) appears 37 kHz above the channel's carrier.
    tune(dev, 0, 1005000 - 37, 2000, false);
    routeIq(dev, 0, 2, 1);
    startTransfer(dev, 30, 131072);
    const auto w = iqWords(dev, 30, 1);
    std::vector<cd> fourth;
    for (const std::uint32_t word : w) {
        const cd x(static_cast<std::int16_t>(word & 0xFFFF), static_cast<std::int16_t>(word >> 16));
        fourth.push_back(x * x * x * x / 1e12);
    }
    const double fs = 2 * 2000.0; // samples per ms at twice the clock
    const double line = powerAt(fourth, 4 * 37 / fs);
    EXPECT_GT(line, 30 * powerAt(fourth, -4 * 37 / fs)); // positive offset, positive line
    double others = 0;
    for (int k = 1; k <= 20; ++k)
        others = std::max(others, powerAt(fourth, (4 * 37 + 97.0 * k) / fs));
    EXPECT_GT(line, 30 * others);
}

TEST_F(SimSignal, AdcPlacesCarriersAsEachInputModeImplies) {
    startSimulator();
    // The 8PSK carrier at 1018000 kHz (5000 kHz) against a quiet place at 970000 kHz.
    struct Row {
        const char* what;
        std::uint8_t dev, type;
        double centralKHz;
        double carrierCycles, quietCycles;
    };
    const double fs1 = 186666.667, fs3 = 280000;
    const Row rows[] = {
        {"L-band", 1, 18, 1000000, (fs1 / 4 + 18000) / fs1, (fs1 / 4 - 30000) / fs1},
        {"L-band, converter 5: reversed", 0, 30, 1000000, (fs3 / 4 - 18000) / fs3,
         (fs3 / 4 + 30000) / fs3},
        {"IF 140, folded", 1, 18, 140000, (fs1 - 158000) / fs1, (fs1 - 110000) / fs1},
        {"IF 70", 1, 18, 70000, 88000 / fs1, 40000 / fs1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        std::uint8_t dev = r.dev;
        openBoard(dev, r.type, 0);
        ASSERT_EQ(quarn().setCentralFrequency(&dev, r.centralKHz * 1e3), 0);
        routeIq(dev, 0, 0);
        startTransfer(dev, r.type, 131072);
        std::vector<cd> x;
        for (const auto& b : collect(dev, r.type, 1, 2)) {
            const auto* s = reinterpret_cast<const std::int16_t*>(b.data());
            for (std::size_t i = 0; i < b.size() / 2; ++i)
                x.emplace_back(s[i], 0);
        }
        const double spacing = 500 / (r.type == 30 ? fs3 : fs1);
        const double carrier = bandPower(x, r.carrierCycles, spacing);
        const double quiet = bandPower(x, r.quietCycles, spacing);
        EXPECT_GT(carrier, 10 * quiet) << carrier << " vs " << quiet;
        ASSERT_EQ(driver(r.type).MasterStop(&dev), 0);
        ASSERT_EQ(driver(r.type).ReleaseDeviceInstance(&dev), 0);
    }
}

TEST_F(SimSignal, LockBerAndGainFollowTheTuning) {
    startSimulator();
    std::uint8_t dev = 0;
    openBoard(dev, 30, 0);
    struct Row {
        double carrierKHz, clockKHz;
        bool locked;
    };
    // The continuous QPSK carrier: 1005000 kHz, 2000 kHz, Es/N0 14 dB; lock
    // within 3 % of the symbol rate in carrier and 1 % in clock.
    const Row rows[] = {
        {1005000, 2000, true},  {1005030, 2000, true},  {1005000, 2015, true},
        {1005070, 2000, false}, {1005000, 2030, false}, {1010000, 2000, false},
    };
    double exactBer = 0;
    double exactGain = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.carrierKHz << " " << r.clockKHz);
        tune(dev, 1, r.carrierKHz, r.clockKHz, true);
        TSyncStatusRecord records[8]{};
        ASSERT_EQ(quarn().readSyncStatus(&dev, records), 0);
        EXPECT_EQ(records[1].flags[0], r.locked ? 1 : 0);
        EXPECT_EQ(records[1].flags[1], r.locked ? 1 : 0);
        EXPECT_EQ(records[0].flags[0], 0); // channel 0 was never tuned
        double ber = 0;
        ASSERT_EQ(quarn().readBER(&dev, 1, &ber), 0);
        TGCValuesRecord gains{};
        ASSERT_EQ(quarn().getValuesGC(&dev, 1, &gains), 0);
        if (!r.locked) {
            EXPECT_EQ(ber, 0.5);
            if (r.carrierKHz == 1010000) { // the carrier has left the channel's band
                EXPECT_GT(gains.stage2Gain, exactGain + 3);
            }
        } else if (r.carrierKHz == 1005000 && r.clockKHz == 2000) {
            exactBer = ber;
            exactGain = gains.stage2Gain;
            EXPECT_NEAR(std::log10(ber), std::log10(2.7e-7), 0.3); // uncoded QPSK at 14 dB
        } else {
            EXPECT_GT(ber, 3 * exactBer); // an offset inside the lock range costs Es/N0
        }
        EXPECT_EQ(gains.stage2Code, static_cast<std::uint32_t>(
                                        std::ceil(4096 * std::pow(10.0, -gains.stage2Gain / 20))));
    }
    // Manual gain: the reading follows the setting.
    const TGC2Record manual{14000, 4032, static_cast<std::uint16_t>(1000 * 8), 1, 1, 1};
    ASSERT_EQ(quarn().setGC2(&dev, 1, &manual), 0);
    TGCValuesRecord gains{};
    ASSERT_EQ(quarn().getValuesGC(&dev, 1, &gains), 0);
    EXPECT_NEAR(gains.stage2Gain, -20 * std::log10(1000.0 / 4096), 1e-9);
    EXPECT_EQ(gains.stage2Code, 1000u);
}

TEST_F(SimSignal, DirectWaySyncRecordsCarryTheCodeRate) {
    startSimulator(
        "[carrier.dw]\nfrequency_khz = 1002000\nsymbol_rate_khz = 1500\nmodulation = QPSK\n"
        "esn0_db = 10\nbursts = true\nburst_period_symbols = 3000\nburst_length_symbols = 2500\n"
        "dw_code_rate = 2\n");
    std::uint8_t dev = 1;
    openBoard(dev, 18, 3);
    tune(dev, 2, 1002000, 1500, true);
    TSyncStatusRecord records[8]{};
    ASSERT_EQ(quarn().readSyncStatus(&dev, records), 0);
    const std::uint8_t expected[5] = {1, 0, 0, 1, 0}; // synchronised; rate 2/3
    EXPECT_EQ(std::memcmp(records[2].flags, expected, 5), 0);
}

TEST_F(SimSignal, ATdmaBurstsAreThePacketLengthApart) {
    startSimulator();
    std::uint8_t dev = 0;
    openBoard(dev, 30, 6); // A-TDMA
    tune(dev, 0, 981000, 500, true);
    const std::uint8_t description[4] = {0, 0, 0, 30};
    std::int32_t length = 0;
    ASSERT_EQ(quarn().calcCorrelatorPacketLength(&length, description, 1), 0);
    loadStandardCorrelator(dev, 0, 0, 600);
    routeIq(dev, 0, 2);
    startTransfer(dev, 30, 131072);
    const auto w = iqWords(dev, 30, 3);
    expectSpacing(marked(w, 0x10), static_cast<std::size_t>(length), 40);
}

} // namespace
