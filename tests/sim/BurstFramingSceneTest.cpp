// The burst framing and measuring against the simulator's scene, from its
// IQ 16-bit stream as the board delivers it (with the marks of each mode):
// every burst where the scene put it, with the scene's length (also where
// the mode marks no end), its own mean power and its strongest sample; the
// bursts the stream's ends or a gap cut flagged and never measured; MER,
// power and offset as the scene made them, weak bursts included; and a
// recording's sidecar, every burst of the board's fastest channel measured.

#include "signal/BurstFramer.h"
#include "signal/BurstMarkScanner.h"
#include "capture/SigmfRecording.h"
#include "core/Constellation.h"
#include "core/Scene.h"
#include "core/SimConfig.h"
#include "core/Streams.h"
#include "support/TempDir.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <map>
#include <numbers>
#include <string>
#include <vector>

namespace ardyn {
namespace {

constexpr std::size_t kWords = 32768; // a buffer of 128 KiB

struct Carrier {
    const char* modulation = "QPSK";
    TSignalType type = stQPSK;
    double esn0Db = 14;
    double residualHz = 0;
    double levelDb = 0; // from the demodulator's usual level (-2.04 dBFS)
    double rateKHz = 1000;
    int period = 2000, length = 1600; // symbols
};

std::string describe(const Carrier& c) {
    return std::string(c.modulation) + " at " + std::to_string(c.rateKHz) + " kHz, Es/N0 " +
           std::to_string(c.esn0Db) + " dB, " + std::to_string(c.residualHz) + " Hz, level " +
           std::to_string(c.levelDb) + " dB";
}

// The stream of a channel locked to the carrier: `buffers` buffers of IQ
// 16 bit with the marks of a scheme (boardType 30: DirectWay's in I), and
// the scene that made it.
struct SceneStream {
    sim::Scene scene;
    std::vector<std::uint32_t> words;
};

SceneStream sceneOf(const Carrier& c, TBurstMarks marks, int boardType, std::size_t buffers) {
    const std::string text = "[carrier.b]\nfrequency_khz = 990000\nsymbol_rate_khz = " + std::to_string(c.rateKHz) +
                             "\nmodulation = " + c.modulation + "\nesn0_db = " + std::to_string(c.esn0Db) +
                             "\nresidual_hz = " + std::to_string(c.residualHz) + "\nlevel_db = " +
                             std::to_string(c.levelDb) + "\nunique_word = 1ACFFC1D\nbursts = true\n"
                             "burst_period_symbols = " + std::to_string(c.period) +
                             "\nburst_length_symbols = " + std::to_string(c.length) + "\n";
    SceneStream out{sim::buildScene(sim::parseSimConfig(text)), {}};
    sim::IqStream stream(out.scene);
    sim::IqJob job;
    job.kind = sim::kindIq16;
    job.clockKHz = c.rateKHz;
    job.channelRfKHz = 990000;
    job.frontEnd.boardType = boardType;
    job.directWay = marks != TBurstMarks::CorrelatorStart;
    out.words.resize(buffers * kWords);
    for (std::size_t b = 0; b < buffers; ++b)
        stream.fill(job, reinterpret_cast<std::uint8_t*>(out.words.data() + b * kWords), kWords * 4);
    return out;
}

std::vector<std::uint32_t> streamOf(const Carrier& c, TBurstMarks marks, int boardType, std::size_t buffers) {
    return sceneOf(c, marks, boardType, buffers).words;
}

// A value of a word's half: the board's value lies in the step of 32 its
// marks leave; the step's middle is its best reading.
double stepMiddle(std::uint16_t half) {
    return static_cast<double>(static_cast<std::int16_t>(half & 0xFFE0u)) + 16;
}

// The truth of a burst's MER: its symbol-timed samples (each value read as
// the middle of its step) against the scene's own symbols, turned as the
// carrier's residual turns them, with the gain that fits them best - the
// error vector of what the board delivers.
double trueMerDb(const SceneStream& s, const Carrier& c, std::uint64_t start) {
    const sim::Carrier& carrier = s.scene.front();
    const double cyclesPerSample = c.residualHz / (2 * c.rateKHz * 1000);
    std::complex<double> cross = 0;
    double ideal = 0, received = 0;
    for (int k = 0; k < c.length; ++k) {
        const std::uint64_t w = start + 2 * static_cast<std::uint64_t>(k);
        const std::complex<double> z(stepMiddle(static_cast<std::uint16_t>(s.words[w])),
                                     stepMiddle(static_cast<std::uint16_t>(s.words[w] >> 16)));
        const sim::cf symbol = carrier.symbolAt(carrier.symbolOffset() + static_cast<std::int64_t>(w / 2));
        const double turn = cyclesPerSample * static_cast<double>(w);
        const std::complex<double> point =
            std::complex<double>(symbol.real(), symbol.imag()) * std::polar(1.0, 2 * std::numbers::pi * (turn - std::floor(turn)));
        cross += z * std::conj(point);
        ideal += std::norm(point);
        received += std::norm(z);
    }
    const double signal = std::norm(cross) / ideal;
    return 10 * std::log10(signal / (received - signal));
}

// The framing of the stream's words [from, to), buffer by buffer, with a
// gap where a buffer is left out; the stream then ends.
std::vector<TBurstRecord> frame(const Carrier& c, TBurstMarks marks, const std::vector<std::uint32_t>& words,
                                std::size_t from = 0, int leftOut = -1, std::uint64_t* cutByGaps = nullptr) {
    TBurstFramer framer({marks, c.type, c.rateKHz * 1000, true});
    std::vector<TBurstRecord> records;
    const auto take = [&](const TBurstRecord& r, const TBurstSymbols& s) {
        EXPECT_EQ(s.count, r.symbols);
        records.push_back(r);
    };
    for (std::size_t at = from; at < words.size();) {
        const std::size_t buffer = at / kWords, end = (buffer + 1) * kWords;
        if (static_cast<int>(buffer) == leftOut)
            framer.gap(take);
        else
            framer.feed(reinterpret_cast<const std::uint8_t*>(words.data() + at), (end - at) * 4, take);
        at = end;
    }
    framer.finish(take);
    if (cutByGaps)
        *cutByGaps = framer.cutByGaps();
    return records;
}

double dbfs(double power) {
    return 10 * std::log10(power / (32768.0 * 32768.0));
}

// The strongest sample of words [from, from + count).
double strongestDbfs(const std::vector<std::uint32_t>& words, std::uint64_t from, std::uint64_t count) {
    double peak = 0;
    for (std::uint64_t k = from; k < from + count; ++k) {
        const double i = stepMiddle(static_cast<std::uint16_t>(words[k]));
        const double q = stepMiddle(static_cast<std::uint16_t>(words[k] >> 16));
        peak = std::max(peak, i * i + q * q);
    }
    return dbfs(peak);
}

// Every burst of the scene once, where the scene put it (a period apart,
// the first at the stream's first sample), with the scene's length -
// where the mode marks no end too, for 16-QAM whose last points may be its
// weakest - its strongest sample, and the same mean power over its own
// samples in every mode.
TEST(BurstFramingScene, EachBurstHasItsOwnLengthAndLevelInEveryMode) {
    const Carrier carriers[] = {{"QPSK", stQPSK, 12, -4000},
                                {"16QAM", stQAM16, 20, 500},
                                {"8PSK", st8PSK, 16, -2000}};
    struct Mode {
        TBurstMarks marks;
        int boardType;
    };
    const Mode modes[] = {{TBurstMarks::DirectWayE3, 30}, {TBurstMarks::DirectWay, 18}, {TBurstMarks::CorrelatorStart, 30}};
    constexpr std::size_t kBuffers = 16;
    for (const Carrier& c : carriers) {
        std::map<std::uint64_t, double> meanByStart;
        for (const Mode& mode : modes) {
            SCOPED_TRACE(describe(c) + ", marks " + std::to_string(static_cast<int>(mode.marks)));
            const auto words = streamOf(c, mode.marks, mode.boardType, kBuffers);
            const auto records = frame(c, mode.marks, words);
            const std::uint64_t period = 2 * static_cast<std::uint64_t>(c.period), length = 2 * static_cast<std::uint64_t>(c.length);
            ASSERT_EQ(records.size(), (words.size() + period - 1) / period); // the last one the end cuts
            for (std::size_t i = 0; i < records.size(); ++i) {
                const TBurstRecord& r = records[i];
                EXPECT_EQ(r.start, i * period);
                if (r.start + length > words.size()) {
                    EXPECT_TRUE(r.cutAtEnd);
                    EXPECT_EQ(r.count, words.size() - r.start);
                    continue;
                }
                EXPECT_TRUE(r.whole()) << "at " << r.start;
                EXPECT_EQ(r.count, length) << "at " << r.start;
                EXPECT_EQ(r.symbols, static_cast<std::uint32_t>(c.length)) << "at " << r.start;
                EXPECT_EQ(r.endMarked, mode.marks != TBurstMarks::CorrelatorStart);
                EXPECT_DOUBLE_EQ(r.peakDbfs, strongestDbfs(words, r.start, r.count)) << "at " << r.start;
                // The marks aside, every mode's samples are the same.
                if (mode.marks == TBurstMarks::DirectWayE3)
                    meanByStart[r.start] = r.meanDbfs;
                else
                    EXPECT_DOUBLE_EQ(r.meanDbfs, meanByStart[r.start]) << "at " << r.start;
            }
        }
    }
}

// A stream that begins inside a burst, misses a buffer and ends inside
// another: those bursts are reported with the samples the stream has of
// them and flagged, never measured; none spans the gap; the others are
// whole. Samples count as the framer was fed them (the missed buffer's
// are not there).
TEST(BurstFramingScene, BurstsCutByTheStreamsEndsOrAGapAreFlaggedNeverMeasured) {
    const Carrier c{"QPSK", stQPSK, 14};
    constexpr std::size_t kBuffers = 8, kFrom = 1000, kLeftOut = 3;
    // In the scene's samples: bursts of 3200 every 4000 from 0; the stream
    // taken from sample 1000, buffer 3 (98304 to 131072) missed, the end at 262144.
    const std::uint64_t gapAt = kLeftOut * kWords - kFrom; // where the framer's samples jump
    const auto fed = [&](std::uint64_t sceneSample) {
        return sceneSample < kLeftOut * kWords ? sceneSample - kFrom : sceneSample - kFrom - kWords;
    };
    for (const TBurstMarks marks : {TBurstMarks::DirectWayE3, TBurstMarks::CorrelatorStart}) {
        SCOPED_TRACE("marks " + std::to_string(static_cast<int>(marks)));
        const auto words = streamOf(c, marks, 30, kBuffers);
        std::uint64_t cutByGaps = 0;
        const auto records = frame(c, marks, words, kFrom, kLeftOut, &cutByGaps);
        struct Cut {
            std::uint64_t start, count;
            bool atStart, atEnd;
        };
        const Cut cuts[] = {
            {0, 3200 - kFrom, true, false},                // the stream began inside the burst at 0
            {fed(96000), 98304 - 96000, false, true},      // the gap came inside the burst at 96000
            {gapAt, 131200 - 131072, true, false},         // and the stream went on inside the burst at 128000
            {fed(260000), 262144 - 260000, false, true},   // the stream ended inside the burst at 260000
        };
        std::size_t cut = 0, whole = 0;
        for (const TBurstRecord& r : records) {
            EXPECT_FALSE(r.start < gapAt && r.start + r.count > gapAt) << "across the gap: " << r.start;
            if (r.whole()) {
                ++whole;
                EXPECT_EQ(r.count, 3200u) << "at " << r.start;
                EXPECT_NEAR(r.measures.merDb, c.esn0Db, 1.0) << "at " << r.start;
                continue;
            }
            ASSERT_LT(cut, 4u) << "at " << r.start;
            const Cut& expected = cuts[cut++];
            EXPECT_EQ(r.start, expected.start);
            EXPECT_EQ(r.count, expected.count) << "at " << r.start;
            EXPECT_EQ(r.cutAtStart, expected.atStart) << "at " << r.start;
            EXPECT_EQ(r.cutAtEnd, expected.atEnd) << "at " << r.start;
            for (const double v : {r.measures.powerDbfs, r.measures.merDb, r.measures.evmPercent, r.measures.offsetHz})
                EXPECT_TRUE(std::isnan(v)) << "at " << r.start;
        }
        EXPECT_EQ(cut, 4u);
        EXPECT_EQ(whole, 23u + 32u); // those at 4000 .. 92000 and 132000 .. 256000
        EXPECT_EQ(cutByGaps, 2u);
    }
}

// MER, power and offset as the scene made them: each burst's MER within
// 0.05 dB of its truth (trueMerDb), their mean within 0.02 dB. The unique
// word, QPSK points, is decided as QPSK, also where 8PSK's points lie
// between them; 16-QAM's offset and phase come from its inner and outer
// points. Weak bursts alike: each value is taken in the middle of its step
// of 32, so none is moved (the truth then includes what the steps' error
// adds to the noise).
TEST(BurstFramingScene, MerPowerAndOffsetAsTheSceneMadeThem) {
    const Carrier carriers[] = {{"QPSK", stQPSK, 14, 2500},
                                {"QPSK", stQPSK, 25, -1000},
                                {"16QAM", stQAM16, 20, 500},
                                {"16QAM", stQAM16, 26, 0},
                                {"8PSK", st8PSK, 20, 0, 0, 500},
                                {"8PSK", st8PSK, 16, -2000},
                                {"QPSK", stQPSK, 35, 0, -25},  // -27 dBFS
                                {"QPSK", stQPSK, 35, 700, -35}, // -37 dBFS
                                {"QPSK", stQPSK, 35, 0, -43}};  // -45 dBFS
    for (const Carrier& c : carriers) {
        SCOPED_TRACE(describe(c));
        const SceneStream s = sceneOf(c, TBurstMarks::DirectWayE3, 30, 16);
        const auto records = frame(c, TBurstMarks::DirectWayE3, s.words);
        ASSERT_GE(records.size(), 60u);
        const double rms = sim::kSymbolRms * std::pow(10, c.levelDb / 20);
        const double power = dbfs(rms * rms * (1 + std::pow(10, -c.esn0Db / 10)));
        double error = 0;
        std::size_t whole = 0;
        for (const TBurstRecord& r : records) {
            if (!r.whole())
                continue; // the last one, which the stream's end cuts
            ++whole;
            const double truth = trueMerDb(s, c, r.start);
            EXPECT_NEAR(r.measures.merDb, truth, 0.05) << "at " << r.start;
            error += r.measures.merDb - truth;
            // (The steps of a weak burst's values add to its power what its values make them add.)
            if (c.levelDb == 0) {
                EXPECT_NEAR(r.measures.powerDbfs, power, 0.3) << "at " << r.start;
            }
            EXPECT_NEAR(r.measures.offsetHz, c.residualHz, 0.001 * c.rateKHz * 1000) << "at " << r.start;
            EXPECT_NEAR(r.measures.evmPercent, 100 * std::pow(10, -r.measures.merDb / 20), 1e-6);
        }
        EXPECT_NEAR(error / static_cast<double>(whole), 0, 0.02);
    }
}

// The measurement's kernels (the processor's widest vectors, 128-bit ones)
// agree to their rounding; the framing's (widest, 128-bit, plain words)
// give the same bursts bit for bit.
TEST(BurstFramingScene, EveryKernelMeasuresAlike) {
    const Carrier carriers[] = {{"QPSK", stQPSK, 12, -4000}, {"16QAM", stQAM16, 20, 500}, {"8PSK", st8PSK, 16, -2000}};
    for (const Carrier& c : carriers) {
        SCOPED_TRACE(describe(c));
        const auto words = streamOf(c, TBurstMarks::CorrelatorStart, 30, 4);
        const auto widest = frame(c, TBurstMarks::CorrelatorStart, words);
        useMeasureKernel(TMeasureKernel::Vector128);
        const auto narrow = frame(c, TBurstMarks::CorrelatorStart, words);
        useMeasureKernel(TMeasureKernel::Best);
        TBurstMarkScanner::useKernel(TBurstMarkScanner::Kernel::Scalar);
        const auto plain = frame(c, TBurstMarks::CorrelatorStart, words);
        TBurstMarkScanner::useKernel(TBurstMarkScanner::Kernel::Best);
        ASSERT_EQ(widest.size(), narrow.size());
        ASSERT_EQ(widest.size(), plain.size());
        for (std::size_t i = 0; i < widest.size(); ++i) {
            EXPECT_EQ(widest[i].start, narrow[i].start);
            EXPECT_EQ(widest[i].count, narrow[i].count);
            if (widest[i].whole()) {
                EXPECT_NEAR(widest[i].measures.merDb, narrow[i].measures.merDb, 0.01) << "at " << widest[i].start;
                EXPECT_NEAR(widest[i].measures.offsetHz, narrow[i].measures.offsetHz, 1) << "at " << widest[i].start;
            }
            EXPECT_EQ(widest[i].start, plain[i].start);
            EXPECT_EQ(widest[i].count, plain[i].count);
            EXPECT_EQ(widest[i].peakDbfs, plain[i].peakDbfs);
            EXPECT_EQ(widest[i].meanDbfs, plain[i].meanDbfs);
            if (widest[i].whole()) {
                EXPECT_EQ(widest[i].measures.merDb, plain[i].measures.merDb) << "at " << widest[i].start;
            }
        }
    }
}

// A recording's sidecar on the board's fastest channel (7600 kHz), fed as
// fast as the writer thread can: every whole burst carries its measures
// (symbols, power, MER, EVM, offset), its own length also in MCH, where no
// end is marked, and the same mean power in both; the strongest sample as
// its peak; no value written as -0.0.
TEST(BurstFramingScene, TheSidecarMeasuresEveryBurstOfTheFastestChannel) {
    const Carrier c{"QPSK", stQPSK, 14, 0, 0, 7600};
    constexpr std::size_t kBuffers = 64;
    test::TempDir dir;
    std::map<qint64, double> dwMeans;
    for (const TBurstMarks marks : {TBurstMarks::DirectWayE3, TBurstMarks::CorrelatorStart}) {
        SCOPED_TRACE("marks " + std::to_string(static_cast<int>(marks)));
        const auto words = streamOf(c, marks, 30, kBuffers);
        TSigmfInfo info;
        info.sampleRateHz = 15.2e6;
        info.frequencyHz = 990e6;
        info.start = QDateTime::currentDateTimeUtc();
        const QString data = dir.file(marks == TBurstMarks::CorrelatorStart ? QStringLiteral("mch.bin") : QStringLiteral("dw.bin"));
        TSigmfRecording sidecar(data, info, marks, QStringLiteral("ch1"),
                                TBurstCollector::Setup{marks, stQPSK, 7.6e6, 15.2e6});
        ASSERT_TRUE(sidecar.begin());
        for (std::size_t b = 0; b < kBuffers; ++b)
            sidecar.written(reinterpret_cast<const std::uint8_t*>(words.data() + b * kWords), kWords * 4);
        ASSERT_TRUE(sidecar.finish(true));
        QFile file(sidecar.metaFile());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        EXPECT_FALSE(text.contains("-0.0")) << "a value written as -0";
        const QJsonArray annotations = QJsonDocument::fromJson(text).object().value(QStringLiteral("annotations")).toArray();
        // A burst every 4000 samples; the last one the recording's end cuts, without measures.
        ASSERT_EQ(annotations.size(), static_cast<qsizetype>(words.size() / 4000 + 1));
        const QJsonObject last = annotations.last().toObject();
        EXPECT_EQ(last.value(QStringLiteral("core:sample_count")).toInteger(), static_cast<qint64>(words.size() % 4000));
        EXPECT_FALSE(last.contains(QStringLiteral("ardyn:mer_db")));
        for (const QJsonValue& v : annotations) {
            const QJsonObject a = v.toObject();
            const qint64 start = a.value(QStringLiteral("core:sample_start")).toInteger();
            const qint64 count = a.value(QStringLiteral("core:sample_count")).toInteger();
            if (v == annotations.last())
                break;
            EXPECT_EQ(count, 3200) << "at " << start;
            EXPECT_EQ(a.value(QStringLiteral("ardyn:symbols")).toInt(), 1600) << "at " << start;
            EXPECT_NEAR(a.value(QStringLiteral("ardyn:mer_db")).toDouble(), 14, 1) << "at " << start;
            EXPECT_TRUE(a.contains(QStringLiteral("ardyn:evm_percent")) && a.contains(QStringLiteral("ardyn:offset_hz")) &&
                        a.contains(QStringLiteral("ardyn:power_dbfs")))
                << "at " << start;
            EXPECT_NEAR(a.value(QStringLiteral("ardyn:peak_dbfs")).toDouble(),
                        strongestDbfs(words, static_cast<std::uint64_t>(start), static_cast<std::uint64_t>(count)), 0.005);
            const double mean = a.value(QStringLiteral("ardyn:mean_dbfs")).toDouble();
            if (marks == TBurstMarks::DirectWayE3)
                dwMeans[start] = mean;
            else
                EXPECT_EQ(mean, dwMeans[start]) << "at " << start;
        }
    }
}

} // namespace
} // namespace ardyn
