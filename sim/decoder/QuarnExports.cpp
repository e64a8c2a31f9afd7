// The decoder control library's interface over the simulator core.

#include "core/DecoderTables.h"
#include "core/Simulator.h"
#include "device/abi/libquarn.h"

#include <cstring>
#include <string>

// C linkage keeps the names unmangled so that they can be looked up by their plain spelling, and
// default visibility exports them even if the build hides symbols.
#define QUARN_EXPORT extern "C" __attribute__((visibility("default")))

using namespace ardyn::sim;

namespace {

constexpr const char* kLib = "quarn";

Simulator& sim() {
    return Simulator::instance();
}

// The common exit of the calls here: it closes the trace line with the status and hands the same
// status back. The line is built even when tracing is off; write then drops it.
std::int32_t finish(TraceLine& line, std::int32_t status) {
    sim().trace().write(line.finish(status));
    return status;
}

// A board call: the device must exist; an injected fault answers instead;
// op(board) runs otherwise.
template <typename Op>
std::int32_t boardCall(const char* fn, std::uint8_t* dev, TraceLine& line, Op&& op) {
    // A null dev or an unknown device is answered before the fault lookup and without a board, so
    // such a failure is traced but not passed to Board::fail.
    if (!dev)
        return finish(line, qBadParameter);
    const int device = *dev;
    Board* board = sim().board(device);
    if (!board)
        return finish(line, qBadParameter);
    // The fault goes through the board's own fail, with the call's name and a text, and what fail
    // returns becomes the status. op does not run, so output arguments stay as the caller left
    // them.
    if (const auto injected = sim().fault(fn, device))
        return finish(line, board->fail(fn, *injected, std::string(fn) + ": injected fault"));
    // op finishes before the line is closed, which is why the lambdas below can still add results
    // to it.
    return finish(line, op(*board));
}

// A call without a device: an injected fault answers instead of op().
template <typename Op> std::int32_t plainCall(const char* fn, TraceLine& line, Op&& op) {
    // The device is given as -1 because no board is involved; the injected value is returned as it
    // is.
    if (const auto injected = sim().fault(fn, -1))
        return finish(line, *injected);
    return finish(line, op());
}

// size counts the terminator, so "hello" into 4 bytes gives "hel" and a zero. A null buffer or a
// size of 0 or less is skipped without an error.
void copyOut(char* dst, const std::string& text, std::int32_t size) {
    if (!dst || size <= 0)
        return;
    const std::size_t n = std::min<std::size_t>(text.size(), static_cast<std::size_t>(size) - 1);
    std::memcpy(dst, text.data(), n);
    dst[n] = '\0';
}

} // namespace

// The pattern of the calls below: open a trace line, add the inputs, then let boardCall check the
// device and run the board's method. The name given to boardCall is the key for fault injection,
// so it must match the exported one.
QUARN_EXPORT std::int32_t createInstance(std::uint8_t* dev) {
    TraceLine line(kLib, "createInstance", dev);
    return boardCall("createInstance", dev, line, [](Board& b) { return b.createInstance(); });
}

QUARN_EXPORT std::int32_t initLibrary(std::uint8_t* dev, const char* firmwareFolder) {
    TraceLine line(kLib, "initLibrary", dev);
    // Added before the call, so the folder is traced even when the device is missing or a fault is
    // injected; a null pointer shows as null.
    line.arg("folder", firmwareFolder);
    return boardCall("initLibrary", dev, line,
                     [&](Board& b) { return b.initLibrary(firmwareFolder); });
}

QUARN_EXPORT std::int32_t releaseLibrary(std::uint8_t* dev) {
    TraceLine line(kLib, "releaseLibrary", dev);
    return boardCall("releaseLibrary", dev, line, [](Board& b) { return b.releaseLibrary(); });
}

QUARN_EXPORT std::int32_t getDecoderVersionOnBoard(std::uint8_t* dev, std::uint8_t* version) {
    TraceLine line(kLib, "getDecoderVersionOnBoard", dev);
    return boardCall("getDecoderVersionOnBoard", dev, line, [&](Board& b) {
        // The cast gives both returns the same type, which the lambda needs because its return
        // type is deduced.
        if (!version)
            return static_cast<std::int32_t>(qBadParameter);
        const std::int32_t st = b.decoderVersion(*version);
        // Traced whatever the status, unlike the outputs of most calls below, so after a failure
        // it may show the byte the caller passed in.
        line.arg("version", static_cast<std::int64_t>(*version));
        return st;
    });
}

QUARN_EXPORT std::int32_t loadTdmaMode(std::uint8_t* dev, std::uint8_t mode, std::uint8_t force) {
    TraceLine line(kLib, "loadTdmaMode", dev);
    // The casts choose the integer overload of arg; a bare uint8_t converts equally well to
    // int64_t and to double, and the call would be ambiguous.
    line.arg("mode", static_cast<std::int64_t>(mode))
        .arg("force", static_cast<std::int64_t>(force));
    return boardCall("loadTdmaMode", dev, line,
                     [&](Board& b) { return b.loadTdmaMode(mode, force); });
}

QUARN_EXPORT std::int32_t loadDecFPGA(std::uint8_t* dev) {
    TraceLine line(kLib, "loadDecFPGA", dev);
    return boardCall("loadDecFPGA", dev, line, [](Board& b) { return b.loadDecFpga(); });
}

QUARN_EXPORT std::int32_t loadDecRam(std::uint8_t* dev) {
    TraceLine line(kLib, "loadDecRam", dev);
    return boardCall("loadDecRam", dev, line, [](Board& b) { return b.loadDecRam(); });
}

QUARN_EXPORT std::int32_t checkDecPLL(std::uint8_t* dev) {
    TraceLine line(kLib, "checkDecPLL", dev);
    return boardCall("checkDecPLL", dev, line, [](Board& b) { return b.checkDecPll(); });
}

QUARN_EXPORT std::int32_t loadDecParameters(std::uint8_t* dev, const void* message) {
    TraceLine line(kLib, "loadDecParameters", dev);
    return boardCall("loadDecParameters", dev, line, [&](Board& b) {
        // The message has no length argument, so the board reports through size how many bytes it
        // covers, and the record can be traced only after the call. If size stays 0, no bytes are
        // read here and the line has no "rec".
        int size = 0;
        const std::int32_t st = b.loadDecParameters(message, size);
        if (size > 0)
            line.hex("rec", message, static_cast<std::size_t>(size));
        return st;
    });
}

QUARN_EXPORT std::int32_t spectrumInversion(std::uint8_t* dev, std::uint8_t inversion) {
    TraceLine line(kLib, "spectrumInversion", dev);
    line.arg("inversion", static_cast<std::int64_t>(inversion));
    return boardCall("spectrumInversion", dev, line,
                     [&](Board& b) { return b.spectrumInversion(inversion); });
}

QUARN_EXPORT std::int32_t resetDec(std::uint8_t* dev) {
    TraceLine line(kLib, "resetDec", dev);
    return boardCall("resetDec", dev, line, [](Board& b) { return b.resetDec(); });
}

QUARN_EXPORT std::int32_t resetDem(std::uint8_t* dev) {
    TraceLine line(kLib, "resetDem", dev);
    return boardCall("resetDem", dev, line, [](Board& b) { return b.resetDem(); });
}

QUARN_EXPORT std::int32_t setCentralFrequency(std::uint8_t* dev, double hz) {
    TraceLine line(kLib, "setCentralFrequency", dev);
    // A double selects the floating-point overload, so the frequency is traced with full
    // precision.
    line.arg("hz", hz);
    return boardCall("setCentralFrequency", dev, line,
                     [&](Board& b) { return b.setCentralFrequency(hz); });
}

QUARN_EXPORT std::int32_t setCarrierFrequency(std::uint8_t* dev, std::uint8_t channel, double hz) {
    TraceLine line(kLib, "setCarrierFrequency", dev);
    line.arg("ch", static_cast<std::int64_t>(channel)).arg("hz", hz);
    return boardCall("setCarrierFrequency", dev, line,
                     [&](Board& b) { return b.setCarrierFrequency(channel, hz); });
}

QUARN_EXPORT std::int32_t setClockFrequency(std::uint8_t* dev, std::uint8_t channel, double hz) {
    TraceLine line(kLib, "setClockFrequency", dev);
    line.arg("ch", static_cast<std::int64_t>(channel)).arg("hz", hz);
    return boardCall("setClockFrequency", dev, line,
                     [&](Board& b) { return b.setClockFrequency(channel, hz); });
}

QUARN_EXPORT std::int32_t loadFilter(std::uint8_t* dev, std::uint8_t channel, std::uint8_t filter) {
    TraceLine line(kLib, "loadFilter", dev);
    line.arg("ch", static_cast<std::int64_t>(channel))
        .arg("filter", static_cast<std::int64_t>(filter));
    return boardCall("loadFilter", dev, line,
                     [&](Board& b) { return b.loadFilter(channel, filter); });
}

QUARN_EXPORT std::int32_t setPLL(std::uint8_t* dev, std::uint8_t channel,
                                 const TPLLRecord* record) {
    TraceLine line(kLib, "setPLL", dev);
    // The record is dumped before the null check, which works because hex writes null for a null
    // pointer. A call refused for its device or by a fault still shows what was passed in.
    line.arg("ch", static_cast<std::int64_t>(channel)).hex("rec", record, sizeof(TPLLRecord));
    return boardCall("setPLL", dev, line,
                     [&](Board& b) { return record ? b.setPll(channel, *record) : qBadParameter; });
}

QUARN_EXPORT std::int32_t setGC1(std::uint8_t* dev, const TGC1Record* record) {
    TraceLine line(kLib, "setGC1", dev);
    line.hex("rec", record, sizeof(TGC1Record));
    // A null record is rejected inside the lambda, so a missing device or an injected fault takes
    // precedence over it.
    return boardCall("setGC1", dev, line,
                     [&](Board& b) { return record ? b.setGc1(*record) : qBadParameter; });
}

QUARN_EXPORT std::int32_t setGC2(std::uint8_t* dev, std::uint8_t channel,
                                 const TGC2Record* record) {
    TraceLine line(kLib, "setGC2", dev);
    // The dump covers the structure as laid out in memory, so a change to TGC2Record changes the
    // traced bytes.
    line.arg("ch", static_cast<std::int64_t>(channel)).hex("rec", record, sizeof(TGC2Record));
    return boardCall("setGC2", dev, line,
                     [&](Board& b) { return record ? b.setGc2(channel, *record) : qBadParameter; });
}

QUARN_EXPORT std::int32_t getValuesGC(std::uint8_t* dev, std::uint8_t channel,
                                      TGCValuesRecord* record) {
    TraceLine line(kLib, "getValuesGC", dev);
    line.arg("ch", static_cast<std::int64_t>(channel));
    return boardCall("getValuesGC", dev, line, [&](Board& b) {
        if (!record)
            return static_cast<std::int32_t>(qBadParameter);
        const std::int32_t st = b.valuesGc(channel, *record);
        // Outputs are traced on success only; after a failure the caller's record may hold nothing
        // meaningful.
        if (st == 0)
            line.hex("out", record, sizeof *record);
        return st;
    });
}

QUARN_EXPORT std::int32_t loadCorrelator(std::uint8_t* dev, std::uint8_t channel,
                                         const void* block) {
    TraceLine line(kLib, "loadCorrelator", dev);
    line.arg("ch", static_cast<std::int64_t>(channel));
    return boardCall("loadCorrelator", dev, line, [&](Board& b) {
        // As in loadDecParameters, the block's length is known only from the board. Its bytes are
        // traced even if loading fails, provided size was set.
        int size = 0;
        const std::int32_t st = b.loadCorrelator(channel, block, size);
        if (size > 0)
            line.hex("rec", block, static_cast<std::size_t>(size));
        return st;
    });
}

QUARN_EXPORT std::int32_t initDemCorrelator(std::uint8_t* dev) {
    TraceLine line(kLib, "initDemCorrelator", dev);
    return boardCall("initDemCorrelator", dev, line,
                     [](Board& b) { return b.initDemCorrelator(); });
}

QUARN_EXPORT std::int32_t getCurrentPacketLength(std::uint8_t* dev, std::uint8_t channel,
                                                 std::uint32_t* length) {
    TraceLine line(kLib, "getCurrentPacketLength", dev);
    line.arg("ch", static_cast<std::int64_t>(channel));
    return boardCall("getCurrentPacketLength", dev, line, [&](Board& b) {
        // Checked here because the next line binds a reference to the target, which a null pointer
        // must not reach.
        if (!length)
            return static_cast<std::int32_t>(qBadParameter);
        const std::int32_t st = b.currentPacketLength(channel, *length);
        if (st == 0)
            line.arg("length", static_cast<std::int64_t>(*length));
        return st;
    });
}

QUARN_EXPORT std::int32_t setChannelMask(std::uint8_t* dev, std::uint32_t mask) {
    TraceLine line(kLib, "setChannelMask", dev);
    // The mask is unsigned and widened to 64 bits, so 0x80000000 is traced as 2147483648 and not
    // as a negative number.
    line.arg("mask", static_cast<std::int64_t>(mask));
    return boardCall("setChannelMask", dev, line, [&](Board& b) { return b.setChannelMask(mask); });
}

QUARN_EXPORT std::int32_t setDataChannel(std::uint8_t* dev, std::uint8_t channel,
                                         const TDataChannelRecord* record) {
    TraceLine line(kLib, "setDataChannel", dev);
    // Traced ahead of the call like the other fixed-size input records, so the line shows the
    // setup that was asked for even when it is refused.
    line.arg("ch", static_cast<std::int64_t>(channel))
        .hex("rec", record, sizeof(TDataChannelRecord));
    return boardCall("setDataChannel", dev, line, [&](Board& b) {
        return record ? b.setDataChannel(channel, *record) : qBadParameter;
    });
}

QUARN_EXPORT std::int32_t readSyncStatus(std::uint8_t* dev, TSyncStatusRecord* records) {
    TraceLine line(kLib, "readSyncStatus", dev);
    return boardCall("readSyncStatus", dev, line, [&](Board& b) {
        if (!records)
            return static_cast<std::int32_t>(qBadParameter);
        const std::int32_t st = b.readSyncStatus(records);
        // One call covers the whole set of channels: the caller must supply an array of
        // QUARN_SYNC_CHANNELS records, and a shorter one would be read past its end here.
        if (st == 0)
            line.hex("out", records, sizeof(TSyncStatusRecord) * QUARN_SYNC_CHANNELS);
        return st;
    });
}

QUARN_EXPORT std::int32_t readBER(std::uint8_t* dev, std::uint8_t channel, double* ber) {
    TraceLine line(kLib, "readBER", dev);
    line.arg("ch", static_cast<std::int64_t>(channel));
    return boardCall("readBER", dev, line, [&](Board& b) {
        if (!ber)
            return static_cast<std::int32_t>(qBadParameter);
        const std::int32_t st = b.readBer(channel, *ber);
        // Should the rate be NaN or infinite, the trace shows null while the caller still gets the
        // value itself.
        if (st == 0)
            line.arg("ber", *ber);
        return st;
    });
}

QUARN_EXPORT std::int32_t readDECTemperature(std::uint8_t* dev, std::int32_t* celsius,
                                             std::uint8_t* overheated) {
    TraceLine line(kLib, "readDECTemperature", dev);
    return boardCall("readDECTemperature", dev, line, [&](Board& b) {
        // Both targets are required; with either one null the board is not asked and neither is
        // written.
        if (!celsius || !overheated)
            return static_cast<std::int32_t>(qBadParameter);
        const std::int32_t st = b.readDecTemperature(*celsius, *overheated);
        if (st == 0)
            line.arg("celsius", static_cast<std::int64_t>(*celsius))
                .arg("overheated", static_cast<std::int64_t>(*overheated));
        return st;
    });
}

QUARN_EXPORT std::int32_t syncCounterControl(std::uint8_t* dev, std::uint8_t run) {
    TraceLine line(kLib, "syncCounterControl", dev);
    line.arg("run", static_cast<std::int64_t>(run));
    return boardCall("syncCounterControl", dev, line,
                     [&](Board& b) { return b.syncCounterControl(run); });
}

QUARN_EXPORT std::int32_t getTableA1Params(std::int32_t row, TIDirTableRow* record) {
    // No device is passed, so the line has no "dev" member and plainCall runs the lookup without a
    // board.
    TraceLine line(kLib, "getTableA1Params");
    line.arg("row", static_cast<std::int64_t>(row));
    return plainCall("getTableA1Params", line, [&]() -> std::int32_t {
        const auto r = iDirTableRow(row);
        // An unknown row and a null record give the same status. In both cases nothing is written
        // and the line has no "out".
        if (!r || !record)
            return qBadParameter;
        *record = *r;
        line.hex("out", record, sizeof *record);
        return qOk;
    });
}

QUARN_EXPORT std::int32_t getIDirUWStr(std::uint32_t uwId, char* text, std::int32_t size) {
    TraceLine line(kLib, "getIDirUWStr");
    line.arg("uw", static_cast<std::int64_t>(uwId)).arg("size", static_cast<std::int64_t>(size));
    return plainCall("getIDirUWStr", line, [&]() -> std::int32_t {
        // An unknown word and an unusable buffer are refused alike. The size test also guards the
        // trace below, since copyOut would leave the buffer unterminated for a size of 0.
        const auto t = iDirUniqueWordText(uwId);
        if (!t || !text || size <= 0)
            return qBadParameter;
        copyOut(text, *t, size);
        // Reads back the caller's buffer, so a text cut to fit is traced as it was delivered.
        line.arg("text", text);
        return qOk;
    });
}

QUARN_EXPORT std::int32_t convertIdirUW(std::int32_t direction, void* evoBlock,
                                        std::uint8_t modulation) {
    TraceLine line(kLib, "convertIdirUW");
    line.arg("direction", static_cast<std::int64_t>(direction))
        .arg("modulation", static_cast<std::int64_t>(modulation));
    // The block is converted in place, so its 153 bytes are traced here before the call and again
    // as "out" after success. The caller's buffer must be at least that long, even if an injected
    // fault then stops the conversion.
    if (evoBlock)
        line.hex("rec", evoBlock, 153);
    return plainCall("convertIdirUW", line, [&]() -> std::int32_t {
        if (!evoBlock)
            return qBadParameter;
        const std::int32_t st =
            convertIdirUniqueWord(direction, static_cast<std::uint8_t*>(evoBlock), modulation);
        if (st == 0)
            line.hex("out", evoBlock, 153);
        return st;
    });
}

QUARN_EXPORT std::int32_t calcCorrelatorPacketLength(std::int32_t* length,
                                                     const std::uint8_t* burstDescription,
                                                     std::uint8_t modulation) {
    TraceLine line(kLib, "calcCorrelatorPacketLength");
    // Four bytes of the description are read before the lambda tests the pointer; hex copes with
    // null, but a non-null pointer must have four readable bytes.
    line.hex("rec", burstDescription, 4).arg("modulation", static_cast<std::int64_t>(modulation));
    return plainCall("calcCorrelatorPacketLength", line, [&]() -> std::int32_t {
        if (!length || !burstDescription)
            return qBadParameter;
        const auto burst = atdmaBurst(burstDescription, modulation);
        // A description or modulation that yields no burst leaves *length untouched.
        if (!burst)
            return qBadParameter;
        *length = static_cast<std::int32_t>(burst->packetLengthWords());
        line.arg("length", static_cast<std::int64_t>(*length));
        return qOk;
    });
}

QUARN_EXPORT std::int32_t getErrorDescription(std::uint8_t* dev, char* text1, char* text2,
                                              char* text3, std::int32_t size) {
    TraceLine line(kLib, "getErrorDescription", dev);
    return boardCall("getErrorDescription", dev, line, [&](Board& b) {
        std::string text, call, code;
        b.errorDescription(text, call, code);
        // The same size applies to the three buffers, and a null one is skipped, so a caller can
        // ask for just the texts it wants. They are not added to the trace, and the status is qOk
        // even if nothing was copied.
        copyOut(text1, text, size);
        copyOut(text2, call, size);
        copyOut(text3, code, size);
        return static_cast<std::int32_t>(qOk);
    });
}
