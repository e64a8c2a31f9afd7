#include "DecoderTables.h"

#include "Constellation.h"
#include "Random.h"

#include <cstring>

namespace ardyn::sim {

namespace {

constexpr std::uint32_t kFirstUwId = 0x2A01;
constexpr int kUwIds = 7;
constexpr int kUwTextDigits = 48; // enough for 32 symbols of 8PSK

// Modulations and code-rate indexes of the seven rows that share one unique
// word: QPSK at 1/2, 2/3, 3/4; 8PSK at 2/3, 5/6; BPSK at 1/3, 1/2.
constexpr std::uint8_t kRowModulation[7] = {1, 1, 1, 3, 3, 0, 0};
constexpr std::uint8_t kRowRate[7] = {0, 2, 3, 2, 5, 1, 0};
// Code rates by name index 0..7: 1/2, 1/3, 2/3, 3/4, 4/5, 5/6, 6/7, 7/8.
constexpr int kRateNum[8] = {1, 1, 2, 3, 4, 5, 6, 7};
constexpr int kRateDen[8] = {2, 3, 3, 4, 5, 6, 7, 8};

int uwBitsPerSymbol(std::uint8_t modulation) {
    const int bits = bitsPerSymbol(modulation);
    return bits > 3 ? 2 : bits;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

std::optional<std::string> iDirUniqueWordText(std::uint32_t uwId) {
    if (uwId < kFirstUwId || uwId >= kFirstUwId + kUwIds)
        return std::nullopt;
    static const char digits[] = "0123456789ABCDEF";
    // The digits depend only on the identifier and position, so a word is the same on each call.
    // The factor 64 exceeds the 48 digits, which keeps the seeds of different identifiers apart.
    std::string text;
    for (int i = 0; i < kUwTextDigits; ++i)
        text += digits[splitmix64(0xD1CE0000ULL + uwId * 64ULL + static_cast<unsigned>(i)) & 15];
    return text;
}

// Derives a row from its number. Row 4 is group 0, k = 3: 8PSK at 2/3 with 64 payload bytes, so
// 768 coded bits, 256 data symbols and 16 pilots. The burst is 2 * (32 + 32 + 256 + 16) = 672
// words, two per symbol.
std::optional<TIDirTableRow> iDirTableRow(int row) {
    if (row < 1 || row > kIDirTableRows)
        return std::nullopt;
    const int group = (row - 1) / 7; // which unique word
    const int k = (row - 1) % 7;     // which modulation and rate of it
    const std::uint8_t modulation = kRowModulation[k];
    const std::uint8_t rate = kRowRate[k];

    TIDirTableRow r{};
    r.modulation = modulation;
    r.codeRate = rate;
    r.payloadLength = 64 + 16 * group;
    r.preambleLength = 32 + 8 * (group % 3);
    const int bits = bitsPerSymbol(modulation);
    const int codedBits = r.payloadLength * 8 * kRateDen[rate] / kRateNum[rate];
    const int dataSymbols = (codedBits + bits - 1) / bits;
    // Counted in hexadecimal digits: 32 symbols of 1, 2 or 3 bits make 8, 16 or 24.
    r.uwLength = 32 * uwBitsPerSymbol(modulation) / 4;
    r.pilotPeriod = modulation == 3 ? 32 : 0;
    r.pilotBlock = modulation == 3 ? 2 : 0;
    const int pilots = r.pilotPeriod ? (dataSymbols / r.pilotPeriod) * r.pilotBlock : 0;
    r.burstLength = 2 * (r.preambleLength + 32 + dataSymbols + pilots);
    r.p = 13 + 2 * group;
    r.q0 = 3 + k;
    r.q1 = 5 + k;
    r.q2 = 7 + k;
    r.q3 = 11 + k;
    r.yPuncturePeriod = kRateDen[rate];
    r.yPuncturePattern = (1 << kRateNum[rate]) - 1;
    r.uwId = kFirstUwId + static_cast<std::uint32_t>(group);
    return r;
}

std::optional<ATdmaBurst> atdmaBurst(const std::uint8_t description[4], std::uint8_t modulation) {
    static const int infBytes[3] = {100, 170, 438};
    static const int rateNum[5] = {1, 2, 3, 4, 6};
    static const int rateDen[5] = {2, 3, 4, 5, 7};
    static const int pilotSizes[3] = {2, 3, 4};
    const std::uint8_t infLen = description[0], speed = description[1], pilotSize = description[2],
                       pilotPeriod = description[3];
    // The first three bytes index the tables above, so they are checked before any lookup.
    if (infLen > 2 || speed > 4 || pilotSize > 2)
        return std::nullopt;
    const std::int64_t bits = bitsPerSymbol(modulation);
    const std::int64_t codedBits =
        (static_cast<std::int64_t>(infBytes[infLen]) * 8 * rateDen[speed] + rateNum[speed] - 1) /
        rateNum[speed];
    ATdmaBurst b{};
    b.uwSymbols = 32;
    b.dataSymbols = (codedBits + bits - 1) / bits;
    // A period of 0 means no pilots. Otherwise a partial last group gets its pilots too: 800 data
    // symbols at period 150 count as 6 groups. iDirTableRow counts only full groups.
    b.pilotSymbols =
        pilotPeriod ? (b.dataSymbols + pilotPeriod - 1) / pilotPeriod * pilotSizes[pilotSize] : 0;
    b.guardSymbols = 8;
    return b;
}

std::int32_t convertIdirUniqueWord(std::int32_t direction, std::uint8_t* block,
                                   std::uint8_t modulation) {
    // Offsets inside the Evolution demodulator block.
    char* uw = reinterpret_cast<char*>(block);
    std::int32_t uwLength = 0;
    std::memcpy(&uwLength, block + 128, 4);
    const int bitsPerSym = uwBitsPerSymbol(modulation);

    if (direction == 1) {
        // A length outside 1 to 127 means the whole field is searched; strnlen stops at the first
        // zero byte, so the text needs no terminator.
        const std::size_t limit =
            uwLength > 0 && uwLength < 128 ? static_cast<std::size_t>(uwLength) : 128;
        const std::size_t n = strnlen(uw, limit);
        if (n == 0)
            return -113;
        std::uint32_t wordI = 0, wordQ = 0;
        int bitIndex = 0; // over the text's bits, most significant first
        // All digits are checked before anything is written, so a failed call leaves the block as
        // it was.
        for (std::size_t i = 0; i < n; ++i) {
            if (hexValue(uw[i]) < 0)
                return -113;
        }
        const auto bitAt = [&](int b) {
            const std::size_t digit = static_cast<std::size_t>(b / 4);
            // Bits past the end of a short text read as 0.
            if (digit >= n)
                return 0;
            return (hexValue(uw[digit]) >> (3 - b % 4)) & 1;
        };
        // The first symbol lands in bit 31. With QPSK a leading digit 8 (1000) gives symbol 0 I =
        // 1, Q = 0 and symbol 1 zeros. For 8PSK the third bit is stepped over, as the words have
        // no place for it; direction 0 writes it as 0.
        for (int sym = 0; sym < 32; ++sym) {
            const int iBit = bitAt(bitIndex);
            const int qBit = bitsPerSym >= 2 ? bitAt(bitIndex + 1) : 0;
            bitIndex += bitsPerSym;
            wordI |= static_cast<std::uint32_t>(iBit) << (31 - sym);
            wordQ |= static_cast<std::uint32_t>(qBit) << (31 - sym);
        }
        std::memcpy(block + 132, &wordI, 4);
        std::memcpy(block + 136, &wordQ, 4);
        return 0;
    }
    if (direction == 0) {
        std::uint32_t wordI = 0, wordQ = 0;
        std::memcpy(&wordI, block + 132, 4);
        std::memcpy(&wordQ, block + 136, 4);
        const int totalBits = 32 * bitsPerSym;
        std::string bits;
        for (int sym = 0; sym < 32; ++sym) {
            bits += static_cast<char>('0' + ((wordI >> (31 - sym)) & 1));
            if (bitsPerSym >= 2)
                bits += static_cast<char>('0' + ((wordQ >> (31 - sym)) & 1));
            if (bitsPerSym == 3)
                bits += '0';
        }
        static const char digits[] = "0123456789ABCDEF";
        // Clearing the field removes the rest of a longer earlier text and leaves the new one, at
        // most 24 digits, zero-terminated.
        std::memset(uw, 0, 128);
        const int nDigits = totalBits / 4;
        for (int d = 0; d < nDigits; ++d) {
            int v = 0;
            for (int b = 0; b < 4; ++b)
                v = v * 2 + (bits[static_cast<std::size_t>(d * 4 + b)] - '0');
            uw[d] = digits[v];
        }
        const std::int32_t length = nDigits;
        std::memcpy(block + 128, &length, 4);
        return 0;
    }
    return -113;
}

} // namespace ardyn::sim
