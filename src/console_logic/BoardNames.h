#pragma once

// Names of boards and modes shown by the start window and the main window's title.

#include "app/Defines.h"

#include <QString>

#include <cstdint>

namespace ardyn {

class TStringsClass;

// The board type text of the start window's grid (messages 197 to 203):
// "АРДИН-Е3"/"ARDYN-E3", …, "Демо"/"Demo" for 255; empty for other codes.
QString boardTypeText(const TStringsClass& strings, std::uint8_t type);

// The board type's name for scripts, the same in every interface language
// (the English text of the start window's grid): "ARDYN-E3"; empty for
// other codes.
QString boardTypeName(std::uint8_t type);

// The TDMA mode's name as the start window's mode buttons give it, the same in
// every interface language: "TDMA-MCH", "TDMA-SW", "TDMA-DW", "TDMA-IDIR",
// "A-TDMA". (The settings file keeps its own texts, "TDMA-IDERECT" among them.)
QString tdmaModeName(TmTDMA mode);

// The main window's title: model + " " + mode name + " " + " v1.39", the mode
// name being "Demo" in demo mode: "АРДИН-Е3 TDMA-MCH  v1.39".
QString mainWindowTitle(const TStringsClass& strings, std::uint8_t type, TmTDMA mode, bool demo);

} // namespace ardyn
