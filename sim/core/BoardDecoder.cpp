// The simulated board, decoder side: the decoder library's calls (firmware
// loading, tuning, gain, correlators, data channels, status reads).

#include "Board.h"

#include "DriverParameters.h"
#include "StatusModel.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cctype>
#include <cmath>
#include <cstring>
#include <thread>

namespace ardyn::sim {

namespace {

// The order of the names follows the mode numbers. A number outside 0 to 6 gives an empty name;
// loadTdmaMode's path is then the folder itself, which fileExists turns down because it is not a
// regular file.
const char* modeFile(int mode) {
    static const char* files[] = {"dem_mch.rbf",  "dem_sw_std.rbf",      "dem_sw_7000.rbf",
                                  "dem_dw.rbf",   "dem_idirect_evo.rbf", "dem_idirect_inf.rbf",
                                  "dem_atdma.rbf"};
    return mode >= 0 && mode <= 6 ? files[mode] : "";
}

// Unlike modeFile, an unknown number still gives a name, so the failure text of loadDecFpga shows
// which image was looked for.
const char* decoderFile(int decoder) {
    static const char* files[] = {"dec_m1.rbf", "dec_m2.rbf", "dec_m3.rbf", "dec_e4.rbf",
                                  "dec_m.rbf"};
    return decoder >= 0 && decoder <= 4 ? files[decoder] : "dec_unknown.rbf";
}

// Tests presence and type only; the image's contents are never read. A folder with the image's
// name does not count.
bool fileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool folderExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

// Takes no lock: the calls in this file already hold mutex_, which must not be locked twice by one
// thread. Only the latest failure is kept, and a later success does not clear it. The status comes
// back so that a caller can record and return in one statement.
std::int32_t Board::fail(const char* call, std::int32_t status, const std::string& text) {
    dec_.lastError = text;
    dec_.lastErrorCall = call;
    dec_.lastErrorCode = status;
    return status;
}

// Checks the loading steps in order, so the text names the earliest one missing. After initLibrary
// alone, a call that needs the FPGA gets -101 for the missing mode; after loadTdmaMode it gets
// -114 until loadDecFpga has run. Success is 0, which lets callers write the check as an if with
// the status in it.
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

// Has to pass before dec_.ch is indexed with ch. The channel number is unsigned, so only the upper
// bound needs a test, and a library that is not ready is reported before a bad channel.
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
    // The order is createInstance, then initLibrary; releaseLibrary undoes both, so both are
    // needed again after it.
    if (!dec_.created)
        return fail("initLibrary", qNotInitialised, "initLibrary: createInstance was not called");
    // Building a std::string from a null pointer is undefined, so null becomes an empty path
    // first.
    const std::string folder = firmwareFolder ? firmwareFolder : "";
    if (!folderExists(folder))
        return fail("initLibrary", qOpenFile,
                    "initLibrary: cannot open the firmware folder " + folder);
    // Stored only once the folder is known to exist: a failed call leaves an earlier folder and
    // the initialised state as they were.
    dec_.firmwareFolder = folder;
    dec_.initialised = true;
    return qOk;
}

std::int32_t Board::releaseLibrary() {
    std::lock_guard lock(mutex_);
    if (!dec_.created)
        return fail("releaseLibrary", qNotInitialised,
                    "releaseLibrary: createInstance was not called");
    // Only the two flags fall. The mode, loaded images, parameters and channel settings stay, so
    // after a new createInstance and initLibrary an unforced loadTdmaMode of the same mode finds
    // it still loaded.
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
    // Comes before the shortcut below, so a missing image is reported even when its mode is
    // already loaded.
    if (!fileExists(file))
        return fail("loadTdmaMode", qOpenFile, "Cannot open the demodulator image " + file);
    // Loading the same mode again keeps the FPGA, RAM, parameters and correlators. With force set,
    // they are all dropped and must be loaded again.
    if (dec_.mode == mode && !force)
        return qOk;
    dec_.mode = mode;
    // A new demodulator image clears what the decoder had.
    dec_.fpgaLoaded = false;
    dec_.ramLoaded = false;
    dec_.parameters.clear();
    for (auto& ch : dec_.ch)
        ch.correlator.clear();
    // The counter restarts with the new image, whether or not it was stopped before. Tuning, gain,
    // PLL and data routes are left alone.
    dec_.counterRunning = true;
    dec_.counterStart = Clock::now();
    dma_.wake();
    return qOk;
}

std::int32_t Board::loadDecFpga() {
    std::lock_guard lock(mutex_);
    if (const auto st = needDecoder("loadDecFPGA", false))
        return st;
    // needDecoder is asked without the FPGA, since this call is what sets fpgaLoaded; the mode
    // therefore has to be checked here.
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
    // Nothing is transferred; the flag is what loadDecParameters asks for in the Evo, Inf and
    // A-TDMA modes. A change of mode clears it.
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
    // size is output only: it is 0 on every failure and the number of bytes taken on success.
    size = 0;
    if (const auto st = needDecoder("loadDecParameters", true))
        return st;
    if ((dec_.mode == modeEvo || dec_.mode == modeInf || dec_.mode == modeAtdma) && !dec_.ramLoaded)
        return fail("loadDecParameters", qNotInitialised,
                    "loadDecParameters: the decoder RAM is not loaded");
    if (!message)
        return fail("loadDecParameters", qBadParameter, "loadDecParameters: no message");
    // The caller passes no length, so message must hold at least as many bytes as the loaded mode
    // calls for, for example 449 in modeEvo and 5 in modeInf.
    size = decoderMessageSize(dec_.mode);
    const auto* bytes = static_cast<const std::uint8_t*>(message);
    // The bytes are copied unchecked in meaning; channelCodeRate picks the speeds out of them
    // later. The caller's block is not needed after the return.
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

// Both resets only check that the call is allowed: parameters, correlators and routes survive
// them. This one needs the decoder FPGA, resetDem does not.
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
    // Written as a negated test so that NaN is refused too, since each comparison with NaN is
    // false. Exactly 3 GHz is still accepted.
    if (!(hz > 0) || hz > 3e9)
        return fail("setCentralFrequency", qBadParameter,
                    "setCentralFrequency: frequency out of range");
    // Callers pass Hz, the state holds kHz: 1.2e9 becomes 1200000.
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
    // Also refuses NaN; 100 MHz itself is allowed. A clock of 2e6 Hz is stored as 2000 kHz.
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
    // channelBitsPerSymbol reads the modulation from this record in the Evo, Inf and A-TDMA modes.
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

// Gathers the values that gainReadings and channelLock need besides the scene and the channel. It
// reads dec_ without locking, so the caller must hold mutex_.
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
    // Worked out from the scene and the current settings at each call, so a retuned channel shows
    // in the next reading.
    record = gainReadings(scene_, frontEnd(), dec_, ch);
    return qOk;
}

std::int32_t Board::loadCorrelator(std::uint8_t ch, const void* block, int& size) {
    std::lock_guard lock(mutex_);
    size = 0;
    if (const auto st = needChannelCall("loadCorrelator", ch))
        return st;
    // No FPGA is required, but a mode is, because the mode decides how many bytes are read from
    // block.
    if (dec_.mode < 0)
        return fail("loadCorrelator", qNotInitialised, "loadCorrelator: no TDMA mode is loaded");
    if (!block)
        return fail("loadCorrelator", qBadParameter, "loadCorrelator: no block");
    // block must hold that many bytes, 153 in modeEvo for example. The stored size matters later:
    // currentPacketLength tells the block formats apart by it.
    size = correlatorBlockSize(dec_.mode);
    const auto* bytes = static_cast<const std::uint8_t*>(block);
    dec_.ch[ch].correlator.assign(bytes, bytes + size);
    return qOk;
}

std::int32_t Board::initDemCorrelator() {
    std::lock_guard lock(mutex_);
    if (const auto st = needDecoder("initDemCorrelator", false))
        return st;
    // Empties the blocks of all channels, so currentPacketLength fails until loadCorrelator is
    // called again.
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
        // The low two bits of the first byte choose the burst mode, which also keeps the index
        // inside the table: a byte of 6 gives index 2 and a length of 1472.
        length = lengths[c[0] & 3];
        return qOk;
    }
    // A block of another size, an empty one included, falls through to the failure. The copy
    // avoids reading the record in place from a byte vector, where its alignment is not assured.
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
    // Kinds 3 and 6 have a route per channel. The other kinds share one route for the whole board,
    // so the last call wins: setting channel 2 after channel 1 moves the IQ output to channel 2.
    if (record.kind == 3 || record.kind == 6) {
        ChannelState& c = dec_.ch[ch];
        // Compared before the old route is overwritten below. Only a change from off to on counts;
        // enabling a running channel again leaves its epoch, and so its place in the output,
        // alone.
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
    // Fills kSimChannels records whatever the channel mask says, so the caller's array must have
    // room for them all. One front end serves every channel, as they share the central frequency.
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
    // Without a carrier, or at a rate of 0.5 and above, the value goes out steady.
    if (lock2.carrier && ber < 0.5) {
        // Measured over a finite window: a few per cent of wobble.
        const double t = std::chrono::duration<double>(Clock::now() - born_).count();
        // Scales by 0.95 to 1.05, so 1e-4 moves between 0.95e-4 and 1.05e-4. Adding ch shifts the
        // phase, which keeps channels from moving in step.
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
    // Uses the unrounded temperature: 84.6 is reported as 85 but does not set the flag. The
    // configuration can force the flag at any temperature.
    overheated = (cfg_.decOverheat || t >= 85.0) ? 1 : 0;
    return qOk;
}

std::int32_t Board::syncCounterControl(std::uint8_t run) {
    std::lock_guard lock(mutex_);
    if (const auto st = needDecoder("syncCounterControl", false))
        return st;
    dec_.counterRunning = run != 0;
    // A nonzero run restarts the count even when it was already running; stopping leaves the start
    // time as it was.
    if (run)
        dec_.counterStart = Clock::now();
    return qOk;
}

void Board::errorDescription(std::string& text, std::string& call, std::string& code) {
    std::lock_guard lock(mutex_);
    text = dec_.lastError;
    call = dec_.lastErrorCall;
    // The code is empty as long as no failure has been recorded. Reading does not clear the
    // record, so repeated calls give the same answer.
    code = dec_.lastErrorCode ? std::to_string(dec_.lastErrorCode) : std::string();
}

void Board::holdLock(std::chrono::milliseconds time) {
    std::lock_guard lock(mutex_);
    std::this_thread::sleep_for(time);
}

bool Board::dmaSettled(std::chrono::milliseconds timeout) const {
    const auto until = std::chrono::steady_clock::now() + timeout;
    // Polls without mutex_, so other board calls can go on meanwhile. The state is tested before
    // the deadline, which gives even a zero timeout one look.
    while (!dma_.settled()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void Board::setInterruptCounter(int d, std::uint32_t value) {
    std::lock_guard lock(mutex_);
    // A channel number out of range is ignored silently.
    if (d >= 0 && d < DmaEngine::kMaxChannels)
        dma_.setCounter(d, value);
}

} // namespace ardyn::sim
