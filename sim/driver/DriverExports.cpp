// The driver interface of one board type, over the simulator core. Built
// five times, once per library of the family; ARDYN_SIM_LIB names the library
// in the trace and ARDYN_SIM_TYPES lists the board types it serves. Discovery
// sees every board; board operations refuse boards of other types.

#include "core/Simulator.h"
#include "device/abi/ardyn_driver.h"

#include <string>

// Default visibility keeps these symbols in the library's dynamic table even when the build hides
// the rest; extern "C" leaves the names unmangled, so they can be looked up by plain name.
#define ARDYN_EXPORT extern "C" __attribute__((visibility("default")))

using namespace ardyn::sim;

namespace {

// Must expand to a string literal. It also forms the library's file name in the wrong-library
// texts, as "lib" + kLib + ".so".
constexpr const char* kLib = ARDYN_SIM_LIB;
// ARDYN_SIM_TYPES must expand to a comma-separated list with at least one number, because the
// array takes its size from it.
constexpr int kTypes[] = {ARDYN_SIM_TYPES};

Simulator& sim() {
    return Simulator::instance();
}

// Ends a traced call: it completes the line, writes it and hands the status back unchanged. The
// value need not be an error code; DeviceSupportedCount passes a count through here and
// GetDeviceSlotID a slot.
std::int32_t finish(TraceLine& line, std::int32_t status) {
    sim().trace().write(line.finish(status));
    return status;
}

// Records the text before the line is written and returned, so a refused call leaves both a reason
// for GetErrorMessage and a trace line with its status.
std::int32_t failWith(TraceLine& line, std::int32_t status, const std::string& text) {
    Simulator::setDriverError(text);
    return finish(line, status);
}

// A board operation: checks the device and the library's types, applies an
// injected fault, runs op(board, error), records the error text.
template <typename Op>
std::int32_t boardOp(const char* fn, std::uint8_t* dev, TraceLine& line, Op&& op) {
    // Comes first because the device number is read through this pointer; the later checks all
    // need the number.
    if (!dev)
        return failWith(line, drvBadParameter, std::string(fn) + ": no device number");
    const int device = *dev;
    // Looked up before the board, so a fault can also be injected for a device number that has no
    // board. It also takes precedence over the wrong-library refusal, and op is not run.
    if (const auto injected = sim().fault(fn, device))
        return failWith(line, *injected, std::string(fn) + ": injected fault");
    Board* board = sim().board(device);
    if (!board)
        return failWith(line, drvNoDevice, "Device " + std::to_string(device) + " does not exist");
    // With kTypes {16, 19}, a board of type 18 leaves this false and the call ends with
    // drvWrongLibrary, before op can touch the board.
    bool served = false;
    for (const int t : kTypes)
        served = served || t == board->config().type;
    if (!served) {
        return failWith(line, drvWrongLibrary,
                        std::string("lib") + kLib + ".so does not serve device " +
                            std::to_string(device) + " (a board of type " +
                            std::to_string(board->config().type) + ")");
    }
    // Filled by op when it fails. A status of 0 leaves the previously recorded driver text as it
    // was; any other status replaces it with whatever op left here.
    std::string error;
    const std::int32_t status = op(*board, error);
    if (status != 0)
        Simulator::setDriverError(error);
    // Written only after op has returned, so arguments that an export's lambda adds to the line,
    // such as results, still reach the trace.
    return finish(line, status);
}

// After a stop of the transfer (or the release of the board): how each DMA
// channel's buffers were delivered against the board's clock, one line each.
void traceDelivery(std::uint8_t* dev) {
    // With tracing off the report is not even taken from the board, as the trace is its only use
    // here.
    if (!dev || !sim().trace().enabled())
        return;
    Board* board = sim().board(*dev);
    if (!board)
        return;
    // A separate TraceLine is built for each entry, so the figures of one DMA channel do not mix
    // with another's. The status in these lines is a fixed 0 and says nothing about the stop or
    // release.
    for (const auto& [d, f] : board->takeDeliveryReport()) {
        TraceLine line(kLib, "DmaDelivery", dev);
        line.arg("dma", static_cast<std::int64_t>(d))
            .arg("due", static_cast<std::int64_t>(f.due))
            .arg("made", static_cast<std::int64_t>(f.made))
            .arg("skipped", static_cast<std::int64_t>(f.skipped))
            .arg("bunches", static_cast<std::int64_t>(f.bunches))
            .arg("late", static_cast<std::int64_t>(f.late))
            .arg("late_max_us", static_cast<std::int64_t>(f.lateMaxUs));
        sim().trace().write(line.finish(0));
    }
}

} // namespace

ARDYN_EXPORT std::int32_t DeviceSupportedCount(void) {
    TraceLine line(kLib, "DeviceSupportedCount");
    // No device is involved yet, so the fault is looked up under device -1. Its value is returned
    // in place of the count.
    if (const auto injected = sim().fault("DeviceSupportedCount", -1))
        return finish(line, *injected);
    return finish(line, sim().boardCount());
}

ARDYN_EXPORT const char* GetFullDeviceName(std::uint8_t* index) {
    // The returned pointer refers to this string's buffer, so it must outlive the call. Being per
    // thread, it stays valid until the same thread asks for another name; a caller that keeps the
    // name longer must copy it.
    thread_local std::string name;
    TraceLine line(kLib, "GetFullDeviceName");
    // Without this a null index or an unknown board would return the name from the thread's
    // previous call; now both give an empty string.
    name.clear();
    if (index) {
        line.arg("index", static_cast<std::int64_t>(*index));
        if (Board* board = sim().board(*index))
            name = board->deviceName();
    }
    line.arg("name", name.c_str());
    sim().trace().write(line.finish(0));
    return name.c_str();
}

ARDYN_EXPORT std::int32_t CreateDeviceInstance(std::uint8_t* dev) {
    TraceLine line(kLib, "CreateDeviceInstance", dev);
    return boardOp("CreateDeviceInstance", dev, line,
                   [](Board& b, std::string& e) { return b.open(e); });
}

ARDYN_EXPORT std::int32_t ReleaseDeviceInstance(std::uint8_t* dev) {
    TraceLine line(kLib, "ReleaseDeviceInstance", dev);
    // boardOp has written the release line by the time it returns, so the delivery lines follow it
    // in the trace. They are attempted even when the release failed, and the caller gets the
    // release's status, not theirs.
    const std::int32_t status =
        boardOp("ReleaseDeviceInstance", dev, line, [](Board& b, std::string& e) { return b.release(e); });
    traceDelivery(dev);
    return status;
}

ARDYN_EXPORT std::int32_t GetModuleSerialNumber(std::uint8_t* dev, char* text) {
    TraceLine line(kLib, "GetModuleSerialNumber", dev);
    const std::int32_t st =
        boardOp("GetModuleSerialNumber", dev, line, [&](Board& b, std::string& e) {
            // The null test sits inside the op, so the device checks and an injected fault come
            // first and the refusal is still traced. No length is passed along: the caller's
            // buffer must have room for whatever moduleSerial writes.
            return text ? b.moduleSerial(text, e) : drvBadParameter;
        });
    return st;
}

ARDYN_EXPORT std::int32_t GetModuleVersion(std::uint8_t* dev, char* text) {
    TraceLine line(kLib, "GetModuleVersion", dev);
    return boardOp("GetModuleVersion", dev, line, [&](Board& b, std::string& e) {
        return text ? b.moduleVersion(text, e) : drvBadParameter;
    });
}

ARDYN_EXPORT std::int32_t GetLConvertorType(std::uint8_t* dev, std::uint8_t* type) {
    TraceLine line(kLib, "GetLConvertorType", dev);
    return boardOp("GetLConvertorType", dev, line, [&](Board& b, std::string& e) {
        // The lambda declares no return type, so its return statements must agree exactly; the
        // cast gives this one the same type as st.
        if (!type)
            return static_cast<std::int32_t>(drvBadParameter);
        const std::int32_t st = b.converterType(*type, e);
        // Read after the call to show the result. On failure it shows whatever the caller's
        // variable then holds.
        line.arg("type", static_cast<std::int64_t>(*type));
        return st;
    });
}

ARDYN_EXPORT std::int32_t GetLConvertorSerialNumber(std::uint8_t* dev, char* text) {
    TraceLine line(kLib, "GetLConvertorSerialNumber", dev);
    return boardOp("GetLConvertorSerialNumber", dev, line, [&](Board& b, std::string& e) {
        return text ? b.converterSerial(text, e) : drvBadParameter;
    });
}

ARDYN_EXPORT std::int32_t GetLConvertorVersion(std::uint8_t* dev, char* text) {
    TraceLine line(kLib, "GetLConvertorVersion", dev);
    return boardOp("GetLConvertorVersion", dev, line, [&](Board& b, std::string& e) {
        return text ? b.converterVersion(text, e) : drvBadParameter;
    });
}

// Does not go through boardOp: the slot is given for boards of other types too, no fault applies
// and no error text is recorded. A null pointer and an unknown board both answer -1.
ARDYN_EXPORT std::int32_t GetDeviceSlotID(std::uint8_t* dev) {
    TraceLine line(kLib, "GetDeviceSlotID", dev);
    if (!dev)
        return finish(line, -1);
    Board* board = sim().board(*dev);
    return finish(line, board ? board->slot() : -1);
}

ARDYN_EXPORT std::int32_t rSynthLoad(std::uint8_t* dev, std::uint8_t* flag) {
    TraceLine line(kLib, "rSynthLoad", dev);
    // The flag is only traced; synthLoad does not receive it. A byte lies in 0 to 255, so -1 marks
    // a null pointer without ambiguity.
    line.arg("flag", static_cast<std::int64_t>(flag ? *flag : -1));
    return boardOp("rSynthLoad", dev, line,
                   [](Board& b, std::string& e) { return b.synthLoad(e); });
}

ARDYN_EXPORT std::int32_t lSynthInit(std::uint8_t* dev, std::int32_t flag) {
    TraceLine line(kLib, "lSynthInit", dev);
    // Traced only; synthInit runs the same way whatever the flag is.
    line.arg("flag", static_cast<std::int64_t>(flag));
    return boardOp("lSynthInit", dev, line,
                   [](Board& b, std::string& e) { return b.synthInit(e); });
}

ARDYN_EXPORT std::int32_t InitLConvertorVList(std::uint8_t* dev) {
    TraceLine line(kLib, "InitLConvertorVList", dev);
    return boardOp("InitLConvertorVList", dev, line,
                   [](Board& b, std::string& e) { return b.converterVList(e); });
}

ARDYN_EXPORT std::int32_t ADCLoadMulti(std::uint8_t* dev) {
    TraceLine line(kLib, "ADCLoadMulti", dev);
    return boardOp("ADCLoadMulti", dev, line,
                   [](Board& b, std::string& e) { return b.adcLoad(e); });
}

ARDYN_EXPORT std::int32_t MasterGetBuffers(std::uint8_t* dev, TMapMemData* data) {
    TraceLine line(kLib, "MasterGetBuffers", dev);
    return boardOp("MasterGetBuffers", dev, line, [&](Board& b, std::string& e) {
        if (!data)
            return static_cast<std::int32_t>(drvBadParameter);
        const std::int32_t st = b.getBuffers(*data, e);
        // Taken after getBuffers, unlike in MasterLoad, where the count is the caller's input and
        // is traced before the board sees it.
        line.arg("count", static_cast<std::int64_t>(data->Count));
        return st;
    });
}

ARDYN_EXPORT std::int32_t MasterLoad(std::uint8_t* dev, TMapMemData* data) {
    TraceLine line(kLib, "MasterLoad", dev);
    return boardOp("MasterLoad", dev, line, [&](Board& b, std::string& e) {
        if (!data)
            return static_cast<std::int32_t>(drvBadParameter);
        line.arg("count", static_cast<std::int64_t>(data->Count));
        // This block serves the trace alone. Buffers must point to at least Count descriptors, or
        // 256 if Count is larger, since their size words are read here.
        if (data->Buffers) {
            std::string sizes;
            const auto* table = static_cast<const BufferDescriptor*>(data->Buffers);
            // The limit of 256 bounds the length of the line: a Count of 300 is traced as 300 but
            // with 256 sizes. Two buffers of 4096 and 8192 give "4096,8192", the comma being put
            // before every entry but the first.
            for (std::uint32_t i = 0; i < data->Count && i < 256; ++i)
                sizes += (i ? "," : "") + std::to_string(table[i].Words[ARDYN_BUFFER_SIZE_WORD]);
            line.arg("sizes", sizes.c_str());
        }
        return b.loadBuffers(*data, e);
    });
}

ARDYN_EXPORT std::int32_t MasterStart(std::uint8_t* dev, std::uint32_t* startWord) {
    TraceLine line(kLib, "MasterStart", dev);
    // A null pointer counts as start word 0, here and in the call to the board below, so the trace
    // shows the word that is used.
    line.arg("word", static_cast<std::int64_t>(startWord ? *startWord : 0));
    return boardOp("MasterStart", dev, line, [&](Board& b, std::string& e) {
        return b.startTransfer(startWord ? *startWord : 0, e);
    });
}

ARDYN_EXPORT std::int32_t MasterStop(std::uint8_t* dev) {
    TraceLine line(kLib, "MasterStop", dev);
    // As with the release, the stop's own line is written first and its status is kept, whatever
    // traceDelivery finds.
    const std::int32_t status =
        boardOp("MasterStop", dev, line, [](Board& b, std::string& e) { return b.stopTransfer(e); });
    traceDelivery(dev);
    return status;
}

// The capture threads read the counters several times a buffer, at a higher
// priority than the rest of the console: the read takes no lock (no thread
// of lower priority can hold it up) and writes no trace line (a write to the
// trace file can wait for the disk). Injected faults still apply.
ARDYN_EXPORT std::int32_t MasterGetInterruptInfo(std::uint8_t* dev, TIntInfo* info) {
    // The checks of boardOp are repeated by hand in this function, because boardOp writes a trace
    // line and looks the board up by the ordinary path. A change to the checks or their order
    // there has to be made here as well.
    if (!dev || !info) {
        Simulator::setDriverError("MasterGetInterruptInfo: no device number or no record");
        return drvBadParameter;
    }
    const int device = *dev;
    // Asked first so that fault() is not entered at all in a run without configured faults.
    if (sim().faultsConfigured()) {
        if (const auto injected = sim().fault("MasterGetInterruptInfo", device)) {
            Simulator::setDriverError("MasterGetInterruptInfo: injected fault");
            return *injected;
        }
    }
    Board* board = sim().boardWithoutLock(device);
    if (!board) {
        Simulator::setDriverError("Device " + std::to_string(device) + " does not exist");
        return drvNoDevice;
    }
    // The same test of the served types as in boardOp; kTypes and the board's configured type are
    // only read.
    bool served = false;
    for (const int t : kTypes)
        served = served || t == board->config().type;
    if (!served) {
        Simulator::setDriverError(std::string("lib") + kLib + ".so does not serve device " + std::to_string(device));
        return drvWrongLibrary;
    }
    std::string error;
    const std::int32_t status = board->interruptInfo(*info, error);
    if (status != 0)
        Simulator::setDriverError(error);
    return status;
}

ARDYN_EXPORT std::int32_t GetFPGATemperature(std::uint8_t* dev, float* celsius) {
    TraceLine line(kLib, "GetFPGATemperature", dev);
    return boardOp("GetFPGATemperature", dev, line, [&](Board& b, std::string& e) {
        if (!celsius)
            return static_cast<std::int32_t>(drvBadParameter);
        const std::int32_t st = b.fpgaTemperature(*celsius, e);
        // The reading is traced after the call, so it is the value the caller receives.
        line.arg("celsius", static_cast<double>(*celsius));
        return st;
    });
}

// The register operations' names begin with an underscore: defined through
// assembler labels so the C++ names stay ordinary.
extern "C" __attribute__((visibility("default"))) std::int32_t
simDevOutp(std::uint8_t* dev, PortRequest* request) __asm__("_devoutp");
// The assembler label replaces the symbol's name, so the library exports _devinp and a lookup of
// simDevInp finds nothing. The label has to stand on a declaration ahead of the definition, which
// then takes it over.
extern "C" __attribute__((visibility("default"))) std::int32_t
simDevInp(std::uint8_t* dev, PortRequest* request) __asm__("_devinp");

std::int32_t simDevOutp(std::uint8_t* dev, PortRequest* request) {
    TraceLine line(kLib, "_devoutp", dev);
    // The record is dumped as raw bytes before the board acts on it, so the trace shows the
    // request even when the write is refused.
    if (request)
        line.hex("rec", request, sizeof *request);
    return boardOp("_devoutp", dev, line, [&](Board& b, std::string& e) {
        return request ? b.writeRegister(*request, e) : drvBadParameter;
    });
}

std::int32_t simDevInp(std::uint8_t* dev, PortRequest* request) {
    TraceLine line(kLib, "_devinp", dev);
    // Taken before the read, so the line shows what was asked; the answer that readRegister gives
    // is not traced.
    if (request)
        line.hex("rec", request, sizeof *request);
    const std::int32_t st = boardOp("_devinp", dev, line, [&](Board& b, std::string& e) {
        return request ? b.readRegister(*request, e) : drvBadParameter;
    });
    return st;
}

// Neither traced nor subject to faults. Successful board operations do not clear the text, so it
// is meaningful only right after a call that failed.
ARDYN_EXPORT const char* GetErrorMessage(void) {
    return Simulator::driverError();
}

// Bound by the console but never called: they answer success.
ARDYN_EXPORT std::int32_t FPGALoad(std::uint8_t*, void*) {
    return 0;
}
// Like its neighbours it skips boardOp: a null or unknown device also gets 0, and no trace line is
// written.
ARDYN_EXPORT std::int32_t RAMLoad(std::uint8_t*, void*) {
    return 0;
}
ARDYN_EXPORT std::int32_t FirstGainControl(std::uint8_t*, void*) {
    return 0;
}
ARDYN_EXPORT std::int32_t GetGCValues(std::uint8_t*, void*) {
    return 0;
}
ARDYN_EXPORT std::int32_t SetCarrierMulti(std::uint8_t*, void*) {
    return 0;
}
