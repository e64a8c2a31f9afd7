/*
 * Loads the decoder hardware and turns the current mode's settings into the byte message the
 * decoder library takes. LoadDEC() does the full sequence and ends in LoadReg(), which can also
 * run alone to resend parameters. LoadReg() builds the message with decoderMessage(), sends it,
 * applies the spectrum inversion where the mode uses it and finishes with the channel mask. The
 * mode comes from ctx_.dev and the per-channel values from hw_.ChannelParam, so both must be
 * current before a load. Without a board the loads return at once.
 */
#include "device/DECUnit.h"

#include "app/AppContext.h"
#include "device/ArdynHWClass.h"
#include "device/BoardLibraries.h"

#include <cstring>

namespace ardyn {

namespace {

// Little-endian packing of the decoder messages.
class MessageWriter {
public:
    void u8(std::uint32_t v) { bytes.push_back(static_cast<std::uint8_t>(v)); }
    // Shifting fixes the byte order whatever the host uses: 0x01020304 is written as 04 03 02 01.
    void u32(std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    // The cast keeps the bit pattern, so -1 becomes four FF bytes.
    void i32(std::int32_t v) { u32(static_cast<std::uint32_t>(v)); }
    void zeros(std::size_t n) { bytes.insert(bytes.end(), n, 0); }
    std::vector<std::uint8_t> bytes;
};

} // namespace

TDECClass::TDECClass(AppContext& ctx, TBoardLibraries& libs, TArdynHWClass& hw)
    : ctx_(ctx), libs_(libs), hw_(hw) {
    curIdirMode = idirUndef;
    curSWMode = swUndef;
}

// 255 is the device number the controller is created with in demo mode.
bool TDECClass::noBoard() const {
    return hw_.DeviceNum == 255;
}

void TDECClass::report(std::int32_t status, const char* location) {
    if (status != 0)
        ReportLibError(ctx_, status, QString::fromLatin1(location));
}

// Field order and widths are the message format: the library gets a pointer and no length, so each
// branch must write its exact layout. With eight channel slots the sizes are 6 bytes for
// tmDirectWay, 5 for iDirect Infinity, 449 for Evolution (1 + 8 * 56), 33 for tmATdma, 66 for
// SW7000 and 49 for MCH and standard SkyWAN.
std::vector<std::uint8_t> TDECClass::decoderMessage() const {
    const TDeviceState& dev = ctx_.dev;
    // The limit keeps the channel index inside the message's slots should ChannelCount be larger.
    const int used = dev.ChannelCount < kMaxChannels ? dev.ChannelCount : kMaxChannels;
    MessageWriter m;
    // Channel entries from ChannelCount on are sent as zeros.
    const auto entries = [&](std::size_t entrySize, auto&& write) {
        // entrySize must equal what the callback writes, or later channels shift. For MCH with 4
        // channels, 4 * 5 bytes of data are followed by 20 zeros.
        for (int ch = 0; ch < kMaxChannels; ++ch) {
            if (ch < used)
                write(hw_.ChannelParam[static_cast<std::size_t>(ch)]);
            else
                m.zeros(entrySize);
        }
    };
    switch (dev.CurrentTdmaMode) {
    case tmDirectWay:
        m.u32(AllPacketLength);
        m.u8(ScrEn ? 1 : 0);
        m.u8(header ? 1 : 0);
        break;
    case tmIDirect:
        m.u8(header ? 1 : 0);
        if (dev.CurrentIDirMode == idirInfin) {
            // Infinity sends four mode bytes whatever ChannelCount says.
            for (int ch = 0; ch < 4; ++ch)
                m.u8(hw_.ChannelParam[static_cast<std::size_t>(ch)].iDir.infinityMode);
        } else {
            entries(14 * 4, [&](const TChannelParam& p) {
                const TIDirParam& d = p.iDir;
                // This order is that of the Evolution decoder block in TIDirParam: 14 values of 4
                // bytes, matching the entry size above.
                for (const std::int32_t v :
                     {d.payloadLength, d.yPuncturePediod, d.yPuncturePattern, d.p, d.q0, d.q1, d.q2,
                      d.q3, d.pilotPeriod, d.pilotBlock, d.infPilot1, d.infPilot2, d.infPilot3,
                      d.infPilot4})
                    m.i32(v);
            });
        }
        break;
    case tmATdma:
        // Always all eight channels.
        m.u8(header ? 1 : 0);
        for (int ch = 0; ch < kMaxChannels; ++ch) {
            const TChannelParam& p = hw_.ChannelParam[static_cast<std::size_t>(ch)];
            m.u8(p.ATdma.infLen);
            m.u8(p.ATdma.speed);
            m.u8(p.ATdma.pilotSize);
            m.u8(p.ATdma.pilotPeriod);
        }
        break;
    default:
        if (dev.CurrentTdmaMode == tmSkyWan && dev.CurrentSWMode == sw7000) {
            m.u8(ScrEn ? 1 : 0);
            m.u8(header ? 1 : 0);
            entries(8, [&](const TChannelParam& p) {
                m.u8(p.SW7000.infSize);
                m.u8(p.SW7000.speed);
                m.u8(p.SW7000.pilotCount);
                m.u8(p.SW7000.codeWordCount);
                m.u32(p.UWord.PacketLength);
            });
        } else { // MCH, SkyWAN standard
            m.u32(AllPacketLength);
            m.u32(Scr);
            m.u8(header ? 1 : 0);
            entries(5, [&](const TChannelParam& p) {
                m.u8(p.Speed);
                m.u32(p.UWord.PacketLength);
            });
        }
        break;
    }
    return m.bytes;
}

// The local vector keeps the bytes alive until the library call returns. The location text only
// labels an error report.
void TDECClass::sendMessage(const char* location) {
    const std::vector<std::uint8_t> message = decoderMessage();
    report(libs_.decoder().loadDecParameters(&hw_.DeviceNum, message.data()), location);
}

// Applies SpectrInv alone, so a change to it does not need the whole message sent again.
void TDECClass::ChangeChannelOrdSpInv() {
    if (noBoard())
        return;
    report(libs_.decoder().spectrumInversion(&hw_.DeviceNum, SpectrInv), "_SpectrInversion_MCH_SW");
}

// The FPGA comes first, then the reset, then PLL and RAM where the mode needs them, and the
// parameters last. A failed step is reported but does not stop the later ones.
void TDECClass::LoadDEC() {
    if (noBoard())
        return;
    const TDeviceState& dev = ctx_.dev;
    const DecoderLibrary& q = libs_.decoder();
    const std::int32_t fpga = q.loadDecFPGA(&hw_.DeviceNum);
    report(fpga, "libquarn_loadDecFpga");
    // The extra details are shown only when the FPGA file could not be opened.
    if (fpga == QUARN_ERR_OPEN_FILE)
        hw_.showAdditionalLibErrInfo();
    curSWMode = dev.CurrentSWMode;
    report(q.resetDec(&hw_.DeviceNum), "_ResetDEC");

    bool failed = false;
    const bool needsRam = dev.CurrentTdmaMode == tmIDirect || dev.CurrentTdmaMode == tmATdma;
    if (needsRam) {
        const std::int32_t pll = q.checkDecPLL(&hw_.DeviceNum);
        // An unlocked PLL marks the load as failed, yet the RAM load below is still tried.
        if (pll == QUARN_ERR_PLL_DEC_NOT_LOCKED) {
            showError(ctx_.messages(), ctx_.Strings.GetStringByNum(188));
            failed = true;
        } else {
            report(pll, "_CheckDecPll"); // the load still counts as good
        }
        try {
            const std::int32_t ram = q.loadDecRam(&hw_.DeviceNum);
            if (ram != 0) {
                report(ram, "_LoadDecRam");
                failed = true;
            }
        } catch (...) {
            showError(ctx_.messages(),
                      ctx_.Strings.GetStringByNum(61) + QStringLiteral(" (LoadDecRam)"));
            failed = true;
        }
    }
    LoadReg();
    // curIdirMode names a mode only after the PLL and RAM steps passed; a failure sets it to
    // undefined. Other TDMA modes leave it unchanged.
    if (dev.CurrentTdmaMode == tmIDirect)
        curIdirMode = failed ? idirUndef : dev.CurrentIDirMode;
}

// Sends the parameters without touching FPGA or RAM. The iDirect and A-TDMA branches stop the BER
// timer first and restart it after the inversion, so it does not run during the change.
void TDECClass::LoadReg() {
    if (noBoard())
        return;
    const TDeviceState& dev = ctx_.dev;
    switch (dev.CurrentTdmaMode) {
    case tmDirectWay:
        sendMessage("lib_loadDecChannelParameters(DW)"); // no spectrum inversion here
        break;
    case tmIDirect:
        pauseBer(false);
        if (dev.CurrentIDirMode == idirInfin) {
            sendMessage("_loadIDirectInfinityDecParam");
        } else {
            // Pilot sizes count only for 8PSK channels; the others lose theirs.
            for (int ch = 0; ch < dev.ChannelCount && ch < kMaxChannels; ++ch) {
                // The zeros are written into the controller's own ChannelParam, before the message
                // is built from it. A channel that later returns to 8PSK therefore needs its pilot
                // sizes set again.
                if (hw_.ModKind[static_cast<std::size_t>(ch)] != 3) {
                    TIDirParam& d = hw_.ChannelParam[static_cast<std::size_t>(ch)].iDir;
                    d.infPilot1 = d.infPilot2 = d.infPilot3 = d.infPilot4 = 0;
                }
            }
            sendMessage("_loadIDirectEvolutionDecParam");
        }
        ChangeChannelOrdSpInv();
        pauseBer(true);
        break;
    case tmATdma:
        pauseBer(false);
        sendMessage("libquarn_loadDecChannelParameters");
        ChangeChannelOrdSpInv();
        pauseBer(true);
        break;
    default:
        if (dev.CurrentTdmaMode == tmSkyWan && dev.CurrentSWMode == sw7000)
            sendMessage("lib_loadDecChannelParameters(SW7000)");
        else
            sendMessage("lib_loadDecChannelParameters(MCH, SW)");
        ChangeChannelOrdSpInv();
        break;
    }
    // Reached in every mode, after the parameters have been sent.
    hw_.setChannelMask();
}

} // namespace ardyn
