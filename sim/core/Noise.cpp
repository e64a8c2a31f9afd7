/*
 * Fills the shared noise table once, on the first call of instance(), from fixed hash inputs, so
 * that runs repeat.
 */
#include "Noise.h"

#include "Random.h"

#include <cmath>

namespace ardyn::sim {

const NoiseTable& NoiseTable::instance() {
    static const NoiseTable table;
    return table;
}

NoiseTable::NoiseTable() {
    // Box-Muller from counter-based uniforms.
    for (std::size_t i = 0; i < kSize; ++i) {
        // The subtraction moves the range to (0, 1], so log() never gets a zero.
        const double u1 = 1.0 - unitFromHash(splitmix64(0xA11CE + 2 * i));
        const double u2 = unitFromHash(splitmix64(0xA11CE + 2 * i + 1));
        const double r = std::sqrt(-2.0 * std::log(u1));
        const double a = 2 * 3.14159265358979323846 * u2;
        values_[i] = {static_cast<float>(r * std::cos(a)), static_cast<float>(r * std::sin(a))};
    }
}

} // namespace ardyn::sim
