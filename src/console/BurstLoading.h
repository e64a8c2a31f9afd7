#pragma once

// Loading the burst formats of the controller's channel records to the board
// after the unique words changed (a unique-word file loaded, the unique-word
// window applied).

namespace ardyn {

class AppContext;
class TArdynHWClass;
class TDECClass;

// MCH and SkyWAN: every channel's correlator with its code rate, then its
// PLL; in SkyWAN the decoder registers as well.
void LoadMCHSWParam(AppContext& ctx, TArdynHWClass& hw, TDECClass& decoder);

} // namespace ardyn
