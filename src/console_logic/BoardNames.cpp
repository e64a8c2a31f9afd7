/*
 * Turns board type codes and TDMA modes into readable text. Board types go through the numbered
 * messages of a TStringsClass, so their language follows the object passed in; mode names are
 * literals and ignore it.
 */
#include "console_logic/BoardNames.h"

#include "app/StringsClass.h"

namespace ardyn {

QString boardTypeText(const TStringsClass& strings, std::uint8_t type) {
    // Pairs of type code and message number. The two don't rise together, so a match is searched
    // for rather than computed: 19 gives 201, 16 gives 202.
    static const std::pair<std::uint8_t, int> kMessages[] = {
        {18, 197}, {28, 198}, {29, 199}, {30, 200}, {19, 201}, {16, 202}, {255, 203}};
    for (const auto& [code, number] : kMessages) {
        if (code == type)
            return strings.GetStringByNum(number);
    }
    return {};
}

QString boardTypeName(std::uint8_t type) {
    const std::uint8_t english = 1;
    return boardTypeText(TStringsClass(english), type);
}

QString tdmaModeName(TmTDMA mode) {
    switch (mode) {
    case tmSkyWan:
        return QStringLiteral("TDMA-SW");
    case tmDirectWay:
        return QStringLiteral("TDMA-DW");
    case tmIDirect:
        return QStringLiteral("TDMA-IDIR");
    case tmATdma:
        return QStringLiteral("A-TDMA");
    default:
        return QStringLiteral("TDMA-MCH");
    }
}

// Type 255 adds no model text, since its message would only repeat "Demo". The switch isn't shared
// with tdmaModeName because two modes read differently here: tmDirectWay adds "(CLASS B)" and
// tmIDirect becomes "VSAT iDirect".
QString mainWindowTitle(const TStringsClass& strings, std::uint8_t type, TmTDMA mode, bool demo) {
    const QString model = type == 255 ? QString() : boardTypeText(strings, type);
    QString modeName;
    if (demo) {
        modeName = QStringLiteral("Demo");
    } else {
        switch (mode) {
        case tmDirectWay:
            modeName = QStringLiteral("TDMA-DW (CLASS B)");
            break;
        case tmSkyWan:
            modeName = QStringLiteral("TDMA-SW");
            break;
        case tmIDirect:
            modeName = QStringLiteral("VSAT iDirect");
            break;
        case tmATdma:
            modeName = QStringLiteral("A-TDMA");
            break;
        default:
            modeName = QStringLiteral("TDMA-MCH");
            break;
        }
    }
    return model + QLatin1Char(' ') + modeName + QLatin1Char(' ') + TStringsClass::versionText();
}

} // namespace ardyn
