#pragma once

#include <complex>
#include <cstdint>

#include "Random.h"

namespace ardyn::sim {

// A fixed table of complex Gaussian noise, unit variance per component;
// streams read it from changing positions. The sequence at(i), i = 0, 1, ...
// takes runs of 1024 values from table positions scattered by the run's
// number, so it does not repeat with the table's size: blocks of a stream
// longer than the table (a 65536-sample spectrum, many of them averaged)
// see independent noise.
class NoiseTable {
public:
    static constexpr std::size_t kSize = 1 << 18;
    static const NoiseTable& instance();
    const std::complex<float>& at(std::uint64_t i) const {
        return values_[(i + splitmix64(i >> 10)) & (kSize - 1)];
    }

private:
    NoiseTable();
    std::complex<float> values_[kSize];
};

} // namespace ardyn::sim
