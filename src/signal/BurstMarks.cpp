/*
 * Chooses the burst-mark scheme from TDMA mode, then device type.
 */
#include "signal/BurstMarks.h"

namespace ardyn {

TBurstMarks burstMarksOf(TmTDMA mode, std::uint8_t deviceTypeCode) {
    // Tested first, so type code 30 here still gives CorrelatorStart.
    if (mode != tmDirectWay)
        return TBurstMarks::CorrelatorStart;
    return deviceTypeCode == 30 ? TBurstMarks::DirectWayE3 : TBurstMarks::DirectWay;
}

} // namespace ardyn
