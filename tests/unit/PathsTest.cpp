#include "platform/Paths.h"
#include "support/TempDir.h"

#include "support/QtPrinters.h"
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

} // namespace
