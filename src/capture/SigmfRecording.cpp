#include "capture/SigmfRecording.h"

#include <openssl/evp.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>

namespace ardyn {

namespace {

// Segments and annotations in memory past this size go to the sidecar
// before the checkpoint's time.
constexpr qsizetype kPendingLimit = 1 << 20;

// A number with a fixed count of decimals; a value that shows as zero is
// written 0, never with a sign.
char* fixed(char* at, char* end, double v, int decimals) {
    char* const from = at;
    at = std::to_chars(at, end, v, std::chars_format::fixed, decimals).ptr;
    if (std::all_of(from + (*from == '-' ? 1 : 0), at, [](char c) { return c == '0' || c == '.'; })) {
        *from = '0';
        at = from + 1;
    }
    return at;
}

QByteArray hertz(double v) {
    char text[32];
    return QByteArray(text, static_cast<qsizetype>(fixed(text, text + sizeof text, v, 0) - text));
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
    : metaFile_(sigmfMetaFileName(dataFile)), info_(info), hash_(std::make_unique<Hash>()), document_(metaFile_) {
    info_.dataset = sigmfDatasetName(dataFile);
    // The label goes into JSON as it is: quotes and backslashes are left out.
    labelUtf8_ = label.toUtf8().left(64);
    labelUtf8_.replace('"', "").replace('\\', "");
    info_.burstAnnotations = marks.has_value();
    if (info_.symbolRateHz > 0) {
        const double half = info_.symbolRateHz * kOccupiedBandPerSymbolRate / 2;
        lowerEdge_ = hertz(info_.frequencyHz - half);
        upperEdge_ = hertz(info_.frequencyHz + half);
    }
    if (marks)
        scanner_.emplace(*marks);
    if (marks && measure)
        collector_.emplace(*measure);
}

TSigmfRecording::~TSigmfRecording() = default;

TBurstCollector::Setup TSigmfRecording::measureSetup(TBurstMarkScanner::Marks marks, TSignalType modulation,
                                                     double symbolRateHz) {
    TBurstCollector::Setup setup;
    setup.marks = marks == TBurstMarkScanner::Marks::CorrelatorStart ? TBurstMarks::CorrelatorStart
                  : marks == TBurstMarkScanner::Marks::DirectWay     ? TBurstMarks::DirectWay
                                                                     : TBurstMarks::DirectWayE3;
    setup.modulation = modulation;
    setup.symbolRateHz = symbolRateHz;
    setup.sampleRateHz = 2 * symbolRateHz;
    setup.measureShare = kMeasureShare;
    return setup;
}

bool TSigmfRecording::begin(QString* error) {
    // Without a sidecar to write them to, no annotations are kept.
    if (!document_.begin(sigmfGlobalJson(info_), sigmfSegmentJson(info_, last_), error)) {
        failed_ = true;
        scanner_.reset();
        return false;
    }
    nextCheckpoint_ = std::chrono::steady_clock::now() + kCheckpoint;
    return true;
}

void TSigmfRecording::closed(const TMarkedBurst& burst, bool cut) {
    TSidecarBurst b;
    b.start = burst.start;
    b.count = burst.count;
    b.peakDbfs = burst.peakDbfs;
    b.meanDbfs = burst.meanDbfs;
    // The burst list's measures of the same burst, where they were taken:
    // its framing found the burst's end, so the burst is whole.
    while (!measured_.empty() && measured_.front().first < burst.start)
        measured_.pop_front();
    if (!measured_.empty() && measured_.front().first == burst.start)
        b.measured = &measured_.front().second;
    b.cutEnd = cut && !b.measured;
    annotate(b);
    if (b.measured)
        measured_.pop_front();
}

void TSigmfRecording::annotate(const TSidecarBurst& burst) {
    // Formatted into a fixed buffer: a busy recording has thousands a second.
    char line[1024];
    char* at = line;
    char* const end = line + sizeof line;
    const auto put = [&](std::string_view text) {
        const std::size_t n = std::min(text.size(), static_cast<std::size_t>(end - at));
        std::memcpy(at, text.data(), n);
        at += n;
    };
    const auto putBytes = [&](const QByteArray& text) {
        put(std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
    };
    const auto integer = [&](std::uint64_t v) { at = std::to_chars(at, end, v).ptr; };
    const auto decibels = [&](double v) { at = fixed(at, end, std::clamp(v, -999.0, 1e6), 2); };
    put("{\"core:sample_start\": ");
    integer(burst.start);
    put(", \"core:sample_count\": ");
    integer(burst.count);
    if (!lowerEdge_.isEmpty()) {
        put(", \"core:freq_lower_edge\": ");
        putBytes(lowerEdge_);
        put(", \"core:freq_upper_edge\": ");
        putBytes(upperEdge_);
    }
    put(", \"core:label\": \"");
    putBytes(labelUtf8_);
    put("\", \"ardyn:peak_dbfs\": ");
    decibels(burst.peakDbfs);
    put(", \"ardyn:mean_dbfs\": ");
    decibels(burst.meanDbfs);
    if (burst.cutStart || burst.cutEnd) {
        // A cut burst is never measured: what the file holds of it is not
        // the burst.
        put(", \"ardyn:cut\": \"");
        put(burst.cutStart && burst.cutEnd ? "both" : burst.cutStart ? "start" : "end");
        put("\"");
    } else if (const TBurstRow* row = burst.measured) {
        put(", \"ardyn:symbols\": ");
        integer(row->symbols);
        put(", \"ardyn:power_dbfs\": ");
        decibels(row->measures.powerDbfs);
        if (!std::isnan(row->measures.merDb)) {
            put(", \"ardyn:mer_db\": ");
            decibels(row->measures.merDb);
            put(", \"ardyn:evm_percent\": ");
            decibels(row->measures.evmPercent);
        }
        if (!std::isnan(row->measures.offsetHz)) {
            put(", \"ardyn:offset_hz\": ");
            at = fixed(at, end, row->measures.offsetHz, 1);
        }
    }
    put("}");
    document_.addAnnotation(std::string_view(line, static_cast<std::size_t>(at - line)));
    ++annotations_;
}

void TSigmfRecording::written(const std::uint8_t* data, std::size_t length) {
    hashAndScan(data, length);
    checkpointIfDue();
}

void TSigmfRecording::hashAndScan(const std::uint8_t* data, std::size_t length) {
    hash_->add(data, length);
    bytes_ += length;
    if (scanner_) {
        // The collector first: the scanner's annotations of this buffer then
        // find the measures of the bursts that closed in it.
        if (collector_)
            measure(data, length);
        scanner_->scan(data, length, [this](const TMarkedBurst& b) { closed(b, false); });
    }
}

void TSigmfRecording::checkpointIfDue() {
    if (!failed_ && document_.pending() > 0 &&
        (document_.pending() >= kPendingLimit || std::chrono::steady_clock::now() >= nextCheckpoint_)) {
        checkpoint();
        nextCheckpoint_ = std::chrono::steady_clock::now() + kCheckpoint;
    }
}

void TSigmfRecording::gap(std::uint64_t lostBytes) {
    if (finished_ || lostBytes == 0)
        return;
    // The burst open here ends with the file's data before the loss; the
    // framing starts afresh after it (a burst is found by its start mark).
    if (scanner_) {
        if (const auto open = scanner_->finish())
            closed(*open, true);
    }
    if (collector_) {
        collector_->gap();
        carried_ = 0;
    }
    lostBytes_ += lostBytes;
    const int sampleBytes = sigmfSampleBytes(info_.sixteenBit);
    TSigmfSegment segment;
    segment.sampleStart = bytes_ / static_cast<std::uint64_t>(sampleBytes);
    segment.globalIndex = (bytes_ + lostBytes_) / static_cast<std::uint64_t>(sampleBytes);
    // A sidecar that takes no more keeps what fits in memory for the final
    // document.
    if (failed_ && document_.pending() >= kPendingLimit)
        return;
    const QByteArray text = sigmfSegmentJson(info_, segment);
    const std::string_view view(text.constData(), static_cast<std::size_t>(text.size()));
    // Losses with no data between them make one segment.
    if (segment.sampleStart == last_.sampleStart) {
        document_.replaceLastSegment(view);
    } else {
        document_.addSegment(view);
        ++segments_;
    }
    last_ = segment;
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

void TSigmfRecording::checkpoint() {
    if (failed_ || document_.checkpoint())
        return;
    // A disk that takes no more: what is pending waits for the final
    // sidecar, and nothing more is added, so memory stays bounded.
    failed_ = true;
    scanner_.reset();
}

bool TSigmfRecording::finish(bool complete, QString* error) {
    if (finished_)
        return true;
    finished_ = true;
    if (scanner_) {
        if (const auto last = scanner_->finish())
            closed(*last, true);
    }
    TSigmfInfo info = info_;
    if (complete)
        info.sha512 = hash_->hex();
    return document_.finish(sigmfGlobalJson(info), error);
}

} // namespace ardyn
