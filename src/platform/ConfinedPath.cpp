#include "platform/ConfinedPath.h"

#include <QDir>
#include <QFileInfo>

namespace ardyn {

namespace {

// The path with the symbolic links of its existing part followed: the
// longest existing ancestor made canonical, the rest (which does not
// exist yet) kept as it stands.
QString resolvedPath(const QString& clean, int depth = 0) {
    QString existing = clean;
    QString rest;
    while (!existing.isEmpty() && !QFileInfo::exists(existing)) {
        // A link whose target does not exist yet leads where a file would
        // be made: follow it (a few times at most; a loop is no way in).
        if (const QFileInfo link(existing); link.isSymLink()) {
            if (depth > 16)
                return {};
            return resolvedPath(QDir::cleanPath(link.symLinkTarget() + rest), depth + 1);
        }
        const qsizetype slash = existing.lastIndexOf(QLatin1Char('/'));
        if (slash < 0)
            return clean;
        rest = existing.mid(slash) + rest;
        existing = existing.left(slash);
        if (existing.isEmpty())
            existing = QStringLiteral("/");
    }
    const QString canonical = QFileInfo(existing).canonicalFilePath();
    if (canonical.isEmpty())
        return clean;
    return QDir::cleanPath(canonical + rest);
}

bool inside(const QString& path, const QString& folder) {
    const QString f = resolvedPath(QDir::cleanPath(folder));
    return path.startsWith(f.endsWith(QLatin1Char('/')) ? f : f + QLatin1Char('/'));
}

} // namespace

TConfinedPath confinedPath(const QString& name, const QString& base, const QStringList& allowed) {
    if (name.trimmed().isEmpty())
        return {{}, QStringLiteral("no file name given")};
    for (const QChar c : name) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return {{}, QStringLiteral("a file name holds no NUL or other control character")};
    }
    if (name.endsWith(QLatin1Char('/')))
        return {{}, QStringLiteral("\"%1\" names a folder, not a file").arg(name)};
    const QString joined = QFileInfo(name).isAbsolute() ? name : base + QLatin1Char('/') + name;
    const QString path = resolvedPath(QDir::cleanPath(joined));
    if (path.isEmpty())
        return {{}, QStringLiteral("\"%1\" leads through a loop of links").arg(name)};
    if (QFileInfo(path).isDir())
        return {{}, QStringLiteral("\"%1\" names a folder, not a file").arg(name)};
    for (const QString& folder : allowed) {
        if (inside(path, folder))
            return {path, {}};
    }
    return {{}, QStringLiteral("\"%1\" lies outside the station's folders (%2): a remote client's files lie in them")
                    .arg(name, allowed.join(QStringLiteral(", ")))};
}

} // namespace ardyn
