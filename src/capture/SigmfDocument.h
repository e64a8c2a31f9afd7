#pragma once

// The SigMF sidecar file while its recording runs. It grows by capture
// segments and annotations, which wait in memory until a checkpoint puts
// them in place; every write leaves a complete document, so a recording cut
// short by a crash keeps a valid sidecar of what was recorded up to the last
// checkpoint.
//
// The file keeps the usual order (global, captures, annotations). The
// capture segments have room of their own: blanks after their array (JSON
// whitespace), into which a new segment is written in one step, while the
// annotations are appended at the end in one step with the document's
// closing after them. A segment that finds the room full has the document
// written anew (a temporary file renamed over it) with twice the room, so
// the annotations are copied seldom however many segments a long recording
// gathers. Memory holds only what waits for the next checkpoint.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <string_view>

namespace ardyn {

class TSigmfDocument {
public:
    explicit TSigmfDocument(QString path);
    ~TSigmfDocument();
    TSigmfDocument(const TSigmfDocument&) = delete;
    TSigmfDocument& operator=(const TSigmfDocument&) = delete;

    // Writes the document with its global object and first segment, no
    // annotation; false with the reason (what is added then waits for
    // finish()).
    bool begin(const QByteArray& global, const QByteArray& firstSegment, QString* error = nullptr);
    // A segment after the last; or one that takes the last one's place (it
    // starts at the same sample).
    void addSegment(std::string_view segment);
    void replaceLastSegment(std::string_view segment);
    void addAnnotation(std::string_view annotation);
    // Bytes waiting for the next checkpoint.
    qsizetype pending() const { return pendingSegments_.size() + pendingAnnotations_.size(); }
    // Puts what waits into the file; false when the file took it not (it
    // waits on for finish()).
    bool checkpoint();
    // The final document in one step, with this global object, without the
    // room; false with the reason (the last checkpoint's document stays).
    bool finish(const QByteArray& global, QString* error = nullptr);

    const QString& path() const { return path_; }
    // The room of the segments in a new document.
    static constexpr std::int64_t kFirstRoom = 64 << 10;

private:
    bool rewrite(const QByteArray& global, std::int64_t room, bool keepOpen, QString* error);
    void addPiece(std::string_view segment);

    QString path_;
    QByteArray global_; // the global object of the checkpoints
    int fd_ = -1;       // the document, open while it grows in place
    // Where its parts lie in the file.
    std::int64_t segmentsAt_ = 0;  // the first segment
    std::int64_t lastPieceAt_ = 0; // the last segment, with the separator before it
    std::int64_t segmentsEnd_ = 0; // the closing of the captures array
    std::int64_t roomEnd_ = 0;     // the end of the blanks after it
    std::int64_t annotationsAt_ = 0;
    std::int64_t tailAt_ = 0; // the closing of the annotations and the document
    // What waits for the next checkpoint: segment pieces (each with its
    // separator), the first of them replacing the file's last segment when
    // replaceOnDisk_; where the last of them begins (-1: none).
    QByteArray pendingSegments_;
    bool replaceOnDisk_ = false;
    qsizetype lastPending_ = -1;
    std::uint64_t segments_ = 0;
    QByteArray pendingAnnotations_;
    std::uint64_t annotations_ = 0;
};

} // namespace ardyn
