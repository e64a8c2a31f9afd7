#pragma once

#include <QString>

namespace ardyn {

// Folder of the running executable, with a trailing '/'. Read-only assets
// (Firmware/, Help/) and the board libraries are found there.
QString executableFolder();

// Folder for settings, per-board configurations, user files and logs:
// $ARDYN_DATA_DIR if set; else programFolder when it is writable and not an
// installed console's (no installed data folder beside it); else
// $XDG_DATA_HOME/ardyn-console (~/.local/share/ardyn-console). Trailing '/'.
QString dataFolder(const QString& programFolder);

// Where an installed console keeps what does not stand beside the program:
// the shared data folder (help, the firmware images) and the private library
// folder (the board simulator's libraries and libtarvo), both found from the
// program folder as the install rules place them. Trailing '/'.
QString installedDataFolder(const QString& programFolder);
QString privateLibraryFolder(const QString& programFolder);
// The asset `name` (a file or folder) beside the program when it is there
// (a build tree), else in the installed data folder when it is there, else
// beside the program (for the message that names it).
QString assetPath(const QString& programFolder, const QString& name);

// Ensures a trailing '/'.
QString withTrailingSlash(const QString& folder);

} // namespace ardyn
