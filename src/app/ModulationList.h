#pragma once

// The modulation list of the demodulator page: which signal type each item
// stands for. A-TDMA has its own four items; the other modes with a
// selectable modulation have five.

#include "app/Defines.h"

namespace ardyn {

// The signal type of an item; stQPSK for an index without an item.
TSignalType modulationOfIndex(bool aTdma, int index);
// The item of a signal type; -1 when the list has none.
int indexOfModulation(bool aTdma, TSignalType type);

} // namespace ardyn
