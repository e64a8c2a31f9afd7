#pragma once

#include <QString>

namespace ardyn {

// Whether this user may operate the boards: the effective user is root, or
// a member of the group that owns each of the board's device nodes (the
// files matching `nodePattern`, a glob such as "/dev/kvbus*"). With no
// device nodes (the board simulator) there is nothing to check and the
// answer is yes.
bool userMayOperateBoards(const QString& nodePattern = QStringLiteral("/dev/kvbus*"));

} // namespace ardyn
