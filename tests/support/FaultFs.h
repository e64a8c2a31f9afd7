#pragma once

// A folder whose writes a test can make slow, failing or hung, file by file:
// the faultfs file system (tests/fixtures/faultfs) mounted over a folder of
// the test's own. Where FUSE cannot be mounted (no /dev/fuse, no right to
// mount), available() is false and the test skips with reason().

#include <QString>
#include <QTemporaryDir>

#include <sys/types.h>

namespace ardyn::test {

class FaultFs {
public:
    FaultFs();
    // Unmounts: a write still hung is released with an error first.
    ~FaultFs();
    FaultFs(const FaultFs&) = delete;
    FaultFs& operator=(const FaultFs&) = delete;

    bool available() const { return pid_ > 0; }
    const QString& reason() const { return reason_; }
    // The mounted folder, with a trailing '/'.
    QString path() const;
    QString file(const QString& name) const { return path() + name; }
    // Where the files really are (reading them does not pass the rules).
    QString backingFile(const QString& name) const;

    // Rules by file name (without folders), as faultfs takes them.
    void delay(const QString& name, int milliseconds);
    void failAfter(const QString& name, int writes); // EIO after that many writes
    void hang(const QString& name);
    void release(const QString& name);
    // The writes faultfs saw of a file (each piece the kernel handed it).
    long writesOf(const QString& name) const;
    long hungOf(const QString& name) const;

private:
    void command(const QString& line) const;
    long count(const QString& name, const char* what) const;

    QTemporaryDir dir_;
    QString mount_;
    QString backing_;
    QString reason_;
    pid_t pid_ = -1;
};

} // namespace ardyn::test
