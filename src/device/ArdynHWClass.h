#pragma once

// The hardware controller: every per-board and per-channel setting of the
// demodulator, and the operations that turn them into calls of the driver
// and decoder libraries. Windows write the fields and call the operation that
// applies them. Every board operation returns at once while DeviceNum is 255
// (no board).

#include "app/Defines.h"
#include "device/ChannelParam.h"
#include "device/abi/ardyn_driver.h"
#include "device/abi/libquarn.h"

#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <mutex>

namespace ardyn {

class AppContext;
class TBoardLibraries;

// A window told about a change of the current channel (only while visible).
class IChannelObserver {
public:
    virtual ~IChannelObserver() = default;
    virtual bool isObserverVisible() const = 0;
    virtual void currentChannelChanged(std::uint8_t lastChNum) = 0;
};

// The windows in the order they are told, each slot filled by its window.
enum class ChannelObserverSlot {
    MainWindow,
    IDirectEvolution,
    IDirectInfinity,
    UWOptions,
    VectorDiagram,
    Spectrum,
    ATdmaOptions,
    Histogram,
    Count
};

// What the controller asks of the windows and capture threads; all optional.
struct TArdynHWHooks {
    // StartMaster: the demodulated-data threads read their interrupt counters.
    std::function<void()> prepareDmdThreads;
    // StopMaster: the IQ capture thread remembers its ring position.
    std::function<void()> masterStopped;
    // A TDMA mode was loaded: the counter synchronisation window resets its counter state.
    std::function<void()> tdmaModeLoaded;
    // The clock restriction switched recording off on channels: the main
    // window clears their check marks and runs its channel-list handler.
    std::function<void()> channelsRestricted;
    // The modulation of the current channel changed (the iDirect Evolution window, when visible).
    std::function<void()> modulationChanged;
};

class TArdynHWClass {
public:
    TArdynHWClass(AppContext& ctx, TBoardLibraries& libs, std::uint8_t DevN);
    virtual ~TArdynHWClass(); // Destroy: stops the master transfer

    TArdynHWClass(const TArdynHWClass&) = delete;
    TArdynHWClass& operator=(const TArdynHWClass&) = delete;

    // ---- fields ----
    std::int32_t RetValue = 0;
    bool BuffersAssigned = false;
    std::uint8_t m_currentChannel = 0;
    std::uint32_t m_currentIQBuffSz = 131072;
    std::array<std::uint8_t, kMaxChannels> LibtarvoChannel{};
    std::array<void*, kMaxChannels> MemHandle{};
    TIntInfo InterraptData{};
    TRefPacket RefPacket;
    std::uint16_t PacketDelay = 0;
    std::uint8_t RecDest = 0;
    std::uint8_t LCType = 0;
    std::uint8_t LCVer = 0;
    std::uint8_t DeviceNum = 255;
    std::uint8_t SlotNum = 0;
    TMapMemData MemoryData{};
    std::uint8_t DemMode = 0;
    bool DECLoaded = false;
    bool RSLoaded = false;
    float FPGATemp = 0;
    float Cod1 = 0;
    float Cod2 = 0;
    TARU1 ARU1;
    std::uint8_t SNRKind = 0;
    bool ARU2Spectr = false;
    TIQChannel IQChannel;
    TDMDChannel DMDChannel;
    TARU2 ARU2;
    std::uint8_t IQWriteChannel = 0;
    double CentralFreq = 1000000;
    std::array<TSignalType, kMaxChannels> ModKind{};
    std::array<double, kMaxChannels> CarrFreq{};
    std::array<double, kMaxChannels> ClockFreq{};
    std::array<bool, kMaxChannels> ChRestrict{};
    std::array<std::uint8_t, kMaxChannels> Filter{};
    std::array<std::uint8_t, kMaxChannels> PLLBand{};
    std::array<double, kMaxChannels> TuneStep{};
    std::array<std::uint8_t, kMaxChannels> ClockTracking{};
    std::array<std::uint8_t, kMaxChannels> CarrierTracking{};
    std::uint32_t PacketLenght = 0;
    std::array<double, kMaxChannels> MeasuredCarrierFreq{};
    std::array<double, kMaxChannels> MeasuredClockFreq{};
    std::array<std::uint8_t, kMaxChannels> CarrierSyncStatus{};
    std::array<std::uint8_t, kMaxChannels> ClockSyncStatus{};
    TARUStatus ARUStatus;
    std::array<TRegARU2, kMaxChannels> RegARU2Arr{};
    std::array<std::uint8_t, kMaxChannels> RecFormat{};
    std::array<std::uint32_t, kMaxChannels> buffSize{};
    std::array<bool, kMaxChannels> RecordEnabled{};
    std::array<bool, kMaxChannels> reverseDataBits{};
    TChannelParamArray ChannelParam{};
    bool recordingEnabled = false;
    bool iqConstEnabled = false;

    // ---- model and data paths ----
    TDecVersion getDecVersion();
    void loadTdmaMode(TmTDMA _mode, TiDirMode _idMode, TSWMode _swMode, bool force);
    void InitializeDevice();
    QString GetConverterVer();
    QString GetHardwareSN();
    QString GetModuleVerHardware();
    void StartMaster();
    // Restarts (from zero, counting) or stops the board's time counter; the status is not checked.
    void SyncCounterControl(bool run);
    void StopMaster();
    void SetBuffersSize(bool useLargeIQBuffer, std::uint32_t DMDBufSize);
    void SetBuffersSizeMulti(std::uint8_t chNum, std::uint32_t DMDBufSize);
    void GetBuffers();
    void WritePort(std::uint32_t DestReg, std::uint32_t Value);
    std::uint32_t ReadPort(std::uint32_t DestReg);
    void SetIQChannel(std::uint8_t CHNum, std::uint8_t spectrumMode);
    void SetDMDChannel();
    void SetIDirDMDChannel(std::uint8_t chNum, TIDirDMDCtrl param);
    void ResetDemDec();
    std::uint32_t getCurrentIQBuffSz() const { return m_currentIQBuffSz; }
    void setChannelMask();
    std::uint8_t currentChannel() const { return m_currentChannel; }
    void setCurrentChannel(std::uint8_t chNum);

    // ---- tuning, filters and gain control ----
    void SetCentralFreq(double Frequency);
    void SetCarrierFreq(std::uint8_t CHNum);
    void SetClockFreq();
    void SetClockFreq_(std::uint8_t CHNum);
    void LoadFilter(std::uint8_t CHNum);
    void SetPLL(std::uint8_t CHNum, bool forceIDirModulation);
    void SetARU1();
    void SetARU2(std::uint8_t CHNum);
    // Reads both gain stages' readings of a channel into ARUStatus; returns
    // the library's status for the caller to report (the old readings stay
    // on a failure).
    std::int32_t ReadARU(std::uint8_t CHNum);
    void LoadCorrelator(std::uint8_t CHNum, std::uint8_t DECSpeed);
    bool GetFPGATemp();
    // The board FPGA's temperature without a box on failure (the control
    // socket's status); the driver's status.
    std::int32_t readFPGATemp(float& celsius);
    // The decoder FPGA's temperature (whole degrees); the library's status.
    std::int32_t ReadDECTemperature(std::int32_t& celsius);
    void setModulation(TSignalType modType);
    void showAdditionalLibErrInfo();
    void GetSyncStatus(std::uint8_t) {}
    // Status reads of the main window's timers: the library's status is
    // returned for the caller to report (0 without a board, nothing read).
    std::int32_t readBER(std::uint8_t CHNum, double& ber);
    std::int32_t readSyncStatus(std::array<TSyncStatusRecord, kMaxChannels>& records);
    void MeasureFrequencies(std::uint8_t) {}

    // ---- windows and threads ----
    TArdynHWHooks hooks;
    // Capture threads: the data address and byte length of buffer descriptor
    // index, read under the lock that the buffer-size operations take; false
    // when there is no such descriptor.
    bool readBufferDescriptor(std::uint32_t index, const std::uint8_t*& data, std::uint32_t& length) const;
    // Capture threads: the interrupt count of a DMA channel; the driver's status.
    std::int32_t readInterruptCount(std::uint32_t dma, std::uint32_t& count) const;
    void setChannelObserver(ChannelObserverSlot slot, IChannelObserver* observer);

    // The record sent by SetPLL for a channel in the current mode.
    TPLLRecord pllRecord(std::uint8_t CHNum) const;

private:
    bool noBoard() const { return DeviceNum == 255; }
    // A driver status: non-zero shows the driver's own error text.
    void driverStatus(std::int32_t status);
    // Runs a driver call; an exception inside it shows message 61 with the
    // operation's name. False when it threw.
    bool guarded(const char* operation, const std::function<void()>& call);
    void libError(std::int32_t status, const char* location);
    // The regime's time constants and coefficient, as SetARU2 applies them.
    void applyRegime(std::uint8_t CHNum);

    AppContext& ctx_;
    TBoardLibraries& libs_;
    // Guards the buffer descriptor table between the buffer-size operations
    // (user-interface thread) and the capture threads that read it.
    mutable std::mutex descriptorLock_;
    std::uint32_t tableCount_ = 0; // descriptors in the driver's table
    std::array<IChannelObserver*, static_cast<std::size_t>(ChannelObserverSlot::Count)>
        observers_{};
};

} // namespace ardyn
