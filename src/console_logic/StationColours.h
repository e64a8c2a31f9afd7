#pragma once

// The standard colours the plots may take (the options' two colour lists):
// a stable name, the Russian and English texts, and the colour as the
// configuration stores it (blue, green, red bytes). A colour of the
// configuration that is none of these is kept as it is, named by its code.

#include <QString>

#include <vector>

namespace ardyn {

struct TStationColour {
    const char* id; // the same in every interface language
    const char* russian;
    const char* english;
    int bgr;
};

const std::vector<TStationColour>& stationColours();
// The standard colour of a stored value; null when it is none of them.
const TStationColour* stationColourOf(int bgr);
// The name of a stored colour: its standard name, else "#" and its six
// hexadecimal digits as stored ("#0000ff").
QString stationColourId(int bgr);
// The stored colour of a name; -1 when the name is neither a standard
// colour nor a "#" code.
int stationColourOfId(const QString& id);

} // namespace ardyn
