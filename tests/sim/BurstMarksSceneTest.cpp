// The one decoder of the board's burst marks against the marks the
// simulator writes: for each board type and TDMA mode, the scheme the
// console picks for them decodes every word of the simulator's IQ 16-bit
// stream to the scene's own starts, ends and symbol-timed samples.

#include "signal/BurstMarks.h"
#include "core/Scene.h"
#include "core/SimConfig.h"
#include "core/Streams.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace ardyn {
namespace {

TEST(BurstMarksScene, EveryWordDecodesToTheScenesMarks) {
    const sim::Scene scene = sim::buildScene(sim::parseSimConfig(
        "[carrier.b]\nfrequency_khz = 990000\nsymbol_rate_khz = 1000\nmodulation = QPSK\nesn0_db = 14\n"
        "unique_word = 1ACFFC1D\nbursts = true\nburst_period_symbols = 700\nburst_length_symbols = 500\n"));
    struct Case {
        TmTDMA mode;
        int boardType;
        TBurstMarks expected;
    };
    const Case cases[] = {
        {tmMCH, 18, TBurstMarks::CorrelatorStart},
        {tmATdma, 30, TBurstMarks::CorrelatorStart}, // the E3 marks DirectWay only in I
        {tmDirectWay, 18, TBurstMarks::DirectWay},
        {tmDirectWay, 30, TBurstMarks::DirectWayE3},
    };
    constexpr std::size_t kCount = 32768;
    for (const Case& c : cases) {
        const std::string what = "mode " + std::to_string(c.mode) + ", board " + std::to_string(c.boardType);
        const TBurstMarks marks = burstMarksOf(c.mode, static_cast<std::uint8_t>(c.boardType));
        EXPECT_EQ(marks, c.expected) << what;
        sim::IqJob job;
        job.kind = sim::kindIq16;
        job.clockKHz = 1000;
        job.channelRfKHz = 990000;
        job.frontEnd.boardType = c.boardType;
        job.directWay = c.mode == tmDirectWay;
        // The scene's truth: the marks of each sample before packing (bit 0
        // start, bit 1 end), from a stream in the same state as the one
        // that writes the words.
        std::vector<sim::cf> samples;
        std::vector<std::uint8_t> truth;
        sim::IqStream(scene).synthesize(job, kCount, samples, truth);
        std::vector<std::uint8_t> bytes(4 * kCount);
        sim::IqStream(scene).fill(job, bytes.data(), bytes.size());
        std::size_t starts = 0, ends = 0, wrong = 0;
        for (std::size_t k = 0; k < kCount; ++k) {
            std::uint32_t word = 0;
            std::memcpy(&word, bytes.data() + 4 * k, 4);
            const TWordMarks expected{k % 2 == 0, (truth[k] & 1) != 0, (truth[k] & 2) != 0};
            const TWordMarks decoded = decodeMarks(word, marks);
            if (decoded != expected && wrong++ < 5)
                ADD_FAILURE() << what << ": word " << k << " decoded start " << decoded.start << " end "
                              << decoded.end << " symbol-timed " << decoded.symbolTimed << ", the scene's "
                              << expected.start << " " << expected.end << " " << expected.symbolTimed;
            starts += expected.start;
            ends += expected.end;
        }
        EXPECT_EQ(wrong, 0u) << what;
        // 32768 samples are 16384 symbols: about 23 bursts of 700.
        EXPECT_GE(starts, 20u) << what;
        EXPECT_EQ(ends > 0, marksEnds(marks)) << what;
    }
}

} // namespace
} // namespace ardyn
