/*
 * Collects detected code rates per channel on each status read and signals when the counts are due
 * for display.
 */
#include "console_logic/CodeRateStatistics.h"

#include <algorithm>

namespace ardyn {

void TCodeRateStatistics::clear() {
    for (TDWStat& s : stats_) {
        s.current = kNone;
        s.ring.fill(kNone);
        s.index = 0;
    }
    full_.fill(false);
    refreshCounter_ = 0;
}

bool TCodeRateStatistics::tick(const std::array<TSyncStatusRecord, 8>& records, int channelCount, int intervalMs) {
    refreshCounter_ += intervalMs;
    const int channels = std::clamp(channelCount, 0, 8);
    for (int ch = 0; ch < channels; ++ch) {
        TDWStat& s = stats_[static_cast<std::size_t>(ch)];
        const TSyncStatusRecord& r = records[static_cast<std::size_t>(ch)];
        s.current = kNone;
        for (std::uint8_t rate = 0; rate < 4; ++rate) {
            // Flags 1 to 4 stand for rates 0 to 3.
            if (r.flags[1 + rate] == 0)
                continue;
            s.current = rate;
            // With index 99 and two flags set, the first takes the last slot; the second still
            // becomes current but is not stored.
            if (s.index < s.ring.size())
                s.ring[s.index++] = rate;
        }
        if (s.index >= s.ring.size()) {
            s.index = 0;
            // Stays set until clear(), while new samples overwrite the old ones.
            full_[static_cast<std::size_t>(ch)] = true;
        }
    }
    if (refreshCounter_ < kRefreshMs)
        return false;
    refreshCounter_ = 0;
    return true;
}

std::array<int, 4> TCodeRateStatistics::counts(int channel) const {
    std::array<int, 4> n{};
    for (std::uint8_t sample : stats_[static_cast<std::size_t>(channel)].ring) {
        // Skips unused slots, so a partly filled ring totals less than 100.
        if (sample < 4)
            ++n[sample];
    }
    return n;
}

} // namespace ardyn
