#pragma once

// Burst-length statistics of the histogram window: the distances, in
// symbols, between successive correlator detections of IQ blocks (bit 4 of
// each 32-bit symbol word), their counts, the merge of neighbouring lengths
// and the best result. The window only shows what this computes.

#include <cstdint>
#include <vector>

namespace ardyn {

// One distance and how many times it occurred.
struct TLengthElement {
    std::int32_t length = 0;
    std::int32_t count = 0;
    bool operator==(const TLengthElement&) const = default;
};

// What one display shows.
struct TBurstLengthResult {
    std::vector<TLengthElement> bars;  // count >= M, in length order (the chart)
    std::vector<TLengthElement> table; // the same by count, descending (the table)
    TLengthElement best;               // the first of the largest count; {0, 0} when none
    std::int32_t total = 0;            // sum of the shown counts
    std::int32_t maxLen = 0;           // largest shown length
    std::int32_t percent = 0;          // best count * 100 / total, halves to even; 0 when none
};

class TBurstLengthStatistics {
public:
    // Scans one block (length in bytes; whole words only) for detections:
    // a distance of at least minLength between two detections is counted;
    // a closer detection still becomes the reference for the next distance.
    // Counts accumulate over blocks. Returns true as soon as the counts of
    // the lengths seen at least minCount times add up to target (the scan
    // stops there, and the next scan starts from an empty list).
    bool scan(const std::uint8_t* data, std::uint32_t bytes, std::int32_t minLength, std::int32_t minCount,
              std::int32_t target);

    // Sorts, merges neighbouring lengths (two passes) and gathers the result
    // over the lengths seen at least minCount times.
    TBurstLengthResult evaluate(std::int32_t minCount);

    // Empties the list before the next scan.
    void restart() { restart_ = true; }
    const std::vector<TLengthElement>& elements() const { return lengths_; }

    // Merge of neighbouring lengths alone (sorted input): lengths differing
    // by one, both seen at least minCount times, put both counts on the
    // one seen more often (the longer on a tie).
    static void mergeNeighbours(std::vector<TLengthElement>& sorted, std::int32_t minCount);

private:
    std::vector<TLengthElement> lengths_;
    bool restart_ = true;
};

// The X range of the chart: widened to the largest length shown, and every
// twentieth display shrunk back to the latest largest length.
class TPlotXRange {
public:
    void reset() { maxLenPlot_ = 0; counter_ = 0; }
    // Returns {low, high} for a display whose largest length is maxLen.
    std::pair<double, double> update(std::int32_t maxLen, std::int32_t minLength);

private:
    std::int32_t maxLenPlot_ = 0;
    std::int32_t counter_ = 0;
};

} // namespace ardyn
