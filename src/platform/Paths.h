#pragma once

#include <QString>

namespace ardyn {

// Folder of the running executable, with a trailing '/'. Read-only assets
// (Firmware/, Help/) and the board libraries are found there.
QString executableFolder();

// Folder for settings, per-board configurations, user files and logs:
// $ARDYN_DATA_DIR if set; else programFolder when it is writable; else
// $XDG_DATA_HOME/ardyn-console (~/.local/share/ardyn-console). Trailing '/'.
QString dataFolder(const QString& programFolder);

// Ensures a trailing '/'.
QString withTrailingSlash(const QString& folder);

} // namespace ardyn
