#include "capture/SigmfRecording.h"

#include "platform/AtomicFile.h"

#include <QFileInfo>
#include <QSaveFile>

#include <openssl/evp.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <string_view>
#include <cmath>
#include <cstring>

namespace ardyn {

namespace {

// Annotations in memory past this size go to the sidecar before the
// checkpoint's time.
constexpr qsizetype kPendingLimit = 1 << 20;

bool writeAllAt(int fd, const QByteArray& bytes, std::int64_t at) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pwrite(fd, bytes.constData() + done, static_cast<std::size_t>(bytes.size() - done),
                                   static_cast<off_t>(at + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

} // namespace

// OpenSSL's SHA-512: several times the speed of a portable one, which the
// writer thread of a 60 MB/s recording notices.
struct TSigmfRecording::Hash {
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    bool ok = context && EVP_DigestInit_ex(context, EVP_sha512(), nullptr) == 1;
    ~Hash() { EVP_MD_CTX_free(context); }
    void add(const std::uint8_t* data, std::size_t length) {
        ok = ok && EVP_DigestUpdate(context, data, length) == 1;
    }
    // Hex; empty when the digest could not be made.
    QString hex() {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        if (!ok || EVP_DigestFinal_ex(context, digest, &length) != 1)
            return {};
        ok = false;
        return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), static_cast<qsizetype>(length)).toHex());
    }
};

TSigmfRecording::TSigmfRecording(const QString& dataFile, const TSigmfInfo& info,
                                 std::optional<TBurstMarkScanner::Marks> marks, const QString& label,
                                 std::optional<TBurstCollector::Setup> measure)
    : metaFile_(sigmfMetaFileName(dataFile)), info_(info),
      hash_(std::make_unique<Hash>()) {
    info_.dataset = QFileInfo(dataFile).fileName();
    // The label goes into JSON as it is: quotes and backslashes are left out.
    labelUtf8_ = label.toUtf8().left(64);
    labelUtf8_.replace('"', "").replace('\\', "");
    info_.burstAnnotations = marks.has_value();
    if (marks)
        scanner_.emplace(*marks);
    if (marks && measure)
        collector_.emplace(*measure);
}

TSigmfRecording::~TSigmfRecording() {
    if (fd_ >= 0)
        ::close(fd_);
}

bool TSigmfRecording::begin(QString* error) {
    const QByteArray head = sigmfMetaHead(info_);
    // Without a sidecar to write them to, no annotations are kept.
    if (!writeFileAtomically(metaFile_, head + sigmfMetaTail(), error)) {
        scanner_.reset();
        return false;
    }
    fd_ = ::open(QFile::encodeName(metaFile_).constData(), O_RDWR | O_CLOEXEC);
    if (fd_ < 0) {
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(errno));
        scanner_.reset();
        return false;
    }
    annotationsAt_ = tailAt_ = head.size();
    nextCheckpoint_ = std::chrono::steady_clock::now() + kCheckpoint;
    return true;
}

void TSigmfRecording::annotate(const TMarkedBurst& burst) {
    // Formatted into a fixed buffer: a busy recording has thousands a second.
    char line[512];
    char* at = line;
    const auto put = [&](std::string_view text) {
        std::memcpy(at, text.data(), text.size());
        at += text.size();
    };
    const auto integer = [&](std::uint64_t v) { at = std::to_chars(at, line + sizeof line, v).ptr; };
    const auto decibels = [&](double v) {
        at = std::to_chars(at, line + sizeof line, std::max(v, -999.0), std::chars_format::fixed, 2).ptr;
    };
    put(annotations_ == 0 ? "\n" : ",\n");
    put("{\"core:sample_start\": ");
    integer(burst.start);
    put(", \"core:sample_count\": ");
    integer(burst.count);
    put(", \"core:label\": \"");
    put(std::string_view(labelUtf8_.constData(), static_cast<std::size_t>(labelUtf8_.size())));
    put("\", \"ardyn:peak_dbfs\": ");
    decibels(burst.peakDbfs);
    put(", \"ardyn:mean_dbfs\": ");
    decibels(burst.meanDbfs);
    // The burst list's measures of the same burst, where they were taken.
    while (!measured_.empty() && measured_.front().first < burst.start)
        measured_.pop_front();
    if (!measured_.empty() && measured_.front().first == burst.start) {
        const TBurstRow& row = measured_.front().second;
        put(", \"ardyn:symbols\": ");
        integer(row.symbols);
        put(", \"ardyn:power_dbfs\": ");
        decibels(row.measures.powerDbfs);
        if (!std::isnan(row.measures.merDb)) {
            put(", \"ardyn:mer_db\": ");
            decibels(row.measures.merDb);
            put(", \"ardyn:evm_percent\": ");
            decibels(row.measures.evmPercent);
        }
        if (!std::isnan(row.measures.offsetHz)) {
            put(", \"ardyn:offset_hz\": ");
            at = std::to_chars(at, line + sizeof line, row.measures.offsetHz, std::chars_format::fixed, 1).ptr;
        }
        measured_.pop_front();
    }
    put("}");
    pending_.append(line, at - line);
    ++annotations_;
}

void TSigmfRecording::written(const std::uint8_t* data, std::size_t length) {
    hashAndScan(data, length);
    checkpointIfDue();
}

void TSigmfRecording::hashAndScan(const std::uint8_t* data, std::size_t length) {
    hash_->add(data, length);
    if (!scanner_)
        return;
    // The collector first: the scanner's annotations of this buffer then find
    // the measures of the bursts that closed in it.
    if (collector_)
        measure(data, length);
    scanner_->scan(data, length, [this](const TMarkedBurst& b) { annotate(b); });
}

void TSigmfRecording::checkpointIfDue() {
    if (!pending_.isEmpty() &&
        (pending_.size() >= kPendingLimit || std::chrono::steady_clock::now() >= nextCheckpoint_)) {
        checkpoint();
        nextCheckpoint_ = std::chrono::steady_clock::now() + kCheckpoint;
    }
}

void TSigmfRecording::gap(std::uint64_t lostBytes) {
    (void)lostBytes;
    // The burst open at the gap is not whole: it is not measured.
    if (collector_)
        collector_->gap();
}

void TSigmfRecording::measure(const std::uint8_t* data, std::size_t length) {
    const auto take = [this](TBurstRow row, std::vector<std::complex<float>>) {
        measured_.emplace_back(row.position, row);
        // Measures the scanner never asks for (it frames some bursts apart)
        // do not pile up.
        if (measured_.size() > 4096)
            measured_.pop_front();
    };
    // Whole words only: a word cut between two buffers is completed first.
    while (carried_ > 0 && carried_ < 4 && length > 0) {
        carry_[carried_++] = *data++;
        --length;
    }
    if (carried_ == 4) {
        std::uint32_t word;
        std::memcpy(&word, carry_, 4);
        collector_->feed(&word, 1, 0, take);
        carried_ = 0;
    }
    const std::size_t words = length / 4;
    if (words > 0) {
        words_.resize(words);
        std::memcpy(words_.data(), data, words * 4);
        collector_->feed(words_.data(), words, 0, take);
    }
    for (std::size_t i = words * 4; i < length; ++i)
        carry_[carried_++] = data[i];
}

bool TSigmfRecording::checkpoint() {
    if (fd_ < 0 || pending_.isEmpty())
        return true;
    // One write of the new annotations with the document's closing after
    // them: the sidecar is whole before and after it.
    if (!writeAllAt(fd_, pending_ + sigmfMetaTail(), tailAt_)) {
        // A disk that takes no more: what is pending waits for the final
        // sidecar, and no more bursts are annotated, so memory stays bounded.
        scanner_.reset();
        return false;
    }
    tailAt_ += pending_.size();
    pending_.clear();
    return true;
}

bool TSigmfRecording::finish(bool complete, QString* error) {
    if (finished_)
        return true;
    finished_ = true;
    if (scanner_) {
        if (const auto last = scanner_->finish())
            annotate(*last);
    }
    TSigmfInfo info = info_;
    if (complete)
        info.sha512 = hash_->hex();
    QSaveFile out(metaFile_);
    bool ok = out.open(QIODevice::WriteOnly) && out.write(sigmfMetaHead(info)) >= 0;
    // The annotations the checkpoints wrote, then those since.
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    for (std::int64_t at = annotationsAt_; ok && fd_ >= 0 && at < tailAt_;) {
        const ssize_t n = ::pread(fd_, chunk.data(), static_cast<std::size_t>(std::min<std::int64_t>(chunk.size(), tailAt_ - at)),
                                  static_cast<off_t>(at));
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0 && out.write(chunk.constData(), n) == n;
        at += n > 0 ? n : 0;
    }
    ok = ok && out.write(pending_) == pending_.size() && out.write(sigmfMetaTail()) >= 0 && out.commit();
    if (!ok && error)
        *error = out.errorString();
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    pending_.clear();
    return ok;
}

} // namespace ardyn
