// The simulated board, driver side: opening and release, the module and
// converter facts, the DMA buffers and transfers, temperatures and registers.
// The decoder side is in BoardDecoder.cpp, what the DMA channels carry in
// BoardStreams.cpp.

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
    // The longest text, with two 8-digit numbers, fits the 96 bytes. Address 42 hexadecimal is
    // shown as register 10, just as 40 is, so the byte address is what tells a misaligned request
    // apart.
    char text[96];
    std::snprintf(text, sizeof text, "No register %X (byte address %X hexadecimal)", address / 4, address);
    return text;
}

// The type as four hexadecimal digits for the types listed (28 gives 001C); every other type gives
// 00FF.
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

// Cuts the text to ARDYN_DRV_TEXT_SIZE - 1 characters so that the closing zero still fits; dst
// must have room for that size. Bytes after the zero keep what they held.
void copyText(char* dst, const std::string& text) {
    const std::size_t n = std::min<std::size_t>(text.size(), ARDYN_DRV_TEXT_SIZE - 1);
    std::memcpy(dst, text.data(), n);
    dst[n] = '\0';
}

} // namespace

// dma_ is given this board's own mutex_, so the board and its transfers are guarded by one lock.
Board::Board(const BoardConfig& config, const SimConfig& sim, const Scene& scene, int slot,
             std::string driverConfPath)
    : cfg_(config), sim_(sim), scene_(scene), slot_(slot),
      driverConfPath_(std::move(driverConfPath)), born_(Clock::now()),
      dma_(mutex_, *this, sim.maxBuffersPerSecond), iqStream_(std::make_unique<IqStream>(scene)),
      adcStream_(std::make_unique<AdcStream>(scene)) {
    for (auto& s : dmdStreams_)
        s = std::make_unique<DmdStream>();
    // Set here because writeRegister drops writes to this register.
    registers_[regVersion] = 0x00030207u;
}

// close takes the lock object itself, which is why a unique_lock is held here and in release
// rather than a lock_guard.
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

// The driver's parameters are read at each opening, not when the board is made. open_ is set last,
// so an opening that fails in dma_ leaves the board closed and it can be tried again.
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

// A transfer still running is stopped for the caller. Its delivery figures are kept before close,
// and open_ is cleared first, so a call that gets the lock afterwards finds the board not open.
std::int32_t Board::release(std::string& error) {
    std::unique_lock lock(mutex_);
    if (!open_) {
        error = "Device " + std::to_string(cfg_.device) + " is not open";
        return drvNotOpen;
    }
    if (dma_.running()) {
        dma_.stop();
        keepDeliveryReport();
    }
    open_ = false;
    dma_.close(lock);
    return drvOk;
}

// Called with the lock held. Replaces the former report and leaves out channels that had nothing
// due, so each entry carries its channel number: with only 0 and 2 due, the second entry is
// channel 2.
void Board::keepDeliveryReport() {
    deliveryReport_.clear();
    for (int d = 0; d < dma_.channels(); ++d) {
        const ArdynSimDmaDelivery f = dma_.deliveryOfTransfer(d);
        if (f.due > 0)
            deliveryReport_.emplace_back(d, f);
    }
}

// Hands the report over and leaves an empty one behind. There is no check for an open board, so
// the report kept by release can still be fetched after it.
std::vector<std::pair<int, ArdynSimDmaDelivery>> Board::takeDeliveryReport() {
    std::lock_guard lock(mutex_);
    return std::exchange(deliveryReport_, {});
}

// Uses the enclosing method's own error parameter and returns from that method, so it has to stand
// before any work that needs an open board.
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
    // Converter types up to 2 are refused and text is left untouched; from 3 on the configured
    // serial is copied.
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
    // Of the types typeMarker knows, 16, 18 and 19 are refused and 28 to 30 accepted. Nothing is
    // loaded; the answer is the whole effect.
    if (cfg_.type < 28) {
        error = "Boards of type " + std::to_string(cfg_.type) + " have no synthesizer to load";
        return drvNotSupported;
    }
    return drvOk;
}

std::int32_t Board::synthInit(std::string& error) {
    // Takes no lock here, since synthLoad takes it; the open check and the type check come from
    // there too.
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
    // Tested before load so that buffers are not exchanged under a running transfer; the code
    // returned differs from that of buffers load itself refuses.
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
    // Read before the stop, so that stopping an idle board succeeds without replacing the report
    // of the last transfer.
    const bool running = dma_.running();
    dma_.stop();
    if (running)
        keepDeliveryReport();
    return drvOk;
}

// Without the board's lock, which the generator holds while it plans: the
// counters' table stays where it is while the board lives, and a reader of
// the counters never waits for the generator (a board's never does).
std::int32_t Board::interruptInfo(TIntInfo& info, std::string& error) {
    ARDYN_NEED_OPEN();
    dma_.interruptInfo(info);
    return drvOk;
}

// Time counts from the making of the board, so reopening does not restart the warming. The result
// stays between base - 1.9 and base + 2.9; with a period of 240, after 60 s it is base + 1.5 -
// 0.28 + 0.1, about base + 1.32.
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
    // Registers are 4 bytes wide: byte address 10 hexadecimal is register 4. Address 12 would also
    // divide to 4, hence the separate test of the remainder.
    const std::uint32_t reg = request.Address / 4;
    if (request.Address % 4 || reg >= kRegisterCount) {
        error = noRegisterText(request.Address);
        return drvBadParameter;
    }
    // A write to one of these three is dropped yet still answered with drvOk; readRegister
    // computes the temperature and the counter afresh.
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
        // In sixteenths of a degree: 45.5 is read as 728. A negative temperature comes out as its
        // 32-bit two's complement.
        request.Value = static_cast<std::uint32_t>(
            std::lround(temperatureNow(cfg_.fpgaTemperature, 240.0) * 16));
        break;
    case regCounter:
        // Microseconds since the counter's start, cut to 32 bits, so the value wraps to 0 after
        // about 71.6 minutes; a stopped counter reads 0.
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

} // namespace ardyn::sim
