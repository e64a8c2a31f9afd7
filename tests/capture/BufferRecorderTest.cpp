// What a capture thread's recorder does with buffers: a file gets whole
// buffers only, every queued one by the close, a disk about to fill stops
// the recording and says so once, a closed recording takes nothing more, a
// destination that does not take a buffer counts it as lost.

#include "capture/BufferRecorder.h"
#include "capture/NetworkManager.h"
#include "capture/RecordFile.h"
#include "capture/SigmfRecording.h"
#include "device/TarvoLibrary.h"
#include "support/FaultFs.h"
#include "support/TempDir.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace ardyn {
namespace {

class BufferRecorderTest : public ::testing::Test {
protected:
    TRecordOrder fileOrder(const char* name) {
        TRecordOrder o;
        o.fileName = dir.file(QString::fromLatin1(name));
        o.diskMargin = 0;
        TRecordFile::createEmpty(o.fileName);
        return o;
    }
    test::TempDir dir;
    TarvoLibrary tarvo; // not loaded: every write to shared memory fails
    TNetworkManager network; // not enabled: every buffer is dropped
    TBufferRecorder recorder{8, tarvo, network};
    std::vector<std::uint8_t> buffer = std::vector<std::uint8_t>(65536, 0x5A);
};

TEST_F(BufferRecorderTest, AFileGetsTheBuffersAndNothingAfterTheClose) {
    recorder.order(fileOrder("a.bin"));
    for (int i = 0; i < 200; ++i) {
        buffer.assign(65536, static_cast<std::uint8_t>(i));
        EXPECT_EQ(recorder.record(buffer.data(), 65536), TBufferRecorder::Outcome::Recorded);
    }
    recorder.close(); // what is still queued goes in first
    EXPECT_EQ(recorder.recSize(), 200 * 65536);
    EXPECT_EQ(recorder.queuedBytes(), 0u);
    EXPECT_EQ(recorder.record(buffer.data(), 65536), TBufferRecorder::Outcome::Lost);
    const QByteArray file = dir.read(QStringLiteral("a.bin"));
    ASSERT_EQ(file.size(), 200 * 65536);
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(static_cast<std::uint8_t>(file[i * 65536 + 65535]), static_cast<std::uint8_t>(i)) << i;
    // A new recording onto the same file starts it again.
    recorder.order(fileOrder("a.bin"));
    EXPECT_EQ(recorder.record(buffer.data(), 65536), TBufferRecorder::Outcome::Recorded);
    recorder.close();
    EXPECT_EQ(dir.read(QStringLiteral("a.bin")).size(), 65536);
    EXPECT_EQ(recorder.lost(), 0u);
}

TEST_F(BufferRecorderTest, ADiskAboutToFillStopsTheRecordingBeforeItIsFull) {
    TRecordOrder o = fileOrder("b.bin");
    const auto free = TRecordFile::freeBytes(o.fileName);
    ASSERT_TRUE(free);
    o.diskMargin = *free + (1ull << 30); // the margin is never there
    std::atomic<int> told{0};
    recorder.onFailure([&](TBufferRecorder::Failure, int, const QString&) { ++told; });
    recorder.order(o);
    int taken = 0;
    for (int i = 0; i < 600; ++i)
        taken += recorder.record(buffer.data(), 65536) == TBufferRecorder::Outcome::Recorded ? 1 : 0;
    recorder.close();
    EXPECT_EQ(told.load(), 1);
    EXPECT_EQ(recorder.failure(), TBufferRecorder::Failure::DiskLow);
    const qsizetype written = dir.read(QStringLiteral("b.bin")).size();
    EXPECT_EQ(written % 65536, 0); // whole buffers
    EXPECT_EQ(written, recorder.recSize());
    EXPECT_LT(written, 600 * 65536);
    // Every buffer taken is in the file or counted lost (a buffer offered
    // as the failure came may be counted without having been taken).
    EXPECT_GE(written / 65536 + static_cast<qsizetype>(recorder.lost()), taken);
    EXPECT_LE(written / 65536 + static_cast<qsizetype>(recorder.lost()), taken + 1);
}

// A recording the disk guard stopped still holds whole buffers, exactly
// those its sidecar was handed: the sidecar gets the file's hash.
TEST_F(BufferRecorderTest, ARecordingTheDiskGuardStoppedKeepsItsHash) {
    TRecordOrder o = fileOrder("guard.bin");
    const auto free = TRecordFile::freeBytes(o.fileName);
    ASSERT_TRUE(free);
    o.diskMargin = *free + (1ull << 30);
    TSigmfInfo info;
    info.sampleRateHz = 1e6;
    info.start = QDateTime::currentDateTimeUtc();
    o.sigmf = std::make_shared<TSigmfRecording>(o.fileName, info, std::nullopt, QStringLiteral("MCH ch1"));
    ASSERT_TRUE(o.sigmf->begin());
    const QString meta = o.sigmf->metaFile();
    recorder.order(o);
    for (int i = 0; i < 600; ++i) {
        buffer.assign(65536, static_cast<std::uint8_t>(i));
        recorder.record(buffer.data(), 65536);
    }
    recorder.close();
    ASSERT_EQ(recorder.failure(), TBufferRecorder::Failure::DiskLow);
    const QByteArray data = dir.read(QStringLiteral("guard.bin"));
    ASSERT_GT(data.size(), 0);
    QFile sidecar(meta);
    ASSERT_TRUE(sidecar.open(QIODevice::ReadOnly));
    const QJsonObject global = QJsonDocument::fromJson(sidecar.readAll()).object().value(QStringLiteral("global")).toObject();
    EXPECT_EQ(global.value(QStringLiteral("core:sha512")).toString(),
              QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha512).toHex()));
}

TEST_F(BufferRecorderTest, DestinationsThatDoNotTakeABufferCountItLost) {
    TRecordOrder shm;
    shm.dest = rdSharedMemory;
    recorder.order(shm);
    recorder.record(buffer.data(), 65536);
    recorder.close();
    TRecordOrder net;
    net.dest = rdRemoteHost;
    recorder.order(net);
    recorder.record(buffer.data(), 65536);
    recorder.close();
    EXPECT_EQ(recorder.lost(), 2u);
    EXPECT_EQ(recorder.recSize(), 0);

    // A delayed write: the memory fills to its stop size, then says so.
    TRecordOrder late;
    late.toFileBuf = false;
    late.toMemBuf = true;
    late.stopSize = 3 * 65536;
    late.memoryCapacity = 4 * 65536;
    late.memory = std::shared_ptr<std::uint8_t[]>(new std::uint8_t[late.memoryCapacity]);
    recorder.order(late);
    EXPECT_EQ(recorder.record(buffer.data(), 65536), TBufferRecorder::Outcome::Recorded);
    EXPECT_EQ(recorder.record(buffer.data(), 65536), TBufferRecorder::Outcome::Recorded);
    EXPECT_EQ(recorder.record(buffer.data(), 65536), TBufferRecorder::Outcome::MemoryFull);
}

// What a delayed write captured is handed over at the close, whether its
// memory was full or the recording was stopped early, and its file gets
// every buffer; a file that cannot take them all ends in a whole buffer and
// the rest is counted lost with the system's reason.
TEST_F(BufferRecorderTest, ADelayedWriteReachesItsFileWholeWhenItEnds) {
    const auto delayed = [&](const char* name) {
        TRecordOrder o = fileOrder(name);
        o.toFileBuf = false;
        o.toMemBuf = true;
        o.stopSize = 64 * 65536;
        o.memoryCapacity = 65 * 65536;
        o.memory = std::shared_ptr<std::uint8_t[]>(new std::uint8_t[o.memoryCapacity]);
        return o;
    };
    recorder.order(delayed("early.bin"));
    for (int i = 0; i < 5; ++i) {
        buffer.assign(65536, static_cast<std::uint8_t>(i));
        ASSERT_EQ(recorder.record(buffer.data(), 65536), TBufferRecorder::Outcome::Recorded);
    }
    EXPECT_TRUE(recorder.takeDelayed().empty()); // nothing before the close
    recorder.close();
    const TDelayedCapture early = recorder.takeDelayed();
    EXPECT_TRUE(recorder.takeDelayed().empty()); // handed over once
    ASSERT_EQ(early.used, 5u * 65536);
    EXPECT_EQ(early.bufferLength, 65536u);
    std::vector<int> progress;
    const TDelayedFlush flushed = flushDelayedCapture(early, [&](int p) { progress.push_back(p); });
    EXPECT_EQ(flushed.error, 0);
    EXPECT_EQ(flushed.written, 5u * 65536);
    EXPECT_EQ(flushed.buffersNotWritten, 0u);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), 100);
    const QByteArray file = dir.read(QStringLiteral("early.bin"));
    ASSERT_EQ(file.size(), 5 * 65536);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(static_cast<std::uint8_t>(file[i * 65536 + 100]), i);
    recorder.delayedFlushed(flushed);
    EXPECT_EQ(recorder.recSize(), 5 * 65536);

    // Not a regular file (a device): nothing is written, every buffer is
    // counted lost, the call does not block.
    TDelayedCapture big = early;
    big.fileName = QStringLiteral("/dev/full");
    const TDelayedFlush full = flushDelayedCapture(big);
    EXPECT_NE(full.error, 0);
    EXPECT_EQ(full.written, 0u);
    EXPECT_EQ(full.buffersNotWritten, 5u);
    recorder.delayedFlushed(full);
    EXPECT_EQ(recorder.lost(), 5u);
    EXPECT_EQ(recorder.recSize(), 0);
}

// A file whose write never returns (a hung mount) costs the close no more
// than its limit: the file is given up, what it held is counted lost, the
// recorder records again at once, and the write that returns later is taken
// back, so the file holds what the recording said it holds.
TEST_F(BufferRecorderTest, AHungDestinationIsGivenUpAtTheCloseLimit) {
    test::FaultFs fs;
    if (!fs.available())
        GTEST_SKIP() << fs.reason().toStdString();
    TRecordOrder o;
    o.fileName = fs.file(QStringLiteral("hung.bin"));
    o.diskMargin = 0;
    ASSERT_TRUE(TRecordFile::createEmpty(o.fileName));
    recorder.order(o);
    ASSERT_EQ(recorder.record(buffer.data(), 65536), TBufferRecorder::Outcome::Recorded);
    ASSERT_TRUE(recorder.close(nullptr, std::chrono::seconds(5)).givenUp == false);
    EXPECT_EQ(recorder.recSize(), 65536);
    // Now its writes hang.
    fs.hang(QStringLiteral("hung.bin"));
    recorder.order(o);
    TRecordFile::createEmpty(fs.backingFile(QStringLiteral("hung.bin")));
    for (int i = 0; i < 8; ++i)
        recorder.record(buffer.data(), 65536);
    const auto start = std::chrono::steady_clock::now();
    const TBufferRecorder::Ending ended = recorder.close(nullptr, std::chrono::milliseconds(600));
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(ended.givenUp);
    EXPECT_LT(took, std::chrono::seconds(3));
    EXPECT_EQ(recorder.failure(), TBufferRecorder::Failure::GivenUp);
    EXPECT_EQ(recorder.lost(), 8u); // the hung buffer and the seven behind it
    // The recorder goes on with a fresh writer.
    recorder.order(fileOrder("next.bin"));
    ASSERT_EQ(recorder.record(buffer.data(), 65536), TBufferRecorder::Outcome::Recorded);
    EXPECT_FALSE(recorder.close().givenUp);
    EXPECT_EQ(dir.read(QStringLiteral("next.bin")).size(), 65536);
    // The hung write returns: it is taken back out of the file.
    fs.release(QStringLiteral("hung.bin"));
    for (int i = 0; i < 300 && fs.writesOf(QStringLiteral("hung.bin")) < 1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(QFileInfo(fs.backingFile(QStringLiteral("hung.bin"))).size(), 0);
}

} // namespace
} // namespace ardyn
