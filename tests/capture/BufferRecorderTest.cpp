// What a capture thread's recorder does with buffers: a file gets whole
// buffers only, a disk about to fill stops the recording, a closed
// recording takes nothing more, a destination that does not take a buffer
// counts it as lost.

#include "capture/BufferRecorder.h"
#include "capture/NetworkManager.h"
#include "capture/RecordFile.h"
#include "device/TarvoLibrary.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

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
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(recorder.record(buffer.data(), 65536), TBufferRecorder::Outcome::Recorded);
    EXPECT_EQ(recorder.recSize(), 3 * 65536);
    recorder.close();
    EXPECT_EQ(recorder.record(buffer.data(), 65536), TBufferRecorder::Outcome::Lost);
    EXPECT_EQ(dir.read(QStringLiteral("a.bin")).size(), 3 * 65536);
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
    recorder.order(o);
    TBufferRecorder::Outcome last = TBufferRecorder::Outcome::Recorded;
    int recorded = 0;
    while (last == TBufferRecorder::Outcome::Recorded && recorded < 1000) {
        last = recorder.record(buffer.data(), 65536);
        recorded += last == TBufferRecorder::Outcome::Recorded ? 1 : 0;
    }
    EXPECT_EQ(last, TBufferRecorder::Outcome::Failed);
    EXPECT_EQ(recorder.failure(), TBufferRecorder::Failure::DiskLow);
    EXPECT_EQ(dir.read(QStringLiteral("b.bin")).size(), recorded * 65536); // whole buffers
    EXPECT_LT(recorded, 1000);
}

TEST_F(BufferRecorderTest, DestinationsThatDoNotTakeABufferCountItLost) {
    TRecordOrder shm;
    shm.dest = rdSharedMemory;
    recorder.order(shm);
    EXPECT_EQ(recorder.record(buffer.data(), 65536), TBufferRecorder::Outcome::Lost);
    TRecordOrder net;
    net.dest = rdRemoteHost;
    recorder.order(net);
    EXPECT_EQ(recorder.record(buffer.data(), 65536), TBufferRecorder::Outcome::Lost);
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
    EXPECT_EQ(recorder.memoryUsed(), 3u * 65536);
}

} // namespace
} // namespace ardyn
