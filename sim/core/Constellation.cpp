/*
 * Turns symbol values into complex points: the constructor builds the table for one modulation
 * code, and point() looks values up in it. bitsPerSymbol() groups the codes in the same way, so n
 * bits go with 2^n points; a code added to one switch must be added to the other. Codes without a
 * case become QPSK in both.
 */
#include "Constellation.h"

#include <cmath>

namespace ardyn::sim {

int bitsPerSymbol(std::uint8_t modulation) {
    switch (modulation) {
    case 0: // BPSK
    case 8: // pi/2-BPSK
        return 1;
    case 3: // 8PSK
    case 4: // 8QAM
        return 3;
    case 5:  // 16QAM
    case 14: // 16APSK
        return 4;
    default:
        return 2;
    }
}

Constellation::Constellation(std::uint8_t modulation) : modulation_(modulation) {
    const float pi = 3.14159265358979f;
    switch (modulation) {
    case 0:
    case 8:
        points_ = {cf(1, 0), cf(-1, 0)};
        pi2Rotation_ = modulation == 8;
        break;
    case 3:
    case 4:
        for (int i = 0; i < 8; ++i)
            points_.push_back(std::polar(1.0f, pi / 8 + i * pi / 4));
        break;
    case 5:
    case 14: {
        // Gray-coded 16-QAM, levels +-1, +-3 over sqrt(10).
        static const float levels[4] = {-3, -1, 3, 1};
        const float norm = 1.0f / std::sqrt(10.0f);
        for (int i = 0; i < 4; ++i)
            for (int q = 0; q < 4; ++q)
                points_.push_back(cf(levels[i] * norm, levels[q] * norm));
        break;
    }
    default: {
        // QPSK: bit 0 gives the sign of I, bit 1 the sign of Q.
        const float a = 1.0f / std::sqrt(2.0f);
        points_ = {cf(a, a), cf(-a, a), cf(a, -a), cf(-a, -a)};
        break;
    }
    }
}

cf Constellation::point(std::uint32_t v, std::int64_t k) const {
    cf p = points_[v % points_.size()];
    if (pi2Rotation_ && (k & 1))
        p *= cf(0, 1);
    return p;
}

} // namespace ardyn::sim
