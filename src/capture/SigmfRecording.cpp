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
                                 std::optional<TBurstMarks> marks, const QString& label,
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
    if (marks) {
        TBurstFramer::Setup setup;
        setup.marks = *marks;
        setup.measure = measure.has_value();
        if (measure) {
            setup.modulation = measure->modulation;
            setup.symbolRateHz = measure->symbolRateHz;
        }
        framer_.emplace(setup);
    }
}

TSigmfRecording::~TSigmfRecording() = default;

TBurstCollector::Setup TSigmfRecording::measureSetup(TBurstMarks marks, TSignalType modulation,
                                                     double symbolRateHz) {
    TBurstCollector::Setup setup;
    setup.marks = marks;
    setup.modulation = modulation;
    setup.symbolRateHz = symbolRateHz;
    setup.sampleRateHz = 2 * symbolRateHz;
    return setup;
}

bool TSigmfRecording::begin(QString* error) {
    // Without a sidecar to write them to, no annotations are kept.
    if (!document_.begin(sigmfGlobalJson(info_), sigmfSegmentJson(info_, last_), error)) {
        failed_ = true;
        framer_.reset();
        return false;
    }
    nextCheckpoint_ = std::chrono::steady_clock::now() + kCheckpoint;
    return true;
}

void TSigmfRecording::annotate(const TBurstRecord& burst) {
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
    if (!burst.whole()) {
        // A cut burst is never measured: what the file holds of it is not
        // the burst.
        put(", \"ardyn:cut\": \"");
        put(burst.cutAtStart && burst.cutAtEnd ? "both" : burst.cutAtStart ? "start" : "end");
        put("\"");
    } else if (!std::isnan(burst.measures.powerDbfs)) {
        // Measured where the channel's modulation and rate are known.
        put(", \"ardyn:symbols\": ");
        integer(burst.symbols);
        put(", \"ardyn:power_dbfs\": ");
        decibels(burst.measures.powerDbfs);
        if (!std::isnan(burst.measures.merDb)) {
            put(", \"ardyn:mer_db\": ");
            decibels(burst.measures.merDb);
            put(", \"ardyn:evm_percent\": ");
            decibels(burst.measures.evmPercent);
        }
        if (!std::isnan(burst.measures.offsetHz)) {
            put(", \"ardyn:offset_hz\": ");
            at = fixed(at, end, burst.measures.offsetHz, 1);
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
    if (framer_)
        framer_->feed(data, length, [this](const TBurstRecord& b, const TBurstSymbols&) { annotate(b); });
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
    // The burst open here ends with the file's data before the loss, cut;
    // after it the data may begin inside a burst, which is flagged so.
    if (framer_)
        framer_->gap([this](const TBurstRecord& b, const TBurstSymbols&) { annotate(b); });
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

void TSigmfRecording::checkpoint() {
    if (failed_ || document_.checkpoint())
        return;
    // A disk that takes no more: what is pending waits for the final
    // sidecar, and nothing more is added, so memory stays bounded.
    failed_ = true;
    framer_.reset();
}

bool TSigmfRecording::finish(bool complete, QString* error) {
    if (finished_)
        return true;
    finished_ = true;
    if (framer_)
        framer_->finish([this](const TBurstRecord& b, const TBurstSymbols&) { annotate(b); });
    TSigmfInfo info = info_;
    if (complete)
        info.sha512 = hash_->hex();
    return document_.finish(sigmfGlobalJson(info), error);
}

} // namespace ardyn
