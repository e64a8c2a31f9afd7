#include "Board.h"

#include "DriverParameters.h"
#include "StatusModel.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cctype>
#include <cmath>
#include <cstring>

namespace ardyn::sim {

namespace {

// The driver's text for a register that is not there: the register as the
// operator names it (hexadecimal) and the byte address the request carried.
std::string noRegisterText(std::uint32_t address) {
    char text[96];
    std::snprintf(text, sizeof text, "No register %X (byte address %X hexadecimal)", address / 4, address);
    return text;
}

using Clock = std::chrono::steady_clock;

const char* typeMarker(int type) {
    switch (type) {
    case 16:
        return "0016";
    case 18:
        return "0018";
    case 19:
        return "0019";
    case 28:
        return "001C";
    case 29:
        return "001D";
    case 30:
        return "001E";
    default:
        return "00FF";
    }
}

const char* modeFile(int mode) {
    static const char* files[] = {"dem_mch.rbf",  "dem_sw_std.rbf",      "dem_sw_7000.rbf",
                                  "dem_dw.rbf",   "dem_idirect_evo.rbf", "dem_idirect_inf.rbf",
                                  "dem_atdma.rbf"};
    return mode >= 0 && mode <= 6 ? files[mode] : "";
}

const char* decoderFile(int decoder) {
    static const char* files[] = {"dec_m1.rbf", "dec_m2.rbf", "dec_m3.rbf", "dec_e4.rbf",
                                  "dec_m.rbf"};
    return decoder >= 0 && decoder <= 4 ? files[decoder] : "dec_unknown.rbf";
}

bool fileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool folderExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void copyText(char* dst, const std::string& text) {
    const std::size_t n = std::min<std::size_t>(text.size(), ARDYN_DRV_TEXT_SIZE - 1);
    std::memcpy(dst, text.data(), n);
    dst[n] = '\0';
}

} // namespace

Board::Board(const BoardConfig& config, const SimConfig& sim, const Scene& scene, int slot,
             std::string driverConfPath)
    : cfg_(config), sim_(sim), scene_(scene), slot_(slot),
      driverConfPath_(std::move(driverConfPath)), born_(Clock::now()),
      dma_(mutex_, *this, sim.maxBuffersPerSecond), iqStream_(std::make_unique<IqStream>(scene)),
      adcStream_(std::make_unique<AdcStream>(scene)) {
    for (auto& s : dmdStreams_)
        s = std::make_unique<DmdStream>();
    registers_[regVersion] = 0x00030207u;
}

Board::~Board() {
    std::unique_lock held(mutex_);
    dma_.close(held);
}

std::string Board::deviceName() const {
    // "bbbb" and the type marker in mixed case, as a real board reports them.
    return std::string("ARDYN PCIe BbBb:") + typeMarker(cfg_.type) + " #" +
           std::to_string(cfg_.device);
}

bool Board::isOpen() const {
    std::lock_guard lock(mutex_);
    return open_;
}

std::int32_t Board::open(std::string& error) {
    std::unique_lock lock(mutex_);
    if (cfg_.busy) {
        error =
            "Device " + std::to_string(cfg_.device) + " is busy: it is in use by another program";
        return drvBusy;
    }
    if (open_) {
        error = "Device " + std::to_string(cfg_.device) + " is already open";
        return drvBusy;
    }
    const DriverParameters p = readDriverParameters(driverConfPath_);
    if (!dma_.open(p.channels, p.perChannel, p.sizes, slot_, error))
        return drvTransfer;
    open_ = true;
    return drvOk;
}

std::int32_t Board::release(std::string& error) {
    std::unique_lock lock(mutex_);
    if (!open_) {
        error = "Device " + std::to_string(cfg_.device) + " is not open";
        return drvNotOpen;
    }
    dma_.close(lock);
    open_ = false;
    return drvOk;
}

#define ARDYN_NEED_OPEN()                                                                          \
    if (!open_) {                                                                                  \
        error = "Device " + std::to_string(cfg_.device) + " is not open";                          \
        return drvNotOpen;                                                                         \
    }

std::int32_t Board::moduleSerial(char* text, std::string& error) {
    std::lock_guard lock(mutex_);
    ARDYN_NEED_OPEN();
    copyText(text, cfg_.serial);
    return drvOk;
}

std::int32_t Board::moduleVersion(char* text, std::string& error) {
    std::lock_guard lock(mutex_);
    ARDYN_NEED_OPEN();
    copyText(text, cfg_.moduleVersion);
    return drvOk;
}

std::int32_t Board::converterType(std::uint8_t& type, std::string& error) {
    std::lock_guard lock(mutex_);
    ARDYN_NEED_OPEN();
    type = static_cast<std::uint8_t>(cfg_.converterType);
    return drvOk;
}

std::int32_t Board::converterSerial(char* text, std::string& error) {
    std::lock_guard lock(mutex_);
    ARDYN_NEED_OPEN();
    if (cfg_.converterType <= 2) {
        error = "The L-band converter of this board has no serial number";
        return drvNotSupported;
    }
    copyText(text, cfg_.converterSerial);
    return drvOk;
}

std::int32_t Board::converterVersion(char* text, std::string& error) {
    std::lock_guard lock(mutex_);
    ARDYN_NEED_OPEN();
    copyText(text, cfg_.converterVersion);
    return drvOk;
}

std::int32_t Board::synthLoad(std::string& error) {
    std::lock_guard lock(mutex_);
    ARDYN_NEED_OPEN();
    if (cfg_.type < 28) {
        error = "Boards of type " + std::to_string(cfg_.type) + " have no synthesizer to load";
        return drvNotSupported;
    }
    return drvOk;
}

std::int32_t Board::synthInit(std::string& error) {
    return synthLoad(error);
}

std::int32_t Board::converterVList(std::string& error) {
    return synthLoad(error);
}

std::int32_t Board::adcLoad(std::string& error) {
    std::lock_guard lock(mutex_);
    ARDYN_NEED_OPEN();
    return drvOk;
}

std::int32_t Board::getBuffers(TMapMemData& data, std::string& error) {
    std::lock_guard lock(mutex_);
    ARDYN_NEED_OPEN();
    dma_.getBuffers(data);
    return drvOk;
}

std::int32_t Board::loadBuffers(const TMapMemData& data, std::string& error) {
    std::lock_guard lock(mutex_);
    ARDYN_NEED_OPEN();
    if (dma_.running()) {
        error = "The transfer is running; stop it before loading buffers";
        return drvTransfer;
    }
    return dma_.load(data, error) ? drvOk : drvBadParameter;
}

std::int32_t Board::startTransfer(std::uint32_t startWord, std::string& error) {
    std::lock_guard lock(mutex_);
    ARDYN_NEED_OPEN();
    if (startWord != ARDYN_MASTER_START_WORD) {
        error = "Unknown transfer start word";
        return drvBadParameter;
    }
    dma_.start();
    return drvOk;
}

std::int32_t Board::stopTransfer(std::string& error) {
    std::lock_guard lock(mutex_);
    ARDYN_NEED_OPEN();
    dma_.stop();
    return drvOk;
}

std::int32_t Board::interruptInfo(TIntInfo& info, std::string& error) {
    std::lock_guard lock(mutex_);
    ARDYN_NEED_OPEN();
    dma_.interruptInfo(info);
    return drvOk;
}

double Board::temperatureNow(double base, double period) const {
    // A slow drift: two sines of minutes, plus a warming of a degree over the first ten minutes.
    const double t = std::chrono::duration<double>(Clock::now() - born_).count();
    return base + 1.5 * std::sin(2 * 3.14159265358979 * t / period) +
           0.4 * std::sin(2 * 3.14159265358979 * t / 37.0) + std::min(t / 600.0, 1.0);
}

std::int32_t Board::fpgaTemperature(float& celsius, std::string& error) {
    std::lock_guard lock(mutex_);
    ARDYN_NEED_OPEN();
    celsius = static_cast<float>(temperatureNow(cfg_.fpgaTemperature, 240.0));
    return drvOk;
}

std::int32_t Board::writeRegister(PortRequest& request, std::string& error) {
    std::lock_guard lock(mutex_);
    ARDYN_NEED_OPEN();
    const std::uint32_t reg = request.Address / 4;
    if (request.Address % 4 || reg >= kRegisterCount) {
        error = noRegisterText(request.Address);
        return drvBadParameter;
    }
    if (reg != regVersion && reg != regTemperature && reg != regCounter)
        registers_[reg] = request.Value;
    return drvOk;
}

std::int32_t Board::readRegister(PortRequest& request, std::string& error) {
    std::lock_guard lock(mutex_);
    ARDYN_NEED_OPEN();
    const std::uint32_t reg = request.Address / 4;
    if (request.Address % 4 || reg >= kRegisterCount) {
        error = noRegisterText(request.Address);
        return drvBadParameter;
    }
    switch (reg) {
    case regTemperature:
        request.Value = static_cast<std::uint32_t>(
            std::lround(temperatureNow(cfg_.fpgaTemperature, 240.0) * 16));
        break;
    case regCounter:
        request.Value =
            dec_.counterRunning
                ? static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                                 Clock::now() - dec_.counterStart)
                                                 .count())
                : 0u;
        break;
    default:
        request.Value = registers_[reg];
        break;
    }
    return drvOk;
}

#undef ARDYN_NEED_OPEN

// ---- decoder side ----

std::int32_t Board::fail(const char* call, std::int32_t status, const std::string& text) {
    dec_.lastError = text;
    dec_.lastErrorCall = call;
    dec_.lastErrorCode = status;
    return status;
}

std::int32_t Board::needDecoder(const char* call, bool needFpga) {
    if (!dec_.created || !dec_.initialised)
        return fail(call, qNotInitialised,
                    std::string(call) + ": the library is not initialised on this device");
    if (needFpga && dec_.mode < 0)
        return fail(call, qNotInitialised, std::string(call) + ": no TDMA mode is loaded");
    if (needFpga && !dec_.fpgaLoaded)
        return fail(call, qFpgaNotLoaded, std::string(call) + ": the decoder FPGA is not loaded");
    return qOk;
}

std::int32_t Board::needChannelCall(const char* call, std::uint8_t ch, bool needFpga) {
    if (const auto st = needDecoder(call, needFpga))
        return st;
    if (ch >= kSimChannels)
        return fail(call, qBadParameter, std::string(call) + ": no channel " + std::to_string(ch));
    return qOk;
}

std::int32_t Board::createInstance() {
    std::lock_guard lock(mutex_);
    dec_.created = true;
    return qOk;
}

std::int32_t Board::initLibrary(const char* firmwareFolder) {
    std::lock_guard lock(mutex_);
    if (!dec_.created)
        return fail("initLibrary", qNotInitialised, "initLibrary: createInstance was not called");
    const std::string folder = firmwareFolder ? firmwareFolder : "";
    if (!folderExists(folder))
        return fail("initLibrary", qOpenFile,
                    "initLibrary: cannot open the firmware folder " + folder);
    dec_.firmwareFolder = folder;
    dec_.initialised = true;
    return qOk;
}

std::int32_t Board::releaseLibrary() {
    std::lock_guard lock(mutex_);
    if (!dec_.created)
        return fail("releaseLibrary", qNotInitialised,
                    "releaseLibrary: createInstance was not called");
    dec_.created = false;
    dec_.initialised = false;
    return qOk;
}

std::int32_t Board::decoderVersion(std::uint8_t& version) {
    std::lock_guard lock(mutex_);
    if (const auto st = needDecoder("getDecoderVersionOnBoard", false))
        return st;
    version = static_cast<std::uint8_t>(cfg_.decoder);
    return qOk;
}

std::int32_t Board::loadTdmaMode(std::uint8_t mode, std::uint8_t force) {
    std::lock_guard lock(mutex_);
    if (const auto st = needDecoder("loadTdmaMode", false))
        return st;
    if (mode > modeAtdma)
        return fail("loadTdmaMode", qBadParameter,
                    "loadTdmaMode: unknown mode " + std::to_string(mode));
    const std::string file = dec_.firmwareFolder + "/" + modeFile(mode);
    if (!fileExists(file))
        return fail("loadTdmaMode", qOpenFile, "Cannot open the demodulator image " + file);
    if (dec_.mode == mode && !force)
        return qOk;
    dec_.mode = mode;
    // A new demodulator image clears what the decoder had.
    dec_.fpgaLoaded = false;
    dec_.ramLoaded = false;
    dec_.parameters.clear();
    for (auto& ch : dec_.ch)
        ch.correlator.clear();
    dec_.counterRunning = true;
    dec_.counterStart = Clock::now();
    dma_.wake();
    return qOk;
}

std::int32_t Board::loadDecFpga() {
    std::lock_guard lock(mutex_);
    if (const auto st = needDecoder("loadDecFPGA", false))
        return st;
    if (dec_.mode < 0)
        return fail("loadDecFPGA", qNotInitialised, "loadDecFPGA: no TDMA mode is loaded");
    const std::string file = dec_.firmwareFolder + "/" + decoderFile(cfg_.decoder);
    if (!fileExists(file))
        return fail("loadDecFPGA", qOpenFile, "Cannot open the decoder image " + file);
    dec_.fpgaLoaded = true;
    return qOk;
}

std::int32_t Board::loadDecRam() {
    std::lock_guard lock(mutex_);
    if (const auto st = needDecoder("loadDecRam", true))
        return st;
    dec_.ramLoaded = true;
    return qOk;
}

std::int32_t Board::checkDecPll() {
    std::lock_guard lock(mutex_);
    if (const auto st = needDecoder("checkDecPLL", true))
        return st;
    if (!cfg_.decPllLocks)
        return fail("checkDecPLL", qPllNotLocked, "checkDecPLL: the decoder PLL does not lock");
    return qOk;
}

std::int32_t Board::loadDecParameters(const void* message, int& size) {
    std::lock_guard lock(mutex_);
    size = 0;
    if (const auto st = needDecoder("loadDecParameters", true))
        return st;
    if ((dec_.mode == modeEvo || dec_.mode == modeInf || dec_.mode == modeAtdma) && !dec_.ramLoaded)
        return fail("loadDecParameters", qNotInitialised,
                    "loadDecParameters: the decoder RAM is not loaded");
    if (!message)
        return fail("loadDecParameters", qBadParameter, "loadDecParameters: no message");
    size = decoderMessageSize(dec_.mode);
    const auto* bytes = static_cast<const std::uint8_t*>(message);
    dec_.parameters.assign(bytes, bytes + size);
    dma_.wake();
    return qOk;
}

std::int32_t Board::spectrumInversion(std::uint8_t inversion) {
    std::lock_guard lock(mutex_);
    if (const auto st = needDecoder("spectrumInversion", true))
        return st;
    dec_.spectrumInversion = inversion;
    return qOk;
}

std::int32_t Board::resetDec() {
    std::lock_guard lock(mutex_);
    return needDecoder("resetDec", true);
}

std::int32_t Board::resetDem() {
    std::lock_guard lock(mutex_);
    return needDecoder("resetDem", false);
}

std::int32_t Board::setCentralFrequency(double hz) {
    std::lock_guard lock(mutex_);
    if (const auto st = needDecoder("setCentralFrequency", false))
        return st;
    if (!(hz > 0) || hz > 3e9)
        return fail("setCentralFrequency", qBadParameter,
                    "setCentralFrequency: frequency out of range");
    dec_.centralKHz = hz / 1000;
    return qOk;
}

std::int32_t Board::setCarrierFrequency(std::uint8_t ch, double hz) {
    std::lock_guard lock(mutex_);
    if (const auto st = needChannelCall("setCarrierFrequency", ch))
        return st;
    if (!(hz > 0) || hz > 3e9)
        return fail("setCarrierFrequency", qBadParameter,
                    "setCarrierFrequency: frequency out of range");
    dec_.ch[ch].carrierKHz = hz / 1000;
    return qOk;
}

std::int32_t Board::setClockFrequency(std::uint8_t ch, double hz) {
    std::lock_guard lock(mutex_);
    if (const auto st = needChannelCall("setClockFrequency", ch))
        return st;
    if (!(hz > 0) || hz > 100e6)
        return fail("setClockFrequency", qBadParameter, "setClockFrequency: clock out of range");
    dec_.ch[ch].clockKHz = hz / 1000;
    dma_.wake();
    return qOk;
}

std::int32_t Board::loadFilter(std::uint8_t ch, std::uint8_t filter) {
    std::lock_guard lock(mutex_);
    if (const auto st = needChannelCall("loadFilter", ch))
        return st;
    dec_.ch[ch].filter = filter;
    return qOk;
}

std::int32_t Board::setPll(std::uint8_t ch, const TPLLRecord& record) {
    std::lock_guard lock(mutex_);
    if (const auto st = needChannelCall("setPLL", ch))
        return st;
    dec_.ch[ch].pll = record;
    return qOk;
}

std::int32_t Board::setGc1(const TGC1Record& record) {
    std::lock_guard lock(mutex_);
    if (const auto st = needDecoder("setGC1", false))
        return st;
    dec_.gc1 = record;
    return qOk;
}

std::int32_t Board::setGc2(std::uint8_t ch, const TGC2Record& record) {
    std::lock_guard lock(mutex_);
    if (const auto st = needChannelCall("setGC2", ch))
        return st;
    dec_.ch[ch].gc2 = record;
    return qOk;
}

FrontEnd Board::frontEnd() const {
    FrontEnd fe;
    fe.centralKHz = dec_.centralKHz;
    fe.referenceKHz = sim_.referenceKHz;
    fe.boardType = cfg_.type;
    fe.converterType = cfg_.converterType;
    return fe;
}

std::int32_t Board::valuesGc(std::uint8_t ch, TGCValuesRecord& record) {
    std::lock_guard lock(mutex_);
    if (const auto st = needChannelCall("getValuesGC", ch))
        return st;
    record = gainReadings(scene_, frontEnd(), dec_, ch);
    return qOk;
}

std::int32_t Board::loadCorrelator(std::uint8_t ch, const void* block, int& size) {
    std::lock_guard lock(mutex_);
    size = 0;
    if (const auto st = needChannelCall("loadCorrelator", ch))
        return st;
    if (dec_.mode < 0)
        return fail("loadCorrelator", qNotInitialised, "loadCorrelator: no TDMA mode is loaded");
    if (!block)
        return fail("loadCorrelator", qBadParameter, "loadCorrelator: no block");
    size = correlatorBlockSize(dec_.mode);
    const auto* bytes = static_cast<const std::uint8_t*>(block);
    dec_.ch[ch].correlator.assign(bytes, bytes + size);
    return qOk;
}

std::int32_t Board::initDemCorrelator() {
    std::lock_guard lock(mutex_);
    if (const auto st = needDecoder("initDemCorrelator", false))
        return st;
    for (auto& ch : dec_.ch)
        ch.correlator.clear();
    return qOk;
}

std::int32_t Board::currentPacketLength(std::uint8_t ch, std::uint32_t& length) {
    std::lock_guard lock(mutex_);
    if (const auto st = needChannelCall("getCurrentPacketLength", ch))
        return st;
    const auto& c = dec_.ch[ch].correlator;
    if (dec_.mode == modeInf && c.size() == 5) {
        // Packet length in IQ words of the four Infinity burst modes.
        static const std::uint32_t lengths[4] = {1152, 1312, 1472, 2464};
        length = lengths[c[0] & 3];
        return qOk;
    }
    if (c.size() == sizeof(TCorrelatorRecord)) {
        TCorrelatorRecord r{};
        std::memcpy(&r, c.data(), sizeof r);
        length = r.packetLength;
        return qOk;
    }
    return fail("getCurrentPacketLength", qNotInitialised,
                "getCurrentPacketLength: no correlator is loaded");
}

std::int32_t Board::setChannelMask(std::uint32_t mask) {
    std::lock_guard lock(mutex_);
    if (const auto st = needDecoder("setChannelMask", false))
        return st;
    dec_.channelMask = mask;
    dma_.wake();
    return qOk;
}

std::int32_t Board::setDataChannel(std::uint8_t ch, const TDataChannelRecord& record) {
    std::lock_guard lock(mutex_);
    if (const auto st = needChannelCall("setDataChannel", ch))
        return st;
    if (record.kind > 6)
        return fail("setDataChannel", qBadParameter,
                    "setDataChannel: unknown data kind " + std::to_string(record.kind));
    if (record.kind == 3 || record.kind == 6) {
        ChannelState& c = dec_.ch[ch];
        if (record.enable && !c.dmdRoute.enable)
            ++c.dmdEpoch; // the channel's output starts again from its first byte
        c.dmdRoute = record;
    } else {
        dec_.iqRoute = record;
        dec_.iqChannel = ch;
    }
    dma_.wake();
    return qOk;
}

std::int32_t Board::readSyncStatus(TSyncStatusRecord* records) {
    std::lock_guard lock(mutex_);
    if (const auto st = needDecoder("readSyncStatus", false))
        return st;
    const FrontEnd fe = frontEnd();
    for (int ch = 0; ch < kSimChannels; ++ch)
        records[ch] = syncRecord(channelLock(scene_, fe, dec_.ch[ch]), dec_.mode == modeDw);
    return qOk;
}

std::int32_t Board::readBer(std::uint8_t ch, double& ber) {
    std::lock_guard lock(mutex_);
    if (const auto st = needChannelCall("readBER", ch, true))
        return st;
    const ChannelLock lock2 = channelLock(scene_, frontEnd(), dec_.ch[ch]);
    ber = bitErrorRate(lock2);
    if (lock2.carrier && ber < 0.5) {
        // Measured over a finite window: a few per cent of wobble.
        const double t = std::chrono::duration<double>(Clock::now() - born_).count();
        ber *= 1 + 0.05 * std::sin(t * 1.7 + ch);
    }
    return qOk;
}

std::int32_t Board::readDecTemperature(std::int32_t& celsius, std::uint8_t& overheated) {
    std::lock_guard lock(mutex_);
    if (const auto st = needDecoder("readDECTemperature", true))
        return st;
    const double t = temperatureNow(cfg_.decTemperature, 300.0);
    celsius = static_cast<std::int32_t>(std::lround(t));
    overheated = (cfg_.decOverheat || t >= 85.0) ? 1 : 0;
    return qOk;
}

std::int32_t Board::syncCounterControl(std::uint8_t run) {
    std::lock_guard lock(mutex_);
    if (const auto st = needDecoder("syncCounterControl", false))
        return st;
    dec_.counterRunning = run != 0;
    if (run)
        dec_.counterStart = Clock::now();
    return qOk;
}

void Board::errorDescription(std::string& text, std::string& call, std::string& code) {
    std::lock_guard lock(mutex_);
    text = dec_.lastError;
    call = dec_.lastErrorCall;
    code = dec_.lastErrorCode ? std::to_string(dec_.lastErrorCode) : std::string();
}

void Board::setInterruptCounter(int d, std::uint32_t value) {
    std::lock_guard lock(mutex_);
    if (d >= 0 && d < DmaEngine::kMaxChannels)
        dma_.setCounter(d, value);
}

// ---- what the DMA channels carry ----

bool Board::iqRunning() const {
    const TDataChannelRecord& r = dec_.iqRoute;
    if (!r.enable)
        return false;
    // Recordings stream; the spectrum's clock gate stops the output.
    return r.startStop == 1 || ((r.kind == 1 || r.kind == 2 || r.kind == 5) && r.spectrumMode == 0);
}

IqJob Board::iqJob() const {
    IqJob job;
    const std::uint8_t ch = dec_.iqChannel;
    const ChannelState& c = dec_.ch[ch];
    job.kind = dec_.iqRoute.kind;
    job.channel = ch;
    job.clockKHz = c.clockKHz > 0 ? c.clockKHz : 1000;
    job.frontEnd = frontEnd();
    job.channelRfKHz = job.frontEnd.channelRf(c.carrierKHz > 0 ? c.carrierKHz : dec_.centralKHz);
    job.carrierTracking = c.pll.carrierTracking != 0;
    job.clockTracking = c.pll.clockTracking != 0;
    job.directWay = dec_.mode == modeDw;
    job.correlatorMatches = true;
    job.gateWords = 0;
    if (c.correlator.size() == sizeof(TCorrelatorRecord)) {
        TCorrelatorRecord r{};
        std::memcpy(&r, c.correlator.data(), sizeof r);
        job.gateWords = r.packetLength;
        if (dec_.mode == modeMch || dec_.mode == modeSwStd || dec_.mode == modeSw7000) {
            // The correlator detects the bursts whose unique word matches under its mask.
            const ChannelLock lock = channelLock(scene_, job.frontEnd, c);
            job.correlatorMatches =
                lock.carrier && ((lock.carrier->config().uniqueWordI ^ r.iWord) & r.mask) == 0 &&
                ((lock.carrier->config().uniqueWordQ ^ r.qWord) & r.mask) == 0;
        }
    } else if (dec_.mode == modeMch || dec_.mode == modeSwStd || dec_.mode == modeSw7000) {
        job.correlatorMatches = false; // no correlator loaded
    }
    return job;
}

DmdJob Board::dmdJob(int d) const {
    DmdJob job;
    const bool multi = multiChannelOutput(dec_, cfg_);
    // The routing record of the DMA channel's owner (channel 0 for the
    // board's single output) sets the bit order.
    const auto add = [&](int ch, int owner) {
        job.channels.push_back(ch);
        job.epochs.push_back(dec_.ch[ch].dmdEpoch);
        job.reverseBits.push_back(dec_.ch[owner].dmdRoute.bitReversal != 0);
    };
    const auto routed = [&](int ch) {
        const TDataChannelRecord& r = dec_.ch[ch].dmdRoute;
        return r.enable && (r.kind == 3 || r.kind == 6);
    };
    if (multi) {
        const int ch = d / 2;
        if (d % 2 == 0 && ch < kSimChannels && routed(ch) && (dec_.channelMask >> ch & 1))
            add(ch, ch);
    } else if (d == 0 && routed(0)) {
        // One decoder output for the board: the channels of the mask, interleaved.
        for (int ch = 0; ch < kSimChannels; ++ch) {
            if (dec_.channelMask >> ch & 1)
                add(ch, 0);
        }
    }
    return job;
}

double Board::streamRate(int d) {
    if (d == 1) {
        if (!iqRunning())
            return 0;
        const ChannelState& c = dec_.ch[dec_.iqChannel];
        return iqBytesPerSecond(dec_.iqRoute.kind, c.clockKHz > 0 ? c.clockKHz : 1000, frontEnd());
    }
    const DmdJob job = dmdJob(d);
    double rate = 0;
    for (const int ch : job.channels) {
        const double clock = dec_.ch[ch].clockKHz > 0 ? dec_.ch[ch].clockKHz : 1000;
        rate += dmdBytesPerSecond(clock, channelBitsPerSymbol(dec_, ch), channelCodeRate(dec_, ch));
    }
    return rate;
}

DmaSource::Filler Board::prepareFill(int d) {
    if (sim_.content == Content::Counter) {
        // The stream's position is the generator thread's alone.
        std::uint64_t* position = &contentPositions_[static_cast<std::size_t>(d) % contentPositions_.size()];
        return [d, position](std::uint8_t* dst, std::size_t bytes) {
            std::size_t i = 0;
            for (; i < bytes && *position % 8 != 0; ++i, ++*position)
                dst[i] = static_cast<std::uint8_t>(counterWord(d, *position / 8) >> (8 * (*position % 8)));
            for (; i + 8 <= bytes; i += 8, *position += 8) {
                const std::uint64_t word = counterWord(d, *position / 8); // little-endian host
                std::memcpy(dst + i, &word, 8);
            }
            for (; i < bytes; ++i, ++*position)
                dst[i] = static_cast<std::uint8_t>(counterWord(d, *position / 8) >> (8 * (*position % 8)));
        };
    }
    if (d == 1) {
        const IqJob job = iqJob();
        if (job.kind == kindAdc) {
            const FrontEnd fe = job.frontEnd;
            AdcStream* adc = adcStream_.get();
            return [adc, fe](std::uint8_t* dst, std::size_t bytes) {
                adc->fill(fe, reinterpret_cast<std::int16_t*>(dst), bytes / 2);
            };
        }
        IqStream* iq = iqStream_.get();
        return [iq, job](std::uint8_t* dst, std::size_t bytes) { iq->fill(job, dst, bytes); };
    }
    const DmdJob job = dmdJob(d);
    DmdStream* stream = dmdStreams_[static_cast<std::size_t>(d / 2) % kSimChannels].get();
    return [stream, job](std::uint8_t* dst, std::size_t bytes) { stream->fill(job, dst, bytes); };
}

} // namespace ardyn::sim
