/*
 * Turns a block of packed IQ words into points to plot and a figure for their quality. The steps
 * form a chain: selectWords picks a range, symbolPoints reduces it to one point per pair of words,
 * and errorVector measures those points; TVectGeometry maps the same half-words to pixels.
 * burstLengthOf and tiaPacketLengthOf give the length limits that selectWords takes. Nothing is
 * kept between calls, so each result depends on its arguments alone.
 */
#include "display/VectorEngine.h"

#include "signal/IqWord.h"
#include "device/ChannelParam.h"

#include <cmath>
#include <complex>
#include <numbers>

namespace ardyn {

TVectGeometry TVectGeometry::forWidth(int width) {
    TVectGeometry g;
    g.W = width;
    // A width of 740 gives 0.01 pixels per unit, centre 370 and circle edges at 42 and 698.
    g.Scale = width / 74000.0;
    g.Center = width / 2;
    g.CirclX0 = static_cast<int>(std::lround(width / 2.0 - g.Scale * 32767));
    g.CirclX1 = static_cast<int>(std::lround(g.Center + g.Scale * 32767));
    return g;
}

int TVectGeometry::x(std::int16_t high) const {
    return Center + static_cast<int>(std::lround(high * Scale));
}

int TVectGeometry::y(std::int16_t low) const {
    // Subtracted because pixel rows count downwards while positive values are drawn upwards.
    return Center - static_cast<int>(std::lround(low * Scale));
}

std::optional<TWordRange> selectWords(const std::uint32_t* words, int n, bool packetMode, TBurstMarks marks,
                                      std::uint32_t burstLength, std::uint32_t tiaPackLen) {
    if (n <= 0)
        return std::nullopt;
    if (!packetMode)
        return TWordRange{0, n};
    if (marksEnds(marks)) {
        int b = -1, c = -1;
        for (int i = 0; i < n; ++i) {
            // A word carrying both marks counts as a start only, since the start is tested first.
            const TWordMarks m = decodeMarks(words[i], marks);
            if (m.start) {
                b = i;
                c = -1; // an end seen before this start no longer counts
                continue;
            }
            if (m.end && b >= 0) {
                c = i;
                break;
            }
        }
        if (b < 0 || c < 0)
            return std::nullopt;
        // The end word itself is left out: a start at 5 and an end at 105 give 100 words, or 64
        // when tiaPackLen is 64.
        return TWordRange{b, static_cast<int>(std::min<std::int64_t>(c - b, tiaPackLen))};
    }
    int b = -1;
    for (int i = 0; i < n; ++i)
        if (decodeMarks(words[i], marks).start) {
            b = i;
            break;
        }
    if (b < 0)
        return std::nullopt;
    const std::int64_t limit = std::int64_t{b} + burstLength;
    std::int64_t end = limit;
    // The search begins two words on, so a start mark on word b + 1 does not end the burst. With b
    // = 10 and burstLength = 100, a start at 60 gives 50 words, and none before 110 gives 100.
    for (std::int64_t j = b + 2; j < limit; ++j) {
        if (j >= n)
            return std::nullopt; // the block ends before the burst does
        if (decodeMarks(words[j], marks).start) {
            end = j;
            break;
        }
    }
    // Reached with a limit past the block when burstLength is 2 or less, as the loop above then
    // never runs.
    if (end > n)
        return std::nullopt;
    return TWordRange{b, static_cast<int>(end - b)};
}

std::uint32_t burstLengthOf(TmTDMA mode, const TChannelParam& p) {
    switch (mode) {
    case tmMCH:
    case tmSkyWan:
        // Speed 1 keeps two thirds of the length, fraction dropped: 300 becomes 200.
        return p.Speed == 1 ? static_cast<std::uint32_t>(p.UWord.PacketLength / 3.0 * 2) : p.UWord.PacketLength;
    case tmIDirect:
        return static_cast<std::uint32_t>(std::max(0, +p.iDir.burstLength));
    case tmATdma:
        return static_cast<std::uint32_t>(std::max(0, p.ATdma.correlatorPacketLength));
    default:
        // With 0, selectWords yields an empty range at the start mark when the marks have no ends.
        return 0;
    }
}

std::uint32_t tiaPacketLengthOf(std::int64_t typed) {
    // The cast wraps modulo 2^32, so -1 becomes a huge value and ends as 6000, not 16.
    const auto v = static_cast<std::uint32_t>(typed);
    if (v > 6000)
        return 6000;
    return v < 16 ? 16 : v;
}

std::vector<TIqPoint> symbolPoints(const std::uint32_t* words, TWordRange range) {
    std::vector<TIqPoint> points;
    points.reserve(static_cast<std::size_t>(range.count / 2 + 1));
    const int end = range.first + range.count;
    for (int i = range.first; i < end; i += 2) {
        // The first word of the pair when it is the symbol-timed one, else the
        // second; its values without their marks, in the middle of their steps.
        const int k = isSymbolTimed(words[i]) || i + 1 >= end ? i : i + 1;
        points.push_back({static_cast<std::int16_t>(iqQ(words[k])), static_cast<std::int16_t>(iqI(words[k]))});
    }
    return points;
}

namespace {

// An empty result means the modulation has no constellation here, and errorVector then gives
// nothing. Any set added must have unit mean power; for 16-QAM the mean of i² + q² is 10, hence
// the division by its root.
std::vector<std::complex<double>> idealPoints(TSignalType modulation) {
    std::vector<std::complex<double>> c;
    switch (modulation) {
    case stBPSK:
    case stPI2BPSK:
        c = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}}; // the pi/2 rotation puts BPSK on either axis
        break;
    case stQPSK:
    case stOQPSK:
    case stPI4QPSK:
        for (int k = 0; k < 4; ++k)
            c.push_back(std::polar(1.0, std::numbers::pi / 4 + k * std::numbers::pi / 2));
        break;
    case st8PSK:
        for (int k = 0; k < 8; ++k)
            c.push_back(std::polar(1.0, k * std::numbers::pi / 4));
        break;
    case stQAM16:
        for (int i : {-3, -1, 1, 3})
            for (int q : {-3, -1, 1, 3})
                c.emplace_back(i / std::sqrt(10.0), q / std::sqrt(10.0));
        break;
    default:
        break;
    }
    return c;
}

} // namespace

std::optional<TErrorVector> errorVector(const std::vector<TIqPoint>& points, TSignalType modulation) {
    const auto ideal = idealPoints(modulation);
    if (ideal.empty() || points.size() < 8)
        return std::nullopt;
    double power = 0;
    for (const TIqPoint& p : points)
        power += static_cast<double>(p.high) * p.high + static_cast<double>(p.low) * p.low;
    power /= static_cast<double>(points.size());
    if (power <= 0)
        return std::nullopt;
    // Only the gain is evened out: a rotation or an offset of the points counts as error.
    const double scale = 1.0 / std::sqrt(power); // the constellations above have unit mean power
    double error = 0;
    for (const TIqPoint& p : points) {
        const std::complex<double> z(p.high * scale, p.low * scale);
        double best = 1e300;
        for (const auto& s : ideal)
            best = std::min(best, std::norm(z - s));
        error += best;
    }
    error /= static_cast<double>(points.size());
    if (error <= 0)
        return TErrorVector{0, 99};
    // A mean squared error of 0.01 gives an EVM of 10 % and a MER of 20 dB.
    return TErrorVector{std::sqrt(error) * 100.0, -10.0 * std::log10(error)};
}

} // namespace ardyn
