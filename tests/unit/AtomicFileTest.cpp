#include "platform/AtomicFile.h"
#include "support/TempDir.h"

#include "support/QtPrinters.h"
#include <QDir>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

using namespace ardyn;

namespace {

TEST(AtomicFile, WritesAndReplaces) {
    test::TempDir dir;
    const QString path = dir.file(QStringLiteral("sub/folder/file.txt"));
    ASSERT_TRUE(writeFileAtomically(path, "first"));
    ASSERT_TRUE(writeFileAtomically(path, "second"));
    EXPECT_EQ(dir.read(QStringLiteral("sub/folder/file.txt")), QByteArray("second"));
    // No temporary file is left beside it.
    EXPECT_EQ(QDir(dir.file(QStringLiteral("sub/folder"))).entryList(QDir::Files).size(), 1);
}

// A disk that fills up during the write (simulated with a file-size limit,
// which holds for every user) leaves the old file whole.
TEST(AtomicFile, AFailedWriteKeepsTheOldFile) {
    test::TempDir dir;
    dir.write(QStringLiteral("cfg.xml"), "old contents");

    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 64;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);

    QString error;
    const bool written =
        writeFileAtomically(dir.file(QStringLiteral("cfg.xml")), QByteArray(100000, 'n'), &error);

    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_FALSE(written);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(dir.read(QStringLiteral("cfg.xml")), QByteArray("old contents"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1);
}

} // namespace
