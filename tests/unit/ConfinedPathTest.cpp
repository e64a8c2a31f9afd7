// A remote client's file names against the station's folders, on real
// folders and links: what stays inside is taken (made absolute), what
// leaves them by any way is refused, and nothing is created.

#include "platform/ConfinedPath.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace ardyn {
namespace {

TEST(ConfinedPath, NamesInsideTheFoldersAreTakenAndEveryWayOutIsRefused) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString data = root.filePath(QStringLiteral("Data"));
    const QString configs = root.filePath(QStringLiteral("Userconfig"));
    const QString outside = root.filePath(QStringLiteral("outside"));
    ASSERT_TRUE(QDir().mkpath(data + QStringLiteral("/night")));
    ASSERT_TRUE(QDir().mkpath(outside));
    // A link inside Data that leads out, and one that stays in.
    ASSERT_TRUE(QFile::link(outside, data + QStringLiteral("/out")));
    ASSERT_TRUE(QFile::link(data + QStringLiteral("/night"), data + QStringLiteral("/tonight")));
    ASSERT_TRUE(QFile::link(outside + QStringLiteral("/x.bin"), data + QStringLiteral("/dangling.bin")));
    const QStringList allowed{data, configs};

    struct Case {
        QString name;
        QString taken; // the path it resolves to; empty: refused
    };
    const Case cases[] = {
        {QStringLiteral("rec.bin"), data + QStringLiteral("/rec.bin")},
        {QStringLiteral("night/rec.bin"), data + QStringLiteral("/night/rec.bin")},
        {QStringLiteral("./night/../rec.bin"), data + QStringLiteral("/rec.bin")},
        {QStringLiteral("tonight/rec.bin"), data + QStringLiteral("/night/rec.bin")},
        {QStringLiteral("new/deeper/rec.bin"), data + QStringLiteral("/new/deeper/rec.bin")},
        {configs + QStringLiteral("/a.xml"), configs + QStringLiteral("/a.xml")}, // absolute, inside another folder
        {QStringLiteral("../Userconfig/a.xml"), configs + QStringLiteral("/a.xml")},
        {QStringLiteral("../../escape.bin"), {}},
        {QStringLiteral("../outside/x.bin"), {}},
        {outside + QStringLiteral("/x.bin"), {}},
        {QStringLiteral("/etc/passwd"), {}},
        {QStringLiteral("out/x.bin"), {}},      // a link out
        {QStringLiteral("dangling.bin"), {}},   // a link to a file out that does not exist yet
        {QStringLiteral("night"), {}},          // a folder
        {QStringLiteral("/dir/"), {}},
        {QStringLiteral("rec") + QChar(0) + QStringLiteral(".bin"), {}},
        {QStringLiteral("rec\n.bin"), {}},
        {QStringLiteral(""), {}},
        {data, {}},
        {data + QStringLiteral("x/rec.bin"), {}}, // a sibling whose name begins with the folder's
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const TConfinedPath p = confinedPath(c.name, data, allowed);
        if (c.taken.isEmpty()) {
            EXPECT_TRUE(p.path.isEmpty()) << p.path.toStdString();
            EXPECT_FALSE(p.error.isEmpty());
        } else {
            EXPECT_EQ(p.path, QDir(c.taken).canonicalPath().isEmpty() ? QDir::cleanPath(QFileInfo(root.path()).canonicalFilePath() +
                                                                                         c.taken.mid(root.path().size()))
                                                                       : QDir(c.taken).canonicalPath())
                << p.error.toStdString();
            EXPECT_TRUE(p.error.isEmpty());
        }
    }
    // Nothing was created, outside or in.
    EXPECT_FALSE(QFileInfo::exists(configs));
    EXPECT_FALSE(QFileInfo::exists(data + QStringLiteral("/new")));
}

} // namespace
} // namespace ardyn
