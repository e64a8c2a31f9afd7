#pragma once

// The file of a recording: the buffers back to back, nothing else. A write
// either stores a whole buffer or leaves the file as it was before it: a
// failed write (disk full, file too large, I/O error) is cut back to the last
// whole buffer, so the file never ends in a torn one.

#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>

namespace ardyn {

class TRecordFile {
public:
    TRecordFile() = default;
    ~TRecordFile();
    TRecordFile(const TRecordFile&) = delete;
    TRecordFile& operator=(const TRecordFile&) = delete;

    // Creates the file empty, replacing one that exists; false with the
    // system's reason. Only a regular file is made or truncated; the call
    // never blocks on what stands at path.
    static bool createEmpty(const QString& path, QString* error = nullptr);
    // A recording may go to path: nothing is there yet, or a regular file
    // (through links). A FIFO, a device or a socket is refused (without
    // opening it, which could block).
    static bool isRegularOrMissing(const QString& path);
    // Free bytes of the file system that holds path (or its folder).
    static std::optional<std::uint64_t> freeBytes(const QString& path);

    // Opens for writing from the start, other recorders kept out (an
    // exclusive lock); false with errno.
    bool open(const QString& path, int& error);
    bool isOpen() const { return fd_ >= 0; }
    // Writes a whole buffer; false with errno, the file then ending with the
    // buffer before.
    bool write(const void* data, std::size_t size, int& error);
    std::int64_t size() const { return size_; }
    // Takes the last buffer written back out (a write that completed after
    // its recording had given it up).
    void undoLastWrite();
    void close();

private:
    int fd_ = -1;
    std::int64_t size_ = 0;
    std::size_t lastWrite_ = 0;
};

} // namespace ardyn
