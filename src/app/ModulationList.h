#pragma once

#include <QString>

// The modulation list of the demodulator page: which signal type each item
// stands for. A-TDMA has its own four items; the other modes with a
// selectable modulation have five.

#include "app/Defines.h"

namespace ardyn {

// The signal type of an item; stQPSK for an index without an item.
TSignalType modulationOfIndex(bool aTdma, int index);
// The item of a signal type; -1 when the list has none.
int indexOfModulation(bool aTdma, TSignalType type);
// How many modulations the list offers.
int modulationCount(bool aTdma);
// A modulation's id for scripts, the same in every interface language
// ("bpsk", "pi/2-bpsk", "qpsk", "8psk", "16qam").
QString modulationId(TSignalType type);

} // namespace ardyn
