#pragma once

#include <QString>

#include <cstdint>

namespace ardyn {

class AppContext;

// Bit-range copy into a 32-bit word and hexadecimal/binary text conversion.
class TBitClass {
public:
    explicit TBitClass(AppContext& ctx) : ctx_(ctx) {}

    // Copies bits 0, 1, 2 ... of SourceVal into bits FromBit .. ToBit of
    // DestVal; positions outside 0..31 are skipped; nothing happens when
    // ToBit < FromBit.
    static void SetBits(int FromBit, int ToBit, std::uint32_t& DestVal, std::uint32_t SourceVal);

    // Four binary digits per hexadecimal digit, most significant first
    // ("A5" gives "10100101"). A character that is not a hexadecimal digit
    // shows str + "is not a valid HEX value." as a routed error and gives an
    // empty text.
    QString MyHexToBin(const QString& str) const;

    // Pads str on the left with "0" to a multiple of 4 characters and turns
    // each group of 4 binary digits into one upper-case hexadecimal digit; a
    // group with other characters gives no digit.
    static QString MyBinToHex(const QString& str);

private:
    AppContext& ctx_;
};

} // namespace ardyn
