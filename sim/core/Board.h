#pragma once

// One simulated board: the operations of the driver and decoder libraries on
// it, with the order rules and statuses of the real libraries, and the data
// its DMA channels carry.

#include "BoardState.h"
#include "Dma.h"
#include "Scene.h"
#include "Streams.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace ardyn::sim {

// Driver statuses (anything but 0 is a failure; the text comes from GetErrorMessage).
enum DriverStatus : std::int32_t {
    drvOk = 0,
    drvNoDevice = 1,
    drvBusy = 2,
    drvNotOpen = 3,
    drvWrongLibrary = 4,
    drvBadParameter = 5,
    drvNotSupported = 6,
    drvTransfer = 7,
};

// Decoder library statuses used by the simulator (texts in the console's catalogue).
enum QuarnStatus : std::int32_t {
    qOk = 0,
    qPllNotLocked = -12,
    qNotInitialised = -101,
    qUnsupportedMode = -112,
    qBadParameter = -113,
    qFpgaNotLoaded = -114,
    qOpenFile = -117,
};

struct DriverFiles {
    std::string programFolder; // folder of the board libraries, with '/'
};

class Board final : private DmaSource {
public:
    Board(const BoardConfig& config, const SimConfig& sim, const Scene& scene, int slot,
          std::string driverConfPath);
    ~Board() override;

    const BoardConfig& config() const { return cfg_; }
    int slot() const { return slot_; }
    std::string deviceName() const;

    // Driver side. Each returns a DriverStatus and sets error on failure.
    std::int32_t open(std::string& error);
    std::int32_t release(std::string& error);
    bool isOpen() const;
    std::int32_t moduleSerial(char* text, std::string& error);
    std::int32_t moduleVersion(char* text, std::string& error);
    std::int32_t converterType(std::uint8_t& type, std::string& error);
    std::int32_t converterSerial(char* text, std::string& error);
    std::int32_t converterVersion(char* text, std::string& error);
    std::int32_t synthLoad(std::string& error);
    std::int32_t synthInit(std::string& error);
    std::int32_t converterVList(std::string& error);
    std::int32_t adcLoad(std::string& error);
    std::int32_t getBuffers(TMapMemData& data, std::string& error);
    std::int32_t loadBuffers(const TMapMemData& data, std::string& error);
    std::int32_t startTransfer(std::uint32_t startWord, std::string& error);
    std::int32_t stopTransfer(std::string& error);
    std::int32_t interruptInfo(TIntInfo& info, std::string& error);
    std::int32_t fpgaTemperature(float& celsius, std::string& error);
    std::int32_t writeRegister(PortRequest& request, std::string& error);
    std::int32_t readRegister(PortRequest& request, std::string& error);

    // Decoder side. Each returns a QuarnStatus; failures are remembered for
    // getErrorDescription.
    std::int32_t createInstance();
    std::int32_t initLibrary(const char* firmwareFolder);
    std::int32_t releaseLibrary();
    std::int32_t decoderVersion(std::uint8_t& version);
    std::int32_t loadTdmaMode(std::uint8_t mode, std::uint8_t force);
    std::int32_t loadDecFpga();
    std::int32_t loadDecRam();
    std::int32_t checkDecPll();
    std::int32_t loadDecParameters(const void* message, int& size);
    std::int32_t spectrumInversion(std::uint8_t inversion);
    std::int32_t resetDec();
    std::int32_t resetDem();
    std::int32_t setCentralFrequency(double hz);
    std::int32_t setCarrierFrequency(std::uint8_t ch, double hz);
    std::int32_t setClockFrequency(std::uint8_t ch, double hz);
    std::int32_t loadFilter(std::uint8_t ch, std::uint8_t filter);
    std::int32_t setPll(std::uint8_t ch, const TPLLRecord& record);
    std::int32_t setGc1(const TGC1Record& record);
    std::int32_t setGc2(std::uint8_t ch, const TGC2Record& record);
    std::int32_t valuesGc(std::uint8_t ch, TGCValuesRecord& record);
    std::int32_t loadCorrelator(std::uint8_t ch, const void* block, int& size);
    std::int32_t initDemCorrelator();
    std::int32_t currentPacketLength(std::uint8_t ch, std::uint32_t& length);
    std::int32_t setChannelMask(std::uint32_t mask);
    std::int32_t setDataChannel(std::uint8_t ch, const TDataChannelRecord& record);
    std::int32_t readSyncStatus(TSyncStatusRecord* records);
    std::int32_t readBer(std::uint8_t ch, double& ber);
    std::int32_t readDecTemperature(std::int32_t& celsius, std::uint8_t& overheated);
    std::int32_t syncCounterControl(std::uint8_t run);
    void errorDescription(std::string& text, std::string& call, std::string& code);
    // Records a failure of a call (also injected ones).
    std::int32_t fail(const char* call, std::int32_t status, const std::string& text);

    // For tests: moves a DMA channel's interrupt counter.
    void setInterruptCounter(int d, std::uint32_t value);
    // For tests: holds the board's lock that long, as a busy machine holds
    // the generator up while it plans.
    void holdLock(std::chrono::milliseconds time);
    // For tests: waits until nothing the DMA made with settings older than
    // now can still land (at most `timeout`); false when it did not come to that.
    bool dmaSettled(std::chrono::milliseconds timeout) const;
    std::uint32_t interruptCounter(int d) const { return dma_.counter(d); }
    // How DMA channel d's buffers were delivered since the board was opened,
    // and in the transfer last stopped (or running). Any thread, no lock.
    ArdynSimDmaDelivery delivery(int d) const { return dma_.delivery(d); }
    ArdynSimDmaDelivery deliveryOfTransfer(int d) const { return dma_.deliveryOfTransfer(d); }
    // What the transfer that the last stop (or the release) ended delivered,
    // DMA channel by channel (those that carried anything), handed out once.
    std::vector<std::pair<int, ArdynSimDmaDelivery>> takeDeliveryReport();

private:
    double streamRate(int d) override;
    Filler prepareFill(int d) override;
    FrontEnd frontEnd() const;
    IqJob iqJob() const;
    DmdJob dmdJob(int d) const;
    bool iqRunning() const;
    double temperatureNow(double base, double period) const;
    std::int32_t needDecoder(const char* call, bool needFpga);
    // A per-channel call: the decoder as needDecoder wants it, and channel ch in range.
    std::int32_t needChannelCall(const char* call, std::uint8_t ch, bool needFpga = false);

    BoardConfig cfg_;
    const SimConfig& sim_;
    const Scene& scene_;
    int slot_;
    std::string driverConfPath_;
    mutable std::mutex mutex_;
    std::atomic<bool> open_{false}; // read without the lock by interruptInfo
    std::array<std::uint32_t, kRegisterCount> registers_{};
    DecoderState dec_;
    using Clock = std::chrono::steady_clock;
    Clock::time_point born_;
    DmaEngine dma_;
    // Generators, touched only by the DMA thread.
    std::unique_ptr<IqStream> iqStream_;
    std::unique_ptr<AdcStream> adcStream_;
    std::unique_ptr<DmdStream> dmdStreams_[kSimChannels];
    // Counter content: bytes made so far per DMA channel (generator thread only).
    std::array<std::uint64_t, 256> contentPositions_{};
    std::vector<std::pair<int, ArdynSimDmaDelivery>> deliveryReport_; // under mutex_
    void keepDeliveryReport(); // with mutex_ held, while the transfer runs
};

} // namespace ardyn::sim
