#pragma once

// Pulse shapes as a polyphase tap bank, for evaluating a shaped symbol stream
// at any instant: root-raised-cosine (the transmitted pulse) and
// raised-cosine (a transmitted pulse after the receiver's matched filter).

#include <array>
#include <vector>

namespace ardyn::sim {

class PulseTable {
public:
    enum class Shape { RootRaisedCosine, RaisedCosine };

    static constexpr int kHalfSpan = 4;         // symbols on each side
    static constexpr int kTaps = 2 * kHalfSpan; // symbols that reach one instant
    static constexpr int kPhases = 64;          // phases per symbol

    PulseTable(Shape shape, double rolloff);

    // For an instant at fraction phase / kPhases past symbol m: tap j weights
    // symbol m - kHalfSpan + 1 + j (j = 0 .. kTaps - 1). The raised cosine is
    // 1 at its centre; the root-raised cosine has unit energy per symbol.
    const float* taps(int phase) const { return bank_[static_cast<std::size_t>(phase)].data(); }

    // Pulse value at t symbols from its centre.
    static double value(Shape shape, double rolloff, double t);

private:
    std::vector<std::array<float, kTaps>> bank_;
};

} // namespace ardyn::sim
