#pragma once

// DirectWay code-rate statistics of the main window: per channel the code
// rate detected in the last status read and a ring of the last 100 detected
// rates; every 25 s the rings that have filled once are counted per rate.

#include "device/abi/libquarn.h"

#include <array>
#include <cstdint>

namespace ardyn {

// One channel: the current code-rate index (0 1/3, 1 1/2, 2 2/3, 3 4/5;
// 127 none), the ring of samples and its write index.
struct TDWStat {
    std::uint8_t current = 127;
    std::array<std::uint8_t, 100> ring{};
    std::uint32_t index = 0;
};

class TCodeRateStatistics {
public:
    static constexpr int kRefreshMs = 25000;
    static constexpr std::uint8_t kNone = 127;

    TCodeRateStatistics() { clear(); }
    // Every sample 127, every index 0, no ring full, the refresh counter 0.
    void clear();

    // One status read of the channels in use, intervalMs after the last.
    // Each code-rate flag set takes a ring slot (the last one set is the
    // current rate). True when the table is due to be refreshed (every 25 s).
    bool tick(const std::array<TSyncStatusRecord, 8>& records, int channelCount, int intervalMs);

    // Occurrences of each code rate among a full ring's 100 samples.
    std::array<int, 4> counts(int channel) const;

    const TDWStat& channel(int ch) const { return stats_[static_cast<std::size_t>(ch)]; }
    bool full(int ch) const { return full_[static_cast<std::size_t>(ch)]; }
    int refreshCounter() const { return refreshCounter_; }

private:
    std::array<TDWStat, 8> stats_{};
    std::array<bool, 8> full_{};
    int refreshCounter_ = 0;
};

} // namespace ardyn
