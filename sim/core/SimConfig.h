#pragma once

// The simulator's configuration: the simulated boards, the signal scene, the
// injected faults and general settings. Read from the INI file named by
// ARDYN_SIM_CONFIG, else built in (docs/simulator.md describes both).

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ardyn::sim {

struct BoardConfig {
    int device = 0;              // device number
    int type = 30;               // 16, 18, 19, 28, 29, 30
    int converterType = 5;       // L-band converter type
    int decoder = 2;             // TDecVersion value: 0 M1, 1 M2, 2 M3, 3 E4, 4 M
    std::string serial = "1001"; // zero-terminated decimal text
    bool busy = false;           // opening fails
    int slot = -1;               // -1: a slot unique to this process
    std::string moduleVersion = "3.2.7";
    std::string converterSerial = "51001";
    std::string converterVersion = "3";
    double fpgaTemperature = 46.0; // degrees Celsius, drifts around this
    double decTemperature = 52.0;
    bool decOverheat = false;
    bool decPllLocks = true;
};

enum class BurstKind { Continuous, Bursts };

// Longest burst period or length a configuration may give (symbols): far
// beyond any real burst, and small enough that burst arithmetic in symbols
// and samples stays well inside 64 bits.
inline constexpr std::int64_t kMaxBurstSymbols = std::int64_t{1} << 40;

// The length of a burst whose configuration names only its period (at most
// kMaxBurstSymbols): four fifths of it, at least one symbol.
constexpr std::int64_t defaultBurstLength(std::int64_t periodSymbols) {
    return periodSymbols * 4 / 5 > 0 ? periodSymbols * 4 / 5 : 1;
}

struct CarrierConfig {
    std::string name;
    double frequencyKHz = 1000000;
    double symbolRateKHz = 1000;
    std::uint8_t modulation = 1; // TSignalType: 0 BPSK, 1 QPSK, 3 8PSK, 5 16QAM, 8 pi/2-BPSK
    double esn0Db = 15;
    double rolloff = 0.35;
    // What a locked channel's carrier tracking leaves of the carrier's
    // frequency error (Hz): its demodulated symbols turn by it.
    double residualHz = 0;
    // A locked channel's demodulated symbols this many dB from their usual
    // level (an RMS of kSymbolRms): a carrier the gain stages leave weak.
    double levelDb = 0;
    BurstKind kind = BurstKind::Continuous;
    std::int64_t burstPeriodSymbols = 0;
    std::int64_t burstLengthSymbols = 0;
    std::uint32_t uniqueWordI = 0;
    std::uint32_t uniqueWordQ = 0;
    // A-TDMA burst description (information length, speed, pilot size, pilot
    // period); when set, period and length follow the packet-length formula.
    std::optional<std::array<std::uint8_t, 4>> atdma;
    int dwCodeRate =
        1; // DirectWay code-rate index reported in the sync status: 0 1/3, 1 1/2, 2 2/3, 3 4/5
};

struct FaultConfig {
    std::string call; // operation name, e.g. "setPLL"
    std::int32_t status = -113;
    int nth = 0;         // 0: every call; n: only the n-th call
    int device = -1;     // -1: any device
    bool throws = false; // the call raises an exception instead of returning
};

// What the DMA buffers hold: the data the scene makes, or a counter pattern
// that lets a test prove a recording holds exactly what the board sent.
enum class Content { Signal, Counter };

// Counter content: byte j of DMA channel d's stream (counted since the board
// was opened) is byte j mod 8 of the 64-bit little-endian word
// (d << 56) | (j / 8).
std::uint64_t counterWord(int dma, std::uint64_t index);

struct SimConfig {
    double maxBuffersPerSecond = 0; // per DMA channel; 0: the rate of what the channel carries
    Content content = Content::Signal;
    std::uint64_t seed = 20261215;
    double referenceKHz = 1000000; // RF frequency at the IF band centre in IF input modes
    std::vector<BoardConfig> boards;
    std::vector<CarrierConfig> carriers;
    std::vector<FaultConfig> faults;
    std::vector<std::string> warnings; // lines of the file that were not understood
};

// The built-in configuration: three boards and the default scene.
SimConfig defaultSimConfig();
std::vector<BoardConfig> defaultBoards();
std::vector<CarrierConfig> defaultScene();

// Reads a configuration text. Sections that are present replace the built-in
// ones of their kind (any [board.*] replaces all boards, any [carrier.*] the
// whole scene); everything absent keeps its default.
SimConfig parseSimConfig(const std::string& text);

// The configuration of this process: ARDYN_SIM_CONFIG's file, else built in.
SimConfig loadSimConfig();

// Modulation names: "BPSK", "QPSK", "8PSK", "16QAM", "PI2BPSK", "OQPSK",
// "APSK16"..., or a TSignalType value. std::nullopt when unknown.
std::optional<std::uint8_t> modulationFromName(const std::string& name);

} // namespace ardyn::sim
