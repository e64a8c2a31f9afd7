#pragma once

// The SigMF sidecar of an IQ recording while it runs. It is written when the
// recording starts (valid at once, one capture segment, no annotations), and
// the writer thread hands it every buffer that reached the data file: the
// bytes are hashed, and in IQ 16 bit the burst marks become annotations, one
// per burst, in the order of their starts, each with the band the channel
// occupies. Where buffers of the board's stream were lost before the file
// (gap()), a new capture segment begins, placing the data after it in the
// board's sample count and in time; no annotation crosses it, and the burst
// it cut is flagged cut and left unmeasured. Segments and annotations reach
// the sidecar in place at checkpoints (a few seconds apart), each leaving a
// complete document (TSigmfDocument), so a recording cut short by a crash
// keeps a valid sidecar of what was recorded up to the last checkpoint;
// memory holds only what came since. When the recording ends, the sidecar is
// written again in one step with the data's SHA-512 (only when every buffer
// the recording took reached the file). The bursts are framed as the burst
// list frames them (BurstFramer.h: each with its own length, its strongest
// sample and its mean power); given the channel's modulation and rate,
// every whole burst is also measured (symbols, power, MER, EVM, residual
// offset).

#include "app/Defines.h"
#include "signal/BurstCollector.h"
#include "signal/BurstFramer.h"
#include "signal/BurstMarks.h"
#include "capture/SigmfDocument.h"
#include "capture/SigmfMeta.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

namespace ardyn {

class TSigmfRecording {
public:
    // dataFile: the recording's data (the sidecar's name and core:dataset
    // follow from it, SigmfMeta.h); marks: the stream's burst marks (none
    // for IQ 8 bit); label: what each annotation's core:label says (mode and
    // channel, short); measure: how the bursts are measured (none: start,
    // length and level only).
    TSigmfRecording(const QString& dataFile, const TSigmfInfo& info,
                    std::optional<TBurstMarks> marks, const QString& label,
                    std::optional<TBurstCollector::Setup> measure = std::nullopt);
    ~TSigmfRecording();
    TSigmfRecording(const TSigmfRecording&) = delete;
    TSigmfRecording& operator=(const TSigmfRecording&) = delete;

    // How a recording of marks measures its bursts for the sidecar: as the
    // burst list frames them, for the channel's modulation at its symbol
    // rate (the IQ stream two samples a symbol); every whole burst.
    static TBurstCollector::Setup measureSetup(TBurstMarks marks, TSignalType modulation,
                                               double symbolRateHz);

    // Writes the sidecar as the recording starts; false with the reason.
    bool begin(QString* error = nullptr);
    // The writer thread: bytes that reached the data file, in order
    // (hashAndScan(), then checkpointIfDue()).
    void written(const std::uint8_t* data, std::size_t length);
    // The same in two steps: what is computed from the bytes, and the
    // sidecar's own write when a checkpoint is due (the only I/O).
    void hashAndScan(const std::uint8_t* data, std::size_t length);
    void checkpointIfDue();
    // The writer thread, before the first bytes that follow a loss:
    // lostBytes of the board's stream (whole samples) never reached the file
    // here (overwritten in the board's ring, dropped by a full queue). A new
    // capture segment begins at the file's next sample; no I/O (the next
    // checkpoint writes it).
    void gap(std::uint64_t lostBytes);
    // The recording ended. complete: every buffer the recording took is in
    // the file (the hash then describes it). The sidecar is replaced in one
    // step; false with the reason (the last checkpoint's sidecar stays).
    bool finish(bool complete, QString* error = nullptr);

    std::uint64_t annotations() const { return annotations_; }
    std::uint64_t segments() const { return segments_; }
    const QString& metaFile() const { return metaFile_; }
    // How often the sidecar takes the annotations found so far.
    static constexpr std::chrono::seconds kCheckpoint{2};

private:
    // A burst the framing reported: its place, level, measures (a whole
    // one's) and which of its ends the file lacks ("ardyn:cut").
    void annotate(const TBurstRecord& burst);
    void checkpoint();

    QString metaFile_;
    TSigmfInfo info_;
    QByteArray labelUtf8_;
    QByteArray lowerEdge_, upperEdge_; // the bursts' band as JSON numbers (empty: none)
    // The bursts' framing; none: no annotations (IQ 8 bit, or a sidecar
    // that takes no more).
    std::optional<TBurstFramer> framer_;
    struct Hash;
    std::unique_ptr<Hash> hash_; // SHA-512 of the data, as it reached the file

    TSigmfDocument document_;
    std::uint64_t bytes_ = 0;     // the data file's
    std::uint64_t lostBytes_ = 0; // of the board's stream, before the file's end
    TSigmfSegment last_;          // the last capture segment
    std::uint64_t segments_ = 1;
    std::uint64_t annotations_ = 0;
    bool failed_ = false; // the sidecar took no more: nothing more is added
    std::chrono::steady_clock::time_point nextCheckpoint_{};
    bool finished_ = false;
};

} // namespace ardyn
