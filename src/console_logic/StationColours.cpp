/*
 * Translates stored colour numbers to names and back through one fixed table, so that a colour
 * outside the table survives the round trip as a "#" code.
 */
#include "console_logic/StationColours.h"

namespace ardyn {

const std::vector<TStationColour>& stationColours() {
    // Built on the first call and kept until the program ends, which keeps the pointers from
    // stationColourOf valid. Red is the low byte: 0x0000FF is red, 0xFF0000 blue.
    static const std::vector<TStationColour> colours = {
        {"black", "Чёрный", "Black", 0x000000},        {"maroon", "Бордовый", "Maroon", 0x000080},
        {"green", "Зелёный", "Green", 0x008000},       {"olive", "Оливковый", "Olive", 0x008080},
        {"navy", "Тёмно-синий", "Navy", 0x800000},     {"purple", "Пурпурный", "Purple", 0x800080},
        {"teal", "Сине-зелёный", "Teal", 0x808000},    {"gray", "Серый", "Gray", 0x808080},
        {"silver", "Серебристый", "Silver", 0xC0C0C0}, {"red", "Красный", "Red", 0x0000FF},
        {"lime", "Салатовый", "Lime", 0x00FF00},       {"yellow", "Жёлтый", "Yellow", 0x00FFFF},
        {"blue", "Синий", "Blue", 0xFF0000},           {"fuchsia", "Фуксия", "Fuchsia", 0xFF00FF},
        {"aqua", "Голубой", "Aqua", 0xFFFF00},         {"white", "Белый", "White", 0xFFFFFF},
    };
    return colours;
}

const TStationColour* stationColourOf(int bgr) {
    for (const TStationColour& c : stationColours()) {
        if (c.bgr == bgr)
            return &c;
    }
    return nullptr;
}

QString stationColourId(int bgr) {
    if (const TStationColour* c = stationColourOf(bgr))
        return QString::fromLatin1(c->id);
    // Padded with zeros to six digits, so 0x1234 gives "#001234", the length stationColourOfId
    // requires.
    return QStringLiteral("#%1").arg(bgr, 6, 16, QLatin1Char('0'));
}

int stationColourOfId(const QString& id) {
    for (const TStationColour& c : stationColours()) {
        if (id == QLatin1String(c.id))
            return c.bgr;
    }
    // Seven characters are the "#" and six digits: "#001234" gives 0x1234 again.
    if (id.size() == 7 && id.startsWith(QLatin1Char('#'))) {
        bool ok = false;
        const int bgr = id.mid(1).toInt(&ok, 16);
        if (ok)
            return bgr;
    }
    return -1;
}

} // namespace ardyn
