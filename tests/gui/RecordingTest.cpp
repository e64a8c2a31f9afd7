// Recording from the recording page against the simulator: what the files,
// shared memory and network receive is checked against the simulator's
// counter content (every byte the board sent, in order, nothing torn), the
// software test pattern, the delayed write, the refusals and failures.

#include "ConsoleFixture.h"
#include "CounterContent.h"

#include "capture/DMDRWThreadUnit.h"
#include "capture/IQRWThreadUnit.h"
#include "capture/NetworkManager.h"
#include "capture/RecordingControl.h"
#include "core/SimConfig.h"
#include "support/FaultFs.h"
#include "support/QtPrinters.h"
#include "support/SigmfCheck.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTcpServer>

#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>

namespace ardyn::test {
namespace {

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// IQ buffers of a recording in per-channel mode without the ADC format.
constexpr int kIqBuffer = 131072;

class RecordingTest : public ConsoleFixture {
protected:
    void open(const std::string& simConfig = "content = counter\nmax_buffers_per_second = 400\n",
              const char* mode = "tdma", const QByteArray& settings = {}) {
        writeSettings("<Options><Language>1</Language></Options>" + settings);
        startConsole({QStringLiteral("-sn"), QStringLiteral("1001"), QStringLiteral("-m"), QString::fromLatin1(mode)},
                     simConfig);
        ASSERT_TRUE(waitForMainWindow());
        box.clear();
    }
    TArdynHWClass& hw() { return *main().ArdynHW(); }
    QComboBox* combo(const char* name) { return find<QComboBox>(main(), name); }
    void check(int channel, bool on) {
        auto* list = find<QListWidget>(main(), "clbSelectChannel");
        list->item(channel)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }
    void fileName(const QString& name) {
        auto* edit = find<QLineEdit>(main(), "edRecFileName");
        edit->setText(name);
        QTest::keyClick(edit, Qt::Key_Return);
    }
    void press(const char* button) { find<QPushButton>(main(), button)->click(); }
    // Tunes a channel's clock (its data rate).
    void clock(const QString& kHz) { enter("edFarawayBand", kHz); }
    bool waitRecorded(std::int64_t bytes, std::uint8_t channel = 0, int ms = 8000) {
        return QTest::qWaitFor([&] { return main().recording()->recordedSize(channel) >= bytes; }, ms);
    }
    // Channel 1 records I/Q 16 bit with a delayed write of 32 MiB (128 KiB
    // driver buffers) until 2 MiB are captured.
    void startDelayedWrite(const QString& name);
};

TEST_F(RecordingTest, PerChannelFileNames) {
    struct Row {
        const char* name;
        int channel;
        bool multi;
        const char* file;
    };
    const Row rows[] = {
        {"rec.bin", 0, true, "rec_ch1.bin"},       {"rec.bin", 2, true, "rec_ch3.bin"},
        {"rec", 0, true, "rec_ch1"},               {"/d.x/rec", 7, true, "/d.x/rec_ch8"},
        {"/a/b.tar.gz", 1, true, "/a/b.tar_ch2.gz"}, {"rec.bin", 3, false, "rec.bin"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(TRecordingControl::channelFileName(QString::fromLatin1(r.name), r.channel, r.multi),
                  QString::fromLatin1(r.file))
            << r.name;
}

// The event log counts lost buffers in the number's form.
TEST_F(RecordingTest, LostBuffersCountedInTheirForm) {
    const std::pair<std::uint64_t, const char*> rows[] = {{0, "0 buffers"}, {1, "1 buffer"}, {2, "2 buffers"}, {21, "21 buffers"}};
    for (const auto& [lost, text] : rows)
        EXPECT_EQ(TRecordingControl::lostBuffersCount(lost), QString::fromLatin1(text)) << lost;
}

// A fast IQ recording with one data channel per channel takes the large IQ
// buffers: a ring of 128 KiB buffers would last less than 50 ms.
TEST_F(RecordingTest, AFastIqRecordingTakesTheLargeRing) {
    struct Row {
        std::uint8_t format;
        double clockKHz;
        bool large;
    };
    const Row rows[] = {{2, 7600, true}, {2, 1400, true}, {2, 1200, false}, {2, 500, false},
                        {1, 7600, true}, {1, 2000, false}, {3, 7600, false}, {4, 7600, false}};
    for (const Row& r : rows)
        EXPECT_EQ(TRecordingControl::iqRingTooShort(r.format, r.clockKHz, 4), r.large)
            << int(r.format) << " at " << r.clockKHz;
    EXPECT_FALSE(TRecordingControl::iqRingTooShort(2, 7600, 32)); // a driver set up with longer rings
}

// An IQ 16-bit recording to a file holds exactly the board's buffers, back to
// back from a buffer's start, nothing lost; its SigMF metadata describes it.
TEST_F(RecordingTest, IqFileHoldsEveryBufferTheBoardSent) {
    open();
    clock(QStringLiteral("500"));
    check(0, true);
    combo("cbRecSource")->setCurrentIndex(2); // I/Q 16 bit
    fileName(dir.file(QStringLiteral("iq.bin")));
    press("bRecStart");
    ASSERT_TRUE(main().RecStarted) << box.texts().join('\n').toStdString();
    EXPECT_FALSE(find<QWidget>(main(), "cbRecSource")->isEnabled());
    ASSERT_TRUE(waitRecorded(2 << 20));
    press("bRecStop");
    EXPECT_FALSE(main().RecStarted);
    EXPECT_TRUE(find<QWidget>(main(), "cbRecSource")->isEnabled());
    const QByteArray data = dir.read(QStringLiteral("iq_ch1.bin"));
    EXPECT_GE(data.size(), 2 << 20);
    EXPECT_EQ(data.size() % kIqBuffer, 0); // whole buffers
    const std::int64_t start = counterStart(data, 1);
    EXPECT_EQ(start % (kIqBuffer / 8), 0); // from a buffer's start
    EXPECT_EQ(main().IQRWThreadObj->lost(), 0u);
    const QJsonObject meta = QJsonDocument::fromJson(dir.read(QStringLiteral("iq_ch1.bin.sigmf-meta"))).object();
    const QJsonObject global = meta.value(QStringLiteral("global")).toObject();
    EXPECT_EQ(global.value(QStringLiteral("core:datatype")).toString(), QStringLiteral("ci16_le"));
    EXPECT_EQ(global.value(QStringLiteral("core:sample_rate")).toDouble(), 1000000.0);
    EXPECT_TRUE(global.value(QStringLiteral("core:hw")).toString().contains(QStringLiteral("ARDYN-E3")));
    // A SigMF reader finds the data through core:dataset (the file keeps its name).
    EXPECT_EQ(global.value(QStringLiteral("core:version")).toString(), QStringLiteral("1.2.0"));
    EXPECT_EQ(global.value(QStringLiteral("core:dataset")).toString(), QStringLiteral("iq_ch1.bin"));
    EXPECT_EQ(global.value(QStringLiteral("core:num_channels")).toInt(), 1);
    const QJsonObject capture = meta.value(QStringLiteral("captures")).toArray().at(0).toObject();
    EXPECT_EQ(capture.value(QStringLiteral("core:sample_start")).toInt(-1), 0);
    EXPECT_TRUE(capture.value(QStringLiteral("core:datetime")).toString().endsWith(QLatin1Char('Z')));
    EXPECT_EQ(data.size() % 4, 0); // whole ci16 samples
    EXPECT_EQ(sigmfRecordingProblems(dir.file(QStringLiteral("iq_ch1.bin.sigmf-meta"))).join('\n').toStdString(), "");
    EXPECT_TRUE(box.texts().isEmpty()) << box.texts().join('\n').toStdString();
    EXPECT_TRUE(text("edRec").endsWith(QStringLiteral(", 0 lost")));
}

// The sidecar of a DirectWay IQ 16-bit recording against the scene, under
// the SigMF pair's names (dw_ch1.sigmf-data and dw_ch1.sigmf-meta, valid
// SigMF): the board's start marks in the recorded data (bit 1 of I on this
// ARDYN-E3) are each one annotation, starting there, in the carrier's band;
// each whole burst is the scene's 1600 symbols long (two samples a symbol) up
// to its end mark, and measured; the burst the stop cut is flagged; none
// crosses the start of a capture segment (where the ring lost buffers); the
// data's hash is the file's. A slow carrier, so the simulator makes the
// signal in time even under ThreadSanitizer (a buffer it cannot make is
// skipped, as a board's overrun would be).
TEST_F(RecordingTest, TheSidecarMarksEveryBurstOfTheScene) {
    open("[carrier.dwslow]\nfrequency_khz = 1010000\nsymbol_rate_khz = 200\nmodulation = QPSK\n"
         "esn0_db = 14\nbursts = true\nburst_period_symbols = 2000\nburst_length_symbols = 1600\n",
         "tdma-dw");
    enter("edCarrierFreq", QStringLiteral("1010000"));
    enter("edFarawayBand", QStringLiteral("200"));
    check(0, true);
    combo("cbRecSource")->setCurrentIndex(2); // I/Q 16 bit
    fileName(dir.file(QStringLiteral("dw.sigmf-data")));
    press("bRecStart");
    ASSERT_TRUE(main().RecStarted) << box.texts().join('\n').toStdString();
    ASSERT_TRUE(waitRecorded(1 << 20, 0, 20000));
    press("bRecStop");
    const QByteArray data = dir.read(QStringLiteral("dw_ch1.sigmf-data"));
    ASSERT_GE(data.size(), 1 << 20);
    const QString metaFile = dir.file(QStringLiteral("dw_ch1.sigmf-meta"));
    EXPECT_EQ(sigmfRecordingProblems(metaFile).join('\n').toStdString(), "");
    std::vector<qint64> startMarks;
    for (qsizetype at = 0; at + 4 <= data.size(); at += 4) {
        std::uint32_t w = 0;
        std::memcpy(&w, data.constData() + at, 4);
        if (w & 0x2u)
            startMarks.push_back(at / 4);
    }
    ASSERT_GE(startMarks.size(), 50u); // about 65 bursts a MiB
    const QJsonObject meta = QJsonDocument::fromJson(dir.read(QStringLiteral("dw_ch1.sigmf-meta"))).object();
    EXPECT_FALSE(meta.value(QStringLiteral("global")).toObject().contains(QStringLiteral("core:dataset")));
    std::vector<qint64> segmentStarts;
    for (const QJsonValue& c : meta.value(QStringLiteral("captures")).toArray())
        segmentStarts.push_back(c.toObject().value(QStringLiteral("core:sample_start")).toInteger());
    // A burst the data begins inside - at the recording's start, or after a
    // loss - has no start mark in the file: flagged cut at its start, from
    // the segment's first sample, without measures.
    QJsonArray annotations;
    for (const QJsonValue& v : meta.value(QStringLiteral("annotations")).toArray()) {
        const QJsonObject a = v.toObject();
        const QString cut = a.value(QStringLiteral("ardyn:cut")).toString();
        if (cut != QLatin1String("start") && cut != QLatin1String("both")) {
            annotations.append(a);
            continue;
        }
        const qint64 start = a.value(QStringLiteral("core:sample_start")).toInteger();
        EXPECT_NE(std::find(segmentStarts.begin(), segmentStarts.end(), start), segmentStarts.end()) << start;
        EXPECT_FALSE(a.contains(QStringLiteral("ardyn:mer_db"))) << start;
    }
    ASSERT_EQ(static_cast<std::size_t>(annotations.size()), startMarks.size());
    const qint64 samples = data.size() / 4;
    const double kSymbolDbfs = 20 * std::log10(25883.0 / 32768);
    // With the noise of Es/N0 14 dB, the symbols' mean power.
    const double kBurstDbfs = kSymbolDbfs + 10 * std::log10(1 + std::pow(10, -1.4));
    double meanSum = 0;
    int whole = 0;
    for (qsizetype i = 0; i < annotations.size(); ++i) {
        const QJsonObject a = annotations.at(i).toObject();
        const qint64 start = a.value(QStringLiteral("core:sample_start")).toInteger();
        const qint64 count = a.value(QStringLiteral("core:sample_count")).toInteger();
        const bool cut = a.contains(QStringLiteral("ardyn:cut"));
        EXPECT_LE(std::abs(start - startMarks[static_cast<std::size_t>(i)]), 1) << i;
        for (const qint64 s : segmentStarts)
            EXPECT_FALSE(start < s && start + count > s) << "burst " << i << " crosses the segment at " << s;
        // The carrier -+ half of 1.35 x 200 kBd.
        EXPECT_EQ(a.value(QStringLiteral("core:freq_lower_edge")).toDouble(), 1010e6 - 135000) << i;
        EXPECT_EQ(a.value(QStringLiteral("core:freq_upper_edge")).toDouble(), 1010e6 + 135000) << i;
        if (!cut) {
            EXPECT_NEAR(count, 2 * 1600, 2) << "burst " << i << " at " << start;
        } else {
            // Only the stop or a loss cuts a burst.
            const bool atTheEnd = start + count == samples;
            const bool atALoss = std::find(segmentStarts.begin(), segmentStarts.end(), start + count) != segmentStarts.end();
            EXPECT_TRUE(atTheEnd || atALoss) << "burst " << i << " at " << start;
            EXPECT_FALSE(a.contains(QStringLiteral("ardyn:symbols"))) << i;
        }
        EXPECT_EQ(a.value(QStringLiteral("core:label")).toString(), QStringLiteral("DirectWay ch1"));
        // The scene's demodulated symbols have an RMS of 25883 (-2.05 dBFS);
        // each burst's level is the mean over its own samples.
        if (!cut && count == 2 * 1600) {
            const double mean = a.value(QStringLiteral("ardyn:mean_dbfs")).toDouble();
            EXPECT_NEAR(mean, kSymbolDbfs, 1.0) << i;
            meanSum += mean;
            ++whole;
            EXPECT_TRUE(a.contains(QStringLiteral("ardyn:mer_db"))) << "every whole burst is measured: " << i;
        }
        // The burst list's measures of each whole burst: its length, the
        // scene's level and Es/N0, no offset left by the tracking.
        if (a.contains(QStringLiteral("ardyn:mer_db"))) {
            EXPECT_EQ(a.value(QStringLiteral("ardyn:symbols")).toInt(), 1600) << i;
            EXPECT_NEAR(a.value(QStringLiteral("ardyn:power_dbfs")).toDouble(), kBurstDbfs, 0.5) << i;
            EXPECT_NEAR(a.value(QStringLiteral("ardyn:mer_db")).toDouble(), 14, 1) << i;
            EXPECT_NEAR(a.value(QStringLiteral("ardyn:offset_hz")).toDouble(), 0, 0.01 * 200000) << i;
        }
    }
    ASSERT_GT(whole, 0);
    EXPECT_NEAR(meanSum / whole, kSymbolDbfs, 0.25);
    EXPECT_EQ(meta.value(QStringLiteral("global")).toObject().value(QStringLiteral("core:sha512")).toString(),
              QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha512).toHex()));
}

// A DirectWay recording onto a disk too slow for it, with a small queue:
// buffers are dropped whole and counted, and the sidecar places what follows
// each loss: a capture segment at the file's next sample whose global index
// adds exactly the samples lost before it (whole buffers, no more than were
// counted) and whose time is the start's plus that index over the rate; no
// annotation crosses it, the burst it cut is flagged and unmeasured, and
// every other burst is the scene's 1600 symbols, never more.
TEST_F(RecordingTest, TheSidecarOfALossyRecordingPlacesWhatFollowsEachLoss) {
    FaultFs fs;
    if (!fs.available())
        GTEST_SKIP() << fs.reason().toStdString();
    open("[carrier.dw]\nfrequency_khz = 1010000\nsymbol_rate_khz = 1000\nmodulation = QPSK\n"
         "esn0_db = 14\nbursts = true\nburst_period_symbols = 2000\nburst_length_symbols = 1600\n",
         "tdma-dw", "<Recording><QueueMiB>8</QueueMiB></Recording>");
    enter("edCarrierFreq", QStringLiteral("1010000"));
    enter("edFarawayBand", QStringLiteral("1000")); // 8 MB/s of I/Q 16 bit
    check(0, true);
    combo("cbRecSource")->setCurrentIndex(2);
    const QString name = QStringLiteral("lossy_ch1.sigmf-data");
    fs.delay(name, 60); // each write piece: about 2 MB/s
    fileName(fs.file(QStringLiteral("lossy.sigmf-data")));
    press("bRecStart");
    ASSERT_TRUE(main().RecStarted) << box.texts().join('\n').toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return main().recording()->lostBuffers(0) >= 6; }, 20000));
    fs.delay(name, 0); // Stop writes the backlog at once
    press("bRecStop");
    const std::uint64_t lost = main().recording()->lostBuffers(0);
    const QByteArray data = readFile(fs.backingFile(name));
    const QString metaFile = fs.file(QStringLiteral("lossy_ch1.sigmf-meta"));
    EXPECT_EQ(sigmfRecordingProblems(metaFile).join('\n').toStdString(), "");
    const QJsonObject meta = QJsonDocument::fromJson(readFile(fs.backingFile(QStringLiteral("lossy_ch1.sigmf-meta")))).object();
    const QJsonArray captures = meta.value(QStringLiteral("captures")).toArray();
    ASSERT_GE(captures.size(), 2) << lost << " buffers lost, no segment after them";
    const qint64 kBufferSamples = kIqBuffer / 4;
    const QDateTime first = QDateTime::fromString(captures.at(0).toObject().value(QStringLiteral("core:datetime")).toString(), Qt::ISODateWithMs);
    std::vector<qint64> starts;
    qint64 lostBefore = -1;
    for (const QJsonValue& v : captures) {
        const QJsonObject c = v.toObject();
        const qint64 start = c.value(QStringLiteral("core:sample_start")).toInteger();
        const qint64 global = c.value(QStringLiteral("core:global_index")).toInteger();
        starts.push_back(start);
        // Whole buffers lost, more with each segment.
        EXPECT_EQ(start % kBufferSamples, 0) << start;
        EXPECT_EQ((global - start) % kBufferSamples, 0) << start;
        EXPECT_GT(global - start, lostBefore) << start;
        lostBefore = global - start;
        const QDateTime at = QDateTime::fromString(c.value(QStringLiteral("core:datetime")).toString(), Qt::ISODateWithMs);
        EXPECT_NEAR(static_cast<double>(first.msecsTo(at)), (global - captures.at(0).toObject().value(QStringLiteral("core:global_index")).toInteger()) / 2e3, 1.0) << start;
    }
    EXPECT_LE(static_cast<std::uint64_t>(lostBefore / kBufferSamples), lost);
    const qint64 samples = data.size() / 4;
    int cut = 0;
    for (const QJsonValue& v : meta.value(QStringLiteral("annotations")).toArray()) {
        const QJsonObject a = v.toObject();
        const qint64 start = a.value(QStringLiteral("core:sample_start")).toInteger();
        const qint64 count = a.value(QStringLiteral("core:sample_count")).toInteger();
        for (const qint64 s : starts)
            EXPECT_FALSE(start < s && start + count > s) << "the burst at " << start << " crosses the segment at " << s;
        if (a.contains(QStringLiteral("ardyn:cut"))) {
            ++cut;
            // Cut where the data ends or a loss came, or begun where the data begins again.
            const QString where = a.value(QStringLiteral("ardyn:cut")).toString();
            const bool atItsEnd = start + count == samples || std::find(starts.begin(), starts.end(), start + count) != starts.end();
            const bool atItsStart = std::find(starts.begin(), starts.end(), start) != starts.end();
            EXPECT_TRUE(where == QLatin1String("start") ? atItsStart : where == QLatin1String("end") ? atItsEnd : atItsStart && atItsEnd)
                << "the burst at " << start << " is flagged " << where.toStdString() << " but not cut there";
            EXPECT_FALSE(a.contains(QStringLiteral("ardyn:symbols"))) << start;
        } else {
            EXPECT_NEAR(count, 2 * 1600, 2) << "the burst at " << start;
            if (a.contains(QStringLiteral("ardyn:symbols"))) {
                EXPECT_EQ(a.value(QStringLiteral("ardyn:symbols")).toInt(), 1600) << start;
            }
        }
    }
    // Bursts fill 80 % of the time: most losses cut one.
    EXPECT_GT(cut, 0);
}

// Every format records the stream it names, in whole buffers: ADC, IQ 8 and
// 16 bit through the IQ data (DMA channel 1), the decoder output and the
// debug format (the service key's) through the channel's own (DMA channel 2).
TEST_F(RecordingTest, EveryFormatRecordsItsStream) {
    open("content = counter\nmax_buffers_per_second = 40\n"); // the ADC's 1 MiB buffers at 40 MB/s
    QTest::keyClick(&main(), Qt::Key_F12, Qt::ControlModifier); // "Debug" joins the formats
    clock(QStringLiteral("500"));
    check(0, true);
    struct Row {
        int format;
        int dma;
        int buffer; // bytes: the ADC's large buffers, the IQ ring's, the chosen 16384
    };
    for (const Row r : {Row{0, 1, 1 << 20}, Row{1, 1, 131072}, Row{2, 1, 131072}, Row{3, 0, 16384}, Row{4, 0, 16384}}) {
        SCOPED_TRACE(r.format);
        combo("cbRecSource")->setCurrentIndex(r.format);
        combo("cbRecBufSize")->setCurrentIndex(3); // 16384 for the channel's own data
        fileName(dir.file(QStringLiteral("f%1.bin").arg(r.format)));
        press("bRecStart");
        ASSERT_TRUE(main().RecStarted) << box.texts().join('\n').toStdString();
        ASSERT_TRUE(QTest::qWaitFor([&] { return main().recording()->recordedSize(0) >= 3 * r.buffer; }, 10000));
        press("bRecStop");
        const QByteArray data = dir.read(QStringLiteral("f%1_ch1.bin").arg(r.format));
        EXPECT_GE(data.size(), 3 * r.buffer);
        // Whole buffers of the stream; any the ring dropped (the ADC's 40 MB/s on a loaded machine) counted.
        wholeBuffersWithCountedGaps(data, r.dma, r.buffer, main().recording()->lostBuffers(0));
        // IQ 8 and 16 bit: a valid SigMF sidecar beside the data.
        const QString meta = dir.file(QStringLiteral("f%1_ch1.bin.sigmf-meta").arg(r.format));
        EXPECT_EQ(QFile::exists(meta), r.format == 1 || r.format == 2);
        if (QFile::exists(meta)) {
            EXPECT_EQ(sigmfRecordingProblems(meta).join('\n').toStdString(), "");
        }
    }
    EXPECT_TRUE(box.texts().isEmpty()) << box.texts().join('\n').toStdString();
}

// Decoder output of two channels at once, each in its own file, each the
// exact stream of its DMA channel.
TEST_F(RecordingTest, DecoderChannelsRecordTheirOwnStreams) {
    open();
    for (int ch : {1, 3}) {
        find<QListWidget>(main(), "clbSelectChannel")->setCurrentRow(ch);
        clock(QStringLiteral("2000"));
        check(ch, true);
        combo("cbRecSource")->setCurrentIndex(3);
        combo("cbRecBufSize")->setCurrentIndex(3); // 16384
    }
    fileName(dir.file(QStringLiteral("dec.bin")));
    press("bRecStart");
    ASSERT_TRUE(main().RecStarted) << box.texts().join('\n').toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return main().DMDRWThreadObj[3]->recSize() >= 16384 * 8; }, 8000));
    press("bRecStop");
    for (int ch : {1, 3}) {
        SCOPED_TRACE(ch);
        const QByteArray data = dir.read(QStringLiteral("dec_ch%1.bin").arg(ch + 1));
        EXPECT_GE(data.size(), 16384 * 4);
        EXPECT_EQ(data.size() % 16384, 0);
        EXPECT_EQ(counterStart(data, 2 * ch), 0); // from the first buffer of the transfer
        EXPECT_EQ(main().DMDRWThreadObj[static_cast<std::size_t>(ch)]->lost(), 0u);
    }
    EXPECT_FALSE(QFile::exists(dir.file(QStringLiteral("dec_ch1.bin.sigmf-meta"))));
}

// A driver set up with eight buffers per DMA channel: the decoder channels
// on the upper DMA channels (channels 5 and 7 on DMA channels 8 and 12)
// record every buffer of their stream like the lower ones.
TEST_F(RecordingTest, EightBuffersPerDmaChannelRecordEveryChannel) {
    useDriverParameters(16, 8, 262144);
    open();
    ASSERT_EQ(ctx->dev.DrvBufsPerChannel, 8);
    const std::vector<int> channels{0, 4, 6};
    for (int ch : channels) {
        find<QListWidget>(main(), "clbSelectChannel")->setCurrentRow(ch);
        clock(QStringLiteral("2000"));
        check(ch, true);
        combo("cbRecSource")->setCurrentIndex(3);
        combo("cbRecBufSize")->setCurrentIndex(3); // 16384
    }
    fileName(dir.file(QStringLiteral("dec8.bin")));
    press("bRecStart");
    ASSERT_TRUE(main().RecStarted) << box.texts().join('\n').toStdString();
    for (int ch : channels)
        ASSERT_TRUE(QTest::qWaitFor([&] { return main().DMDRWThreadObj[static_cast<std::size_t>(ch)]->recSize() >= 16384 * 12; }, 8000)) << ch;
    press("bRecStop");
    for (int ch : channels) {
        SCOPED_TRACE(ch);
        const QByteArray data = dir.read(QStringLiteral("dec8_ch%1.bin").arg(ch + 1));
        EXPECT_GE(data.size(), 16384 * 12);
        EXPECT_EQ(data.size() % 16384, 0);
        EXPECT_EQ(counterStart(data, 2 * ch), 0); // every buffer from the first of the transfer
        EXPECT_EQ(main().DMDRWThreadObj[static_cast<std::size_t>(ch)]->lost(), 0u);
    }
    EXPECT_TRUE(text("edRec").endsWith(QStringLiteral(", 0 lost")));
}

// The software test pattern of channel 2 (the third): counter words with the
// channel's signature, increasing by one across buffers.
TEST_F(RecordingTest, SoftwareTestPatternOfChannelTwo) {
    open("");
    main().DMDRWThreadObj[2]->softwareTestSignal = true;
    find<QListWidget>(main(), "clbSelectChannel")->setCurrentRow(2);
    check(2, true);
    combo("cbRecSource")->setCurrentIndex(3);
    fileName(QStringLiteral("test.bin")); // no folder: the data folder's "Data"
    press("bRecStart");
    ASSERT_TRUE(QTest::qWaitFor([&] { return main().DMDRWThreadObj[2]->recSize() >= 3 * 131072; }, 8000));
    press("bRecStop");
    const QByteArray data = dir.read(QStringLiteral("Data/test_ch3.bin"));
    ASSERT_GE(data.size(), 3 * 131072);
    EXPECT_EQ(data.size() % 131072, 0);
    for (qsizetype i = 0; i < data.size(); i += 4) {
        std::uint32_t w = 0;
        std::memcpy(&w, data.constData() + i, 4);
        ASSERT_EQ(w, 0x02000000u + static_cast<std::uint32_t>(i / 4 + 1)) << "word " << i / 4;
    }
}

// Driver buffers of 128 KiB on every DMA channel.
void smallDriverBuffers(test::TempDir& dir) {
    QByteArray conf = "[Parameters]\nCHCount=16\nBuffersPerCH=4\nCHBufferLENs=";
    for (int i = 0; i < 64; ++i)
        conf += i ? ",131072" : "131072";
    dir.write(QStringLiteral("kvbus.conf"), conf + "\n");
    qputenv("ARDYN_DRIVER_CONF", dir.file(QStringLiteral("kvbus.conf")).toLocal8Bit());
}

void RecordingTest::startDelayedWrite(const QString& name) {
    smallDriverBuffers(dir);
    open();
    clock(QStringLiteral("500"));
    check(0, true);
    combo("cbRecSource")->setCurrentIndex(2);
    find<QCheckBox>(main(), "CheckBox1")->click();
    combo("ComboBox3")->setCurrentIndex(1); // 32 MiB
    fileName(dir.file(name));
    press("bRecStart");
    EXPECT_TRUE(waitRecorded(2 << 20));
}

// A delayed write of 1 MiB with 128 KiB buffers ends by itself after the
// eighth buffer with a file of exactly 1 MiB.
TEST_F(RecordingTest, DelayedWriteEndsWithItsMemoryFull) {
    smallDriverBuffers(dir);
    open();
    clock(QStringLiteral("500"));
    check(0, true);
    combo("cbRecSource")->setCurrentIndex(2);
    find<QCheckBox>(main(), "CheckBox1")->click(); // delayed write
    combo("ComboBox3")->setCurrentIndex(0);        // 1 MiB
    fileName(dir.file(QStringLiteral("late.bin")));
    press("bRecStart");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !main().RecStarted; }, 8000));
    const QByteArray data = dir.read(QStringLiteral("late_ch1.bin"));
    EXPECT_EQ(data.size(), 1 << 20);
    counterStart(data, 1);
    EXPECT_TRUE(box.texts().isEmpty()) << box.texts().join('\n').toStdString();
    EXPECT_EQ(text("edRec"), QStringLiteral("1024 КБ, 0 lost"));
}

// Whatever a delayed write captured reaches its file when the recording ends
// before its memory is full: by Stop, and by a termination request.
TEST_F(RecordingTest, DelayedWriteKeepsWhatItCapturedAtStopAndAtTheEnd) {
    startDelayedWrite(QStringLiteral("late.bin"));
    ASSERT_TRUE(main().RecStarted);
    press("bRecStop");
    const QByteArray stopped = dir.read(QStringLiteral("late_ch1.bin"));
    EXPECT_GE(stopped.size(), 2 << 20);
    EXPECT_EQ(stopped.size() % kIqBuffer, 0);
    counterStart(stopped, 1);
    EXPECT_EQ(main().recording()->stoppedSize(0), stopped.size());
    EXPECT_TRUE(text("edRec").endsWith(QStringLiteral(", 0 lost"))) << text("edRec").toStdString();

    box.script(MsgAnswer::Yes); // the file of the first recording is replaced
    press("bRecStart");
    ASSERT_TRUE(main().RecStarted) << box.texts().join('\n').toStdString();
    ASSERT_TRUE(waitRecorded(1 << 20));
    program->terminate();
    EXPECT_TRUE(program->ended());
    const QByteArray ended = dir.read(QStringLiteral("late_ch1.bin"));
    EXPECT_GE(ended.size(), 1 << 20);
    EXPECT_EQ(ended.size() % kIqBuffer, 0);
    counterStart(ended, 1);
}

// A delayed write whose file cannot take all it captured (here a file-size
// limit, as a full disk) keeps whole buffers, counts the rest lost on the
// readout and says the system's reason.
TEST_F(RecordingTest, DelayedWriteOntoAFileThatFillsKeepsWholeBuffersAndCountsTheRest) {
    startDelayedWrite(QStringLiteral("small.bin"));
    ASSERT_TRUE(main().RecStarted);
    rlimit before{};
    ::getrlimit(RLIMIT_FSIZE, &before);
    rlimit limited = before;
    limited.rlim_cur = (1 << 20) + 12345; // room for 8 buffers and a part
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    press("bRecStop");
    ::setrlimit(RLIMIT_FSIZE, &before);
    const std::int64_t captured = main().IQRWThreadObj->recorder().lost() * kIqBuffer + (1 << 20);
    EXPECT_GE(captured, 2 << 20);
    EXPECT_EQ(dir.read(QStringLiteral("small_ch1.bin")).size(), 1 << 20);
    ASSERT_EQ(box.texts().size(), 1);
    EXPECT_TRUE(box.texts()[0].contains(QString::fromLocal8Bit(std::strerror(EFBIG)))) << box.texts()[0].toStdString();
    EXPECT_TRUE(box.texts()[0].contains(QStringLiteral("small_ch1.bin")));
    EXPECT_EQ(text("edRec"), QStringLiteral("1024 КБ, %1 lost").arg(main().IQRWThreadObj->recorder().lost()));
    EXPECT_GT(main().IQRWThreadObj->recorder().lost(), 0u);
}

// A recording never replaces an earlier one without the operator's yes, and
// a sidecar never stays beside data it does not describe: under the name a
// reader pairs with the data, and under the data's own name plus ".sigmf-meta".
TEST_F(RecordingTest, AnEarlierRecordingIsReplacedOnlyAfterAYes) {
    open();
    clock(QStringLiteral("500"));
    check(0, true);
    struct Row {
        const char* name;
        const char* data;
        const char* meta;
    };
    for (const Row& r : {Row{"same.bin", "same_ch1.bin", "same_ch1.bin.sigmf-meta"},
                         Row{"pair.sigmf-data", "pair_ch1.sigmf-data", "pair_ch1.sigmf-meta"}}) {
        SCOPED_TRACE(r.name);
        const QString data = dir.file(QString::fromLatin1(r.data));
        const QString meta = dir.file(QString::fromLatin1(r.meta));
        combo("cbRecSource")->setCurrentIndex(2);
        fileName(dir.file(QString::fromLatin1(r.name)));
        box.clear();
        press("bRecStart");
        ASSERT_TRUE(waitRecorded(1 << 20));
        press("bRecStop");
        const QByteArray iq = dir.read(QString::fromLatin1(r.data));
        ASSERT_TRUE(QFile::exists(meta));
        EXPECT_EQ(sigmfRecordingProblems(meta).join('\n').toStdString(), "");

        combo("cbRecSource")->setCurrentIndex(0); // ADC onto the same name (the page offers ".bit")
        fileName(dir.file(QString::fromLatin1(r.name)));
        box.clear();
        box.script(MsgAnswer::No);
        press("bRecStart");
        ASSERT_EQ(box.texts().size(), 1);
        EXPECT_TRUE(box.texts()[0].contains(data));
        EXPECT_TRUE(box.texts()[0].contains(meta));
        EXPECT_FALSE(main().RecStarted);
        EXPECT_TRUE(find<QWidget>(main(), "bRecStart")->isEnabled());
        EXPECT_EQ(dir.read(QString::fromLatin1(r.data)), iq);

        box.clear();
        box.script(MsgAnswer::Yes);
        press("bRecStart");
        ASSERT_TRUE(main().RecStarted);
        EXPECT_FALSE(QFile::exists(meta));
        press("bRecStop");
    }
}

// The page offers what applies: the delayed write for IQ formats to a file
// (kept across a change of channel), a file name only for a file, and
// nothing of the destination editable while recording.
TEST_F(RecordingTest, ThePageOffersWhatApplies) {
    open();
    auto* group = find<QWidget>(main(), "gbDelayedWriteMode");
    auto* list = find<QListWidget>(main(), "clbSelectChannel");
    combo("cbRecSource")->setCurrentIndex(2);
    EXPECT_FALSE(group->isHidden());
    list->setCurrentRow(1);
    combo("cbRecSource")->setCurrentIndex(3);
    EXPECT_TRUE(group->isHidden());
    list->setCurrentRow(0);
    EXPECT_FALSE(group->isHidden());
    main().UpdateFace();
    EXPECT_FALSE(group->isHidden());
    combo("cbRecDest")->setCurrentIndex(1); // shared memory
    EXPECT_TRUE(group->isHidden());
    EXPECT_FALSE(find<QWidget>(main(), "edRecFileName")->isEnabled());
    combo("cbRecDest")->setCurrentIndex(2); // remote host
    EXPECT_TRUE(group->isHidden());
    combo("cbRecDest")->setCurrentIndex(0);
    EXPECT_FALSE(group->isHidden());
    EXPECT_TRUE(find<QWidget>(main(), "edRecFileName")->isEnabled());
    check(0, true);
    fileName(dir.file(QStringLiteral("page.bin")));
    press("bRecStart");
    ASSERT_TRUE(main().RecStarted);
    for (const char* name : {"edIPAddr", "edRecFileName", "CheckBox1", "ComboBox3", "cbRecDest"})
        EXPECT_FALSE(find<QWidget>(main(), name)->isEnabled()) << name;
    press("bRecStop");
    EXPECT_TRUE(find<QWidget>(main(), "edIPAddr")->isEnabled());
    EXPECT_TRUE(find<QWidget>(main(), "edRecFileName")->isEnabled());
}

TEST_F(RecordingTest, RefusalsAndTheirMessages) {
    open();
    // No channel checked: nothing to record, said.
    fileName(dir.file(QStringLiteral("none.bin")));
    press("bRecStart");
    ASSERT_EQ(box.texts().size(), 1);
    EXPECT_EQ(box.texts()[0], ctx->Strings.ownText(TOwnText::NoChannelChecked));
    EXPECT_FALSE(main().RecStarted);
    EXPECT_FALSE(QFile::exists(dir.file(QStringLiteral("none_ch1.bin"))));
    box.clear();
    // Two channels of IQ 8 bit in per-channel mode: message 195, nothing starts.
    for (int ch : {0, 1}) {
        find<QListWidget>(main(), "clbSelectChannel")->setCurrentRow(ch);
        check(ch, true);
        combo("cbRecSource")->setCurrentIndex(1);
    }
    fileName(dir.file(QStringLiteral("two.bin")));
    press("bRecStart");
    ASSERT_EQ(box.texts().size(), 1);
    EXPECT_EQ(box.texts()[0], ctx->Strings.GetStringByNum(195));
    EXPECT_FALSE(main().RecStarted);
    EXPECT_TRUE(find<QWidget>(main(), "bRecStart")->isEnabled());

    // An empty file name: message 22, stopped.
    box.clear();
    combo("cbRecSource")->setCurrentIndex(3);
    fileName(QString());
    press("bRecStart");
    ASSERT_EQ(box.texts().size(), 1);
    EXPECT_EQ(box.texts()[0], ctx->Strings.GetStringByNum(22));
    EXPECT_FALSE(main().RecStarted);
    EXPECT_TRUE(find<QWidget>(main(), "bRecStart")->isEnabled());
    EXPECT_FALSE(find<QWidget>(main(), "bRecStop")->isEnabled());

    // The remote host in client mode with nobody listening: message 210.
    box.clear();
    main().NetworkManager().setMode(TNetworkManager::Client);
    main().NetworkManager().SetconnectionTimeout(0);
    main().NetworkManager().Setport(1); // nothing listens on port 1 .. 9
    combo("cbRecDest")->setCurrentIndex(2);
    find<QLineEdit>(main(), "edIPAddr")->setText(QStringLiteral("127.0.0.1"));
    press("bRecStart");
    ASSERT_EQ(box.texts().size(), 1);
    EXPECT_EQ(box.texts()[0], ctx->Strings.GetStringByNum(210) + QStringLiteral(" (127.0.0.1, ports 1 ... 9)"));
    EXPECT_FALSE(main().RecStarted);
    EXPECT_TRUE(find<QWidget>(main(), "cbRecDest")->isEnabled());
}

// The viewers start with the recording's file as one argument; a viewer that
// is not there is said (messages 14 and 19).
TEST_F(RecordingTest, ViewersStartOrSayTheyAreMissing) {
    open();
    fileName(dir.file(QStringLiteral("view.bin")));
    main().settings().SignalPath = dir.file(QStringLiteral("no-such-viewer"));
    main().settings().BitFlowPath = dir.file(QStringLiteral("no-such-viewer"));
    press("bMSignal");
    press("bMBitFlow");
    ASSERT_EQ(box.texts().size(), 2);
    EXPECT_EQ(box.texts()[0], ctx->Strings.GetStringByNum(14));
    EXPECT_EQ(box.texts()[1], ctx->Strings.GetStringByNum(19));
    // A viewer that is there gets the file name of the current channel, as it is.
    const QString script = dir.file(QStringLiteral("viewer.sh"));
    dir.write(QStringLiteral("viewer.sh"), "#!/bin/sh\nprintf '%s' \"$1\" > \"$(dirname \"$0\")/viewed\"\n");
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    main().settings().SignalPath = script;
    box.clear();
    press("bMSignal");
    EXPECT_TRUE(box.texts().isEmpty()) << box.texts().join('\n').toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(dir.file(QStringLiteral("viewed"))); }, 5000));
    EXPECT_EQ(dir.read(QStringLiteral("viewed")), dir.file(QStringLiteral("view_ch1.bin")).toLocal8Bit());
}

// A file that cannot take more (here a file-size limit: the same error as a
// full disk) stops the recording as Stop does, says why, and keeps every
// whole buffer written before; the thread goes on serving.
TEST_F(RecordingTest, AFailedWriteStopsTheRecordingAndKeepsWholeBuffers) {
    open();
    clock(QStringLiteral("500"));
    check(0, true);
    combo("cbRecSource")->setCurrentIndex(2);
    fileName(dir.file(QStringLiteral("full.bin")));
    rlimit before{};
    ::getrlimit(RLIMIT_FSIZE, &before);
    rlimit limited = before;
    limited.rlim_cur = (3 << 20) + 12345; // room for 24 buffers and a part
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    press("bRecStart");
    const bool stopped = QTest::qWaitFor([&] { return !main().RecStarted; }, 8000);
    ::setrlimit(RLIMIT_FSIZE, &before);
    ASSERT_TRUE(stopped);
    ASSERT_EQ(box.texts().size(), 1);
    EXPECT_TRUE(box.texts()[0].startsWith(QStringLiteral("Writing to "))) << box.texts()[0].toStdString();
    const QByteArray data = dir.read(QStringLiteral("full_ch1.bin"));
    EXPECT_EQ(data.size(), 3 << 20);
    wholeBuffersWithCountedGaps(data, 1, kIqBuffer, main().IQRWThreadObj->lost());
    EXPECT_TRUE(find<QWidget>(main(), "bRecStart")->isEnabled());
    EXPECT_FALSE(main().IQRWThreadObj->finished());
}

// Closing the console while it records (a termination request closes it as
// Exit does) ends the recording with every whole buffer in its file.
TEST_F(RecordingTest, ClosingWhileRecordingKeepsTheFileWhole) {
    open();
    clock(QStringLiteral("500"));
    check(0, true);
    combo("cbRecSource")->setCurrentIndex(2);
    fileName(dir.file(QStringLiteral("close.bin")));
    press("bRecStart");
    ASSERT_TRUE(waitRecorded(1 << 20));
    // Exit asks the operator first; No keeps it recording.
    box.clear();
    box.script(MsgAnswer::No);
    find<QAction>(main(), "mExit")->trigger();
    ASSERT_EQ(box.texts().size(), 1);
    EXPECT_EQ(box.texts()[0], ctx->Strings.ownText(TOwnText::ExitWhileRecording));
    EXPECT_TRUE(main().RecStarted);
    EXPECT_TRUE(main().isVisible());
    // A termination request ends it without asking.
    box.clear();
    QElapsedTimer clock;
    clock.start();
    program->terminate();
    EXPECT_TRUE(program->ended());
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_TRUE(box.texts().isEmpty()) << box.texts().join('\n').toStdString();
    const QByteArray data = dir.read(QStringLiteral("close_ch1.bin"));
    EXPECT_GE(data.size(), 1 << 20);
    EXPECT_EQ(data.size() % kIqBuffer, 0);
    counterStart(data, 1);
}

// The free base port of nine consecutive ports.
int freeBasePort() {
    for (int attempt = 0; attempt < 200; ++attempt) {
        const int base = 20000 + static_cast<int>((static_cast<unsigned>(::getpid()) * 131u + attempt * 977u) % 30000);
        bool all = true;
        for (int s = 0; s < 9 && all; ++s) {
            QTcpServer probe;
            all = probe.listen(QHostAddress::Any, static_cast<quint16>(base + s));
        }
        if (all)
            return base;
    }
    return -1;
}

class DeliveryTest : public RecordingTest {
protected:
    void TearDown() override {
        if (!prefix_.isEmpty()) {
            for (int ch = 0; ch < 16; ++ch)
                ::shm_unlink(QStringLiteral("/%1tarvo%2").arg(prefix_).arg(ch).toLocal8Bit().constData());
            qunsetenv("ARDYN_TARVO_PREFIX");
        }
        RecordingTest::TearDown();
    }
    // Channel 1 records IQ 16 bit, channels 2 to 8 their decoder output.
    void allChannels() {
        auto* list = find<QListWidget>(main(), "clbSelectChannel");
        for (int ch = 0; ch < 8; ++ch) {
            list->setCurrentRow(ch);
            clock(QStringLiteral("500"));
            check(ch, true);
            combo("cbRecSource")->setCurrentIndex(ch == 0 ? 2 : 3);
        }
        list->setCurrentRow(0);
    }
    // A peer process has ended (or ends within ms). Its end may already
    // have been taken by an event loop that ran meanwhile (Stop's wait).
    static bool peerEnded(QProcess& peer, int ms = 10000) {
        return peer.state() == QProcess::NotRunning || peer.waitForFinished(ms);
    }
    QString prefix_;
};

// Shared memory: what a reader of the channel (tarvo-cat) takes out is the
// board's stream, whole and in order.
TEST_F(DeliveryTest, SharedMemoryReaderGetsTheStream) {
    prefix_ = QStringLiteral("ardynrec%1_").arg(::getpid());
    qputenv("ARDYN_TARVO_PREFIX", prefix_.toLocal8Bit());
    open();
    clock(QStringLiteral("500"));
    check(0, true);
    combo("cbRecSource")->setCurrentIndex(2);
    combo("cbRecDest")->setCurrentIndex(1);
    combo("cbShMemCH")->setCurrentIndex(5);
    QProcess cat;
    cat.start(QStringLiteral(ARDYN_BIN_DIR "tarvo-cat"), {QStringLiteral("5")});
    ASSERT_TRUE(cat.waitForStarted());
    press("bRecStart");
    ASSERT_TRUE(main().RecStarted) << box.texts().join('\n').toStdString();
    ASSERT_TRUE(waitRecorded(2 << 20));
    press("bRecStop");
    const std::int64_t recorded = main().IQRWThreadObj->RecSize();
    ASSERT_TRUE(peerEnded(cat));
    const QByteArray got = cat.readAllStandardOutput();
    EXPECT_EQ(got.size(), recorded);
    EXPECT_GE(got.size(), 2 << 20);
    EXPECT_EQ(got.size() % kIqBuffer, 0);
    counterStart(got, 1);
    EXPECT_FALSE(cat.readAllStandardError().contains("lost")); // nothing lost
    EXPECT_FALSE(main().m_sharedMemConnected[0]);
}

// Another process truncates the shared-memory channel being recorded: the
// console stays up and stops the recording with a message, the reader
// (tarvo-cat --follow) says so and stays up, and the next recording on the
// channel reaches it whole.
TEST_F(DeliveryTest, ASharedMemoryRingThatShrinksStopsTheRecordingWithAMessage) {
    prefix_ = QStringLiteral("ardynshrink%1_").arg(::getpid());
    qputenv("ARDYN_TARVO_PREFIX", prefix_.toLocal8Bit());
    open();
    clock(QStringLiteral("500"));
    check(0, true);
    combo("cbRecSource")->setCurrentIndex(2);
    combo("cbRecDest")->setCurrentIndex(1);
    combo("cbShMemCH")->setCurrentIndex(5);
    QProcess cat;
    cat.start(QStringLiteral(ARDYN_BIN_DIR "tarvo-cat"),
              {QStringLiteral("--follow"), QStringLiteral("5")});
    ASSERT_TRUE(cat.waitForStarted());
    QByteArray out, err;
    const auto take = [&] {
        cat.waitForReadyRead(10);
        out += cat.readAllStandardOutput();
        err += cat.readAllStandardError();
    };
    press("bRecStart");
    ASSERT_TRUE(main().RecStarted) << box.texts().join('\n').toStdString();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            take();
            return out.size() >= (1 << 20);
        },
        8000));
    ASSERT_EQ(QProcess::execute(QStringLiteral("truncate"),
                                {QStringLiteral("-s"), QStringLiteral("0"),
                                 QStringLiteral("/dev/shm/%1tarvo5").arg(prefix_)}),
              0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !main().RecStarted; }, 8000));
    ASSERT_EQ(box.texts().size(), 1);
    EXPECT_EQ(box.texts()[0], ctx->Strings.ownText(TOwnText::SharedMemoryShrank));
    EXPECT_FALSE(main().m_sharedMemConnected[0]);
    EXPECT_TRUE(find<QWidget>(main(), "bRecStart")->isEnabled());
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            take();
            return err.contains("shrank under the reader");
        },
        8000))
        << err.toStdString();
    EXPECT_EQ(cat.state(), QProcess::Running);
    while (cat.waitForReadyRead(200))
        out += cat.readAllStandardOutput();
    // What the reader had of the ring before it went: whole buffers in order
    // (with gaps only as far as a loaded machine's drops were counted).
    const QByteArray first = out;
    wholeBuffersWithCountedGaps(first, 1, kIqBuffer, main().IQRWThreadObj->lost());

    // The next recording on the channel reaches the reader whole.
    box.clear();
    press("bRecStart");
    ASSERT_TRUE(main().RecStarted) << box.texts().join('\n').toStdString();
    ASSERT_TRUE(waitRecorded(1 << 20));
    press("bRecStop");
    const std::int64_t recorded = main().IQRWThreadObj->RecSize();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            take();
            return out.size() - first.size() >= recorded;
        },
        8000));
    cat.terminate();
    ASSERT_TRUE(peerEnded(cat));
    out += cat.readAllStandardOutput();
    EXPECT_EQ(cat.exitStatus(), QProcess::NormalExit);
    const QByteArray second = out.mid(first.size());
    EXPECT_EQ(second.size(), recorded);
    wholeBuffersWithCountedGaps(second, 1, kIqBuffer, main().IQRWThreadObj->lost());
    EXPECT_TRUE(box.texts().isEmpty()) << box.texts().join('\n').toStdString();
}

// The remote host, the console as server: a receiver (ardyn-receive)
// connected to all nine ports gets every byte of the IQ stream and of each
// channel's decoder stream, and Stop ends its streams, so that a receiver
// waiting for their end ends. The ports stay open: a receiver connects again
// for the next recording. Leaving the remote host frees them.
TEST_F(DeliveryTest, ServerModeReceiverGetsEveryStream) {
    open();
    const int base = freeBasePort();
    ASSERT_GT(base, 0);
    main().NetworkManager().Setport(base);
    allChannels();
    combo("cbRecDest")->setCurrentIndex(2);
    TNetworkManager& net = main().NetworkManager();
    const auto startReceiver = [&](QProcess& receiver, const QStringList& streams) {
        receiver.start(QStringLiteral(ARDYN_BIN_DIR "ardyn-receive"),
                       QStringList{QStringLiteral("--connect"), QStringLiteral("127.0.0.1"),
                                   QStringLiteral("--port"), QString::number(base),
                                   QStringLiteral("--out"), dir.path(),
                                   QStringLiteral("--until-closed")} +
                           streams);
        ASSERT_TRUE(receiver.waitForStarted());
    };
    QProcess receiver;
    startReceiver(receiver, {});
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (int s = 0; s < 9; ++s)
                if (net.getStatus(s) != TTcpThread::Connected)
                    return false;
            return true;
        },
        8000));
    press("bRecStart");
    ASSERT_TRUE(main().RecStarted) << box.texts().join('\n').toStdString();
    ASSERT_TRUE(waitRecorded(2 << 20));
    ASSERT_TRUE(QTest::qWaitFor([&] { return main().DMDRWThreadObj[7]->recSize() > 0; }, 8000));
    std::array<std::int64_t, 9> recorded{};
    press("bRecStop");
    recorded[8] = main().IQRWThreadObj->RecSize();
    // Everything queued went out; the receiver ends by itself. Each stream's
    // file holds whole buffers of its channel in order, with gaps only as
    // far as a loaded machine's drops were counted.
    EXPECT_GE(net.sentBytes(8), static_cast<std::uint64_t>(recorded[8]));
    ASSERT_TRUE(peerEnded(receiver)) << "the receiver still waits for its streams";
    const QString report = QString::fromLocal8Bit(receiver.readAllStandardOutput());
    EXPECT_EQ(receiver.exitCode(), 0) << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("stream 8: %1 bytes in all").arg(recorded[8])))
        << report.toStdString();
    const auto streamHolds = [&](int stream, std::uint8_t channel, int dma, int bufferBytes) {
        SCOPED_TRACE(stream);
        wholeBuffersWithCountedGaps(dir.read(QStringLiteral("stream%1.bin").arg(stream)), dma,
                                    bufferBytes, main().recording()->lostBuffers(channel));
    };
    streamHolds(8, 0, 1, kIqBuffer);
    for (int s = 1; s < 8; ++s) {
        streamHolds(s, static_cast<std::uint8_t>(s), 2 * s, static_cast<int>(hw().buffSize[s]));
        EXPECT_EQ(net.discardedBuffers(s), 0u);
    }

    // The next recording: a receiver connects to the ports still open.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            for (int s = 0; s < 9; ++s)
                if (net.getStatus(s) != TTcpThread::Started)
                    return false;
            return true;
        },
        8000));
    QProcess next;
    startReceiver(next, {QStringLiteral("--streams"), QStringLiteral("8")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return net.getStatus(8) == TTcpThread::Connected; }, 8000));
    press("bRecStart");
    ASSERT_TRUE(main().RecStarted) << box.texts().join('\n').toStdString();
    ASSERT_TRUE(waitRecorded(1 << 20));
    press("bRecStop");
    const std::int64_t again = main().IQRWThreadObj->RecSize();
    ASSERT_TRUE(peerEnded(next)) << "the receiver still waits for its stream";
    const QString nextReport = QString::fromLocal8Bit(next.readAllStandardOutput());
    EXPECT_EQ(next.exitCode(), 0) << nextReport.toStdString();
    EXPECT_TRUE(nextReport.contains(QStringLiteral("stream 8: %1 bytes in all").arg(again)))
        << nextReport.toStdString();
    streamHolds(8, 0, 1, kIqBuffer);

    // Away from the remote host: the nine ports are free again at once.
    combo("cbRecDest")->setCurrentIndex(0);
    for (int s = 0; s < 9; ++s) {
        QTcpServer probe;
        EXPECT_TRUE(probe.listen(QHostAddress::Any, static_cast<quint16>(base + s))) << s;
    }
    EXPECT_TRUE(box.texts().isEmpty()) << box.texts().join('\n').toStdString();
}

// The console as client: it connects to a listening receiver at the start,
// and at the stop what it queued still goes out before it closes; the
// receiver, told the I/Q stream's rate, keeps it as a valid SigMF pair.
TEST_F(DeliveryTest, ClientModeReceiverGetsEverythingUpToTheStop) {
    open();
    const int base = freeBasePort();
    ASSERT_GT(base, 0);
    QProcess receiver;
    receiver.start(QStringLiteral(ARDYN_BIN_DIR "ardyn-receive"),
                   {QStringLiteral("--listen"), QStringLiteral("--port"), QString::number(base), QStringLiteral("--out"),
                    dir.path(), QStringLiteral("--until-closed"), QStringLiteral("--check-counter"),
                    QStringLiteral("--sample-rate"), QStringLiteral("1000000"), QStringLiteral("--frequency"),
                    QStringLiteral("990000000"), QStringLiteral("--modulation"), QStringLiteral("QPSK")});
    ASSERT_TRUE(receiver.waitForStarted());
    ASSERT_TRUE(receiver.waitForReadyRead(5000)); // listening
    TNetworkManager& net = main().NetworkManager();
    net.setMode(TNetworkManager::Client);
    net.Setport(base);
    allChannels();
    combo("cbRecDest")->setCurrentIndex(2);
    find<QLineEdit>(main(), "edIPAddr")->setText(QStringLiteral("127.0.0.1"));
    press("bRecStart");
    ASSERT_TRUE(main().RecStarted) << box.texts().join('\n').toStdString();
    for (int s = 0; s < 9; ++s)
        EXPECT_EQ(net.getStatus(s), TTcpThread::Connected) << s;
    ASSERT_TRUE(waitRecorded(2 << 20));
    press("bRecStop");
    const std::int64_t iq = main().IQRWThreadObj->RecSize();
    ASSERT_TRUE(peerEnded(receiver));
    const QString report = QString::fromLocal8Bit(receiver.readAllStandardOutput());
    EXPECT_EQ(receiver.exitCode(), 0) << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("stream 8: %1 bytes in all, counter content ok").arg(iq)))
        << report.toStdString();
    EXPECT_EQ(net.getStatus(8), TTcpThread::Disconnected);
    EXPECT_EQ(dir.read(QStringLiteral("stream8.sigmf-data")).size(), iq);
    EXPECT_EQ(sigmfRecordingProblems(dir.file(QStringLiteral("stream8.sigmf-meta"))).join('\n').toStdString(), "");
}

// Closing the console while it delivers to shared memory or to a remote host
// (as a termination request does): it ends within seconds and the reader or
// receiver has whole buffers, in order.
TEST_F(DeliveryTest, ClosingWhileDeliveringLeavesWholeBuffers) {
    prefix_ = QStringLiteral("ardynclose%1_").arg(::getpid());
    qputenv("ARDYN_TARVO_PREFIX", prefix_.toLocal8Bit());
    for (const int dest : {1, 2}) {
        SCOPED_TRACE(dest == 1 ? "shared memory" : "remote host");
        endSession();
        open();
        const int base = freeBasePort();
        ASSERT_GT(base, 0);
        main().NetworkManager().Setport(base);
        clock(QStringLiteral("500"));
        check(0, true);
        combo("cbRecSource")->setCurrentIndex(2);
        combo("cbRecDest")->setCurrentIndex(dest);
        QProcess peer;
        if (dest == 1)
            peer.start(QStringLiteral(ARDYN_BIN_DIR "tarvo-cat"), {QStringLiteral("0")});
        else
            peer.start(QStringLiteral(ARDYN_BIN_DIR "ardyn-receive"),
                       {QStringLiteral("--connect"), QStringLiteral("127.0.0.1"), QStringLiteral("--port"),
                        QString::number(base), QStringLiteral("--streams"), QStringLiteral("8"), QStringLiteral("--out"),
                        dir.path(), QStringLiteral("--until-closed"), QStringLiteral("--check-counter")});
        ASSERT_TRUE(peer.waitForStarted());
        if (dest == 2) {
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return main().NetworkManager().getStatus(8) == TTcpThread::Connected; }, 8000));
        }
        press("bRecStart");
        ASSERT_TRUE(main().RecStarted) << box.texts().join('\n').toStdString();
        ASSERT_TRUE(waitRecorded(1 << 20));
        QElapsedTimer clock;
        clock.start();
        program->terminate();
        EXPECT_TRUE(program->ended());
        EXPECT_LT(clock.elapsed(), 5000);
        ASSERT_TRUE(peerEnded(peer));
        if (dest == 1) {
            const QByteArray got = peer.readAllStandardOutput();
            EXPECT_GE(got.size(), 1 << 20);
            EXPECT_EQ(got.size() % kIqBuffer, 0);
            counterStart(got, 1);
        } else {
            const QString report = QString::fromLocal8Bit(peer.readAllStandardOutput());
            EXPECT_TRUE(report.contains(QStringLiteral("counter content ok"))) << report.toStdString();
            EXPECT_EQ(dir.read(QStringLiteral("stream8.bin")).size() % kIqBuffer, 0);
        }
    }
}

} // namespace
} // namespace ardyn::test
