// The shared-memory library and its reader tool, also against another
// process that truncates a channel's object under them.

#include "FaultGuard.h"
#include "TarvoReader.h"
#include "TarvoRing.h"
#include "device/abi/libtarvo.h"
#include "support/QtPrinters.h"

#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

std::vector<std::uint8_t> block(std::uint32_t size, std::uint32_t n) {
    std::vector<std::uint8_t> b(size);
    for (std::uint32_t i = 0; i < size; ++i)
        b[i] = static_cast<std::uint8_t>(n * 31 + i * 7);
    return b;
}

// Block n of a series: its number in the first four bytes, then a pattern
// of it, so that a reader's output can be checked block by block.
std::vector<std::uint8_t> numbered(std::uint32_t size, std::uint32_t n) {
    std::vector<std::uint8_t> b = block(size, n);
    std::memcpy(b.data(), &n, sizeof n);
    return b;
}

// The numbers of the blocks in a reader's output; -1 for a block that is
// not whole.
std::vector<std::int64_t> blockNumbers(const QByteArray& out, std::uint32_t size) {
    std::vector<std::int64_t> numbers;
    for (qsizetype at = 0; at + size <= out.size(); at += size) {
        std::uint32_t n = 0;
        std::memcpy(&n, out.constData() + at, sizeof n);
        const auto b = numbered(size, n);
        numbers.push_back(std::memcmp(out.constData() + at, b.data(), size) == 0 ? n : -1);
    }
    return numbers;
}

// Whole blocks, each later in the series than the one before (a reader
// that fell a ring behind skips blocks, and says so).
void expectWholeInOrder(const std::vector<std::int64_t>& numbers) {
    for (std::size_t k = 0; k < numbers.size(); ++k) {
        EXPECT_GE(numbers[k], 0) << "block " << k << " torn";
        if (k > 0) {
            EXPECT_GT(numbers[k], numbers[k - 1]) << "block " << k;
        }
    }
}

template <typename Pred> bool waitFor(Pred done, int ms = 10000) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Another process (coreutils' truncate) cuts a shared-memory object to `bytes`.
bool truncateObject(const std::string& name, std::size_t bytes) {
    return QProcess::execute(QStringLiteral("truncate"),
                             {QStringLiteral("-s"), QString::number(bytes),
                              QStringLiteral("/dev/shm") + QString::fromStdString(name)}) == 0;
}

std::size_t objectSize(const std::string& name) {
    struct stat st {};
    return ::stat(("/dev/shm" + name).c_str(), &st) == 0 ? static_cast<std::size_t>(st.st_size) : 0;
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
    // Waits until the reader has mapped the channel's ring (a reader slowed
    // down, by a sanitizer or a busy machine, takes longer than any fixed
    // wait); then a moment for it to take the ring's count.
    static bool waitAttached(const QProcess& p, const std::string& object) {
        const std::string maps = "/proc/" + std::to_string(p.processId()) + "/maps";
        for (int i = 0; i < 1000; ++i) {
            QFile f(QString::fromStdString(maps));
            if (f.open(QIODevice::ReadOnly) && f.readAll().contains(QByteArray::fromStdString(object))) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    std::string name(int channel) const {
        return "/" + prefix_ + "tarvo" + std::to_string(channel);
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
    ASSERT_TRUE(waitAttached(*cat, name(3)));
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
    ASSERT_TRUE(waitAttached(*cat, name(5)));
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

// Another process truncates a channel's object while the writer writes it,
// to nothing, into the header, half the ring or one block short: that
// channel's writes end with TARVO_ERR_GONE instead of a SIGBUS, the channel
// another thread writes at the same time goes on, and the next connection
// makes the ring whole again.
TEST_F(Tarvo, ARingThatAnotherProcessShrinksEndsItsWritesNotTheProcess) {
    constexpr std::uint32_t size = 65536;
    const std::size_t whole =
        sizeof(ardyn::tarvo::Header) + std::size_t{ardyn::tarvo::blocksFor(size)} * size;
    const struct {
        const char* what;
        std::size_t keep;
    } cases[] = {{"to nothing", 0},
                 {"into the header", 32},
                 {"half the ring", whole / 2},
                 {"one block short", whole - size}};
    const auto b = block(size, 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        void* h = nullptr;
        void* other = nullptr;
        ASSERT_EQ(Connect2SharedMem(0, 2, size, &h), TARVO_OK);
        ASSERT_EQ(Connect2SharedMem(0, 4, size, &other), TARVO_OK);
        std::atomic<bool> stop{false};
        std::atomic<int> status{TARVO_OK}, otherStatus{TARVO_OK};
        std::atomic<std::uint64_t> written{0}, otherWritten{0};
        const auto writeUntilStopped = [&](void* handle, std::atomic<int>& result,
                                           std::atomic<std::uint64_t>& count) {
            while (!stop.load()) {
                const int r = WriteToMem(handle, b.data());
                if (r != TARVO_OK) {
                    result = r;
                    return;
                }
                ++count;
            }
        };
        std::thread writer(writeUntilStopped, h, std::ref(status), std::ref(written));
        std::thread second(writeUntilStopped, other, std::ref(otherStatus), std::ref(otherWritten));
        ASSERT_TRUE(waitFor([&] { return written.load() > 100 && otherWritten.load() > 100; }));
        EXPECT_TRUE(truncateObject(name(2), c.keep));
        EXPECT_TRUE(waitFor([&] { return status.load() != TARVO_OK; }));
        const std::uint64_t otherBefore = otherWritten.load();
        EXPECT_TRUE(
            waitFor([&] { return otherWritten.load() > otherBefore + 100; })); // still writing
        stop = true;
        writer.join();
        second.join();
        EXPECT_EQ(status.load(), TARVO_ERR_GONE);
        EXPECT_EQ(WriteToMem(h, b.data()), TARVO_ERR_GONE); // it stays gone
        EXPECT_EQ(otherStatus.load(), TARVO_OK);
        EXPECT_EQ(DisconnectSharedMem(0, 2), TARVO_OK);
        EXPECT_EQ(DisconnectSharedMem(0, 4), TARVO_OK);
        // The next recording's connection makes the ring whole again.
        ASSERT_EQ(Connect2SharedMem(0, 2, size, &h), TARVO_OK);
        EXPECT_EQ(objectSize(name(2)), whole);
        EXPECT_EQ(WriteToMem(h, b.data()), TARVO_OK);
        EXPECT_EQ(DisconnectSharedMem(0, 2), TARVO_OK);
    }
}

// The reading side over a mapping that another process truncates, to
// nothing or to the first block: attaching and reading say so (Gone) instead
// of ending the process.
TEST_F(Tarvo, TheReaderSeesARingThatShrankUnderIt) {
    using ardyn::tarvo::RingReader;
    constexpr std::uint32_t size = 65536;
    for (const std::size_t keep : {std::size_t{0}, sizeof(ardyn::tarvo::Header) + size}) {
        SCOPED_TRACE(keep);
        void* h = nullptr;
        ASSERT_EQ(Connect2SharedMem(0, 6, size, &h), TARVO_OK);
        for (std::uint32_t n = 0; n < 3; ++n)
            ASSERT_EQ(WriteToMem(h, numbered(size, n).data()), TARVO_OK);
        const int fd = ::shm_open(name(6).c_str(), O_RDONLY, 0);
        ASSERT_GE(fd, 0);
        const std::size_t bytes = objectSize(name(6));
        void* mem = ::mmap(nullptr, bytes, PROT_READ, MAP_SHARED, fd, 0);
        ::close(fd);
        ASSERT_NE(mem, MAP_FAILED);
        const auto* memory = static_cast<const std::uint8_t*>(mem);
        RingReader reader;
        ASSERT_TRUE(reader.attach(memory, bytes, false));
        std::vector<std::uint8_t> got;
        std::uint64_t lost = 0;
        ASSERT_EQ(reader.next(got, lost), RingReader::Step::Block);
        EXPECT_EQ(got, numbered(size, 0));
        ASSERT_TRUE(truncateObject(name(6), keep));
        EXPECT_EQ(reader.next(got, lost), RingReader::Step::Gone);
        if (keep == 0) {
            RingReader late;
            EXPECT_FALSE(late.attach(memory, bytes, false));
        }
        ::munmap(mem, bytes);
        EXPECT_EQ(DisconnectSharedMem(0, 6), TARVO_OK);
    }
}

// In a process of its own: a SIGBUS that is not a guarded access's (made
// outside one, or at an address outside the memory guarded) goes to the
// handler that was there before, or, without one, ends the process as if
// no guard had been installed.
void faultOutsideTheGuard(const std::string& prefix, bool handlerBefore) {
    if (handlerBefore) {
        struct sigaction before {};
        before.sa_handler = [](int) { ::_exit(42); };
        sigemptyset(&before.sa_mask);
        ::sigaction(SIGBUS, &before, nullptr);
    }
    // Two objects of two pages each, mapped, then cut to nothing.
    constexpr std::size_t bytes = 8192;
    std::uint8_t* maps[2] = {};
    for (int i = 0; i < 2; ++i) {
        const std::string object = "/" + prefix + "fault" + std::to_string(i);
        const int fd = ::shm_open(object.c_str(), O_CREAT | O_RDWR, 0600);
        if (fd < 0 || ::ftruncate(fd, bytes) != 0)
            ::_exit(3);
        maps[i] = static_cast<std::uint8_t*>(
            ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
        ::close(fd);
        if (static_cast<void*>(maps[i]) == MAP_FAILED || !truncateObject(object, 0))
            ::_exit(3);
        ::shm_unlink(object.c_str());
    }
    std::uint8_t* first = maps[0];
    std::uint8_t* second = maps[1];
    // Its own memory: caught.
    if (ardyn::tarvo::guardedAccess(
            first, bytes, [first] { *static_cast<volatile std::uint8_t*>(first + 4096) = 1; }))
        ::_exit(4);
    // Another memory inside a guarded access: not the guard's.
    ardyn::tarvo::guardedAccess(
        first, bytes, [second] { *static_cast<volatile std::uint8_t*>(second + 4096) = 1; });
    ::_exit(5);
}

TEST_F(Tarvo, FaultsThatAreNotTheGuardsOwnGoOnAsBefore) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(faultOutsideTheGuard(prefix_, true), ::testing::ExitedWithCode(42), "");
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // In a sanitizer's build the handler before is the sanitizer's report of
    // the deadly signal.
    EXPECT_EXIT(
        faultOutsideTheGuard(prefix_, false),
        [](int status) { return WIFEXITED(status) && WEXITSTATUS(status) != 0; },
        "BUS on unknown address");
#else
    EXPECT_EXIT(faultOutsideTheGuard(prefix_, false), ::testing::KilledBySignal(SIGBUS), "");
#endif
}

// tarvo-cat reads a channel whose object another process truncates while
// the writer writes (to nothing, or to half the ring): it stays up and says
// so, and what it wrote out is whole blocks in order. Without --follow the
// read ends (status 1); with --follow it takes the writer's next connection.
TEST_F(Tarvo, TarvoCatOutlivesARingThatShrinksUnderIt) {
    constexpr std::uint32_t size = 65536;
    const std::size_t whole =
        sizeof(ardyn::tarvo::Header) + std::size_t{ardyn::tarvo::blocksFor(size)} * size;
    for (const bool follow : {false, true}) {
        for (const std::size_t keep : {std::size_t{0}, whole / 2}) {
            SCOPED_TRACE(std::string(follow ? "--follow, " : "") + "kept " + std::to_string(keep));
            void* h = nullptr;
            ASSERT_EQ(Connect2SharedMem(0, 7, size, &h), TARVO_OK);
            QStringList args;
            if (follow)
                args << QStringLiteral("--follow");
            std::unique_ptr<QProcess> cat(startCat(args << QStringLiteral("7")));
            std::atomic<std::uint32_t> written{0};
            std::atomic<int> status{TARVO_OK};
            std::thread writer([&] {
                for (std::uint32_t n = 0; n < 100000; ++n) {
                    const int r = WriteToMem(h, numbered(size, n).data());
                    if (r != TARVO_OK) {
                        status = r;
                        return;
                    }
                    written = n + 1;
                    if (n % 16 == 15)
                        std::this_thread::sleep_for(std::chrono::milliseconds(2));
                }
            });
            ASSERT_TRUE(waitFor([&] { return written.load() >= 100; }));
            EXPECT_TRUE(truncateObject(name(7), keep));
            writer.join();
            EXPECT_EQ(status.load(), TARVO_ERR_GONE);
            EXPECT_EQ(DisconnectSharedMem(0, 7), TARVO_OK);
            // It notices by itself, the writer's end notwithstanding.
            QByteArray err;
            const bool said = waitFor([&] {
                cat->waitForReadyRead(20);
                err += cat->readAllStandardError();
                return err.contains("shrank under the reader");
            });
            EXPECT_TRUE(said) << err.toStdString();
            if (follow) {
                EXPECT_EQ(cat->state(), QProcess::Running);
                // The next connection is followed from its first block.
                ASSERT_EQ(Connect2SharedMem(0, 7, size, &h), TARVO_OK);
                for (std::uint32_t n = 0; n < 20; ++n)
                    ASSERT_EQ(WriteToMem(h, numbered(size, 500000 + n).data()), TARVO_OK);
                ASSERT_EQ(DisconnectSharedMem(0, 7), TARVO_OK);
                QByteArray out;
                waitFor([&] {
                    cat->waitForReadyRead(20);
                    out += cat->readAllStandardOutput();
                    return out.size() >= 20 * static_cast<qsizetype>(size) &&
                           blockNumbers(out.right(20 * size), size).back() == 500019;
                });
                cat->terminate();
                ASSERT_TRUE(cat->state() == QProcess::NotRunning || cat->waitForFinished(10000));
                out += cat->readAllStandardOutput();
                EXPECT_EQ(cat->exitStatus(), QProcess::NormalExit);
                EXPECT_EQ(cat->exitCode(), 0);
                const auto numbers = blockNumbers(out, size);
                ASSERT_GE(numbers.size(), 20u);
                for (std::uint32_t n = 0; n < 20; ++n)
                    EXPECT_EQ(numbers[numbers.size() - 20 + n], 500000 + n);
                // Before them, the first connection's blocks, whole and in order.
                expectWholeInOrder({numbers.begin(), numbers.end() - 20});
            } else {
                ASSERT_TRUE(cat->state() == QProcess::NotRunning || cat->waitForFinished(10000));
                EXPECT_EQ(cat->exitStatus(), QProcess::NormalExit);
                EXPECT_EQ(cat->exitCode(), 1);
                const QByteArray out = cat->readAllStandardOutput();
                EXPECT_EQ(out.size() % size, 0);
                expectWholeInOrder(blockNumbers(out, size));
            }
            ::shm_unlink(name(7).c_str());
        }
    }
}

} // namespace
