#pragma once

// Drives the simulated board libraries as the console does: bound by name
// from the build's program folder, with a fresh simulator per test.

#include "app/MessageRecorder.h"
#include "core/Simulator.h"
#include "device/BoardLibraries.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace ardyn::test {

class SimFixture : public ::testing::Test {
protected:
    // Starts the simulator with the given configuration text appended to a
    // [simulator] section (empty: the built-in boards and scene), delivering
    // at most buffersPerSecond buffers per DMA channel. A reader that lags a
    // whole ring behind sees its buffers overwritten, as with hardware, and a
    // generator that cannot make them in time skips them (the DMA keeps
    // time); the rate is kept low so that neither happens under
    // ThreadSanitizer, which slows the signal generator down the most.
    void startSimulator(const std::string& config = {}, double buffersPerSecond = 5);
    void TearDown() override;

    const DriverLibrary& driver(std::uint8_t type) { return *libs->forType(type, "test"); }
    const DecoderLibrary& quarn() { return libs->decoder(); }

    // Opens device dev with its type's library, creates and initialises the
    // decoder library and loads a TDMA mode and the decoder FPGA.
    void openBoard(std::uint8_t dev, std::uint8_t type, std::uint8_t mode);
    // Loads every DMA buffer with size bytes and starts the transfer.
    void startTransfer(std::uint8_t dev, std::uint8_t type, std::uint32_t size);
    std::uint32_t counter(std::uint8_t dev, std::uint8_t type, int dma);
    // Waits for the DMA channel's semaphore; false after timeout.
    bool waitSemaphore(int slot, int dma, std::chrono::milliseconds timeout);
    // Collects the next n buffers of a DMA channel in ring order. After a
    // change of the board's settings, skip = 1 passes over the buffer that
    // was being made when the change came (it carries the old settings).
    std::vector<std::vector<std::uint8_t>> collect(std::uint8_t dev, std::uint8_t type, int dma,
                                                   int n, int skip = 0);

    std::string trace() const { return dir.read(QStringLiteral("trace.jsonl")).toStdString(); }

    TempDir dir;
    MessageRecorder box;
    std::unique_ptr<TBoardLibraries> libs;
    TMapMemData memory{};
    std::vector<std::uint32_t> startCounts_; // counters when the transfer started
};

std::string firmwareFolder();

} // namespace ardyn::test
