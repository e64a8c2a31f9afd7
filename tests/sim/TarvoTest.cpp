// The shared-memory library and its reader tool.

#include "device/abi/libtarvo.h"
#include "TarvoRing.h"
#include "support/QtPrinters.h"

#include <QProcess>
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>

namespace {

std::vector<std::uint8_t> block(std::uint32_t size, std::uint32_t n) {
    std::vector<std::uint8_t> b(size);
    for (std::uint32_t i = 0; i < size; ++i)
        b[i] = static_cast<std::uint8_t>(n * 31 + i * 7);
    return b;
}

class Tarvo : public ::testing::Test {
protected:
    void SetUp() override {
        prefix_ = "ardyntest" + std::to_string(::getpid()) + "_";
        qputenv("ARDYN_TARVO_PREFIX", QByteArray::fromStdString(prefix_));
    }
    void TearDown() override {
        for (int ch = 0; ch < TARVO_CHANNELS; ++ch)
            ::shm_unlink(("/" + prefix_ + "tarvo" + std::to_string(ch)).c_str());
        qunsetenv("ARDYN_TARVO_PREFIX");
    }
    QProcess* startCat(const QStringList& args) {
        auto* p = new QProcess;
        p->start(QStringLiteral(ARDYN_BIN_DIR "tarvo-cat"), args);
        EXPECT_TRUE(p->waitForStarted());
        return p;
    }
    std::string prefix_;
};

TEST_F(Tarvo, ConnectionRules) {
    void* h = nullptr;
    EXPECT_EQ(Connect2SharedMem(0, 16, 1024, &h), TARVO_ERR_CHANNEL);
    EXPECT_EQ(Connect2SharedMem(0, 1, 0, &h), TARVO_ERR_SIZE);
    ASSERT_EQ(Connect2SharedMem(0, 1, 1024, &h), TARVO_OK);
    void* again = nullptr;
    EXPECT_EQ(Connect2SharedMem(0, 1, 1024, &again), TARVO_OK);
    EXPECT_EQ(again, h);
    EXPECT_EQ(Connect2SharedMem(0, 1, 2048, &again), TARVO_ERR_CONNECTED);
    EXPECT_EQ(WriteToMem(nullptr, "x"), TARVO_ERR_HANDLE);
    EXPECT_EQ(DisconnectSharedMem(0, 1), TARVO_OK);
    EXPECT_EQ(DisconnectSharedMem(0, 1), TARVO_ERR_NOT_CONNECTED);
    EXPECT_EQ(WriteToMem(h, "x"), TARVO_ERR_HANDLE); // its connection is gone
}

TEST_F(Tarvo, ReaderGetsEveryBlockInOrderWhileTheWriterRuns) {
    constexpr std::uint32_t size = 65536;
    void* h = nullptr;
    ASSERT_EQ(Connect2SharedMem(0, 3, size, &h), TARVO_OK);
    std::unique_ptr<QProcess> cat(startCat({QStringLiteral("--new"), QStringLiteral("3")}));
    std::this_thread::sleep_for(std::chrono::milliseconds(200)); // the reader attaches
    std::thread writer([&] {
        for (std::uint32_t n = 0; n < 200; ++n) {
            const auto b = block(size, n);
            ASSERT_EQ(WriteToMem(h, b.data()), TARVO_OK);
            if (n % 16 == 15)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    writer.join();
    ASSERT_EQ(DisconnectSharedMem(0, 3), TARVO_OK);
    ASSERT_TRUE(cat->waitForFinished(10000));
    const QByteArray out = cat->readAllStandardOutput();
    EXPECT_EQ(cat->exitCode(), 0) << cat->readAllStandardError().toStdString();
    ASSERT_EQ(out.size(), 200 * static_cast<int>(size));
    for (std::uint32_t n = 0; n < 200; ++n) {
        const auto b = block(size, n);
        ASSERT_EQ(std::memcmp(out.constData() + n * size, b.data(), size), 0) << "block " << n;
    }
}

TEST_F(Tarvo, AReaderThatFallsBehindReportsTheLostBlocks) {
    constexpr std::uint32_t size = 4u << 20; // a ring of 8 blocks
    ASSERT_EQ(ardyn::tarvo::blocksFor(size), 8u);
    void* h = nullptr;
    ASSERT_EQ(Connect2SharedMem(0, 5, size, &h), TARVO_OK);
    std::unique_ptr<QProcess> cat(startCat({QStringLiteral("--new"), QStringLiteral("5")}));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_EQ(::kill(static_cast<pid_t>(cat->processId()), SIGSTOP), 0);
    for (std::uint32_t n = 0; n < 20; ++n) {
        const auto b = block(size, n);
        ASSERT_EQ(WriteToMem(h, b.data()), TARVO_OK);
    }
    ASSERT_EQ(DisconnectSharedMem(0, 5), TARVO_OK);
    ASSERT_EQ(::kill(static_cast<pid_t>(cat->processId()), SIGCONT), 0);
    ASSERT_TRUE(cat->waitForFinished(10000));
    const QByteArray out = cat->readAllStandardOutput();
    const QString err = QString::fromUtf8(cat->readAllStandardError());
    EXPECT_TRUE(err.contains(QStringLiteral("overrun, 13 blocks lost"))) << err.toStdString();
    // The last seven blocks still in the ring arrive, in order.
    ASSERT_EQ(out.size(), 7 * static_cast<int>(size));
    for (std::uint32_t k = 0; k < 7; ++k) {
        const auto b = block(size, 13 + k);
        EXPECT_EQ(std::memcmp(out.constData() + k * size, b.data(), size), 0) << "block " << 13 + k;
    }
}

} // namespace
