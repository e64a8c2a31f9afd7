#include "platform/Paths.h"
#include "support/TempDir.h"

#include "support/QtPrinters.h"
#include <QDir>
#include <gtest/gtest.h>

using namespace ardyn;

namespace {

TEST(Paths, DataFolderRule) {
    test::TempDir dir;
    qputenv("ARDYN_DATA_DIR", dir.file(QStringLiteral("data")).toLocal8Bit());
    EXPECT_EQ(dataFolder(QStringLiteral("/usr/lib/ardyn/")), dir.file(QStringLiteral("data/")));
    qunsetenv("ARDYN_DATA_DIR");
    // A writable program folder holds the data.
    EXPECT_EQ(dataFolder(dir.path()), dir.path());
    // Otherwise the user's data folder.
    qputenv("XDG_DATA_HOME", dir.file(QStringLiteral("xdg")).toLocal8Bit());
    EXPECT_EQ(dataFolder(QStringLiteral("/nonexistent/")),
              dir.file(QStringLiteral("xdg/ardyn-console/")));
    qunsetenv("XDG_DATA_HOME");
    EXPECT_EQ(withTrailingSlash(QStringLiteral("/a")), QStringLiteral("/a/"));
    EXPECT_TRUE(executableFolder().endsWith(QLatin1Char('/')));
}

// An installed console's folders lie beside bin/ under the same prefix; an
// asset beside the program (a build tree) wins over the installed one.
TEST(Paths, InstalledLayoutFromTheProgramFolder) {
    test::TempDir dir;
    const QString bin = dir.file(QStringLiteral("usr/bin/"));
    EXPECT_EQ(installedDataFolder(bin), dir.file(QStringLiteral("usr/share/ardyn-console/")));
    EXPECT_TRUE(privateLibraryFolder(bin).startsWith(dir.file(QStringLiteral("usr/lib"))));
    EXPECT_TRUE(privateLibraryFolder(bin).endsWith(QStringLiteral("/ardyn-console/")));

    const QString help = QStringLiteral("Help/index.html");
    EXPECT_EQ(assetPath(bin, help), bin + help); // nowhere: named beside the program
    QDir().mkpath(dir.file(QStringLiteral("usr/share/ardyn-console/Help")));
    QDir().mkpath(dir.file(QStringLiteral("usr/bin/Help")));
    dir.write(QStringLiteral("usr/share/ardyn-console/Help/index.html"), "<html/>");
    EXPECT_EQ(assetPath(bin, help), dir.file(QStringLiteral("usr/share/ardyn-console/Help/index.html")));
    dir.write(QStringLiteral("usr/bin/Help/index.html"), "<html/>");
    EXPECT_EQ(assetPath(bin, help), bin + help);

    // An installed console's bin/ holds no data, even when it is writable (root).
    qputenv("XDG_DATA_HOME", dir.file(QStringLiteral("xdg")).toLocal8Bit());
    EXPECT_EQ(dataFolder(bin), dir.file(QStringLiteral("xdg/ardyn-console/")));
    qunsetenv("XDG_DATA_HOME");
}

} // namespace
