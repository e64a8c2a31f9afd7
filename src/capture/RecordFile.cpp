#include "capture/RecordFile.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

namespace ardyn {

namespace {

// A file-size limit makes a write raise SIGXFSZ; the recorder wants EFBIG.
void ignoreFileSizeSignal() {
    static const bool done = [] {
        std::signal(SIGXFSZ, SIG_IGN);
        return true;
    }();
    (void)done;
}

} // namespace

TRecordFile::~TRecordFile() {
    close();
}

bool TRecordFile::createEmpty(const QString& path, QString* error) {
    if (path.isEmpty()) {
        if (error)
            *error = QStringLiteral("no file name");
        return false;
    }
    // Without blocking: a FIFO without a reader fails at once, and only a
    // regular file is truncated.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0) {
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        if (error)
            *error = QStringLiteral("not a regular file");
        return false;
    }
    const bool ok = ::ftruncate(fd, 0) == 0;
    if (!ok && error)
        *error = QString::fromLocal8Bit(std::strerror(errno));
    ::close(fd);
    return ok;
}

bool TRecordFile::isRegularOrMissing(const QString& path) {
    // A name holding a NUL names no file: the system would take the part
    // before it (and find or replace another file than the one asked).
    if (path.contains(QChar(0)))
        return false;
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return errno == ENOENT;
    return S_ISREG(st.st_mode);
}

std::optional<std::uint64_t> TRecordFile::freeBytes(const QString& path) {
    QFileInfo info(path);
    const QString where = info.exists() ? path : info.absolutePath();
    struct statvfs st {};
    if (::statvfs(QFile::encodeName(where).constData(), &st) != 0)
        return std::nullopt;
    return static_cast<std::uint64_t>(st.f_bavail) * st.f_frsize;
}

bool TRecordFile::open(const QString& path, int& error) {
    close();
    ignoreFileSizeSignal();
    fd_ = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd_ < 0) {
        error = errno;
        return false;
    }
    // A recording writes regular files only (a FIFO or a device put in the
    // file's place would block the writer or never end).
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = EINVAL;
        ::close(fd_);
        fd_ = -1;
        return false;
    }
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        error = errno;
        close();
        return false;
    }
    size_ = 0;
    lastWrite_ = 0;
    return true;
}

bool TRecordFile::write(const void* data, std::size_t size, int& error) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pwrite(fd_, p + done, size - done, size_ + static_cast<std::int64_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            error = n < 0 ? errno : ENOSPC;
            // Nothing of a buffer that did not fit stays in the file.
            [[maybe_unused]] const int cut = ::ftruncate(fd_, size_);
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    size_ += static_cast<std::int64_t>(size);
    lastWrite_ = size;
    return true;
}

void TRecordFile::undoLastWrite() {
    if (fd_ < 0 || lastWrite_ == 0)
        return;
    size_ -= static_cast<std::int64_t>(lastWrite_);
    lastWrite_ = 0;
    [[maybe_unused]] const int cut = ::ftruncate(fd_, size_);
}

void TRecordFile::close() {
    if (fd_ >= 0) {
        // A file that held more before (an older recording) ends here.
        [[maybe_unused]] const int cut = ::ftruncate(fd_, size_);
        ::close(fd_);
    }
    fd_ = -1;
}

} // namespace ardyn
