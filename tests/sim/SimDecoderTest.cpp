// The decoder library: order of calls and its codes, tables and conversions.

#include "SimFixture.h"
#include "core/DecoderTables.h"
#include "core/DriverParameters.h"
#include "core/SimConfig.h"
#include "support/QtPrinters.h"

#include <cstring>
#include <map>
#include <set>

using namespace ardyn;
using namespace ardyn::test;

namespace {

class SimDecoder : public SimFixture {};

// Joins the three texts with bars, in the order message, call, code, so that one comparison covers
// all of them or a search finds a part. The index comes by value because the library wants its
// address.
std::string errorText(const DecoderLibrary& q, std::uint8_t dev) {
    char t1[QUARN_ERROR_TEXT_SIZE], t2[QUARN_ERROR_TEXT_SIZE], t3[QUARN_ERROR_TEXT_SIZE];
    EXPECT_EQ(q.getErrorDescription(&dev, t1, t2, t3, QUARN_ERROR_TEXT_SIZE - 1), 0);
    return std::string(t1) + "|" + t2 + "|" + t3;
}

// Takes one board through its start-up and tries steps too early on the way. The order that works
// is createInstance, initLibrary, loadTdmaMode, loadDecFPGA, then loadDecParameters, and each
// refusal must leave the board able to go on with the right call.
TEST_F(SimDecoder, CallsOutOfOrderReturnTheLibrarysCodes) {
    startSimulator();
    std::uint8_t dev = 1;
    const DecoderLibrary& q = quarn();
    std::uint8_t mode = 0;
    EXPECT_EQ(q.loadTdmaMode(&dev, mode, 0), -101); // no instance
    ASSERT_EQ(q.createInstance(&dev), 0);
    // A folder that cannot be opened does not spend the instance: initLibrary succeeds just below
    // without another createInstance.
    EXPECT_EQ(q.initLibrary(&dev, "/nonexistent/Firmware"), -117);
    EXPECT_NE(errorText(q, dev).find("/nonexistent/Firmware"), std::string::npos);
    ASSERT_EQ(q.initLibrary(&dev, firmwareFolder().c_str()), 0);
    const std::uint8_t message[49] = {};
    // Without a mode the answer is -101, the same code as without an instance. Once a mode is
    // loaded, the missing FPGA has its own code, -114.
    EXPECT_EQ(q.loadDecParameters(&dev, message), -101); // no mode loaded
    EXPECT_EQ(q.loadDecFPGA(&dev), -101);
    ASSERT_EQ(q.loadTdmaMode(&dev, mode, 0), 0);
    EXPECT_EQ(q.loadDecParameters(&dev, message), -114); // decoder FPGA not loaded
    EXPECT_EQ(errorText(q, dev),
              "loadDecParameters: the decoder FPGA is not loaded|loadDecParameters|-114");
    // A refused mode leaves the loaded one in place: loadDecFPGA succeeds next, with no new
    // loadTdmaMode before it.
    EXPECT_EQ(q.loadTdmaMode(&dev, 9, 0), -113);
    ASSERT_EQ(q.loadDecFPGA(&dev), 0);
    EXPECT_EQ(q.loadDecParameters(&dev, message), 0);
    EXPECT_EQ(q.checkDecPLL(&dev), 0);
    std::int32_t celsius = 0;
    // Starts at 1 so that the 0 expected below must have been written by the call. The test of the
    // configured faults starts it at 0 for the same reason.
    std::uint8_t overheated = 1;
    ASSERT_EQ(q.readDECTemperature(&dev, &celsius, &overheated), 0);
    EXPECT_NEAR(celsius, 53, 5);
    EXPECT_EQ(overheated, 0);
    // iDirect needs the decoder RAM before the parameters; a new mode clears the decoder.
    ASSERT_EQ(q.loadTdmaMode(&dev, 4, 1), 0);
    EXPECT_EQ(q.loadDecRam(&dev), -114);
    ASSERT_EQ(q.loadDecFPGA(&dev), 0);
    const std::uint8_t evo[449] = {};
    // With the FPGA loaded and only the RAM missing, the refusal is -101, not the -114 of a
    // missing FPGA.
    EXPECT_EQ(q.loadDecParameters(&dev, evo), -101);
    ASSERT_EQ(q.loadDecRam(&dev), 0);
    EXPECT_EQ(q.loadDecParameters(&dev, evo), 0);
    // The trace writes the record in hexadecimal, two digits a byte, so the 449 zero bytes must
    // show as 898 zeros. A record cut to another mode's length would not match.
    EXPECT_NE(trace().find("\"fn\":\"loadDecParameters\",\"dev\":1,\"rec\":\"" +
                           std::string(898, '0') + "\",\"ret\":0"),
              std::string::npos);
}

TEST_F(SimDecoder, MissingFirmwareImageAndConfiguredFaults) {
    startSimulator(
        "[board.0]\ntype = 30\ndecoder = M3\ndec_pll_locks = false\ndec_overheat = true\n"
        "[fault.f]\ncall = setPLL\nstatus = -120\n");
    std::uint8_t dev = 0;
    openBoard(dev, 30, 6);
    const DecoderLibrary& q = quarn();
    EXPECT_EQ(q.checkDecPLL(&dev), -12);
    std::int32_t celsius = 0;
    std::uint8_t overheated = 0;
    // Overheating is no failure of the read: the call still returns 0 and only the flag tells of
    // it.
    ASSERT_EQ(q.readDECTemperature(&dev, &celsius, &overheated), 0);
    EXPECT_EQ(overheated, 1);
    const TPLLRecord pll{};
    EXPECT_EQ(q.setPLL(&dev, 0, &pll), -120);
    EXPECT_EQ(q.setPLL(&dev, 0, &pll), -120); // always
    EXPECT_EQ(errorText(q, dev), "setPLL: injected fault|setPLL|-120");

    // A mode whose image is missing: "Open file error", described.
    TempDir fw;
    fw.write(QStringLiteral("dem_mch.rbf"), "x");
    std::uint8_t dev2 = 0;
    // The folder is accepted although it lacks images. A missing one shows only when the mode or
    // the decoder that needs it is loaded, and the one-byte dem_mch.rbf is enough for mode 0.
    ASSERT_EQ(q.initLibrary(&dev2, fw.path().toStdString().c_str()), 0);
    EXPECT_EQ(q.loadTdmaMode(&dev2, 3, 1), -117);
    EXPECT_NE(errorText(q, dev2).find("dem_dw.rbf"), std::string::npos);
    ASSERT_EQ(q.loadTdmaMode(&dev2, 0, 1), 0);
    EXPECT_EQ(q.loadDecFPGA(&dev2), -117); // no decoder image in that folder
}

TEST_F(SimDecoder, IDirectTableAndUniqueWords) {
    startSimulator();
    const DecoderLibrary& q = quarn();
    // Collects the different pairs under each unique word. The 49 rows must give 7 words with 7
    // pairs each, and 7 x 7 = 49, so no two rows may agree in word, modulation and code rate
    // together.
    std::map<std::uint32_t, std::set<std::pair<int, int>>> byWord; // uw -> (modulation, rate)
    for (int row = 1; row <= 49; ++row) {
        TIDirTableRow r{};
        ASSERT_EQ(q.getTableA1Params(row, &r), 0) << row;
        const std::uint32_t uwId = r.uwId; // a packed field: copied, never bound to a reference
        byWord[uwId].insert({r.modulation, r.codeRate});
        EXPECT_GT(r.burstLength, 0);
        EXPECT_GT(r.payloadLength, 0);
        char text[QUARN_UW_TEXT_SIZE];
        ASSERT_EQ(q.getIDirUWStr(r.uwId, text, QUARN_UW_TEXT_SIZE), 0);
        // The plus makes a plain int of the packed field, which the macro could not bind to a
        // reference. The text may be longer than the stated length but not shorter.
        EXPECT_GE(static_cast<int>(std::strlen(text)), +r.uwLength);
    }
    TIDirTableRow r{};
    EXPECT_NE(q.getTableA1Params(0, &r), 0);
    EXPECT_NE(q.getTableA1Params(50, &r), 0);
    char text[QUARN_UW_TEXT_SIZE];
    EXPECT_NE(q.getIDirUWStr(0xDEAD, text, QUARN_UW_TEXT_SIZE), 0);
    // Several modulations and code rates share each unique word.
    EXPECT_EQ(byWord.size(), 7u);
    // Each word must occur with all three modulation codes, so a unique word alone does not tell
    // the modulation.
    for (const auto& [uw, kinds] : byWord) {
        std::set<int> modulations;
        for (const auto& k : kinds)
            modulations.insert(k.first);
        EXPECT_EQ(modulations, (std::set<int>{0, 1, 3})) << uw;
        EXPECT_EQ(kinds.size(), 7u);
    }
}

TEST_F(SimDecoder, UniqueWordConversionRoundTrips) {
    startSimulator();
    const DecoderLibrary& q = quarn();
    struct Row {
        std::uint8_t modulation;
        const char* text;
    };
    const Row rows[] = {{1, "1ACFFC1D0123ABCD"}, {0, "1ACFFC1D"}, {1, "abcdef0123456789"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        std::uint8_t block[153] = {};
        std::memcpy(block, row.text, std::strlen(row.text));
        // This is the size of the text field, not the length of the text, which ends at the first
        // zero byte. The QPSK block further down leaves 0 here and converts as well.
        const std::int32_t all = 128;
        std::memcpy(block + 128, &all, 4);
        ASSERT_EQ(q.convertIdirUW(1, block, row.modulation), 0);
        std::uint32_t wordI = 0, wordQ = 0;
        std::memcpy(&wordI, block + 132, 4);
        std::memcpy(&wordQ, block + 136, 4);
        // Only the two words are carried over, so the text and length read from this block must
        // come from the conversion.
        std::uint8_t back[153] = {};
        std::memcpy(back + 132, &wordI, 4);
        std::memcpy(back + 136, &wordQ, 4);
        ASSERT_EQ(q.convertIdirUW(0, back, row.modulation), 0);
        std::int32_t length = 0;
        std::memcpy(&length, back + 128, 4);
        // The text comes back in capitals, so abcdef0123456789 is expected as ABCDEF0123456789.
        std::string upper = row.text;
        for (char& c : upper)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_EQ(std::string(reinterpret_cast<char*>(back), static_cast<std::size_t>(length)),
                  upper);
        // And the I/Q form survives text and back again.
        ASSERT_EQ(q.convertIdirUW(1, back, row.modulation), 0);
        EXPECT_EQ(std::memcmp(back + 132, &wordI, 4), 0);
        EXPECT_EQ(std::memcmp(back + 136, &wordQ, 4), 0);
    }
    // QPSK: the first symbol's bits are the top bits of I and Q.
    std::uint8_t block[153] = {};
    std::memcpy(block, "C0000000", 8); // 1100 ...: first symbol (1,1), then zeros
    ASSERT_EQ(q.convertIdirUW(1, block, 1), 0);
    std::uint32_t wordI = 0, wordQ = 0;
    std::memcpy(&wordI, block + 132, 4);
    std::memcpy(&wordQ, block + 136, 4);
    // Eight digits are 32 bits, or 16 QPSK symbols, which fill only half of each word. They stand
    // at the top end, so the first symbol sets bit 31.
    EXPECT_EQ(wordI, 0x80000000u);
    EXPECT_EQ(wordQ, 0x80000000u);
    // Text that is not hexadecimal, and empty text, are refused.
    std::memcpy(block, "12G4", 5);
    // The five bytes copied include the closing zero, so the text ends after 12G4 and the digits
    // left from before do not count.
    EXPECT_NE(q.convertIdirUW(1, block, 1), 0);
    std::memset(block, 0, 128);
    EXPECT_NE(q.convertIdirUW(1, block, 1), 0);
    EXPECT_NE(q.convertIdirUW(7, block, 1), 0);
}

TEST_F(SimDecoder, ATdmaPacketLengthFormula) {
    startSimulator();
    struct Row {
        // Codes, not amounts: d[0] picks the bytes (0, 1, 2 for 100, 170, 438), d[1] the code rate
        // (0, 2, 4 for 1/2, 3/4, 6/7), and d[2] the pilots of a group, two more than the code.
        // d[3] is the number of data symbols between groups, 0 for no pilots.
        std::uint8_t d[4];
        std::uint8_t modulation;
        // A begun group counts whole: 800 symbols at 30 a group give 26.7, so 27 groups of 2
        // pilots. The first row is then 2 * (32 + 800 + 54 + 8) = 1788.
        std::int32_t length;
    };
    // words = 2 * (32 + data + pilots + 8), data = ceil(ceil(bytes*8/rate) / bits)
    const Row rows[] = {
        {{0, 0, 0, 30}, 1, 2 * (32 + 800 + 27 * 2 + 8)}, // 100 bytes, 1/2, QPSK, pilots 2 every 30
        {{0, 0, 0, 0}, 1, 2 * (32 + 800 + 8)},           // no pilots
        {{2, 2, 1, 40},
         3,
         2 * (32 + 1558 + 39 * 3 + 8)}, // 438 bytes, 3/4, 8PSK: 4672 bits, 1558 symbols
        {{1, 4, 2, 30},
         5,
         2 * (32 + 397 + 14 * 4 + 8)}, // 170 bytes, 6/7, 16QAM: 1587 bits, 397 symbols
    };
    for (const Row& r : rows) {
        std::int32_t length = 0;
        ASSERT_EQ(quarn().calcCorrelatorPacketLength(&length, r.d, r.modulation), 0);
        EXPECT_EQ(length, r.length) << int(r.d[0]) << "," << int(r.d[1]) << "," << int(r.d[2]);
    }
    // 3 lies just above the packet size codes 0 to 2 used in the rows.
    const std::uint8_t bad[4] = {3, 0, 0, 30};
    std::int32_t length = 0;
    EXPECT_NE(quarn().calcCorrelatorPacketLength(&length, bad, 1), 0);
}

} // namespace

namespace {

// Leading digits do not make a number: 000ers must not be read as 0, nor 0.2x as 0.2. Each of the
// four bad lines gives its own warning and parsing goes on after it.
TEST(SimConfig, AValueThatIsNotANumberChangesNothing) {
    const auto c =
        ardyn::sim::parseSimConfig("[carrier.a]\nsymbol_rate_khz = 000ers\nrolloff = 0.2x\n"
                                   "burst_period_symbols = -5\n[board.0]\nslot = 300\n");
    ASSERT_EQ(c.carriers.size(), 1u);
    EXPECT_EQ(c.carriers[0].symbolRateKHz, 1000);
    EXPECT_EQ(c.carriers[0].rolloff, 0.35);
    EXPECT_EQ(c.boards[0].slot, -1);
    EXPECT_EQ(c.warnings.size(), 4u);
}

} // namespace

namespace {

// Burst periods and lengths: every burst carrier ends with a burst of at
// least one symbol inside its period; values that cannot give one are
// refused with a warning naming the key, and the default stays.
TEST(SimConfig, BurstPeriodsAndLengthsAlwaysLeaveABurst) {
    struct Row {
        const char* lines;
        // A length that is not given, or is longer than the period, becomes four fifths of the
        // period, rounded down: 7 gives 5, 100 gives 80. A period of 1 would give 0 and is
        // refused. The period of 2^40 needs 64 bits.
        std::int64_t period, length;
        std::size_t warnings;
    };
    const Row rows[] = {
        {"burst_period_symbols = 1\n", 2000, 1600, 1},
        {"burst_period_symbols = 2\n", 2, 1, 0},
        {"burst_period_symbols = 7\n", 7, 5, 0},
        {"burst_period_symbols = 4611686018427387904\n", 2000, 1600, 1}, // 2^62
        {"burst_period_symbols = 1099511627776\n", 1099511627776, 879609302220, 0},
        {"burst_period_symbols = 100\nburst_length_symbols = 100\n", 100, 100, 0},
        {"burst_period_symbols = 100\nburst_length_symbols = 101\n", 100, 80, 0},
        {"burst_length_symbols = 0\n", 2000, 1600, 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.lines);
        const auto c = ardyn::sim::parseSimConfig(std::string("[carrier.b]\nbursts = true\n") + r.lines);
        ASSERT_EQ(c.carriers.size(), 1u);
        EXPECT_EQ(c.carriers[0].burstPeriodSymbols, r.period);
        EXPECT_EQ(c.carriers[0].burstLengthSymbols, r.length);
        ASSERT_EQ(c.warnings.size(), r.warnings);
        if (r.warnings) {
            // Both keys end in _symbols, so one check serves the period and the length.
            EXPECT_NE(c.warnings[0].find("_symbols"), std::string::npos) << c.warnings[0];
        }
    }
}

// Numbers outside what the generator's arithmetic takes are refused like
// unreadable ones: not a number, infinite, or beyond the board's world.
TEST(SimConfig, NumbersOutsideTheirRangesAreRefused) {
    // One bad line at a time, with the other fields checked too, so a refused value must not
    // disturb its neighbours. The rolloff shows only in the count of warnings.
    for (const char* line : {"frequency_khz = inf", "frequency_khz = 1e300", "symbol_rate_khz = 2000333333333333",
                             "symbol_rate_khz = nan", "esn0_db = 1e6", "rolloff = 2"}) {
        SCOPED_TRACE(line);
        const auto c = ardyn::sim::parseSimConfig(std::string("[carrier.a]\n") + line + "\n");
        ASSERT_EQ(c.carriers.size(), 1u);
        EXPECT_EQ(c.carriers[0].frequencyKHz, 1000000);
        EXPECT_EQ(c.carriers[0].symbolRateKHz, 1000);
        EXPECT_EQ(c.carriers[0].esn0Db, 15);
        EXPECT_EQ(c.warnings.size(), 1u);
    }
    const auto b = ardyn::sim::parseSimConfig("[board.0]\nfpga_temperature_c = 1e30\n[simulator]\nreference_khz = -1\n");
    EXPECT_EQ(b.boards[0].fpgaTemperature, 46.0);
    EXPECT_EQ(b.warnings.size(), 2u);
}

TEST(SimDriverParameters, CountsAndSizesOutsideTheirRangesKeepTheDefaults) {
    using ardyn::sim::parseDriverParameters;
    // The two counts stand or fall together: 2 buffers a channel would do, but beside a refused
    // channel count it becomes 4 too. The product alone cannot decide, since -1 x -256 is 256 and
    // 65536 x 65536 wraps to 0 in 32 bits.
    struct Row {
        const char* text;
        int channels, perChannel;
    };
    const Row rows[] = {
        {"[Parameters]\nCHCount=8\nBuffersPerCH=8\n", 8, 8},
        {"[Parameters]\nCHCount=65536\nBuffersPerCH=65536\n", 16, 4},
        {"[Parameters]\nCHCount=2147483647\nBuffersPerCH=2\n", 16, 4},
        {"[Parameters]\nCHCount=-1\nBuffersPerCH=-256\n", 16, 4},
        {"[Parameters]\nCHCount=32\nBuffersPerCH=16\n", 16, 4}, // 512 buffers
        {"[Parameters]\nCHCount=x\n", 16, 4},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        const auto p = parseDriverParameters(r.text);
        EXPECT_EQ(p.channels, r.channels);
        EXPECT_EQ(p.perChannel, r.perChannel);
        // One size for each buffer of the board, also when the defaults took over: 16 x 4 = 64.
        EXPECT_EQ(p.sizes.size(), static_cast<std::size_t>(r.channels * r.perChannel));
    }
    const auto sized = parseDriverParameters(
        "[Parameters]\nCHCount=1\nBuffersPerCH=4\nCHBufferLENs=65536, 0,4294967295,x,9\n");
    // A bad entry gets the default of 1 MiB in its own place, so later ones do not move up. The 0,
    // the 4294967295 and the x are replaced, and the fifth entry, 9, has no buffer and is dropped.
    EXPECT_EQ(sized.sizes, (std::vector<std::uint32_t>{65536, 1u << 20, 1u << 20, 1u << 20}));
}

} // namespace
