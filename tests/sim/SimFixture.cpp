/*
 * Prepares a fresh simulator through a configuration file and environment variables, then opens
 * boards, runs DMA transfers and reads their buffers. startSimulator has to come first, then
 * openBoard, then startTransfer, which leaves the descriptor table and the starting counters that
 * collect needs to find its ring slots.
 */
#include "SimFixture.h"

#include <fcntl.h>
#include <semaphore.h>

#include <cerrno>
#include <ctime>
#include <thread>

namespace ardyn::test {

// No separator is added, so ARDYN_BIN_DIR has to end with one.
std::string firmwareFolder() {
    return std::string(ARDYN_BIN_DIR) + "Firmware";
}

void SimFixture::startSimulator(const std::string& config, double buffersPerSecond) {
    const std::string text =
        "[simulator]\nmax_buffers_per_second = " + std::to_string(buffersPerSecond) + "\n" + config;
    dir.write(QStringLiteral("sim.ini"), QByteArray::fromStdString(text));
    qputenv("ARDYN_SIM_CONFIG", dir.file(QStringLiteral("sim.ini")).toLocal8Bit());
    qputenv("ARDYN_SIM_TRACE", dir.file(QStringLiteral("trace.jsonl")).toLocal8Bit());
    qputenv("ARDYN_DRIVER_CONF", QByteArray(ARDYN_BIN_DIR "kvbus.conf"));
    // The simulator is one instance for the process, so state from an earlier test is dropped
    // here, after the variables are set and before the libraries load.
    sim::Simulator::instance().reset();
    libs = std::make_unique<TBoardLibraries>(box);
    ASSERT_TRUE(libs->loadAll(QStringLiteral(ARDYN_BIN_DIR)).isEmpty())
        << box.texts().join('\n').toStdString();
}

// The libraries go before the simulator is reset, and the variables are cleared before that reset
// so that it no longer sees this test's files.
void SimFixture::TearDown() {
    libs.reset();
    qunsetenv("ARDYN_SIM_CONFIG");
    qunsetenv("ARDYN_SIM_TRACE");
    sim::Simulator::instance().reset(); // closes every board, its thread and semaphores
}

void SimFixture::openBoard(std::uint8_t dev, std::uint8_t type, std::uint8_t mode) {
    ASSERT_EQ(driver(type).CreateDeviceInstance(&dev), 0) << driver(type).GetErrorMessage();
    ASSERT_EQ(quarn().createInstance(&dev), 0);
    ASSERT_EQ(quarn().initLibrary(&dev, firmwareFolder().c_str()), 0);
    ASSERT_EQ(quarn().loadTdmaMode(&dev, mode, 1), 0);
    ASSERT_EQ(quarn().loadDecFPGA(&dev), 0);
}

void SimFixture::startTransfer(std::uint8_t dev, std::uint8_t type, std::uint32_t size) {
    ASSERT_EQ(driver(type).MasterGetBuffers(&dev, &memory), 0);
    auto* table = static_cast<BufferDescriptor*>(memory.Buffers);
    for (std::uint32_t i = 0; i < memory.Count; ++i)
        table[i].Words[0] = size;
    ASSERT_EQ(driver(type).MasterLoad(&dev, &memory), 0) << driver(type).GetErrorMessage();
    // The counters are taken before MasterStart; read later, they could already include finished
    // buffers and collect would start at the wrong slot.
    startCounts_.clear();
    for (int d = 0; d < 16; ++d)
        startCounts_.push_back(counter(dev, type, d));
    std::uint32_t word = ARDYN_MASTER_START_WORD;
    ASSERT_EQ(driver(type).MasterStart(&dev, &word), 0);
}

std::uint32_t SimFixture::counter(std::uint8_t dev, std::uint8_t type, int dma) {
    TIntInfo info{};
    // EXPECT, not ASSERT, because ASSERT needs a function returning void.
    EXPECT_EQ(driver(type).MasterGetInterruptInfo(&dev, &info), 0);
    return ardynReadInterruptCount(info, static_cast<std::uint32_t>(dma));
}

bool SimFixture::waitSemaphore(int slot, int dma, std::chrono::milliseconds timeout) {
    const std::string name = "/kvbus" + std::to_string(slot) + "evnt" + std::to_string(dma);
    // Without O_CREAT only an existing semaphore opens, so a missing one gives false at once,
    // without waiting.
    sem_t* sem = ::sem_open(name.c_str(), 0);
    if (sem == SEM_FAILED)
        return false;
    timespec until{};
    ::clock_gettime(CLOCK_REALTIME, &until);
    // sem_timedwait takes an absolute time with tv_nsec below one second: 900000000 ns plus 250 ms
    // becomes one more second and 150000000 ns. Retries after a signal therefore keep the same
    // deadline.
    const auto ns = until.tv_nsec + std::chrono::nanoseconds(timeout).count();
    until.tv_sec += static_cast<time_t>(ns / 1000000000);
    until.tv_nsec = static_cast<long>(ns % 1000000000);
    int rc;
    while ((rc = ::sem_timedwait(sem, &until)) != 0 && errno == EINTR) {
    }
    ::sem_close(sem);
    return rc == 0;
}

std::vector<std::vector<std::uint8_t>> SimFixture::collect(std::uint8_t dev, std::uint8_t type,
                                                           int dma, int n, int skip) {
    // Reads like the capture threads: follow the counter, take each new
    // buffer from its ring slot (the ring restarts at slot 0 with the transfer).
    std::vector<std::vector<std::uint8_t>> out;
    const int perChannel = 4;
    std::uint32_t seen = counter(dev, type, dma);
    const auto* table = static_cast<const BufferDescriptor*>(memory.Buffers);
    // At the deadline the result may hold fewer than n buffers, so callers need to check its size.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (static_cast<int>(out.size()) < n && std::chrono::steady_clock::now() < deadline) {
        const std::uint32_t now = counter(dev, type, dma);
        // Comparing with != keeps working when the 32-bit counter wraps to zero.
        while (seen != now && static_cast<int>(out.size()) < n) {
            // With a start count of 10 and seen at 15, since is 5 and the ring slot 1; for channel
            // 3 that is table entry 13.
            const std::uint32_t since = seen - startCounts_[static_cast<std::size_t>(dma)];
            const BufferDescriptor& d = table[dma * perChannel + since % perChannel];
            const auto* p = reinterpret_cast<const std::uint8_t*>(
                static_cast<std::uintptr_t>(d.Words[1]) |
                (static_cast<std::uintptr_t>(d.Words[2]) << 32));
            if (skip > 0)
                --skip;
            else
                out.emplace_back(p, p + d.Words[0]);
            ++seen;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return out;
}

} // namespace ardyn::test
