/*
 * Looks up catalogue rows by number and returns their Russian or English text. Numbered messages
 * go through an index array built on first use; the other tables are scanned by findRow. Instance
 * methods choose the language in pick, which reads the bound reference at each call, so a language
 * change shows at the next lookup. getLibErrorStr is static and takes the language as an argument.
 */
#include "app/StringsClass.h"

#include "app/texts/CatalogueEntry.h"

#include <array>

namespace ardyn {

namespace {

const texts::CatalogueEntry* findRow(const texts::CatalogueEntry* rows, std::size_t count,
                                     int number) {
    for (std::size_t i = 0; i < count; ++i) {
        if (rows[i].number == number)
            return &rows[i];
    }
    return nullptr;
}

// Message rows indexed by number, built once.
const std::array<const texts::CatalogueEntry*, TStringsClass::kMessageCount>& messageIndex() {
    // Initialised once, even with concurrent first calls. Numbers without a row stay null. If two
    // rows share a number the later wins here, whereas findRow returns the earlier.
    static const auto index = [] {
        std::array<const texts::CatalogueEntry*, TStringsClass::kMessageCount> built{};
        for (std::size_t i = 0; i < texts::kMessageRows; ++i) {
            const int n = texts::kMessages[i].number;
            // A row numbered outside the range is left out instead of being written past the
            // array.
            if (n >= 0 && n < TStringsClass::kMessageCount)
                built[static_cast<std::size_t>(n)] = &texts::kMessages[i];
        }
        return built;
    }();
    return index;
}

} // namespace

QString TStringsClass::pick(const char* russian, const char* english) const {
    switch (language_) {
    case 0:
        return QString::fromUtf8(russian);
    case 1:
        return QString::fromUtf8(english);
    default:
        return {};
    }
}

QString TStringsClass::GetStringByNum(int Number) const {
    if (Number < 0 || Number >= kMessageCount)
        return {};
    const auto* row = messageIndex()[static_cast<std::size_t>(Number)];
    return row ? pick(row->russian, row->english) : QString();
}

int TStringsClass::numberOfText(const QString& text) const {
    int best = -1;
    qsizetype bestLength = 0;
    for (int n = 0; n < kMessageCount; ++n) {
        const QString message = GetStringByNum(n);
        // Texts of one or two characters (separators) begin too many texts to name them.
        if (message.trimmed().size() < 3 || message.size() <= bestLength || !text.startsWith(message))
            continue;
        best = n;
        bestLength = message.size();
    }
    return best;
}

QString TStringsClass::getNwStatusStr(int status) const {
    const auto* row = findRow(texts::kNetworkStatuses, texts::kNetworkStatusRows, status);
    return row ? pick(row->russian, row->english) : QString();
}

QString TStringsClass::getNwModeStr(int mode) const {
    const auto* row = findRow(texts::kNetworkModes, texts::kNetworkModeRows, mode);
    return row ? pick(row->russian, row->english) : QString();
}

QString TStringsClass::ownText(TOwnText text) const {
    const auto* row = findRow(texts::kOwnTexts, texts::kOwnTextRows, static_cast<int>(text));
    return row ? pick(row->russian, row->english) : QString();
}

QString TStringsClass::getHWSyncStageStr(int stage) const {
    const auto* row = findRow(texts::kSyncStages, texts::kSyncStageRows, stage);
    return row ? pick(row->russian, row->english) : QString();
}

QString TStringsClass::getLibErrorStr(std::int32_t code, int language) {
    const auto* row = findRow(texts::kLibraryErrors, texts::kLibraryErrorRows, code);
    if (!row)
        return {};
    // Unlike pick, a language such as 2 gives English here, not an empty text.
    return QString::fromUtf8(language == 0 ? row->russian : row->english);
}

} // namespace ardyn
