/*
 * Groups the decoder library's burst rows by unique word for one modulation, gives unique words as
 * text and converts puncture patterns both ways. readIDirRows gathers the rows that could be read,
 * and buildIDirUWTable filters and groups them without calling the library again, so the same rows
 * can serve another modulation. The text helpers keep no state and answer a failed call or a bad
 * index with an empty string.
 */
#include "burst/IDirectTable.h"

#include "device/DecoderLibrary.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace ardyn {

QString idirCodeRateName(int index) {
    static const char* const kNames[] = {"1/2", "1/3", "2/3", "3/4", "4/5", "5/6", "6/7", "7/8"};
    if (index < 0 || index >= 8)
        return {};
    return QString::fromLatin1(kNames[index]);
}

std::vector<TIDirRow> readIDirRows(const DecoderLibrary& decoder) {
    std::vector<TIDirRow> rows;
    for (std::int32_t j = 1; j <= kIDirTableRows; ++j) {
        TIDirRow row;
        row.number = j;
        if (decoder.getTableA1Params(j, &row.record) == 0)
            rows.push_back(row);
    }
    return rows;
}

TIDirUWTable buildIDirUWTable(const std::vector<TIDirRow>& rows, std::uint8_t modulation, int& leftOut) {
    TIDirUWTable table;
    leftOut = 0;
    for (const TIDirRow& row : rows) {
        if (row.record.modulation != modulation)
            continue;
        auto it = std::find_if(table.begin(), table.end(),
                               [&](const TIDirUWEntry& e) { return e.uwId == row.record.uwId; });
        if (it == table.end()) {
            // A full table refuses new words only; later rows of a word already in it can still
            // add their rates.
            if (table.size() >= kMaxUniqueWords) {
                ++leftOut;
                continue;
            }
            table.push_back({row.record.uwId, {}});
            it = std::prev(table.end());
        }
        if (it->rates.size() >= kMaxCodeRates) {
            ++leftOut;
            continue;
        }
        it->rates.push_back({row.record.codeRate, row.number});
    }
    return table;
}

QString idirUWText(const DecoderLibrary& decoder, std::uint32_t uwId) {
    std::array<char, QUARN_UW_TEXT_SIZE> text{};
    if (decoder.getIDirUWStr(uwId, text.data(), static_cast<std::int32_t>(text.size())) != 0)
        return {};
    // Ends the text inside the buffer even if the library filled it to the last byte.
    text.back() = 0;
    return QString::fromLatin1(text.data());
}

QString storedUWText(const TIDirParam& p) {
    const int n = std::clamp(+p.uwLength, 0, 128); // a copy: the field is packed
    return QString::fromLatin1(p.uw, static_cast<int>(strnlen(p.uw, static_cast<std::size_t>(n))));
}

bool isValidUWText(const QString& text) {
    if (text.isEmpty())
        return false;
    for (QChar c : text) {
        const char16_t l = c.toLower().unicode();
        if (!((l >= u'0' && l <= u'9') || (l >= u'a' && l <= u'f')))
            return false;
    }
    return true;
}

QString puncturePatternText(std::int32_t pattern) {
    // Unsigned, so a pattern with the top bit set prints as 32 digits and not as a negative
    // number.
    return QString::number(static_cast<std::uint32_t>(pattern), 2);
}

std::int32_t puncturePatternValue(const QString& text) {
    std::uint32_t value = 0;
    for (QChar c : text) {
        if (c == u' ')
            continue;
        // The text "10 1" goes through 1 and 2 to 5; past 32 digits the earliest bits are shifted
        // out.
        value = (value << 1) | (c == u'0' ? 0u : 1u);
    }
    return static_cast<std::int32_t>(value);
}

} // namespace ardyn
