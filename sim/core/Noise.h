#pragma once

#include <complex>
#include <cstdint>

namespace ardyn::sim {

// A fixed table of complex Gaussian noise, unit variance per component;
// streams read it from changing positions.
class NoiseTable {
public:
    static constexpr std::size_t kSize = 1 << 16;
    static const NoiseTable& instance();
    const std::complex<float>& at(std::uint64_t i) const { return values_[i & (kSize - 1)]; }

private:
    NoiseTable();
    std::complex<float> values_[kSize];
};

} // namespace ardyn::sim
