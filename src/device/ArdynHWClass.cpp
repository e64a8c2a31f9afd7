// The hardware controller: creation, mode loading, board initialisation, DMA
// buffers, master transfer, data routing, channel mask, registers and the
// current channel.

#include "device/ArdynHWClass.h"

#include "device/DriverRegistry.h"

#include "app/AppContext.h"
#include "device/BitClass.h"
#include "device/BoardLibraries.h"

#include <QThread>

#include <algorithm>
#include <cstring>

namespace ardyn {

// The device number has to be stored before GetBuffers, which hands it to the driver to fetch the
// DMA buffer table.
TArdynHWClass::TArdynHWClass(AppContext& ctx, TBoardLibraries& libs, std::uint8_t DevN)
    : ctx_(ctx), libs_(libs) {
    ChRestrict.fill(false);
    recordingEnabled = false;
    iqConstEnabled = false;
    m_currentChannel = 0;
    m_currentIQBuffSz = 131072;
    DeviceNum = DevN;
    GetBuffers();
}

TArdynHWClass::~TArdynHWClass() {
    StopMaster();
}

// Each call overwrites RetValue, success included, so it tells only about the latest status passed
// here. A failure is also shown with the driver's own message.
void TArdynHWClass::driverStatus(std::int32_t status) {
    RetValue = status;
    if (status != 0)
        showError(ctx_.messages(), QString::fromLocal8Bit(libs_.driver().GetErrorMessage()));
}

// Turns an exception from the call into message 61 with the operation's name. True means only that
// nothing was thrown: a driver call that returned an error status still counts as true, so callers
// check the status inside the call.
bool TArdynHWClass::guarded(const char* operation, const std::function<void()>& call) {
    try {
        call();
        return true;
    } catch (...) {
        showError(ctx_.messages(), ctx_.Strings.GetStringByNum(61) + QStringLiteral(" (") +
                                       QString::fromLatin1(operation) + QLatin1Char(')'));
        return false;
    }
}

void TArdynHWClass::libError(std::int32_t status, const char* location) {
    if (status != 0)
        ReportLibError(ctx_, status, QString::fromLatin1(location));
}

// A slot holds one observer: a second call replaces the first, and null empties the slot, which
// setCurrentChannel then skips.
void TArdynHWClass::setChannelObserver(ChannelObserverSlot slot, IChannelObserver* observer) {
    observers_[static_cast<std::size_t>(slot)] = observer;
}

// The variable starts as undefined, so a call that fails without writing it gives
// DECODER_UNDEFINED, as does a number above the known range.
TDecVersion TArdynHWClass::getDecVersion() {
    std::uint8_t version = DECODER_UNDEFINED;
    libs_.decoder().getDecoderVersionOnBoard(&DeviceNum, &version); // status ignored
    return version <= DECODER_UNDEFINED ? static_cast<TDecVersion>(version) : DECODER_UNDEFINED;
}

void TArdynHWClass::loadTdmaMode(TmTDMA _mode, TiDirMode _idMode, TSWMode _swMode, bool force) {
    // A mode without a case of its own is loaded as QUARN_MODE_MCH.
    std::uint8_t code = QUARN_MODE_MCH;
    switch (_mode) {
    case tmSkyWan:
        code = _swMode == sw7000 ? QUARN_MODE_SKYWAN_7000 : QUARN_MODE_SKYWAN_STD;
        break;
    case tmDirectWay:
        code = QUARN_MODE_DIRECTWAY;
        break;
    case tmIDirect:
        code = _idMode == idirInfin ? QUARN_MODE_IDIRECT_INF : QUARN_MODE_IDIRECT_EVO;
        break;
    case tmATdma:
        code = QUARN_MODE_ATDMA;
        break;
    default:
        break;
    }
    if (!noBoard()) {
        const std::int32_t status = libs_.decoder().loadTdmaMode(&DeviceNum, code, force ? 1 : 0);
        libError(status, "libquarn_loadTdmaMode");
        if (status == QUARN_ERR_OPEN_FILE)
            showAdditionalLibErrInfo();
    }
    // The hook runs before the new modes are stored, so during it ctx_.dev still holds the
    // previous ones. It is called without a board as well.
    if (hooks.tdmaModeLoaded)
        hooks.tdmaModeLoaded();
    // The modes are stored whatever the load returned, and also with no board, so the rest of the
    // console follows the choice.
    ctx_.dev.CurrentTdmaMode = _mode;
    ctx_.dev.CurrentIDirMode = _idMode;
    ctx_.dev.CurrentSWMode = _swMode;
}

void TArdynHWClass::SyncCounterControl(bool run) {
    if (noBoard())
        return;
    libs_.decoder().syncCounterControl(&DeviceNum, run ? 1 : 0);
}

// Brings the board from a stopped transfer to a known state: converter type and mode first, then
// frequencies and gains, then PLLs and correlators, and last the data channels and buffer sizes.
// It leaves the transfer stopped; StartMaster has to follow before data flows.
void TArdynHWClass::InitializeDevice() {
    if (noBoard())
        return;
    TDeviceState& dev = ctx_.dev;
    const DriverLibrary& drv = libs_.driver();
    StopMaster();
    driverStatus(drv.GetLConvertorType(&DeviceNum, &LCType));
    loadTdmaMode(dev.CurrentTdmaMode, dev.CurrentIDirMode, dev.CurrentSWMode, false);
    driverStatus(drv.ADCLoadMulti(&DeviceNum));
    const std::uint8_t type = dev.DeviceTypeCode;
    // Done once per device state. The flag is set before the calls, so a later initialisation
    // skips them even if one reported an error.
    if ((type == 28 || type == 29 || type == 30) && !dev.LSynthInited) {
        dev.LSynthInited = true;
        driverStatus(drv.lSynthInit(&DeviceNum, 0));
        driverStatus(drv.InitLConvertorVList(&DeviceNum));
    }
    // Comes before the carriers in the loop below, because a carrier is held within the receive
    // band around the central frequency.
    SetCentralFreq(CentralFreq);
    SetARU1();
    libError(libs_.decoder().initDemCorrelator(&DeviceNum), "libquarn_initDemCorrelator");
    for (std::uint8_t ch = 0; ch < dev.ChannelCount; ++ch) {
        // Manual gain is switched off before SetARU2, so the channel's setting goes out with the
        // cleared flag.
        ARU2.Manual[ch] = 0;
        SetARU2(ch);
        // On a board whose modulation cannot be chosen, a leftover value is replaced by QPSK.
        if (!dev.ModulationSelectable)
            ModKind[ch] = stQPSK;
        SetCarrierFreq(ch);
    }
    SetClockFreq();
    // Three separate passes over the channels: every PLL is set before the first correlator loads,
    // and every correlator is loaded before the PLLs are set again. Merging the loops would change
    // that order.
    for (std::uint8_t ch = 0; ch < dev.ChannelCount; ++ch)
        SetPLL(ch, false);
    for (std::uint8_t ch = 0; ch < dev.ChannelCount; ++ch)
        LoadCorrelator(ch, ChannelParam[ch].Speed);
    for (std::uint8_t ch = 0; ch < dev.ChannelCount; ++ch)
        SetPLL(ch, false);
    // Both data channels are sent with Master at 0, so the board is set up with neither transfer
    // switched on.
    DMDChannel.Master = 0;
    SetDMDChannel();
    IQChannel.Master = 0;
    SetIQChannel(0, 0);
    SetBuffersSize(false, buffSize[0]);
    if (dev.MultiChannelDmd) {
        for (std::uint8_t ch = 0; ch < dev.ChannelCount; ++ch)
            SetBuffersSizeMulti(ch, buffSize[ch]);
    }
}

namespace {

// Zero-terminated text of at most the driver's text size.
QString driverText(const char (&buffer)[ARDYN_DRV_TEXT_SIZE + 1]) {
    // strnlen stops at the driver's text size, so a text that fills the buffer without a
    // terminator is not read beyond it.
    return QString::fromLocal8Bit(buffer,
                                  static_cast<qsizetype>(strnlen(buffer, ARDYN_DRV_TEXT_SIZE)));
}

} // namespace

QString TArdynHWClass::GetConverterVer() {
    if (noBoard())
        return QStringLiteral("N/a");
    char text[ARDYN_DRV_TEXT_SIZE + 1] = {};
    // Starts as a failure, so a call that throws also gives "N/a". A plain error status is not
    // passed to driverStatus and raises no box here.
    std::int32_t status = -1;
    guarded("GetConverterVer",
            [&] { status = libs_.driver().GetLConvertorVersion(&DeviceNum, text); });
    return status == 0 ? driverText(text) : QStringLiteral("N/a");
}

QString TArdynHWClass::GetHardwareSN() {
    if (noBoard())
        return {};
    // Zeroed, so a call that fails without writing gives an empty text.
    char text[ARDYN_DRV_TEXT_SIZE + 1] = {};
    guarded("GetHardwareSN",
            [&] { driverStatus(libs_.driver().GetModuleSerialNumber(&DeviceNum, text)); });
    return driverText(text);
}

QString TArdynHWClass::GetModuleVerHardware() {
    if (noBoard())
        return {};
    char text[ARDYN_DRV_TEXT_SIZE + 1] = {};
    guarded("GetModuleVerHardware",
            [&] { driverStatus(libs_.driver().GetModuleVersion(&DeviceNum, text)); });
    return driverText(text);
}

namespace {

// Buffers per DMA channel as the driver was set up (4 unless it says otherwise).
std::uint32_t buffersPerChannel(const TDeviceState& dev) {
    return dev.DrvBufsPerChannel > 0 ? static_cast<std::uint32_t>(dev.DrvBufsPerChannel) : 4u;
}

} // namespace

void TArdynHWClass::StartMaster() {
    if (noBoard())
        return;
    const TDeviceState& dev = ctx_.dev;
    {
        // The rings of every DMA channel the console follows, N buffers each
        // as the driver parameter file says: decoder output and IQ data (DMA
        // channels 0 and 1), with one data channel per channel also DMA
        // channel 2n of channel n.
        const std::uint32_t dmaChannels = dev.MultiChannelDmd ? 2u * dev.DmdChannelCount : 2u;
        // With 8 data channels and 4 buffers each, this is 2 x 8 x 4 = 64 descriptors. The cap is
        // tableCount_, not the current Count, because an earlier start may have lowered Count.
        std::lock_guard lock(descriptorLock_);
        MemoryData.Count = std::min(dmaChannels * buffersPerChannel(dev), tableCount_);
    }
    StopMaster();
    // Called when the old transfer has stopped and the new one has not begun, so the capture
    // threads are ready before the first buffer fills.
    if (hooks.prepareDmdThreads)
        hooks.prepareDmdThreads();
    guarded("StartMaster", [&] {
        std::int32_t loaded = 0;
        {
            // The lock covers only the load. The status is reported after it is released, so an
            // error box does not hold up a thread reading descriptors.
            std::lock_guard lock(descriptorLock_);
            loaded = libs_.driver().MasterLoad(&DeviceNum, &MemoryData);
        }
        driverStatus(loaded);
        std::uint32_t startWord = ARDYN_MASTER_START_WORD;
        driverStatus(libs_.driver().MasterStart(&DeviceNum, &startWord));
    });
}

void TArdynHWClass::StopMaster() {
    if (noBoard())
        return;
    // Blocks the calling thread for 20 ms on each call, even if no transfer is running;
    // InitializeDevice pays this at least twice.
    QThread::msleep(20);
    const bool ok =
        guarded("StopMaster", [&] { driverStatus(libs_.driver().MasterStop(&DeviceNum)); });
    // The hook is skipped only when the stop threw; an error status from the driver still lets it
    // run.
    if (ok && hooks.masterStopped)
        hooks.masterStopped();
}

void TArdynHWClass::SetBuffersSize(bool useLargeIQBuffer, std::uint32_t DMDBufSize) {
    if (noBoard())
        return;
    // Sizes change only with the transfer stopped, and nothing here starts it again; that is up to
    // the caller. Stopping before taking the lock keeps the masterStopped hook from running with
    // the lock held.
    StopMaster();
    std::lock_guard lock(descriptorLock_);
    auto* table = static_cast<BufferDescriptor*>(MemoryData.Buffers);
    const std::uint32_t n = buffersPerChannel(ctx_.dev);
    // Both rings must be in the table: with 4 buffers per channel that takes 8 descriptors, and
    // with fewer no size is changed.
    if (!table || MemoryData.Count < 2 * n)
        return; // the driver gave no buffer table
    // Ring 0 holds the decoder output of channel 0, ring 1 the IQ data.
    for (std::uint32_t i = 0; i < n; ++i)
        table[i].Words[ARDYN_BUFFER_SIZE_WORD] = DMDBufSize;
    // The index runs on from ring 0, so with 4 buffers per channel entries 4 to 7 take the sizes
    // noted for those same positions.
    for (std::uint32_t i = n; i < 2 * n; ++i) {
        table[i].Words[ARDYN_BUFFER_SIZE_WORD] =
            useLargeIQBuffer ? static_cast<std::uint32_t>(ctx_.dev.DrvBuffSizes[i]) : 131072u;
    }
    // Taken from the ring's last buffer, so it follows what was really written to the table.
    m_currentIQBuffSz = table[2 * n - 1].Words[ARDYN_BUFFER_SIZE_WORD];
}

// With 4 buffers per channel, channel 3 has DMA channel 6 and entries 24 to 27, so the table needs
// at least 28. Unlike SetBuffersSize, this does not stop the transfer itself; InitializeDevice
// calls it right after that method has done so.
void TArdynHWClass::SetBuffersSizeMulti(std::uint8_t chNum, std::uint32_t DMDBufSize) {
    if (noBoard() || !ctx_.dev.MultiChannelDmd)
        return;
    std::lock_guard lock(descriptorLock_);
    auto* table = static_cast<BufferDescriptor*>(MemoryData.Buffers);
    const std::uint32_t n = buffersPerChannel(ctx_.dev);
    const std::uint32_t first = 2 * n * chNum; // the ring of DMA channel 2 x chNum
    if (!table || MemoryData.Count < first + n)
        return;
    for (std::uint32_t i = first; i < first + n; ++i)
        table[i].Words[ARDYN_BUFFER_SIZE_WORD] = DMDBufSize;
}

void TArdynHWClass::GetBuffers() {
    if (noBoard())
        return;
    TDeviceState& dev = ctx_.dev;
    guarded("GetBuffers", [&] {
        std::lock_guard lock(descriptorLock_);
        RetValue = libs_.driver().MasterGetBuffers(&DeviceNum, &MemoryData);
        // Keeps the driver's full count apart from MemoryData.Count, which StartMaster may lower.
        // It is 0 when the call failed or gave no table, and StartMaster then loads no
        // descriptors.
        tableCount_ = RetValue == 0 && MemoryData.Buffers ? MemoryData.Count : 0;
        const auto* table = static_cast<const BufferDescriptor*>(MemoryData.Buffers);
        // The limit passed is the smaller of the driver's table and the size array, as the loop
        // below indexes both. A negative result leaves the sizes unknown.
        const std::int64_t count = TDriverRegistry::describedBuffers(
            dev.DrvCHCount, dev.DrvBufsPerChannel,
            std::min<std::int64_t>(MemoryData.Count, static_cast<std::int64_t>(dev.DrvBuffSizes.size())));
        if (!dev.DrvBuffSizesKnown && table && count >= 0) {
            for (std::int64_t i = 0; i < count; ++i)
                dev.DrvBuffSizes[static_cast<std::size_t>(i)] =
                    static_cast<std::int32_t>(table[i].Words[ARDYN_BUFFER_SIZE_WORD]);
            dev.DrvBuffSizesKnown = true;
        }
        driverStatus(RetValue);
    });
    // The capture threads find buffer k of DMA channel d at d x N + k, N as
    // the parameter file says: a driver whose table is not the file's (set
    // up from another file, or refusing this one) would have them read the
    // wrong buffers.
    const std::int64_t described = static_cast<std::int64_t>(dev.DrvCHCount) * dev.DrvBufsPerChannel;
    // A parameter file with 16 channels of 4 buffers describes 64; a driver table of 32 brings up
    // the message. It only informs, and the table stays as the driver gave it. The product is
    // formed in 64 bits so that large file values do not overflow.
    if (tableCount_ > 0 && dev.DrvCHCount > 0 && dev.DrvBufsPerChannel > 0 &&
        described != static_cast<std::int64_t>(tableCount_)) {
        showError(ctx_.messages(), ctx_.Strings.ownText(TOwnText::DmaTableMismatch)
                                       .arg(tableCount_)
                                       .arg(described)
                                       .arg(dev.DrvCHCount)
                                       .arg(dev.DrvBufsPerChannel));
    }
    const std::int32_t checked =
        std::min<std::int32_t>(TDriverRegistry::buffersToCheck(dev.DrvBufsPerChannel),
                               static_cast<std::int32_t>(dev.DrvBuffSizes.size()));
    // Stops at the first buffer that is too small, so the operator gets one message instead of one
    // per buffer.
    for (std::int32_t i = 0; i < checked; ++i) {
        if (dev.DrvBuffSizes[static_cast<std::size_t>(i)] < 131072) {
            showError(ctx_.messages(), ctx_.Strings.GetStringByNum(187));
            break;
        }
    }
}

void TArdynHWClass::WritePort(std::uint32_t DestReg, std::uint32_t Value) {
    if (noBoard())
        return;
    guarded("WritePort", [&] {
        // Callers give a register number and the driver takes a byte offset of four per register,
        // so register 5 becomes 20.
        PortRequest request{DestReg * 4, Value, 0, 0};
        driverStatus(libs_.driver()._devoutp(&DeviceNum, &request));
    });
}

std::uint32_t TArdynHWClass::ReadPort(std::uint32_t DestReg) {
    if (noBoard())
        return 0;
    // The value starts at 0, so a failed read that writes nothing returns 0, the same as having no
    // board. A caller cannot tell either from a register that holds 0.
    PortRequest request{DestReg * 4, 0, 0, 0};
    guarded("ReadPort", [&] { driverStatus(libs_.driver()._devinp(&DeviceNum, &request)); });
    return request.Value;
}

void TArdynHWClass::SetIQChannel(std::uint8_t CHNum, std::uint8_t spectrumMode) {
    if (noBoard())
        return;
    // Recording formats to the board's data kinds.
    static const std::uint8_t kinds[] = {1, 2, 0, 4, 5};
    // Format 0 becomes kind 1 and format 2 becomes kind 0. A format past the table is sent as kind
    // 2, the same as format 1, so the index never leaves the array.
    const std::uint8_t kind = IQChannel.Format < 5 ? kinds[IQChannel.Format] : 2;
    const TDataChannelRecord record{kind, IQChannel.Master, IQChannel.StartStop, 0, spectrumMode};
    libError(libs_.decoder().setDataChannel(&DeviceNum, CHNum, &record), "libquarn_setDataChannel");
}

void TArdynHWClass::SetDMDChannel() {
    if (noBoard())
        return;
    const TDataChannelRecord record{3, DMDChannel.Master, 0, 0, 0};
    libError(libs_.decoder().setDataChannel(&DeviceNum, 0, &record), "libquarn_setDataChannel");
}

void TArdynHWClass::SetIDirDMDChannel(std::uint8_t chNum, TIDirDMDCtrl param) {
    if (noBoard())
        return;
    // Only format 3 selects kind 6; the others share kind 3 with SetDMDChannel.
    const TDataChannelRecord record{static_cast<std::uint8_t>(param.format == 3 ? 6 : 3),
                                    param.transferEnable, 0, param.reverseBits, 0};
    libError(libs_.decoder().setDataChannel(&DeviceNum, chNum, &record), "libquarn_setDataChannel");
}

void TArdynHWClass::ResetDemDec() {
    if (noBoard())
        return;
    libError(libs_.decoder().resetDec(&DeviceNum), "_ResetDEC");
    libError(libs_.decoder().resetDem(&DeviceNum), "_ResetDEM");
}

void TArdynHWClass::setChannelMask() {
    if (noBoard())
        return;
    std::uint32_t mask = 0;
    // One bit per recorded channel: with channels 0 and 2 enabled the mask is 5. With none enabled
    // the board is sent 0.
    for (int n = 0; n < ctx_.dev.ChannelCount && n < kMaxChannels; ++n) {
        if (RecordEnabled[static_cast<std::size_t>(n)])
            TBitClass::SetBits(n, n, mask, 1);
    }
    libError(libs_.decoder().setChannelMask(&DeviceNum, mask), "_SetChannelMask");
}

void TArdynHWClass::setCurrentChannel(std::uint8_t chNum) {
    const std::uint8_t last = m_currentChannel;
    // A number that is out of range or restricted leaves the current channel as it was. The IQ
    // channel is still sent and the observers are still told, with the previous channel equal to
    // the current one.
    if (chNum < ctx_.dev.ChannelCount && chNum < kMaxChannels && !ChRestrict[chNum])
        m_currentChannel = chNum;
    // The board is switched before the observers hear of it, so they find the new channel already
    // in use.
    SetIQChannel(m_currentChannel, 0);
    for (IChannelObserver* observer : observers_) {
        if (observer && observer->isObserverVisible())
            observer->currentChannelChanged(last);
    }
}

bool TArdynHWClass::readBufferDescriptor(std::uint32_t index, const std::uint8_t*& data,
                                         std::uint32_t& length) const {
    // Shares the lock with the methods that resize or load the table, so address and length come
    // from one consistent entry. The lock covers the descriptor only, not the data it points to.
    std::lock_guard lock(descriptorLock_);
    const auto* table = static_cast<const BufferDescriptor*>(MemoryData.Buffers);
    if (!table || index >= MemoryData.Count)
        return false;
    const BufferDescriptor& d = table[index];
    // The address is stored as two 32-bit halves, low word first: 0x1000 and 0x2 make 0x200001000.
    data = reinterpret_cast<const std::uint8_t*>(static_cast<std::uintptr_t>(d.Words[1]) |
                                                 (static_cast<std::uintptr_t>(d.Words[2]) << 32));
    length = d.Words[ARDYN_BUFFER_SIZE_WORD];
    return data != nullptr;
}

std::int32_t TArdynHWClass::readInterruptCount(std::uint32_t dma, std::uint32_t& count) const {
    if (noBoard())
        return kStatusNotBound;
    // The driver takes a pointer it could write through, which a const method cannot give to its
    // own member, so a copy is passed.
    std::uint8_t device = DeviceNum;
    TIntInfo info{};
    const std::int32_t status = libs_.driver().MasterGetInterruptInfo(&device, &info);
    // The driver's own error goes back unchanged; a successful call without a usable entry for
    // this DMA channel becomes kStatusNotBound. In both cases count is left untouched and no
    // message is shown.
    if (status != 0 || !info.Buffers || dma >= info.Count)
        return status != 0 ? status : kStatusNotBound;
    count = ardynReadInterruptCount(info, dma);
    return 0;
}

} // namespace ardyn
