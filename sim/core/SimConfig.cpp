/*
 * Builds the simulator's configuration from built-in defaults and an optional INI text.
 * loadSimConfig() finds the text through the environment, and parseSimConfig() walks its entries
 * once, creating a board, carrier or fault when its section name first appears and applying each
 * entry to it. A refused entry adds a warning and the walk goes on. Boards and carriers from the
 * text replace the default lists as a whole. Burst timings are completed and devices renumbered
 * only after the walk, because both depend on entries that may come in any order.
 */
#include "SimConfig.h"

#include "platform/IniFile.h"

#include <algorithm>
#include <cmath>
#include <cctype>
#include <charconv>
#include <cstdlib>

namespace ardyn::sim {

namespace {

std::string lower(std::string s) {
    // The lambda takes unsigned char because tolower() is undefined for negative values other than
    // EOF, which plain char can produce for bytes above 127.
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

std::string trim(const std::string& s) {
    // Double quotes are stripped together with the blanks, in any mixture, so a quoted number
    // still parses as a number.
    const auto b = s.find_first_not_of(" \t\"");
    if (b == std::string::npos)
        return {};
    const auto e = s.find_last_not_of(" \t\"");
    return s.substr(b, e - b + 1);
}

// Reads a whole text as a number; out changes only when the text is one.
template <typename T> bool parseNumber(const std::string& text, T& out, int base = 10) {
    const std::string t = trim(text);
    const char* first = t.data();
    const char* last = first + t.size();
    // from_chars() accepts a minus sign but no plus, so a leading plus is skipped by hand. A lone
    // "+" then leaves nothing to read and is refused below.
    if (first != last && *first == '+')
        ++first;
    T value{};
    std::from_chars_result r;
    if constexpr (std::is_floating_point_v<T>)
        r = std::from_chars(first, last, value);
    else
        r = std::from_chars(first, last, value, base);
    // Requiring r.ptr to reach the end refuses values with a tail, such as "12abc", and out keeps
    // what the caller put there. Callers rely on that to hold a default.
    if (first == last || r.ec != std::errc() || r.ptr != last)
        return false;
    out = value;
    return true;
}

bool parseBool(const std::string& text, bool& out) {
    const std::string t = lower(trim(text));
    if (t == "1" || t == "true" || t == "yes" || t == "on") {
        out = true;
        return true;
    }
    if (t == "0" || t == "false" || t == "no" || t == "off") {
        out = false;
        return true;
    }
    return false;
}

std::optional<int> decoderFromName(const std::string& name) {
    const std::string t = lower(trim(name));
    if (t == "m1")
        return 0;
    if (t == "m2")
        return 1;
    if (t == "m3")
        return 2;
    if (t == "e4")
        return 3;
    if (t == "m")
        return 4;
    int v = 0;
    // Plain numbers work as well as names, and 5 can be given only as a number.
    if (parseNumber(t, v) && v >= 0 && v <= 5)
        return v;
    return std::nullopt;
}

// "[kind.name]": kind and name; name is empty for "[kind]".
std::pair<std::string, std::string> splitSection(const std::string& section) {
    // Only the first dot separates: "Board.A.b" gives kind "board" and name "A.b". The name keeps
    // its case, so "A" and "a" are two different boards.
    const auto dot = section.find('.');
    if (dot == std::string::npos)
        return {lower(section), {}};
    return {lower(section.substr(0, dot)), section.substr(dot + 1)};
}

// A finite number within [low, high].
bool parseInRange(const std::string& text, double& out, double low, double high) {
    double v = 0;
    // from_chars() also reads "inf" and "nan". A NaN would pass both range comparisons, since each
    // is false for it, hence the isfinite() test.
    if (!parseNumber(text, v) || !std::isfinite(v) || v < low || v > high)
        return false;
    out = v;
    return true;
}

// Frequencies up to 100 GHz, symbol rates up to 1 GHz (kHz): far beyond any
// board, and small enough for the generator's arithmetic.
constexpr double kMaxFrequencyKHz = 1e8;
constexpr double kMaxSymbolRateKHz = 1e6;

} // namespace

std::uint64_t counterWord(int dma, std::uint64_t index) {
    // The channel number fills the top byte and the index the lower 56 bits, so channel 3, index 5
    // gives 0x0300000000000005. The index wraps within its own bits and cannot disturb the
    // channel.
    return (static_cast<std::uint64_t>(dma & 0xFF) << 56) | (index & 0x00FFFFFFFFFFFFFFull);
}

std::optional<std::uint8_t> modulationFromName(const std::string& name) {
    std::string t = lower(trim(name));
    // An "st" prefix is dropped before the lookup, so "stQPSK" and "qpsk" both give 1.
    if (t.rfind("st", 0) == 0)
        t = t.substr(2);
    static const std::pair<const char*, std::uint8_t> names[] = {
        {"bpsk", 0},      {"qpsk", 1},    {"oqpsk", 2},   {"8psk", 3},    {"qam8", 4},
        {"qam16", 5},     {"16qam", 5},   {"qam32", 6},   {"qam64", 7},   {"pi2bpsk", 8},
        {"pi/2-bpsk", 8}, {"pi4qpsk", 9}, {"apsk16", 14}, {"apsk32", 15},
    };
    for (const auto& [n, v] : names) {
        if (t == n)
            return v;
    }
    int v = 0;
    // Codes that have no name in the table, such as 10, can still be chosen by number, up to 21.
    if (parseNumber(t, v) && v >= 0 && v < 22)
        return static_cast<std::uint8_t>(v);
    return std::nullopt;
}

std::vector<BoardConfig> defaultBoards() {
    // Designated initializers have to follow the order in which BoardConfig declares its fields,
    // so reordering the struct means reordering these entries too.
    return {
        {.device = 0, .type = 30, .converterType = 5, .decoder = 2 /* M3 */, .serial = "1001",
         .moduleVersion = "3.2.7", .converterSerial = "51001", .converterVersion = "5"},
        {.device = 1, .type = 18, .converterType = 2, .decoder = 1 /* M2 */, .serial = "1002",
         .moduleVersion = "2.4.1", .converterSerial = "N/A", .converterVersion = "0", .fpgaTemperature = 49.0},
        {.device = 2, .type = 28, .converterType = 4, .decoder = 2, .serial = "1003", .busy = true,
         .moduleVersion = "2.9.0", .converterSerial = "41003", .converterVersion = "4"},
    };
}

std::vector<CarrierConfig> defaultScene() {
    // The frequencies run from 981 to 1026 MHz, within the 36 MHz on either side of a 1000 MHz
    // centre that even the narrower front-end filter passes. The A-TDMA carrier has no period or
    // length here because Carrier derives them from its four bytes.
    return {
        {.name = "qpsk-continuous", .frequencyKHz = 1005000, .symbolRateKHz = 2000, .modulation = 1, .esn0Db = 14},
        {.name = "qpsk-bursts", .frequencyKHz = 990000, .symbolRateKHz = 1000, .modulation = 1, .esn0Db = 12,
         .kind = BurstKind::Bursts, .burstPeriodSymbols = 2000, .burstLengthSymbols = 1600,
         .uniqueWordI = 0x1ACFFC1D, .uniqueWordQ = 0x1ACFFC1D},
        {.name = "8psk-continuous", .frequencyKHz = 1018000, .symbolRateKHz = 5000, .modulation = 3, .esn0Db = 18},
        {.name = "atdma-bursts", .frequencyKHz = 981000, .symbolRateKHz = 500, .modulation = 1, .esn0Db = 13,
         .kind = BurstKind::Bursts, .uniqueWordI = 0xE5A3C6F0, .uniqueWordQ = 0x3F0A9B27,
         .atdma = std::array<std::uint8_t, 4>{0, 0, 0, 30}},
        {.name = "16qam-continuous", .frequencyKHz = 1026000, .symbolRateKHz = 300, .modulation = 5, .esn0Db = 22},
    };
}

SimConfig defaultSimConfig() {
    SimConfig c;
    c.boards = defaultBoards();
    c.carriers = defaultScene();
    return c;
}

SimConfig parseSimConfig(const std::string& text) {
    SimConfig c = defaultSimConfig();
    const auto doc = IniDocument::parse(text);
    if (!doc) {
        c.warnings.push_back("the configuration is not an INI text");
        return c;
    }
    // Only the first bad line is reported, and the entries that were read are still applied.
    if (doc->firstErrorLine() > 0)
        c.warnings.push_back("line " + std::to_string(doc->firstErrorLine()) +
                             " is not understood");

    // Boards and carriers gather in lists of their own so they do not mix with the default ones
    // already in c. The name lists run parallel to them: boardNames[i] belongs to boards[i], so
    // both must grow together.
    std::vector<BoardConfig> boards;
    std::vector<CarrierConfig> carriers;
    std::vector<std::string> boardNames, carrierNames, faultNames;

    const auto warn = [&](const IniDocument::Entry& e) {
        c.warnings.push_back("[" + e.section + "] " + e.key + " = " + e.value);
    };

    for (const auto& e : doc->entries()) {
        const auto [kind, name] = splitSection(e.section);
        const std::string key = lower(e.key);
        // Unknown keys, unknown sections and refused values all clear this flag and end in the one
        // warning at the bottom of the loop.
        bool ok = true;
        if (kind == "simulator") {
            if (key == "max_buffers_per_second") {
                double rate = 0;
                ok = parseInRange(e.value, rate, 0, 100000); // 0: no cap
                if (ok)
                    c.maxBuffersPerSecond = rate;
            } else if (key == "seed")
                ok = parseNumber(e.value, c.seed);
            else if (key == "content") {
                const std::string v = lower(trim(e.value));
                ok = v == "signal" || v == "counter";
                if (ok)
                    c.content = v == "counter" ? Content::Counter : Content::Signal;
            } else if (key == "reference_khz")
                ok = parseInRange(e.value, c.referenceKHz, 0, kMaxFrequencyKHz);
            else
                ok = false;
        } else if (kind == "board") {
            // The board is created before its key is examined, so a section holding nothing but
            // unknown keys still adds a board and thereby displaces the default ones.
            auto it = std::find(boardNames.begin(), boardNames.end(), name);
            if (it == boardNames.end()) {
                boardNames.push_back(name);
                boards.emplace_back();
                int device = static_cast<int>(boards.size()) - 1;
                // A numeric section name overrides the position: "[board.3]" starts as device 3,
                // while "[board.left]" fails to parse and keeps its place in the list.
                parseNumber(name, device);
                boards.back().device = device;
                // push_back() may have moved the names, which invalidates the old iterator, so it
                // is taken anew. The reference to the board is likewise fetched afresh for each
                // entry.
                it = boardNames.end() - 1;
            }
            BoardConfig& b = boards[static_cast<std::size_t>(it - boardNames.begin())];
            if (key == "type")
                ok = parseNumber(e.value, b.type);
            else if (key == "converter_type")
                ok = parseNumber(e.value, b.converterType);
            else if (key == "decoder") {
                const auto d = decoderFromName(e.value);
                ok = d.has_value();
                if (ok)
                    b.decoder = *d;
            } else if (key == "serial")
                b.serial = trim(e.value);
            else if (key == "busy")
                ok = parseBool(e.value, b.busy);
            else if (key == "slot") {
                int slot = -1;
                ok = parseNumber(e.value, slot) && slot >= 0 && slot <= 255;
                if (ok)
                    b.slot = slot;
            } else if (key == "module_version")
                b.moduleVersion = trim(e.value);
            else if (key == "converter_serial")
                b.converterSerial = trim(e.value);
            else if (key == "converter_version")
                b.converterVersion = trim(e.value);
            else if (key == "fpga_temperature_c")
                ok = parseInRange(e.value, b.fpgaTemperature, -100, 300);
            else if (key == "dec_temperature_c")
                ok = parseInRange(e.value, b.decTemperature, -100, 300);
            else if (key == "dec_overheat")
                ok = parseBool(e.value, b.decOverheat);
            else if (key == "dec_pll_locks")
                ok = parseBool(e.value, b.decPllLocks);
            else
                ok = false;
        } else if (kind == "carrier") {
            auto it = std::find(carrierNames.begin(), carrierNames.end(), name);
            if (it == carrierNames.end()) {
                carrierNames.push_back(name);
                carriers.emplace_back();
                carriers.back().name = name;
                it = carrierNames.end() - 1;
            }
            CarrierConfig& k = carriers[static_cast<std::size_t>(it - carrierNames.begin())];
            if (key == "frequency_khz")
                ok = parseInRange(e.value, k.frequencyKHz, 0, kMaxFrequencyKHz);
            else if (key == "symbol_rate_khz") {
                double rate = 0;
                // The range check lets its lower bound through, so zero is refused separately;
                // lockedCarrier() divides by this rate.
                ok = parseInRange(e.value, rate, 0, kMaxSymbolRateKHz) && rate > 0;
                if (ok)
                    k.symbolRateKHz = rate;
            } else if (key == "modulation") {
                const auto m = modulationFromName(e.value);
                ok = m.has_value();
                if (ok)
                    k.modulation = *m;
            } else if (key == "esn0_db")
                ok = parseInRange(e.value, k.esn0Db, -100, 100);
            else if (key == "residual_hz")
                ok = parseInRange(e.value, k.residualHz, -1e6, 1e6);
            else if (key == "level_db")
                ok = parseInRange(e.value, k.levelDb, -90, 6);
            else if (key == "rolloff") {
                double rolloff = 0;
                // A NaN needs no test of its own here, because it fails the first comparison.
                ok = parseNumber(e.value, rolloff) && rolloff > 0 && rolloff <= 1;
                if (ok)
                    k.rolloff = rolloff;
            } else if (key == "bursts") {
                bool bursts = false;
                // The order of entries matters: atdma switches bursts on, and a later "bursts =
                // no" makes the carrier continuous again although its atdma bytes remain.
                ok = parseBool(e.value, bursts);
                k.kind = bursts ? BurstKind::Bursts : BurstKind::Continuous;
            } else if (key == "burst_period_symbols" || key == "burst_length_symbols") {
                // A burst needs room for at least one symbol of its own and one of silence.
                std::int64_t symbols = 0;
                ok = parseNumber(e.value, symbols) && symbols > 0 && symbols <= kMaxBurstSymbols &&
                     (key != "burst_period_symbols" || symbols >= 2);
                if (ok)
                    (key == "burst_period_symbols" ? k.burstPeriodSymbols : k.burstLengthSymbols) =
                        symbols;
            } else if (key == "unique_word" || key == "unique_word_i") {
                // The digits are hexadecimal without a prefix: "1ACFFC1D" is read, while
                // "0x1ACFFC1D" stops at the x and is refused. To give Q a word of its own next to
                // unique_word, unique_word_q has to come after it.
                ok = parseNumber(e.value, k.uniqueWordI, 16);
                if (key == "unique_word")
                    k.uniqueWordQ = k.uniqueWordI;
            } else if (key == "unique_word_q")
                ok = parseNumber(e.value, k.uniqueWordQ, 16);
            else if (key == "atdma") {
                // The four bytes are collected here and copied to the carrier only when all of
                // them parse, so a short list such as "0,0,0" changes nothing. Anything after a
                // fourth comma is ignored.
                std::array<std::uint8_t, 4> d{};
                std::string rest = e.value;
                for (int i = 0; i < 4 && ok; ++i) {
                    const auto comma = rest.find(',');
                    const std::string part =
                        comma == std::string::npos ? rest : rest.substr(0, comma);
                    unsigned v = 0;
                    ok = parseNumber(part, v) && v <= 255;
                    d[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v);
                    rest = comma == std::string::npos ? std::string() : rest.substr(comma + 1);
                    if (i < 3 && comma == std::string::npos)
                        ok = false;
                }
                if (ok) {
                    k.atdma = d;
                    k.kind = BurstKind::Bursts;
                }
            } else if (key == "dw_code_rate") {
                int rate = -1;
                ok = parseNumber(e.value, rate) && rate >= 0 && rate <= 3;
                if (ok)
                    k.dwCodeRate = rate;
            } else
                ok = false;
        } else if (kind == "fault") {
            // faultNames indexes c.faults directly, without a separate list as for boards, so
            // c.faults has to be empty when the walk begins.
            auto it = std::find(faultNames.begin(), faultNames.end(), name);
            if (it == faultNames.end()) {
                faultNames.push_back(name);
                c.faults.emplace_back();
                it = faultNames.end() - 1;
            }
            FaultConfig& f = c.faults[static_cast<std::size_t>(it - faultNames.begin())];
            if (key == "call")
                f.call = trim(e.value);
            else if (key == "status")
                ok = parseNumber(e.value, f.status);
            else if (key == "nth") {
                int nth = -1;
                ok = parseNumber(e.value, nth) && nth >= 0;
                if (ok)
                    f.nth = nth;
            } else if (key == "device")
                ok = parseNumber(e.value, f.device);
            else if (key == "throw")
                ok = parseBool(e.value, f.throws);
            else
                ok = false;
        } else {
            // Entries of an unknown section are not skipped as a group; each gets its own warning.
            ok = false;
        }
        if (!ok)
            warn(e);
    }
    // A text that sets only faults or simulator options keeps the default boards and carriers.
    if (!boards.empty())
        c.boards = std::move(boards);
    if (!carriers.empty())
        c.carriers = std::move(carriers);
    // A burst carrier without a period or length bursts every 2000 symbols;
    // without a length, its bursts take four fifths of the period.
    for (auto& k : c.carriers) {
        // A-TDMA carriers are left alone, since Carrier takes their timing from the descriptor
        // bytes.
        if (k.kind == BurstKind::Bursts && !k.atdma) {
            if (k.burstPeriodSymbols <= 0)
                k.burstPeriodSymbols = 2000;
            // Length and period can be compared only now, as their keys may come in either order.
            // A length above the period counts as missing: with period 500 and length 1600, it is
            // derived again from 500.
            if (k.burstLengthSymbols <= 0 || k.burstLengthSymbols > k.burstPeriodSymbols)
                k.burstLengthSymbols = defaultBurstLength(k.burstPeriodSymbols);
        }
    }
    // Device numbers are the enumeration indexes: the boards in section order
    // of their numbers, counted from 0.
    std::stable_sort(
        c.boards.begin(), c.boards.end(),
        [](const BoardConfig& a, const BoardConfig& b) { return a.device < b.device; });
    // Gaps close up, so boards numbered 4 and 9 become devices 0 and 1. Boards with equal numbers
    // keep their order in the text because the sort is stable.
    for (std::size_t i = 0; i < c.boards.size(); ++i)
        c.boards[i].device = static_cast<int>(i);
    return c;
}

SimConfig loadSimConfig() {
    const char* path = std::getenv("ARDYN_SIM_CONFIG");
    // An unset or empty variable means the defaults without a warning, whereas a path that cannot
    // be opened gives the defaults with one.
    if (!path || !*path)
        return defaultSimConfig();
    std::string text;
    if (FILE* f = std::fopen(path, "rb")) {
        char buf[65536];
        std::size_t n = 0;
        // Reading stops once about 4 MiB are held, which bounds the memory a wrong path can take;
        // the part read so far is still parsed.
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0 && text.size() < (4u << 20))
            text.append(buf, n);
        std::fclose(f);
    } else {
        SimConfig c = defaultSimConfig();
        c.warnings.push_back(std::string("cannot read ") + path);
        return c;
    }
    return parseSimConfig(text);
}

} // namespace ardyn::sim
