// The burst marks of an IQ 16-bit stream as annotations: where each scheme
// puts its marks, bursts cut between buffers at any byte, their power; and
// the sidecar that carries them: valid at every checkpoint, replaced whole
// at the end with the data's hash, empty recordings included.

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

// A stream of n samples of amplitude `level` (I only), with marks set.
struct Stream {
    std::vector<std::uint32_t> words;
    explicit Stream(std::size_t n, std::int16_t level = 1024)
        : words(n, static_cast<std::uint32_t>(static_cast<std::uint16_t>(level) & 0xFFE0u)) {}
    void mark(std::size_t at, std::uint32_t bits) { words[at] |= bits; }
    void level(std::size_t from, std::size_t to, std::int16_t value) {
        for (std::size_t i = from; i < to; ++i)
            words[i] = (words[i] & 0xFFFF001Fu) | (static_cast<std::uint16_t>(value) & 0xFFE0u);
    }
    const std::uint8_t* bytes() const { return reinterpret_cast<const std::uint8_t*>(words.data()); }
    std::size_t size() const { return words.size() * 4; }
};

using Kernel = TBurstMarkScanner::Kernel;
constexpr Kernel kKernels[] = {Kernel::Best, Kernel::Vector128, Kernel::Scalar};

std::vector<TMarkedBurst> scanAll(Marks marks, const Stream& s, std::size_t piece) {
    TBurstMarkScanner scanner(marks);
    std::vector<TMarkedBurst> found;
    for (std::size_t at = 0; at < s.size(); at += piece)
        scanner.scan(s.bytes() + at, std::min(piece, s.size() - at), [&](const TMarkedBurst& b) { found.push_back(b); });
    if (auto last = scanner.finish())
        found.push_back(*last);
    return found;
}

TEST(BurstMarkScanner, EachSchemeFindsItsBurstsWhereverTheBuffersAreCut) {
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
        for (const auto& [at, length] : {std::pair<std::size_t, std::size_t>{100, 300}, {1000, 500}, {5000, 0}}) {
            s.mark(at, r.start);
            if (r.end && length)
                s.mark(at + length, r.end);
        }
        s.mark(7, 0x1u); // the symbol-timed mark of I is no burst mark
        for (const std::size_t piece : {std::size_t{131072}, std::size_t{4}, std::size_t{7}, std::size_t{1001}})
        for (const Kernel kernel : kKernels) {
            SCOPED_TRACE(testing::Message() << "scheme " << static_cast<int>(r.marks) << " piece " << piece
                                            << " kernel " << static_cast<int>(kernel));
            TBurstMarkScanner::useKernel(kernel);
            const auto found = scanAll(r.marks, s, piece);
            ASSERT_EQ(found.size(), 3u);
            EXPECT_EQ(found[0].start, 100u);
            EXPECT_EQ(found[1].start, 1000u);
            EXPECT_EQ(found[2].start, 5000u);
            // Without an end mark a burst runs to the next start.
            EXPECT_EQ(found[0].count, r.end ? 300u : 900u);
            EXPECT_EQ(found[1].count, r.end ? 500u : 4000u);
            EXPECT_EQ(found[2].count, 5000u); // cut by the end
            EXPECT_EQ(found[0].ended, r.end != 0);
            EXPECT_FALSE(found[2].ended);
        }
    }
    TBurstMarkScanner::useKernel(Kernel::Best);
}

// The power is estimated from the first 8 samples of every 64: a burst's
// level exactly, its peak where a sampled sample has it; every kernel gives
// the same figures on a random stream full of marks.
TEST(BurstMarkScanner, PowerOfABurstInDbfs) {
    Stream s(4000, 0);
    s.mark(0, 0x2u); // an E3 DirectWay burst: 1000 samples at 16384, a peak at 32736 on sample 512
    s.level(0, 1000, 16384);
    s.level(512, 513, 32736);
    s.mark(1000, 0x4u);
    const auto found = scanAll(Marks::DirectWayE3, s, 131072);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_NEAR(found[0].peakDbfs, 20 * std::log10(32736.0 / 32768), 0.01);
    EXPECT_NEAR(found[0].meanDbfs, -6.02, 0.1);
    EXPECT_EQ(found[0].count, 1000u);

    std::vector<std::uint32_t> random(50000);
    std::uint32_t x = 12345;
    for (std::uint32_t& w : random) {
        x = x * 1664525u + 1013904223u;
        w = x & (x % 97 == 0 ? 0xFFFFFFFFu : 0xFFE0FFE0u); // a mark on about one word in 97
    }
    Stream r(0);
    r.words = random;
    TBurstMarkScanner::useKernel(Kernel::Scalar);
    const auto expected = scanAll(Marks::DirectWay, r, 65536);
    ASSERT_GT(expected.size(), 100u);
    for (const Kernel kernel : {Kernel::Best, Kernel::Vector128}) {
        TBurstMarkScanner::useKernel(kernel);
        const auto got = scanAll(Marks::DirectWay, r, 65536);
        ASSERT_EQ(got.size(), expected.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            ASSERT_EQ(got[i].start, expected[i].start) << i;
            ASSERT_EQ(got[i].count, expected[i].count) << i;
            ASSERT_EQ(got[i].peakDbfs, expected[i].peakDbfs) << i;
            ASSERT_EQ(got[i].meanDbfs, expected[i].meanDbfs) << i;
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
    for (std::size_t at = 10; at < s.words.size(); at += 2000)
        s.mark(at, 0x10u);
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
    ASSERT_EQ(all.size(), 3 * 17); // marks at 10, 2010, ... 32010 in each of three buffers
    qint64 previous = -1;
    for (const QJsonValue& v : all) {
        const QJsonObject a = v.toObject();
        const qint64 start = a.value(QStringLiteral("core:sample_start")).toInteger();
        EXPECT_GT(start, previous);
        previous = start;
        EXPECT_EQ(a.value(QStringLiteral("core:label")).toString(), QStringLiteral("MCH ch1"));
        EXPECT_TRUE(a.contains(QStringLiteral("ardyn:mean_dbfs")));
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
