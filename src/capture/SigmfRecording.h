#pragma once

// The SigMF sidecar of an IQ recording while it runs. It is written when the
// recording starts (valid at once, no annotations), and the writer thread
// hands it every buffer that reached the data file: the bytes are hashed,
// and in IQ 16 bit the burst marks become annotations, one per burst, in the
// order of their starts. Annotations are appended to the sidecar in place at
// checkpoints (a few seconds apart), each leaving a complete document, so a
// recording cut short by a crash keeps a valid sidecar of what was recorded
// up to the last checkpoint; memory holds only what came since. When the
// recording ends, the sidecar is written again in one step with the data's
// SHA-512 (only when every buffer reached the file). Given the channel's
// modulation and rate, each burst is also measured as the burst list
// measures it (symbols, power, MER, EVM, residual offset).

#include "capture/BurstMarkScanner.h"
#include "capture/BurstMeasure.h"
#include "capture/SigmfMeta.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <cstdint>
#include <deque>
#include <vector>
#include <memory>
#include <optional>

namespace ardyn {

class TSigmfRecording {
public:
    // marks: the stream's burst marks (none for IQ 8 bit); label: what each
    // annotation's core:label says (mode and channel, short); measure: how
    // the bursts are measured (none: start, length and level only).
    TSigmfRecording(const QString& dataFile, const TSigmfInfo& info,
                    std::optional<TBurstMarkScanner::Marks> marks, const QString& label,
                    std::optional<TBurstCollector::Setup> measure = std::nullopt);
    ~TSigmfRecording();
    TSigmfRecording(const TSigmfRecording&) = delete;
    TSigmfRecording& operator=(const TSigmfRecording&) = delete;

    // Writes the sidecar as the recording starts; false with the reason.
    bool begin(QString* error = nullptr);
    // The writer thread: bytes that reached the data file, in order
    // (hashAndScan(), then checkpointIfDue()).
    void written(const std::uint8_t* data, std::size_t length);
    // The same in two steps: what is computed from the bytes, and the
    // sidecar's own write when a checkpoint is due (the only I/O).
    void hashAndScan(const std::uint8_t* data, std::size_t length);
    void checkpointIfDue();
    // The writer thread: lostBytes of the board's stream went missing before
    // the next bytes (lost in the ring, dropped by a full queue).
    void gap(std::uint64_t lostBytes);
    // The recording ended. complete: every buffer the recording took is in
    // the file (the hash then describes it). The sidecar is replaced in one
    // step; false with the reason (the last checkpoint's sidecar stays).
    bool finish(bool complete, QString* error = nullptr);

    std::uint64_t annotations() const { return annotations_; }
    const QString& metaFile() const { return metaFile_; }
    // How often the sidecar takes the annotations found so far.
    static constexpr std::chrono::seconds kCheckpoint{2};

private:
    void annotate(const TMarkedBurst& burst);
    void measure(const std::uint8_t* data, std::size_t length);
    bool checkpoint();

    QString metaFile_;
    TSigmfInfo info_;
    QByteArray labelUtf8_;
    std::optional<TBurstMarkScanner> scanner_;
    // The measures of the bursts the collector closed, by their first sample,
    // until the scanner's annotation of the same burst takes them.
    std::optional<TBurstCollector> collector_;
    std::deque<std::pair<std::uint64_t, TBurstRow>> measured_;
    std::uint8_t carry_[4]{};
    std::size_t carried_ = 0;
    std::vector<std::uint32_t> words_;
    struct Hash;
    std::unique_ptr<Hash> hash_; // SHA-512 of the data, as it reached the file

    int fd_ = -1;                  // the sidecar, open while the recording runs
    std::int64_t annotationsAt_ = 0; // where the annotations begin in it
    std::int64_t tailAt_ = 0;        // where the closing of the document begins
    QByteArray pending_;             // annotations since the last checkpoint
    std::uint64_t annotations_ = 0;
    std::chrono::steady_clock::time_point nextCheckpoint_{};
    bool finished_ = false;
};

} // namespace ardyn
