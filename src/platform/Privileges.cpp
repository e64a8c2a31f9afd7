/*
 * Tells whether the user belongs to the group of each device node that matches a pattern. Root
 * passes at once, and so does a system without matching nodes. Only group ownership is compared;
 * the mode bits are not read.
 */
#include "platform/Privileges.h"

#include <glob.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace ardyn {

namespace {

bool inGroup(gid_t group) {
    // POSIX leaves open whether getgroups includes the effective group, so it is tested
    // separately.
    if (getegid() == group)
        return true;
    const int count = getgroups(0, nullptr);
    if (count <= 0)
        return false;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    const int got = getgroups(count, groups.data());
    for (int i = 0; i < got; ++i) {
        if (groups[static_cast<std::size_t>(i)] == group)
            return true;
    }
    return false;
}

} // namespace

bool userMayOperateBoards(const QString& nodePattern) {
    if (geteuid() == 0)
        return true;
    glob_t found{};
    const QByteArray pattern = nodePattern.toLocal8Bit();
    if (glob(pattern.constData(), 0, nullptr, &found) != 0) {
        globfree(&found);
        return true; // no device nodes
    }
    bool allowed = true;
    for (std::size_t i = 0; i < found.gl_pathc && allowed; ++i) {
        struct stat st {};
        // One node of a foreign group is enough to refuse; a node whose stat fails is passed over.
        if (stat(found.gl_pathv[i], &st) == 0 && !inGroup(st.st_gid))
            allowed = false;
    }
    globfree(&found);
    return allowed;
}

} // namespace ardyn
