#pragma once

// Constellations of the modulations the simulator produces, normalised to
// unit average energy.

#include <complex>
#include <cstdint>
#include <vector>

namespace ardyn::sim {

using cf = std::complex<float>;

// Bits per symbol of a TSignalType value (QPSK for the ones not modelled).
int bitsPerSymbol(std::uint8_t modulation);

class Constellation {
public:
    explicit Constellation(std::uint8_t modulation);
    int size() const { return static_cast<int>(points_.size()); }
    // Point of symbol value v (0 .. size-1); symbol index k rotates pi/2-BPSK.
    cf point(std::uint32_t v, std::int64_t k) const;
    std::uint8_t modulation() const { return modulation_; }

private:
    std::uint8_t modulation_;
    std::vector<cf> points_;
    bool pi2Rotation_ = false;
};

// RMS amplitude of the constellation in IQ sample units; 16-QAM's inner
// level then lands on 8185 and its outer on 24555, the vector diagram's grid.
inline constexpr float kSymbolRms = 25883.0f;

} // namespace ardyn::sim
