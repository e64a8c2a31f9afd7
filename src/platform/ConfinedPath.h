#pragma once

// Names of files that a remote client gives (a recording, a configuration)
// resolved inside the station's own folders: a relative name against the
// folder of its kind, then the whole path with its symbolic links followed
// as far as it exists. A name that leaves the folders (absolute elsewhere,
// "..", a link out), names a folder, or holds a NUL or another control
// character is refused with the reason.

#include <QString>
#include <QStringList>

namespace ardyn {

struct TConfinedPath {
    QString path;  // the file, absolute and clean (empty when refused)
    QString error; // why it is refused (empty when not)
};

// base: the folder a relative name lies in; allowed: every folder a name
// may lie in (base among them). No folder is created.
TConfinedPath confinedPath(const QString& name, const QString& base, const QStringList& allowed);

} // namespace ardyn
