/*
 * Keeps a SigMF metadata document complete on disk while segments and annotations are still being
 * added to it. Additions collect in memory until checkpoint() writes them in place: segments into
 * a run of blanks kept behind the captures array, annotations over the document's closing. When
 * the blanks run out, rewrite() builds a new document through QSaveFile, copying what the old one
 * holds. begin() has to come first, since it makes the file and the descriptor checkpoint() writes
 * through; finish() does a last rewrite without blanks.
 */
#include "capture/SigmfDocument.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace ardyn {

namespace {

// The fixed text around the variable parts. Blanks may stand between kCapturesEnd and kAnnotations
// because JSON allows whitespace there.
constexpr std::string_view kHead = "{\n\"global\": ";
constexpr std::string_view kCaptures = ",\n\"captures\": [";
constexpr std::string_view kCapturesEnd = "\n]";
constexpr std::string_view kAnnotations = ",\n\"annotations\": [";
constexpr std::string_view kTail = "\n]\n}\n";

QByteArray bytes(std::string_view text) {
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

// pwrite may take less than it was given, so the loop goes on from what is done; a return of 0
// counts as a failure, or the loop could spin.
bool writeAllAt(int fd, const QByteArray& data, std::int64_t at) {
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t n = ::pwrite(fd, data.constData() + done, static_cast<std::size_t>(data.size() - done),
                                   static_cast<off_t>(at + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// Bytes [from, to) of fd onto out, through a bounded buffer.
bool copyRange(int fd, std::int64_t from, std::int64_t to, QSaveFile& out, std::vector<char>& chunk) {
    while (from < to) {
        const ssize_t n = ::pread(fd, chunk.data(), static_cast<std::size_t>(std::min<std::int64_t>(
                                                        static_cast<std::int64_t>(chunk.size()), to - from)),
                                  static_cast<off_t>(from));
        if (n < 0 && errno == EINTR)
            continue;
        // A read of 0 means the file ends before `to`, so the range cannot be copied whole.
        if (n <= 0 || out.write(chunk.data(), n) != n)
            return false;
        from += n;
    }
    return true;
}

} // namespace

TSigmfDocument::TSigmfDocument(QString path) : path_(std::move(path)) {}

TSigmfDocument::~TSigmfDocument() {
    if (fd_ >= 0)
        ::close(fd_);
}

bool TSigmfDocument::begin(const QByteArray& global, const QByteArray& firstSegment, QString* error) {
    global_ = global;
    addSegment(std::string_view(firstSegment.constData(), static_cast<std::size_t>(firstSegment.size())));
    const QFileInfo info(path_);
    if (!QDir().mkpath(info.absolutePath())) {
        if (error)
            *error = QStringLiteral("cannot create folder %1").arg(info.absolutePath());
        return false;
    }
    return rewrite(global_, kFirstRoom, true, error);
}

// Each piece carries its separator in front, so lastPending_ and lastPieceAt_ point at the
// separator, not at the segment's text.
void TSigmfDocument::addPiece(std::string_view segment) {
    lastPending_ = pendingSegments_.size();
    pendingSegments_.append(segments_ == 0 ? "\n" : ",\n");
    pendingSegments_.append(segment.data(), static_cast<qsizetype>(segment.size()));
    ++segments_;
}

void TSigmfDocument::addSegment(std::string_view segment) {
    addPiece(segment);
}

void TSigmfDocument::replaceLastSegment(std::string_view segment) {
    if (segments_ == 0)
        return addSegment(segment);
    // Counted out first so that addPiece() picks the separator anew: replacing the only segment
    // brings the count to 0 and gives no comma.
    --segments_;
    if (lastPending_ >= 0) {
        pendingSegments_.truncate(lastPending_);
    } else {
        // The last segment is in the file: the new one is written over it.
        replaceOnDisk_ = true;
    }
    addPiece(segment);
}

void TSigmfDocument::addAnnotation(std::string_view annotation) {
    pendingAnnotations_.append(annotations_ == 0 ? "\n" : ",\n");
    pendingAnnotations_.append(annotation.data(), static_cast<qsizetype>(annotation.size()));
    ++annotations_;
}

bool TSigmfDocument::checkpoint() {
    if (fd_ < 0)
        return pending() == 0;
    if (!pendingSegments_.isEmpty()) {
        // The new segments and the array's closing, over the old closing
        // (or the segment they replace) and into the blanks after it.
        const std::int64_t at = replaceOnDisk_ ? lastPieceAt_ : segmentsEnd_;
        QByteArray piece = pendingSegments_ + bytes(kCapturesEnd);
        if (at + piece.size() > roomEnd_) {
            // At least doubled, so that rewrites get rarer as the array grows. With a room of 1000
            // bytes, 900 before the piece and a piece of 200, the larger of 2000 and 2 * 1100 =
            // 2200 is taken.
            const std::int64_t room = std::max(2 * (roomEnd_ - segmentsAt_),
                                               2 * (at - segmentsAt_ + static_cast<std::int64_t>(piece.size())));
            return rewrite(global_, room, true, nullptr);
        }
        // A replacement shorter than what it replaces leaves blanks.
        const std::int64_t oldEnd = segmentsEnd_ + static_cast<std::int64_t>(kCapturesEnd.size());
        // Without them the old text's end would stay behind the new closing. If a replacement at
        // 500 ends at 582 and the old closing ended at 602, 20 blanks follow.
        if (at + piece.size() < oldEnd)
            piece.append(static_cast<qsizetype>(oldEnd - at - piece.size()), ' ');
        if (!writeAllAt(fd_, piece, at))
            return false;
        lastPieceAt_ = at + lastPending_;
        // Leaves out the closing and the blanks, so the next append starts on the closing and
        // overwrites it.
        segmentsEnd_ = at + pendingSegments_.size();
        pendingSegments_.clear();
        lastPending_ = -1;
        replaceOnDisk_ = false;
    }
    if (!pendingAnnotations_.isEmpty()) {
        // One write of the new annotations with the document's closing
        // after them.
        if (!writeAllAt(fd_, pendingAnnotations_ + bytes(kTail), tailAt_))
            return false;
        tailAt_ += pendingAnnotations_.size();
        pendingAnnotations_.clear();
    }
    return true;
}

// The old file, the offsets and the waiting text stay as they are until commit() succeeds, so a
// failure before that loses none of them.
bool TSigmfDocument::rewrite(const QByteArray& global, std::int64_t room, bool keepOpen, QString* error) {
    QSaveFile out(path_);
    bool ok = out.open(QIODevice::WriteOnly);
    std::vector<char> chunk(std::size_t{1} << 20);
    std::int64_t at = 0; // where the new document stands
    const auto put = [&](const QByteArray& data) {
        ok = ok && out.write(data) == data.size();
        at += data.size();
    };
    const auto copy = [&](std::int64_t from, std::int64_t to) {
        ok = ok && (from == to || (fd_ >= 0 && copyRange(fd_, from, to, out, chunk)));
        at += to - from;
    };
    put(bytes(kHead) + global + bytes(kCaptures));
    const std::int64_t segmentsAt = at;
    // The segments of the file (but one being replaced), then those waiting.
    const std::int64_t diskEnd = fd_ < 0 ? segmentsAt_ : (replaceOnDisk_ ? lastPieceAt_ : segmentsEnd_);
    copy(segmentsAt_, diskEnd);
    // A waiting last piece lands at its offset behind the copied segments; otherwise the last
    // piece was copied unchanged and keeps its distance from the array's start.
    const std::int64_t lastPieceAt = lastPending_ >= 0 ? at + lastPending_ : segmentsAt + (lastPieceAt_ - segmentsAt_);
    put(pendingSegments_);
    const std::int64_t segmentsEnd = at;
    put(bytes(kCapturesEnd));
    // The blanks, in pieces of a bounded size.
    const QByteArray blanks(64 << 10, ' ');
    const std::int64_t roomEnd = std::max(segmentsAt + room, at);
    while (ok && at < roomEnd)
        put(blanks.left(static_cast<qsizetype>(std::min<std::int64_t>(blanks.size(), roomEnd - at))));
    put(bytes(kAnnotations));
    const std::int64_t annotationsAt = at;
    copy(annotationsAt_, tailAt_);
    put(pendingAnnotations_);
    const std::int64_t tailAt = at;
    put(bytes(kTail));
    ok = ok && out.commit();
    if (!ok) {
        if (error)
            *error = out.errorString();
        return false;
    }
    // The descriptor still refers to the file that was replaced; writes through it would not reach
    // the new document.
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    pendingSegments_.clear();
    pendingAnnotations_.clear();
    lastPending_ = -1;
    replaceOnDisk_ = false;
    segmentsAt_ = segmentsAt;
    lastPieceAt_ = lastPieceAt;
    segmentsEnd_ = segmentsEnd;
    roomEnd_ = roomEnd;
    annotationsAt_ = annotationsAt;
    tailAt_ = tailAt;
    if (keepOpen) {
        fd_ = ::open(QFile::encodeName(path_).constData(), O_RDWR | O_CLOEXEC);
        if (fd_ < 0) {
            if (error)
                *error = QString::fromLocal8Bit(std::strerror(errno));
            return false;
        }
    }
    return true;
}

bool TSigmfDocument::finish(const QByteArray& global, QString* error) {
    const bool ok = rewrite(global, 0, false, error);
    // Still open only when the rewrite failed before its commit.
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    return ok;
}

} // namespace ardyn
