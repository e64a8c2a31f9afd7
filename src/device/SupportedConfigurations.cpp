/*
 * Answers whether a TDMA mode runs on a given board type and decoder, using a fixed table. The
 * first row that matches both mode and type decides, and its mask then accepts or rejects the
 * decoder.
 */
#include "device/SupportedConfigurations.h"

namespace ardyn {

namespace {

constexpr std::uint8_t bit(TDecVersion d) {
    return static_cast<std::uint8_t>(1u << d);
}
constexpr std::uint8_t kAny = 0xFF;

// SkyWAN rows repeat the MCH rows.
const TSupportedConfiguration kRows[] = {
    {tmDirectWay, {18, 19}, bit(DECODER_M2)},
    {tmDirectWay, {28, 29, 30}, static_cast<std::uint8_t>(bit(DECODER_M2) | bit(DECODER_M3))},
    {tmDirectWay, {16}, 0},
    {tmIDirect, {}, bit(DECODER_M3)},
    {tmATdma, {}, kAny},
    {tmMCH, {16, 18, 19}, kAny},
    {tmMCH, {28, 29}, static_cast<std::uint8_t>(kAny & ~bit(DECODER_M1))},
    {tmMCH, {30}, static_cast<std::uint8_t>(bit(DECODER_M2) | bit(DECODER_M3))},
    {tmSkyWan, {16, 18, 19}, kAny},
    {tmSkyWan, {28, 29}, static_cast<std::uint8_t>(kAny & ~bit(DECODER_M1))},
    {tmSkyWan, {30}, static_cast<std::uint8_t>(bit(DECODER_M2) | bit(DECODER_M3))},
};

// Unused slots in types are zero and are skipped. The flag stays true only when all six are zero,
// which makes the row match any type.
bool rowHasType(const TSupportedConfiguration& row, std::uint8_t type) {
    bool any = true;
    for (const std::uint8_t t : row.types) {
        if (t != 0)
            any = false;
        if (t != 0 && t == type)
            return true;
    }
    return any;
}

} // namespace

const TSupportedConfiguration* supportedConfigurations(std::size_t& count) {
    count = sizeof kRows / sizeof kRows[0];
    return kRows;
}

bool isSupportedConfiguration(TmTDMA mode, std::uint8_t type, TDecVersion decoder) {
    for (const TSupportedConfiguration& row : kRows) {
        // A matching row with mask 0, such as tmDirectWay with type 16, rejects every decoder. The
        // test against 8 keeps the shift within the mask's eight bits.
        if (row.mode == mode && rowHasType(row, type))
            return decoder < 8 && (row.decoderMask >> decoder & 1u) != 0;
    }
    return false;
}

} // namespace ardyn
