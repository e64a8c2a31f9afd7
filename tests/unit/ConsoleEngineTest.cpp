/*
 * Checks the decisions made around choosing a board and keeping settings: reading a type from a
 * device name, picking a row of the board list, composing the window title, mapping modulations to
 * list positions, and reading and writing the settings file. The first four are plain lookups,
 * tested mostly through tables of inputs and results. The settings tests write small XML files
 * into a temporary folder, read them through the real reader, and in places write them back to see
 * what a second reading gives. Each test builds its own data, so their order does not matter.
 */
#include "app/AppContext.h"
#include "app/MessageRecorder.h"
#include "console_logic/BoardNames.h"
#include "console_logic/DeviceProbe.h"
#include "app/ModulationList.h"
#include "console_logic/ProgramSettings.h"

#include "support/QtPrinters.h"
#include "support/TempDir.h"
#include <QFile>
#include <gtest/gtest.h>

using namespace ardyn;

namespace {

TEST(DeviceProbe, TypeOfDeviceName) {
    // The result is not one numeric conversion of the marker: 0018 gives 18 as if decimal, whereas
    // 001e gives 30, its hexadecimal value. A new board therefore needs its own entry, and an
    // unlisted marker such as 0017 gives 0.
    const std::pair<const char*, int> rows[] = {
        {"ARDYN PCIe BBBB:0018 #1", 18}, // upper-case letters match
        {"ARDYN PCIe BbBb:001E #0", 30},
        {"pci 0016 board", 0},         // no "bbbb": not listed
        {"bbbb 0018 and 001e", 30},    // the later marker wins
        {"bbbb 001e and 0018", 30},    // in the order of the markers, not of the name
        {"bbbb:0019", 19},
        {"bbbb:001c", 28},
        {"bbbb:001D", 29},
        {"bbbb:0016", 16},
        {"bbbb:0017", 0},
        {"", 0},
    };
    for (const auto& [name, type] : rows)
        EXPECT_EQ(deviceTypeOfName(QString::fromLatin1(name)), type) << name;
}

// Fills only the two fields these cases set; the serial is kept as text and may be empty.
DevsParams row(std::uint8_t type, const char* serial) {
    DevsParams d;
    d.DevType = type;
    d.serialColumn = QString::fromLatin1(serial);
    return d;
}

TEST(DeviceProbe, AutomaticChoiceOfRow) {
    // Positions matter, because the expected results are indexes into this list: type 30 stands at
    // 0 and 2, and the demo row, type 255, at 4.
    const std::vector<DevsParams> rows = {row(30, "1001"), row(18, "1002"), row(30, "1005"), row(28, ""),
                                          row(255, "")};
    struct Case {
        const char* what;
        bool demo, autoConnect;
        int connType, devSN, devType, devIndex;
        bool useDefault;
        int defaultSerial;
        // Position in the list above, or -1 when no row is to be chosen.
        int chosen;
    };
    // Connection type 1 searches by serial, type 2 by board type and index. The index counts only
    // boards of that type, from 0: type 30 with index 1 skips the type 18 row and gives row 2.
    // Demo wins over a serial that exists (1001 gives 4, not 0). In the last case both serials are
    // in the list, yet neither automatic connection nor the default is enabled, so the result is
    // -1.
    const Case cases[] = {
        {"serial", false, true, 1, 1002, -1, -1, false, 0, 1},
        {"serial absent", false, true, 1, 4242, -1, -1, false, 0, -1},
        {"first board of type 30", false, true, 2, -1, 30, 0, false, 0, 0},
        {"second board of type 30", false, true, 2, -1, 30, 1, false, 0, 2},
        {"third board of type 30", false, true, 2, -1, 30, 2, false, 0, -1},
        {"type without board", false, true, 2, -1, 16, 0, false, 0, -1},
        {"demo row", true, true, 1, 1001, -1, -1, false, 0, 4},
        {"default board", false, false, 0, -1, -1, -1, true, 1005, 2},
        {"default board absent", false, false, 0, -1, -1, -1, true, 77, -1},
        {"launch parameters before the default", false, true, 1, 1001, -1, -1, true, 1005, 0},
        {"nothing automatic", false, false, 1, 1001, -1, -1, false, 1005, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(chooseRow(rows, c.demo, c.autoConnect, c.connType, c.devSN, c.devType, c.devIndex, c.useDefault,
                            c.defaultSerial),
                  c.chosen)
            << c.what;
}

TEST(BoardNames, MainWindowTitle) {
    MessageRecorder box;
    AppContext ctx(box);
    struct Case {
        int language;
        std::uint8_t type;
        TmTDMA mode;
        bool demo;
        const char* title;
    };
    // The version is part of each expected title, so a change of version means changing every row.
    // Type 99 has no board name and leaves the title starting with a blank, and the demo title
    // leaves out the mode.
    const Case cases[] = {
        {0, 30, tmMCH, false, "АРДИН-Е3 TDMA-MCH  v1.39"},
        {1, 30, tmMCH, false, "ARDYN-E3 TDMA-MCH  v1.39"},
        {1, 18, tmDirectWay, false, "ARDYN-E TDMA-DW (CLASS B)  v1.39"},
        {0, 28, tmSkyWan, false, "АРДИН-Е1 TDMA-SW  v1.39"},
        {1, 29, tmIDirect, false, "ARDYN-E2 VSAT iDirect  v1.39"},
        {1, 19, tmATdma, false, "ARDYN-M1 A-TDMA  v1.39"},
        {0, 16, tmMCH, false, "АРДИН-М TDMA-MCH  v1.39"},
        {1, 255, tmMCH, true, " Demo  v1.39"},
        {1, 99, tmMCH, false, " TDMA-MCH  v1.39"},
    };
    for (const Case& c : cases) {
        // One context serves all rows, so the language has to be set before each title is
        // composed.
        ctx.UiLanguage = static_cast<std::uint8_t>(c.language);
        EXPECT_EQ(mainWindowTitle(ctx.Strings, c.type, c.mode, c.demo), QString::fromUtf8(c.title));
    }
}

TEST(ModulationList, MappingsBothWays) {
    // The first argument selects between two lists of different length, four entries for true and
    // five for false; each position must survive the trip to a modulation and back.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(indexOfModulation(true, modulationOfIndex(true, i)), i);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(indexOfModulation(false, modulationOfIndex(false, i)), i);
    // The same modulation sits at position 3 in one list and 1 in the other, so a position means
    // nothing without the list it belongs to.
    EXPECT_EQ(modulationOfIndex(true, 3), stPI2BPSK);
    EXPECT_EQ(modulationOfIndex(false, 1), stPI2BPSK);
    // Positions past the end or below zero fall back to stQPSK, so a list with nothing selected
    // (-1) still yields a modulation.
    EXPECT_EQ(modulationOfIndex(false, 5), stQPSK);
    EXPECT_EQ(modulationOfIndex(true, -1), stQPSK);
    // The reverse lookup has no such fallback: a modulation that the chosen list does not offer
    // gives -1.
    EXPECT_EQ(indexOfModulation(true, stBPSK), -1);
    EXPECT_EQ(indexOfModulation(false, stQAM64), -1);
}

TEST(ProgramSettings, DefaultsAndModeTexts) {
    test::TempDir dir;
    // A file that does not exist is no error; the reader returns the defaults.
    const TProgramSettings missing = readProgramSettings(dir.file(QStringLiteral("none.xml")));
    EXPECT_FALSE(missing.UseDefaultDev);
    EXPECT_EQ(missing.DefaultTdmaMode, tmMCH);
    EXPECT_EQ(missing.Port, 30000);
    EXPECT_EQ(missing.IPAddress, QStringLiteral("127.0.0.1"));
    EXPECT_TRUE(missing.ShowClkWarnings);

    // Any other mode text reads as MCH and is written back as "TDMA".
    dir.write(QStringLiteral("Config.xml"),
              "<?xml version=\"1.0\"?><ARDYN><DefaultParameters><UseDefault>True</UseDefault>"
              "<SerialNumber>1002</SerialNumber><TDMAMode>TDMA-XX</TDMAMode></DefaultParameters>"
              "<Options><Language>0</Language></Options></ARDYN>");
    // Not const, because the same settings are changed and written again at the end of this test.
    TProgramSettings s = readProgramSettings(dir.file(QStringLiteral("Config.xml")));
    EXPECT_TRUE(s.UseDefaultDev);
    EXPECT_EQ(s.DefaultDevSerial, 1002);
    EXPECT_EQ(s.DefaultTdmaMode, tmMCH);
    EXPECT_EQ(s.Language, 0);
    writeProgramSettings(dir.file(QStringLiteral("Config.xml")), s);
    EXPECT_TRUE(dir.read(QStringLiteral("Config.xml")).contains("<TDMAMode>TDMA</TDMAMode>"));

    // A language other than 0 and 1 reads as the user's default language, as
    // other keys read back within their range.
    const std::uint8_t userDefault = defaultProgramSettings().Language;
    // "256" and "-1" matter because the language is held in 8 bits: cut down first, 256 would
    // become 0 and pass as valid. The range has to be judged on the full number.
    for (const char* language : {"2", "7", "-1", "256"}) {
        dir.write(QStringLiteral("Config.xml"),
                  QByteArray("<?xml version=\"1.0\"?><ARDYN><Options><Language>") + language +
                      "</Language></Options></ARDYN>");
        EXPECT_EQ(readProgramSettings(dir.file(QStringLiteral("Config.xml"))).Language, userDefault) << language;
    }
    dir.write(QStringLiteral("Config.xml"),
              "<?xml version=\"1.0\"?><ARDYN><Options><Language>1</Language></Options></ARDYN>");
    EXPECT_EQ(readProgramSettings(dir.file(QStringLiteral("Config.xml"))).Language, 1);

    // Every mode text round trips.
    for (int m = tmMCH; m <= tmATdma; ++m)
        EXPECT_EQ(tdmaModeOfSettingText(settingTextOfTdmaMode(static_cast<TmTDMA>(m))), m);
    // The stored spelling is pinned letter by letter, since existing settings files carry it and
    // must still be recognised.
    EXPECT_EQ(settingTextOfTdmaMode(tmIDirect), QStringLiteral("TDMA-IDERECT"));

    // Without a serial the default board is not used.
    s.DefaultDevSerial = 0;
    // These settings still have the default board switched on from the first file, so the false
    // below comes from the serial 0 alone.
    writeProgramSettings(dir.file(QStringLiteral("Config.xml")), s);
    EXPECT_FALSE(readProgramSettings(dir.file(QStringLiteral("Config.xml"))).UseDefaultDev);
}

// The recording queue's depth: the default when absent, kept within its
// range when the file asks for less or more, written back.
TEST(ProgramSettings, PortsAndTimeOutsOutsideTheirRangesReadAsTheirDefaults) {
    test::TempDir dir;
    dir.write(QStringLiteral("Config.xml"),
              "<?xml version=\"1.0\"?><ARDYN><Network><Port>65535</Port><ConnectionTimeout>0</ConnectionTimeout></Network>"
              "<CounterSync><ClientPort>70000</ClientPort></CounterSync></ARDYN>");
    const TProgramSettings s = readProgramSettings(dir.file(QStringLiteral("Config.xml")));
    // Out-of-range values here are replaced, not moved to the nearest limit: port 65535 reads as
    // 30000 and a timeout of 0 as 3. The client port 70000 would not fit in 16 bits.
    EXPECT_EQ(s.Port, 30000);
    EXPECT_EQ(s.ConnectionTimeout, 3);
    EXPECT_EQ(s.SyncClientPort, defaultProgramSettings().SyncClientPort);
}

TEST(ProgramSettings, RecordingQueueDepth) {
    test::TempDir dir;
    EXPECT_EQ(readProgramSettings(dir.file(QStringLiteral("none.xml"))).RecordQueueMiB, 128);
    // Unlike ports and timeouts, the depth is moved to the nearer limit: "1" and "-5" give the
    // minimum, "100000" the maximum, and 512 stays as it is.
    for (const auto& [text, expected] : {std::pair{"512", 512}, {"1", kMinRecordQueueMiB},
                                         {"100000", kMaxRecordQueueMiB}, {"-5", kMinRecordQueueMiB}}) {
        dir.write(QStringLiteral("Config.xml"), QByteArray("<?xml version=\"1.0\"?><ARDYN><Recording><QueueMiB>") +
                                                     text + "</QueueMiB></Recording></ARDYN>");
        TProgramSettings s = readProgramSettings(dir.file(QStringLiteral("Config.xml")));
        EXPECT_EQ(s.RecordQueueMiB, expected) << text;
        // Writing back the adjusted value and reading it again must change nothing more.
        writeProgramSettings(dir.file(QStringLiteral("Config.xml")), s);
        EXPECT_EQ(readProgramSettings(dir.file(QStringLiteral("Config.xml"))).RecordQueueMiB, expected) << text;
    }
}

} // namespace
