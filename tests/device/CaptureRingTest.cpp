// The capture threads on the simulated board's DMA ring when they are held
// up: the test plays the board's DMA by hand (the transfer runs, nothing is
// routed, so the simulator fills nothing itself), filling buffers into the
// ring as the board does and counting them, and wakes a thread only once a
// whole bunch is in. The thread keeps the newest N - 1 whole buffers of a
// pass, counts exactly the others as lost, and finds the ring's slots after
// a stop and start of the transfer.

#include "DeviceFixture.h"

#include "capture/DMDRWThreadUnit.h"
#include "capture/IQRWThreadUnit.h"
#include "capture/NetworkManager.h"
#include "capture/RecordFile.h"
#include "device/TarvoLibrary.h"

#include <QCoreApplication>

#include <fcntl.h>
#include <semaphore.h>

#include <chrono>
#include <cstring>
#include <thread>

using namespace ardyn;
using namespace ardyn::test;

namespace {

// The board writes its buffers by DMA, which is no store of the program (the
// simulator's generator writes them the same way): kept out of
// ThreadSanitizer's view, so the threads' reads of the ring are checked as
// against a board.
__attribute__((no_sanitize("thread"))) void deviceFill(std::uint8_t* dst, std::uint32_t length, std::uint32_t word) {
    auto* out = reinterpret_cast<volatile std::uint32_t*>(dst);
    for (std::uint32_t w = 0; w < length / 4; ++w)
        out[w] = word;
}

// The DMA of one channel as the test plays it: buffer number b of the
// transfer that began at base goes into slot (b - base) mod N, every 32-bit
// word of it the number; then the counter moves and the driver's event is
// signalled.
class HandDma {
public:
    HandDma(TArdynHWClass& hw, int dma, std::uint32_t n)
        : hw_(hw), board_(*sim::Simulator::instance().board(hw.DeviceNum)), dma_(dma), n_(n) {
        rebase();
    }
    // After a start of the transfer: it fills from the first slot.
    void rebase() { base_ = board_.interruptCounter(dma_); }
    std::uint32_t counter() const { return board_.interruptCounter(dma_); }
    std::uint32_t slotOf(std::uint32_t number) const { return (number - base_) % n_; }
    // Fills k buffers; wake: signal the event (the thread's pass comes then).
    void fill(std::uint32_t k, bool wake = true) {
        const std::uint32_t first = counter();
        for (std::uint32_t j = 0; j < k; ++j) {
            const std::uint32_t number = first + j;
            const std::uint8_t* data = nullptr;
            std::uint32_t length = 0;
            ASSERT_TRUE(hw_.readBufferDescriptor(n_ * static_cast<std::uint32_t>(dma_) + slotOf(number), data, length));
            deviceFill(const_cast<std::uint8_t*>(data), length, number);
        }
        board_.setInterruptCounter(dma_, first + k);
        if (wake) {
            const std::string name = sim::DmaEngine::semaphoreName(hw_.SlotNum, dma_);
            sem_t* sem = ::sem_open(name.c_str(), 0);
            ASSERT_NE(sem, SEM_FAILED);
            int value = 0; // signalled, not counted, as the driver's event
            if (::sem_getvalue(sem, &value) == 0 && value < 1)
                ::sem_post(sem);
            ::sem_close(sem);
        }
    }

private:
    TArdynHWClass& hw_;
    sim::Board& board_;
    const int dma_;
    const std::uint32_t n_;
    std::uint32_t base_ = 0;
};

class CaptureRing : public DeviceFixture {
protected:
    TRecordOrder fileOrder(const char* name) {
        TRecordOrder o;
        o.fileName = dir.file(QString::fromLatin1(name));
        o.diskMargin = 0;
        TRecordFile::createEmpty(o.fileName);
        return o;
    }
    // The buffer numbers a recording's file holds, each buffer checked whole.
    std::vector<std::uint32_t> numbers(const char* name, std::uint32_t bytes) {
        const QByteArray data = dir.read(QString::fromLatin1(name));
        EXPECT_EQ(data.size() % bytes, 0);
        std::vector<std::uint32_t> out;
        for (qsizetype at = 0; at + bytes <= data.size(); at += bytes) {
            std::vector<std::uint32_t> words(bytes / 4);
            std::memcpy(words.data(), data.constData() + at, bytes);
            for (const std::uint32_t w : words)
                EXPECT_EQ(w, words[0]) << "torn buffer at byte " << at;
            out.push_back(words[0]);
        }
        return out;
    }
};

TEST_F(CaptureRing, AHeldUpThreadKeepsTheNewestBuffersAndCountsTheRest) {
    for (const std::uint32_t n : {4u, 8u}) {
        SCOPED_TRACE(n);
        useDriverParameters(16, static_cast<int>(n), 262144);
        startSimulator();
        openAndInitialise(0, 30, tmMCH); // one decoder output per channel: channel 2 on DMA channel 4
        TarvoLibrary tarvo;
        TNetworkManager network;
        QObject ui;
        TRWThread_IQ iq(hw(), n, tarvo, network, &ui, {});
        TRWThread_DMD dmd(2, hw(), true, n, tarvo, network, &ui, nullptr);
        hw().hooks.masterStopped = [&] { iq.masterStopped(); };
        hw().hooks.prepareDmdThreads = [&] { dmd.PrepareForWrite(); };
        iq.start();
        dmd.start();
        hw().SetBuffersSize(false, 4096); // IQ buffers of 128 KiB
        hw().SetBuffersSizeMulti(2, 4096);
        hw().StartMaster();

        struct Stream {
            const char* file;
            std::atomic<bool>& go;
            TBufferRecorder& recorder;
            HandDma dma;
            std::uint32_t bytes;
            std::vector<std::uint32_t> expected{};
            std::uint64_t lost = 0;
        };
        Stream streams[] = {
            {"iq.bin", iq.Go, iq.recorder(), HandDma(hw(), 1, n), 131072},
            {"dmd.bin", dmd.Go, dmd.recorder(), HandDma(hw(), 4, n), 4096},
        };
        for (Stream& s : streams) {
            s.recorder.order(fileOrder(s.file));
            s.go = true;
        }
        // Waits until the thread has taken or counted every buffer filled.
        const auto settled = [&](Stream& s) {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (static_cast<std::uint64_t>(s.recorder.recSize()) / s.bytes + s.recorder.lost() !=
                   s.expected.size() + s.lost) {
                if (std::chrono::steady_clock::now() > until)
                    return false;
                QCoreApplication::processEvents();
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            return true;
        };
        // Bunches of buffers the thread meets at once: all of them up to N - 1,
        // then the newest N - 1 (4 new of a ring of 4 give 3, not none).
        for (Stream& s : streams) {
            SCOPED_TRACE(s.file);
            for (const std::uint32_t k : {2u, n - 1, n, n + 1, 2 * n + 1, 1u}) {
                const std::uint32_t first = s.dma.counter();
                s.dma.fill(k);
                const std::uint32_t kept = std::min(k, n - 1);
                for (std::uint32_t b = first + k - kept; b != first + k; ++b)
                    s.expected.push_back(b);
                s.lost += k - kept;
                ASSERT_TRUE(settled(s)) << "after " << k;
            }
        }
        // A stop and start of the transfer while recording (a display that
        // opens): the ring of the ended transfer keeps what the new one,
        // filling from the first slot, has not reached (nor the slot it is
        // filling).
        for (Stream& s : streams) {
            s.expected.push_back(s.dma.counter());
            s.expected.push_back(s.dma.counter() + 1);
            s.dma.fill(2);
            ASSERT_TRUE(settled(s)) << s.file;
        }
        std::vector<std::uint32_t> notWoken;
        for (Stream& s : streams) {
            notWoken.push_back(s.dma.counter());
            s.dma.fill(3, false);
        }
        hw().StartMaster();
        for (std::size_t i = 0; i < 2; ++i) {
            Stream& s = streams[i];
            for (std::uint32_t b = notWoken[i]; b != notWoken[i] + 3; ++b) {
                if (s.dma.slotOf(b) > 1)
                    s.expected.push_back(b);
                else
                    ++s.lost;
            }
            s.dma.rebase();
            s.expected.push_back(s.dma.counter());
            s.dma.fill(1);
            ASSERT_TRUE(settled(s)) << s.file;
        }
        // The transfer stopped and started with no recording going on: what
        // the ended one filled belongs to no recording.
        for (Stream& s : streams) {
            s.go = false;
            s.dma.fill(2, false);
        }
        hw().StartMaster();
        for (Stream& s : streams) {
            s.go = true;
            s.dma.rebase();
            s.expected.push_back(s.dma.counter());
            s.dma.fill(1);
            ASSERT_TRUE(settled(s)) << s.file;
        }
        for (Stream& s : streams) {
            SCOPED_TRACE(s.file);
            s.go = false;
            s.recorder.close();
            EXPECT_EQ(numbers(s.file, s.bytes), s.expected);
            EXPECT_EQ(s.recorder.lost(), s.lost);
        }
        iq.Terminate();
        dmd.Terminate();
        hw().hooks = {};
        opening.reset();
        store.reset();
    }
}

} // namespace
