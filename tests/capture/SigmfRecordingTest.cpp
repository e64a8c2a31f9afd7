// The burst framing of an IQ 16-bit stream as the sidecar's annotations
// take it: where each scheme puts its marks, bursts cut between buffers at
// any byte and by the stream's end, their power through every kernel; and
// the sidecar that carries them: valid SigMF at every checkpoint and at the
// end (with the data's hash), named as readers look for it, a capture
// segment after each loss of the board's stream, each burst with its band,
// whole ones measured and cut ones flagged.

#include "signal/BurstFramer.h"
#include "signal/BurstMarkScanner.h"
#include "capture/SigmfRecording.h"
#include "support/IqBursts.h"
#include "support/SigmfCheck.h"
#include "support/TempDir.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

namespace ardyn {
namespace {

using Marks = TBurstMarks;

// A stream of n samples, every other one symbol-timed (bit 0 of I), quiet
// (I and Q in the lowest step) but where a level is set; marks set on top.
struct Stream {
    std::vector<std::uint32_t> words;
    explicit Stream(std::size_t n) : words(n, 0) {
        for (std::size_t i = 0; i < n; i += 2)
            words[i] |= kSymbolTimedBit;
    }
    void mark(std::size_t at, std::uint32_t bits) { words[at] |= bits; }
    // I and Q of samples [from, to) in the step of value (their marks kept).
    void level(std::size_t from, std::size_t to, std::int16_t i, std::int16_t q) {
        for (std::size_t k = from; k < to; ++k)
            words[k] = (words[k] & 0x001F001Fu) | (static_cast<std::uint16_t>(i) & 0xFFE0u) |
                       (static_cast<std::uint32_t>(static_cast<std::uint16_t>(q) & 0xFFE0u) << 16);
    }
    const std::uint8_t* bytes() const { return reinterpret_cast<const std::uint8_t*>(words.data()); }
    std::size_t size() const { return words.size() * 4; }
};

using Kernel = TBurstMarkScanner::Kernel;
constexpr Kernel kKernels[] = {Kernel::Best, Kernel::Vector128, Kernel::Scalar};

std::vector<TBurstRecord> frameAll(Marks marks, const Stream& s, std::size_t piece) {
    TBurstFramer framer({marks, stQPSK, 1e6, true});
    std::vector<TBurstRecord> found;
    const auto take = [&](const TBurstRecord& r, const TBurstSymbols&) { found.push_back(r); };
    for (std::size_t at = 0; at < s.size(); at += piece)
        framer.feed(s.bytes() + at, std::min(piece, s.size() - at), take);
    framer.finish(take);
    return found;
}

// Each scheme's bursts with their own lengths - to the end mark, or where
// the power falls where the scheme marks no end - however the buffers cut
// the stream, through every kernel; the one the stream's end cuts is cut.
TEST(BurstFraming, EachSchemeFramesItsBurstsWhereverTheBuffersAreCut) {
    struct Row {
        Marks marks;
        std::uint32_t start, end; // the scheme's mark bits (end 0: none)
    };
    const Row rows[] = {{Marks::CorrelatorStart, 0x10u, 0},
                        {Marks::DirectWay, 0x10u << 16, 0x1u << 16},
                        {Marks::DirectWayE3, 0x2u, 0x4u}};
    for (const Row& r : rows) {
        Stream s(10000);
        // Bursts at 100 (300 long), 1000 (500 long), 5000 (running to the end).
        for (const auto& [at, length] : {std::pair<std::size_t, std::size_t>{100, 300}, {1000, 500}, {5000, 5000}}) {
            s.level(at, at + length, 16384, -8192);
            s.mark(at, r.start);
            if (r.end && at + length < s.words.size())
                s.mark(at + length, r.end);
        }
        for (const std::size_t piece : {std::size_t{131072}, std::size_t{4}, std::size_t{7}, std::size_t{1001}})
            for (const Kernel kernel : kKernels) {
                SCOPED_TRACE(testing::Message() << "scheme " << static_cast<int>(r.marks) << " piece " << piece
                                                << " kernel " << static_cast<int>(kernel));
                TBurstMarkScanner::useKernel(kernel);
                const auto found = frameAll(r.marks, s, piece);
                ASSERT_EQ(found.size(), 3u);
                const std::uint64_t starts[] = {100, 1000, 5000}, counts[] = {300, 500, 5000};
                for (std::size_t i = 0; i < 3; ++i) {
                    EXPECT_EQ(found[i].start, starts[i]) << i;
                    EXPECT_EQ(found[i].count, counts[i]) << i;
                    EXPECT_EQ(found[i].symbols, counts[i] / 2) << i;
                    EXPECT_NEAR(found[i].meanDbfs, 10 * std::log10((16400.0 * 16400 + 8176.0 * 8176) / (32768.0 * 32768)), 1e-9);
                }
                EXPECT_EQ(found[0].endMarked, r.end != 0);
                EXPECT_TRUE(found[0].whole());
                EXPECT_FALSE(std::isnan(found[0].measures.merDb));
                EXPECT_TRUE(found[1].whole());
                EXPECT_TRUE(found[2].cutAtEnd); // by the end: no measures
                EXPECT_FALSE(found[2].cutAtStart);
                EXPECT_TRUE(std::isnan(found[2].measures.powerDbfs));
            }
    }
    TBurstMarkScanner::useKernel(Kernel::Best);
}

// Every kernel sums the power of every burst length alike, up to the
// longest a burst may be, at full scale (-32768 in I and Q, read as -32752:
// +3.01 dBFS); the peak is the strongest sample.
TEST(BurstFraming, FullScaleBurstsReadTheSameThroughEveryKernel) {
    const double fullScale = 20 * std::log10(32752.0 * std::sqrt(2.0) / 32768);
    for (const std::size_t length : {std::size_t{64}, std::size_t{1001}, std::size_t{70400},
                                     2 * TBurstFramer::kMaxSymbols}) {
        Stream s(length + 200);
        s.level(100, 100 + length, -32768, -32768);
        s.level(100 + length / 3, 101 + length / 3, 4096, 4096); // one weak sample
        s.mark(100, 0x2u);
        s.mark(100 + length, 0x4u);
        std::vector<TBurstRecord> byKernel[3];
        for (std::size_t k = 0; k < 3; ++k) {
            TBurstMarkScanner::useKernel(kKernels[k]);
            byKernel[k] = frameAll(Marks::DirectWayE3, s, 1 << 20);
            ASSERT_EQ(byKernel[k].size(), 1u) << length;
        }
        for (const auto& found : byKernel) {
            EXPECT_EQ(found[0].count, length);
            EXPECT_EQ(found[0].peakDbfs, byKernel[2][0].peakDbfs) << length; // the plain words' figures
            EXPECT_EQ(found[0].meanDbfs, byKernel[2][0].meanDbfs) << length;
            EXPECT_NEAR(found[0].peakDbfs, fullScale, 1e-9) << length;
            EXPECT_NEAR(found[0].meanDbfs, fullScale, 10 * std::log10(1.0 + 1.0 / static_cast<double>(length))) << length;
        }
    }
    TBurstMarkScanner::useKernel(Kernel::Best);
}

QJsonObject readJson(const QByteArray& bytes) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString() << "\n" << bytes.right(200).toStdString();
    return doc.object();
}

std::string problems(const QString& metaFile) {
    return test::sigmfRecordingProblems(metaFile).join(QLatin1Char('\n')).toStdString();
}

TSigmfInfo info() {
    TSigmfInfo i;
    i.sampleRateHz = 2e6;
    i.symbolRateHz = 1e6;
    i.frequencyHz = 990e6;
    i.start = QDateTime::currentDateTimeUtc();
    i.hardware = QStringLiteral("ARDYN-E3 serial 1001");
    i.recorder = QStringLiteral("ardyn-console test");
    return i;
}

// A recording as the writer thread makes it: each buffer goes to the data
// file, then to the sidecar; a loss of the board's stream is said before
// the buffer after it.
struct Recording {
    QFile data;
    TSigmfRecording sidecar;
    Recording(const QString& file, const TSigmfInfo& meta, std::optional<Marks> marks,
              std::optional<TBurstCollector::Setup> measure = std::nullopt)
        : data(file), sidecar(file, meta, marks, QStringLiteral("DirectWay ch1"), measure) {
        EXPECT_TRUE(data.open(QIODevice::WriteOnly));
        EXPECT_TRUE(sidecar.begin());
    }
    // Samples [from, to) of the board's stream reach the file.
    void write(const std::vector<std::uint32_t>& words, std::size_t from, std::size_t to) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(words.data() + from);
        data.write(reinterpret_cast<const char*>(bytes), static_cast<qint64>(4 * (to - from)));
        data.flush();
        sidecar.written(bytes, 4 * (to - from));
    }
    void lose(std::size_t samples) { sidecar.gap(4 * samples); }
    QJsonObject finish(bool complete = true) {
        data.close();
        EXPECT_TRUE(sidecar.finish(complete));
        return readJson(fileBytes(sidecar.metaFile()));
    }
    static QByteArray fileBytes(const QString& name) {
        QFile f(name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

// A reader finds the data as the sidecar's name says: <base>.sigmf-data
// beside <base>.sigmf-meta (no core:dataset, as the standard wants of a
// SigMF recording), any other name through core:dataset.
TEST(SigmfRecording, TheSidecarIsNamedAsReadersLookForIt) {
    struct Row {
        const char* data;
        const char* meta;
        const char* dataset; // empty: none
    };
    const Row rows[] = {
        {"/d/rec_ch1.sigmf-data", "/d/rec_ch1.sigmf-meta", ""},
        {"/d/rec_ch1.bin", "/d/rec_ch1.bin.sigmf-meta", "rec_ch1.bin"},
        {"/d/rec", "/d/rec.sigmf-meta", "rec"},
        {"/d/rec.sigmf-data.bin", "/d/rec.sigmf-data.bin.sigmf-meta", "rec.sigmf-data.bin"},
        {"/d/rec.SIGMF-DATA", "/d/rec.SIGMF-DATA.sigmf-meta", "rec.SIGMF-DATA"},
        {"/d/.sigmf-data", "/d/.sigmf-data.sigmf-meta", ".sigmf-data"}, // no base name to pair with
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.data);
        EXPECT_EQ(sigmfMetaFileName(QString::fromLatin1(r.data)), QString::fromLatin1(r.meta));
        EXPECT_EQ(sigmfDatasetName(QString::fromLatin1(r.data)), QString::fromLatin1(r.dataset));
    }
    test::TempDir dir;
    for (const char* name : {"pair.sigmf-data", "own.iq"}) {
        SCOPED_TRACE(name);
        Recording rec(dir.file(QString::fromLatin1(name)), info(), Marks::DirectWay);
        rec.write(test::qpskStream(4096, {{100, 500}}), 0, 4096);
        const QJsonObject meta = rec.finish();
        EXPECT_EQ(rec.sidecar.metaFile(), sigmfMetaFileName(dir.file(QString::fromLatin1(name))));
        EXPECT_EQ(meta.value(QStringLiteral("global")).toObject().contains(QStringLiteral("core:dataset")),
                  QByteArray(name) == "own.iq");
        EXPECT_EQ(problems(rec.sidecar.metaFile()), "");
    }
}

// What a reader finds in the sidecar: valid from the start, the checkpoints'
// annotations while the recording runs (a crash keeps them), and at the end
// every burst in order and the data's SHA-512. The board's first buffers
// were lost here: the first segment says so at once, in place.
TEST(SigmfRecording, ValidFromTheStartAtEachCheckpointAndAtTheEnd) {
    test::TempDir dir;
    const QString data = dir.file(QStringLiteral("rec.bin"));
    const TSigmfInfo meta0 = info();
    Recording rec(data, meta0, Marks::CorrelatorStart);
    TSigmfRecording& sidecar = rec.sidecar;
    QJsonObject meta = readJson(dir.read(QStringLiteral("rec.bin.sigmf-meta")));
    EXPECT_EQ(problems(sidecar.metaFile()), "");
    EXPECT_TRUE(meta.value(QStringLiteral("annotations")).toArray().isEmpty());
    const QJsonObject global = meta.value(QStringLiteral("global")).toObject();
    EXPECT_EQ(global.value(QStringLiteral("core:dataset")).toString(), QStringLiteral("rec.bin"));
    EXPECT_FALSE(global.contains(QStringLiteral("core:sha512")));
    EXPECT_EQ(global.value(QStringLiteral("core:extensions")).toArray().at(0).toObject().value(QStringLiteral("name")).toString(),
              QStringLiteral("ardyn"));

    Stream s(32768);
    for (std::size_t at = 10; at < s.words.size(); at += 2000)
        s.mark(at, 0x10u);
    rec.lose(1000); // before any sample reached the file
    rec.write(s.words, 0, s.words.size());
    std::this_thread::sleep_for(TSigmfRecording::kCheckpoint + std::chrono::milliseconds(100));
    rec.write(s.words, 0, s.words.size()); // a checkpoint: the bursts closed so far are in the sidecar
    EXPECT_EQ(problems(sidecar.metaFile()), "");
    meta = readJson(dir.read(QStringLiteral("rec.bin.sigmf-meta")));
    const QJsonArray early = meta.value(QStringLiteral("annotations")).toArray();
    EXPECT_GE(early.size(), 17);
    EXPECT_EQ(early.at(0).toObject().value(QStringLiteral("core:sample_start")).toInteger(), 10);
    const QJsonArray captures = meta.value(QStringLiteral("captures")).toArray();
    ASSERT_EQ(captures.size(), 1);
    EXPECT_EQ(captures.at(0).toObject().value(QStringLiteral("core:sample_start")).toInteger(-1), 0);
    EXPECT_EQ(captures.at(0).toObject().value(QStringLiteral("core:global_index")).toInteger(), 1000);
    EXPECT_EQ(captures.at(0).toObject().value(QStringLiteral("core:datetime")).toString(),
              sigmfDatetime(meta0.start, 1000, meta0.sampleRateHz));

    rec.write(s.words, 0, s.words.size());
    meta = rec.finish();
    EXPECT_EQ(problems(sidecar.metaFile()), "");
    const QJsonArray all = meta.value(QStringLiteral("annotations")).toArray();
    ASSERT_EQ(all.size(), 3 * 17); // marks at 10, 2010, ... 32010 in each of three buffers
    for (const QJsonValue& v : all) {
        const QJsonObject a = v.toObject();
        EXPECT_EQ(a.value(QStringLiteral("core:label")).toString(), QStringLiteral("DirectWay ch1"));
        EXPECT_TRUE(a.contains(QStringLiteral("ardyn:mean_dbfs")));
    }
    EXPECT_EQ(all.at(17).toObject().value(QStringLiteral("core:sample_start")).toInteger(), 32768 + 10);
    // The last burst ran into the end of the recording.
    EXPECT_EQ(all.at(50).toObject().value(QStringLiteral("ardyn:cut")).toString(), QStringLiteral("end"));
    EXPECT_FALSE(all.at(49).toObject().contains(QStringLiteral("ardyn:cut")));
    EXPECT_TRUE(meta.value(QStringLiteral("global")).toObject().contains(QStringLiteral("core:sha512")));
    EXPECT_FALSE(QFileInfo::exists(dir.file(QStringLiteral("rec.bin.sigmf-meta.tmp"))));
}

// Every kind of sidecar the recordings write is valid SigMF bound to its
// data, and its description says what its samples carry: I/Q 8 bit has no
// burst marks, so it neither speaks of them nor declares the extension.
TEST(SigmfRecording, EveryKindOfSidecarIsValidAndSaysWhatItsSamplesCarry) {
    struct Row {
        const char* name;
        bool sixteenBit;
        std::optional<Marks> marks;
        bool measured;
        bool complete;
        std::size_t lost;  // samples lost in the middle
        const char* says;  // in the description
        const char* never; // not in it
    };
    const Row rows[] = {
        {"mch.bin", true, Marks::CorrelatorStart, false, true, 0, "bit 4 of I on a burst start", "no burst marks"},
        {"dw.sigmf-data", true, Marks::DirectWay, true, true, 0, "ardyn:cut", "no burst marks"},
        {"e3.iq", true, Marks::DirectWayE3, true, true, 3000, "core:freq_lower_edge", "no burst marks"},
        {"iq8.sigmf-data", false, std::nullopt, false, true, 0, "no burst marks", "burst start"},
        {"iq8gap.bin", false, std::nullopt, false, true, 2048, "core:global_index", "bits 1 and 2"},
        {"failed.bin", true, Marks::DirectWay, false, false, 0, "Bit 0 of I", "no burst marks"},
        {"empty.sigmf-data", true, Marks::DirectWay, true, true, 0, "ardyn:peak_dbfs", "no burst marks"},
    };
    test::TempDir dir;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TSigmfInfo meta = info();
        meta.sixteenBit = r.sixteenBit;
        std::optional<TBurstCollector::Setup> measure;
        if (r.measured)
            measure = TSigmfRecording::measureSetup(*r.marks, stQPSK, meta.symbolRateHz);
        Recording rec(dir.file(QString::fromLatin1(r.name)), meta, r.marks, measure);
        if (QByteArray(r.name).startsWith("empty")) {
        } else if (r.sixteenBit) {
            const test::IqMarks marks = r.marks == Marks::DirectWayE3 ? test::IqMarks{0x2u, 0x4u} : test::IqMarks{};
            const auto words = test::qpskStream(20000, {{100, 900}, {3000, 900}, {6000, 900}, {9000, 3000}}, marks);
            rec.write(words, 0, 5000);
            if (r.lost) {
                rec.lose(r.lost);
                rec.write(words, 5000 + r.lost, words.size());
            } else {
                rec.write(words, 5000, words.size());
            }
        } else {
            const std::vector<std::uint32_t> bytes(4000, 0x01010101u); // two samples a word
            rec.write(bytes, 0, 2000);
            if (r.lost)
                rec.lose(r.lost); // samples of two bytes: half as many words
            rec.write(bytes, 2000, 4000);
        }
        const QJsonObject doc = rec.finish(r.complete);
        EXPECT_EQ(problems(rec.sidecar.metaFile()), "");
        const QJsonObject global = doc.value(QStringLiteral("global")).toObject();
        EXPECT_EQ(global.value(QStringLiteral("core:datatype")).toString(), QLatin1String(r.sixteenBit ? "ci16_le" : "ci8"));
        EXPECT_EQ(global.contains(QStringLiteral("core:extensions")), r.marks.has_value());
        EXPECT_EQ(global.contains(QStringLiteral("core:sha512")), r.complete);
        const QString description = global.value(QStringLiteral("core:description")).toString();
        EXPECT_TRUE(description.contains(QLatin1String(r.says))) << description.toStdString();
        EXPECT_FALSE(description.contains(QLatin1String(r.never))) << description.toStdString();
        EXPECT_EQ(doc.value(QStringLiteral("captures")).toArray().size(), r.lost ? 2 : 1);
    }
}

// A loss of the board's stream: a new capture segment at the file's next
// sample, placed in the board's sample count and in time; the burst the
// loss cut ends there, flagged and unmeasured; a burst whose start was lost
// is annotated with what the file has of it, flagged cut at its start, not
// as if it began after the loss; no annotation crosses the segment's start.
TEST(SigmfRecording, ALossStartsACaptureSegmentAndCutsTheBurstItCrosses) {
    test::TempDir dir;
    const TSigmfInfo meta = info();
    Recording rec(dir.file(QStringLiteral("gap.sigmf-data")), meta, Marks::DirectWay,
                  TSigmfRecording::measureSetup(Marks::DirectWay, stQPSK, meta.symbolRateHz));
    // The board's stream: samples [1200, 6000) never reach the file.
    const auto words = test::qpskStream(9000, {{100, 300}, {1000, 400}, {5000, 600}, {7000, 300}, {8500, 300}});
    rec.write(words, 0, 1200);
    rec.lose(4800);
    rec.write(words, 6000, 9000);
    const QJsonObject doc = rec.finish();
    EXPECT_EQ(problems(rec.sidecar.metaFile()), "");
    const QJsonArray captures = doc.value(QStringLiteral("captures")).toArray();
    ASSERT_EQ(captures.size(), 2);
    const QJsonObject second = captures.at(1).toObject();
    EXPECT_EQ(second.value(QStringLiteral("core:sample_start")).toInteger(), 1200);
    EXPECT_EQ(second.value(QStringLiteral("core:global_index")).toInteger(), 6000);
    EXPECT_EQ(second.value(QStringLiteral("core:frequency")).toDouble(), 990e6);
    EXPECT_EQ(second.value(QStringLiteral("core:datetime")).toString(), sigmfDatetime(meta.start, 6000, 2e6));
    EXPECT_EQ(sigmfDatetime(QDateTime::fromMSecsSinceEpoch(1'700'000'000'123, Qt::UTC), 6000, 2e6),
              QStringLiteral("2023-11-14T22:13:20.126000Z"));

    struct Expected {
        qint64 start, count;
        const char* cut; // "": whole
        int symbols;     // 0: not measured
    };
    const Expected expected[] = {
        {100, 600, "", 300},     // whole before the loss
        {1000, 200, "end", 0},   // cut by the loss
        {1200, 200, "start", 0}, // 5000 of the board's: its start lost, its end (6200) after the loss
        {2200, 600, "", 300},    // 7000 of the board's, whole after it
        {3700, 500, "end", 0},   // cut by the recording's end
    };
    const QJsonArray annotations = doc.value(QStringLiteral("annotations")).toArray();
    ASSERT_EQ(annotations.size(), std::size(expected));
    for (qsizetype i = 0; i < annotations.size(); ++i) {
        SCOPED_TRACE(i);
        const QJsonObject a = annotations.at(i).toObject();
        const Expected& e = expected[i];
        const qint64 start = a.value(QStringLiteral("core:sample_start")).toInteger();
        const qint64 count = a.value(QStringLiteral("core:sample_count")).toInteger();
        EXPECT_EQ(start, e.start);
        EXPECT_EQ(count, e.count);
        EXPECT_FALSE(start < 1200 && start + count > 1200); // crosses the segment's start
        EXPECT_EQ(a.value(QStringLiteral("ardyn:cut")).toString(), QLatin1String(e.cut));
        EXPECT_EQ(a.value(QStringLiteral("ardyn:symbols")).toInt(), e.symbols);
        EXPECT_EQ(a.contains(QStringLiteral("ardyn:mer_db")), e.symbols > 0);
    }
}

// A station losing buffers for days: the segments reach the sidecar in
// place, each checkpoint (here when a megabyte waits) a whole document with
// every segment so far; a room that fills has the document written anew
// with more, and the final one keeps no blank room.
TEST(SigmfRecording, ManyLossesKeepEveryCheckpointWholeAndTheirSegmentsInIt) {
    test::TempDir dir;
    const TSigmfInfo meta = info();
    Recording rec(dir.file(QStringLiteral("lossy.bin")), meta, Marks::DirectWay);
    const auto buffer = test::qpskStream(256, {{10, 50}});
    constexpr int kBuffers = 12000;
    int checkedAt = 0;
    for (int i = 0; i < kBuffers; ++i) {
        rec.write(buffer, 0, buffer.size());
        rec.lose(1024);
        if (i == kBuffers / 2 || i == kBuffers - 1) {
            // What a crash now would leave.
            ASSERT_EQ(problems(rec.sidecar.metaFile()), "") << i;
            const QJsonObject doc = readJson(Recording::fileBytes(rec.sidecar.metaFile()));
            const qsizetype segments = doc.value(QStringLiteral("captures")).toArray().size();
            const qsizetype annotations = doc.value(QStringLiteral("annotations")).toArray().size();
            EXPECT_GT(segments, checkedAt + 1000) << i; // more than the first room's
            EXPECT_LE(segments, i + 2); // the first and one a loss
            // Each segment came with its buffer's annotation.
            EXPECT_NEAR(static_cast<double>(annotations), static_cast<double>(segments), 1.0);
            checkedAt = static_cast<int>(segments);
        }
    }
    const QJsonObject doc = rec.finish();
    EXPECT_EQ(problems(rec.sidecar.metaFile()), "");
    const QJsonArray captures = doc.value(QStringLiteral("captures")).toArray();
    ASSERT_EQ(captures.size(), kBuffers + 1); // the last loss has no data after it
    for (qsizetype i = 0; i < captures.size(); i += 997) {
        const QJsonObject c = captures.at(i).toObject();
        EXPECT_EQ(c.value(QStringLiteral("core:sample_start")).toInteger(), 256 * i);
        EXPECT_EQ(c.value(QStringLiteral("core:global_index")).toInteger(), (256 + 1024) * i);
        EXPECT_EQ(c.value(QStringLiteral("core:datetime")).toString(),
                  sigmfDatetime(meta.start, static_cast<std::uint64_t>((256 + 1024) * i), meta.sampleRateHz));
    }
    EXPECT_EQ(doc.value(QStringLiteral("annotations")).toArray().size(), kBuffers);
    EXPECT_FALSE(Recording::fileBytes(rec.sidecar.metaFile()).contains("        \n")); // no room left
}

// A whole burst carries the burst list's measures and its band; its offset
// shows as 0 where it rounds to nothing (never -0.0); the burst the end of
// the recording cut is flagged and carries none.
TEST(SigmfRecording, WholeBurstsMeasuredWithTheirBandCutOnesFlagged) {
    test::TempDir dir;
    TSigmfInfo meta = info();
    meta.sampleRateHz = 200e3;
    meta.symbolRateHz = 100e3;
    meta.frequencyHz = 1010e6;
    Recording rec(dir.file(QStringLiteral("m.sigmf-data")), meta, Marks::DirectWay,
                  TSigmfRecording::measureSetup(Marks::DirectWay, stQPSK, meta.symbolRateHz));
    // A turn of -1e-6 rad a symbol: -0.016 Hz at 100 kBd.
    const auto words = test::qpskStream(6000, {{100, 1000, -1e-6}, {4000, 1500}});
    rec.write(words, 0, words.size());
    rec.finish();
    const QByteArray text = Recording::fileBytes(rec.sidecar.metaFile());
    EXPECT_EQ(problems(rec.sidecar.metaFile()), "");
    const QJsonObject doc = readJson(text);
    EXPECT_EQ(doc.value(QStringLiteral("global")).toObject().value(QStringLiteral("core:extensions")).toArray().at(0)
                  .toObject().value(QStringLiteral("version")).toString(),
              QStringLiteral("1.2.0"));
    const QJsonArray annotations = doc.value(QStringLiteral("annotations")).toArray();
    ASSERT_EQ(annotations.size(), 2);
    const QJsonObject whole = annotations.at(0).toObject();
    const QJsonObject cut = annotations.at(1).toObject();
    for (const QJsonObject& a : {whole, cut}) {
        // Carrier +- half of 1.35 x 100 kBd.
        EXPECT_EQ(a.value(QStringLiteral("core:freq_lower_edge")).toDouble(), 1010e6 - 67500);
        EXPECT_EQ(a.value(QStringLiteral("core:freq_upper_edge")).toDouble(), 1010e6 + 67500);
    }
    EXPECT_EQ(whole.value(QStringLiteral("ardyn:symbols")).toInt(), 1000);
    EXPECT_GT(whole.value(QStringLiteral("ardyn:mer_db")).toDouble(), 30);
    EXPECT_TRUE(text.contains("\"ardyn:offset_hz\": 0}")) << text.right(400).toStdString();
    EXPECT_FALSE(whole.contains(QStringLiteral("ardyn:cut")));
    EXPECT_EQ(cut.value(QStringLiteral("ardyn:cut")).toString(), QStringLiteral("end"));
    EXPECT_EQ(cut.value(QStringLiteral("core:sample_count")).toInteger(), 2000);
    for (const char* key : {"ardyn:symbols", "ardyn:power_dbfs", "ardyn:mer_db", "ardyn:offset_hz"})
        EXPECT_FALSE(cut.contains(QLatin1String(key))) << key;
}

} // namespace
} // namespace ardyn
