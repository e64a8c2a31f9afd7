#pragma once

// The decoder control: loads the board's decoder FPGA (and for iDirect and
// A-TDMA its RAM), checks its PLL and sends the decoder parameters of the
// current TDMA mode. Its settings are board-wide.

#include "app/Defines.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace ardyn {

class AppContext;
class TArdynHWClass;
class TBoardLibraries;

class TDECClass {
public:
    TDECClass(AppContext& ctx, TBoardLibraries& libs, TArdynHWClass& hw);

    std::uint8_t SpectrInv = 0;
    std::uint8_t ChannelOrder = 0;
    std::uint32_t AllPacketLength = 0;
    std::uint32_t Scr = 0;
    bool ScrEn = false;
    bool header = false;
    double DECErrors = 0;
    TiDirMode curIdirMode = idirUndef;
    TSWMode curSWMode = swUndef;

    // The main window's BER timer, stopped (false) and restarted (true)
    // around the iDirect and A-TDMA parameter loads.
    std::function<void(bool running)> berTimer;

    void LoadDEC();
    void LoadReg();
    void ChangeChannelOrdSpInv();

    // The decoder message of the current mode, as LoadReg sends it.
    std::vector<std::uint8_t> decoderMessage() const;

private:
    bool noBoard() const;
    void report(std::int32_t status, const char* location);
    void sendMessage(const char* location);
    void pauseBer(bool running) {
        if (berTimer)
            berTimer(running);
    }

    AppContext& ctx_;
    TBoardLibraries& libs_;
    TArdynHWClass& hw_;
};

} // namespace ardyn
