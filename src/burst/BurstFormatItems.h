#pragma once

// The station items of the burst-format windows: each channel's unique-word
// format (MCH, SkyWAN, SkyWAN 7000), A-TDMA format, iDirect Evolution and
// Infinity formats, and the SkyWAN and iDirect sub-modes. Each item reads
// the controller's channel record and sets a value through the same check,
// store and board load as its window's Apply or Load, for its channel;
// what the window would replace (a default, a crossed limit, a truncation,
// an invalid unique word stored with a warning) is refused with nothing
// stored and no board call.

#include "burst/BurstHost.h"

#include <functional>

namespace ardyn {

class TStationModel;

// Adds the items (names as the control protocol has them: uw_*, sw7000_*,
// atdma_*, idir_*, idir_inf_*, skywan_mode, idirect_mode). The host's
// functions are called at every get and set (the controller and decoder
// control exist only while a board session runs). While aTdmaTried says
// so (the packet statistics try A-TDMA values on the board and give every
// channel its own back at their close), the atdma_* items are refused.
void addBurstFormatItems(TStationModel& model, const TBurstHost& host, std::function<bool()> aTdmaTried = {});

} // namespace ardyn
