/*
 * Gives a test whole-file reads and writes in its own temporary folder, with gtest reporting a
 * folder or written file that cannot be opened.
 */
#include "support/TempDir.h"

#include <QFile>
#include <gtest/gtest.h>

namespace ardyn::test {

TempDir::TempDir() {
    EXPECT_TRUE(dir_.isValid());
}

QString TempDir::path() const {
    return dir_.path() + QLatin1Char('/');
}

void TempDir::write(const QString& name, const QByteArray& bytes) const {
    QFile f(file(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

QByteArray TempDir::read(const QString& name) const {
    QFile f(file(name));
    // A file that cannot be opened reads like an empty one.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

} // namespace ardyn::test
