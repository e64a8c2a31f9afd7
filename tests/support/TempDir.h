#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace ardyn::test {

// A fresh folder for one test, removed afterwards.
class TempDir {
public:
    TempDir();
    QString path() const; // with a trailing '/'
    QString file(const QString& name) const { return path() + name; }
    void write(const QString& name, const QByteArray& bytes) const;
    QByteArray read(const QString& name) const;

private:
    QTemporaryDir dir_;
};

} // namespace ardyn::test
