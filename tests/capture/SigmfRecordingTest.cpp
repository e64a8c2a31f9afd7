// The burst framing of an IQ 16-bit stream as the sidecar's annotations
// take it: where each scheme puts its marks, bursts cut between buffers at
// any byte and by the stream's end, their power through every kernel; and
// the sidecar that carries them: valid at every checkpoint, replaced whole
// at the end with the data's hash, empty recordings included.

#include "capture/BurstFramer.h"
#include "capture/BurstMarkScanner.h"
#include "capture/SigmfRecording.h"
#include "support/TempDir.h"

#include <QCryptographicHash>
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

using Marks = TBurstMarkScanner::Marks;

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

TSigmfInfo info() {
    TSigmfInfo i;
    i.sampleRateHz = 2e6;
    i.frequencyHz = 990e6;
    i.start = QDateTime::currentDateTimeUtc();
    i.hardware = QStringLiteral("ARDYN-E3 serial 1001");
    i.recorder = QStringLiteral("ardyn-console test");
    return i;
}

// What a reader finds in the sidecar: valid from the start, the checkpoints'
// annotations while the recording runs (a crash keeps them), and at the end
// every burst in order and the data's SHA-512.
TEST(SigmfRecording, ValidFromTheStartAtEachCheckpointAndAtTheEnd) {
    test::TempDir dir;
    const QString data = dir.file(QStringLiteral("rec.bin"));
    TSigmfRecording sidecar(data, info(), Marks::CorrelatorStart, QStringLiteral("MCH ch1"));
    ASSERT_TRUE(sidecar.begin());
    QJsonObject meta = readJson(dir.read(QStringLiteral("rec.bin.sigmf-meta")));
    EXPECT_TRUE(meta.value(QStringLiteral("annotations")).toArray().isEmpty());
    const QJsonObject global = meta.value(QStringLiteral("global")).toObject();
    EXPECT_EQ(global.value(QStringLiteral("core:dataset")).toString(), QStringLiteral("rec.bin"));
    EXPECT_FALSE(global.contains(QStringLiteral("core:sha512")));
    EXPECT_EQ(global.value(QStringLiteral("core:extensions")).toArray().at(0).toObject().value(QStringLiteral("name")).toString(),
              QStringLiteral("ardyn"));

    Stream s(32768);
    for (std::size_t at = 10; at < s.words.size(); at += 2000) {
        s.level(at, std::min(s.words.size(), at + 1600), 8192, 8192);
        s.mark(at, 0x10u);
    }
    QCryptographicHash hash(QCryptographicHash::Sha512);
    const auto write = [&] {
        sidecar.written(s.bytes(), s.size());
        hash.addData(QByteArrayView(reinterpret_cast<const char*>(s.bytes()), static_cast<qsizetype>(s.size())));
    };
    write();
    std::this_thread::sleep_for(TSigmfRecording::kCheckpoint + std::chrono::milliseconds(100));
    write(); // a checkpoint: the bursts closed so far are in the sidecar
    meta = readJson(dir.read(QStringLiteral("rec.bin.sigmf-meta")));
    const QJsonArray early = meta.value(QStringLiteral("annotations")).toArray();
    EXPECT_GE(early.size(), 17);
    EXPECT_EQ(early.at(0).toObject().value(QStringLiteral("core:sample_start")).toInteger(), 10);

    write();
    ASSERT_TRUE(sidecar.finish(true));
    meta = readJson(dir.read(QStringLiteral("rec.bin.sigmf-meta")));
    const QJsonArray all = meta.value(QStringLiteral("annotations")).toArray();
    ASSERT_EQ(all.size(), 3 * 17); // marks at 10, 2010, ... 32010 in each of three buffers (the last cut by the end)
    qint64 previous = -1;
    for (const QJsonValue& v : all) {
        const QJsonObject a = v.toObject();
        const qint64 start = a.value(QStringLiteral("core:sample_start")).toInteger();
        EXPECT_GT(start, previous);
        previous = start;
        EXPECT_EQ(a.value(QStringLiteral("core:label")).toString(), QStringLiteral("MCH ch1"));
        EXPECT_TRUE(a.contains(QStringLiteral("ardyn:mean_dbfs")));
        // Each burst its own length, to where its power falls: 1600 samples,
        // but the one at the buffer's end, whose level stops there.
        EXPECT_EQ(a.value(QStringLiteral("core:sample_count")).toInteger(), start % 32768 == 32010 ? 758 : 1600) << start;
    }
    EXPECT_EQ(all.at(17).toObject().value(QStringLiteral("core:sample_start")).toInteger(), 32768 + 10);
    EXPECT_EQ(meta.value(QStringLiteral("global")).toObject().value(QStringLiteral("core:sha512")).toString(),
              QString::fromLatin1(hash.result().toHex()));
    EXPECT_FALSE(QFileInfo::exists(dir.file(QStringLiteral("rec.bin.sigmf-meta.tmp"))));
}

TEST(SigmfRecording, EmptyAndFailedRecordings) {
    test::TempDir dir;
    {
        // Nothing recorded: no annotation, the hash of no data.
        TSigmfRecording sidecar(dir.file(QStringLiteral("empty.bin")), info(), Marks::DirectWay, QStringLiteral("DirectWay ch2"));
        ASSERT_TRUE(sidecar.begin());
        ASSERT_TRUE(sidecar.finish(true));
        const QJsonObject meta = readJson(dir.read(QStringLiteral("empty.bin.sigmf-meta")));
        EXPECT_TRUE(meta.value(QStringLiteral("annotations")).toArray().isEmpty());
        EXPECT_EQ(meta.value(QStringLiteral("global")).toObject().value(QStringLiteral("core:sha512")).toString(),
                  QString::fromLatin1(QCryptographicHash::hash({}, QCryptographicHash::Sha512).toHex()));
    }
    {
        // A write that failed: the sidecar keeps the bursts but claims no hash.
        Stream s(4096);
        s.level(100, 200, 8192, 8192);
        s.mark(100, 0x10u << 16);
        s.mark(200, 0x1u << 16);
        TSigmfRecording sidecar(dir.file(QStringLiteral("cut.bin")), info(), Marks::DirectWay, QStringLiteral("DirectWay ch2"));
        ASSERT_TRUE(sidecar.begin());
        sidecar.written(s.bytes(), s.size());
        ASSERT_TRUE(sidecar.finish(false));
        const QJsonObject meta = readJson(dir.read(QStringLiteral("cut.bin.sigmf-meta")));
        ASSERT_EQ(meta.value(QStringLiteral("annotations")).toArray().size(), 1);
        EXPECT_EQ(meta.value(QStringLiteral("annotations")).toArray().at(0).toObject().value(QStringLiteral("core:sample_count")).toInteger(), 100);
        EXPECT_FALSE(meta.value(QStringLiteral("global")).toObject().contains(QStringLiteral("core:sha512")));
    }
    // IQ 8 bit: no burst marks, so no extension is declared.
    TSigmfInfo eight = info();
    eight.sixteenBit = false;
    TSigmfRecording sidecar(dir.file(QStringLiteral("iq8.bin")), eight, std::nullopt, QString());
    ASSERT_TRUE(sidecar.begin());
    ASSERT_TRUE(sidecar.finish(true));
    const QJsonObject global = readJson(dir.read(QStringLiteral("iq8.bin.sigmf-meta"))).value(QStringLiteral("global")).toObject();
    EXPECT_EQ(global.value(QStringLiteral("core:datatype")).toString(), QStringLiteral("ci8"));
    EXPECT_FALSE(global.contains(QStringLiteral("core:extensions")));
}

} // namespace
} // namespace ardyn
