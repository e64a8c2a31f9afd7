#pragma once

// Loading the burst formats of the controller's channel records to the
// board: after a unique-word file was loaded and when a burst-format window
// applies its copies.

#include <array>
#include <cstdint>
#include <functional>

namespace ardyn {

class AppContext;
class TArdynHWClass;
class TDECClass;

// MCH and SkyWAN: every channel's correlator with its code rate, then its
// PLL; in SkyWAN the decoder registers as well.
void LoadMCHSWParam(AppContext& ctx, TArdynHWClass& hw, TDECClass& decoder);

// MCH and SkyWAN after the SkyWAN sub-mode may have changed: when it is the
// one the decoder was last loaded with, LoadMCHSWParam; otherwise the board
// is set up again (initialisation, decoder load, demodulator and decoder
// reset except on type 16) and setupDecTab lays the decoder page out anew.
void loadMCHSWFormats(AppContext& ctx, TArdynHWClass& hw, TDECClass& decoder,
                      const std::function<void()>& setupDecTab);

// DirectWay: the four I/Q unique-word pairs and the mask of every channel,
// gathered as the board would take them. No board operation takes this
// table, so nothing is sent.
struct TDirectWayUWRow {
    std::array<std::uint32_t, 4> i{};
    std::array<std::uint32_t, 4> q{};
    std::uint32_t mask = 0;
};
std::array<TDirectWayUWRow, 8> LoadTiaParam(const TArdynHWClass& hw);

// iDirect: correlators and PLLs again when the decoder holds the sub-mode
// already, else the board set up again; then the decoder's registers (or its
// whole load after a sub-mode change) and the demodulator and decoder reset.
void loadIdrParameters(AppContext& ctx, TArdynHWClass& hw, TDECClass& decoder);

// A-TDMA: every channel's correlator (threshold and packet length) and PLL,
// the decoder's registers (the burst descriptions of all channels), then the
// demodulator and decoder reset.
void loadAtdmaParameters(AppContext& ctx, TArdynHWClass& hw, TDECClass& decoder);

} // namespace ardyn
