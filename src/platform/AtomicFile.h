#pragma once

#include <QByteArray>
#include <QString>

namespace ardyn {

// Replaces the file at path with data in one step: the data go to a temporary
// file in the same folder, which is flushed and then renamed over the target.
// A crash or a full disk leaves either the old file or the new one, never a
// truncated one. Missing parent folders are created. On failure returns false
// and, when error is given, a reason.
bool writeFileAtomically(const QString& path, const QByteArray& data, QString* error = nullptr);

} // namespace ardyn
