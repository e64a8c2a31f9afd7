#pragma once

#include <QString>

#include <string_view>

namespace ardyn {

// Text in the windows-1251 code page (legacy INI files) as Unicode.
QString fromCp1251(std::string_view bytes);

} // namespace ardyn
