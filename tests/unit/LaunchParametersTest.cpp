#include "app/LaunchParameters.h"
#include "app/MessageRecorder.h"

#include "support/QtPrinters.h"
#include <gtest/gtest.h>

using namespace ardyn;

namespace {

const QString kModeNotSet = QStringLiteral("Invalid launch parameters: TDMA mode not set. (-m).");

struct Case {
    const char* tokens; // blank-separated, UTF-8
    std::int32_t devSN;
    std::int32_t devType;
    std::int32_t devIndex;
    std::int32_t connType;
    TmTDMA mode;
    const char* confFilename;
    bool demo;
    bool autoConnect; // after the windows exist
    const char* cmdConfFile;
    QStringList messages;
};

TEST(LaunchParameters, EveryRuleAsOneTable) {
    const Case cases[] = {
        // A serial number and a mode connect by serial number.
        {"-m tdma -sn 1234", 1234, -1, -1, 1, tmMCH, "", false, true, "", {}},
        // Type values match after conversion to lower case; type and index win over serial.
        {"-t E1 -d 0 -m idirect", -1, 28, 0, 2, tmIDirect, "", false, true, "", {}},
        {"-sn 7 -t e2 -d 3 -m atdma", 7, 29, 3, 2, tmATdma, "", false, true, "", {}},
        // Without -m the automatic start is off.
        {"-sn 1234", 1234, -1, -1, 0, tmUndefined, "", false, false, "", {kModeNotSet}},
        {"demo", -1, -1, -1, 0, tmUndefined, "", false, false, "", {kModeNotSet}},
        {"-m bogus -t e", -1, 18, -1, 0, tmUndefined, "", false, false, "", {kModeNotSet}},
        // Demo mode: the word anywhere, "ff255" or 255 as serial or index.
        {"demo -m tdma", -1, -1, -1, 0, tmMCH, "", true, true, "", {}},
        {"-m DEMO", -1, -1, -1, 0, tmUndefined, "", false, false, "", {kModeNotSet}},
        {"-sn ff255 -m tdma-sw", -1, -1, -1, 0, tmSkyWan, "", true, true, "", {}},
        {"-sn FF255 -m tdma-sw", -1, -1, -1, 0, tmSkyWan, "", true, true, "", {}},
        {"-sn 255 -m tdma-sw", 255, -1, -1, 1, tmSkyWan, "", true, true, "", {}},
        {"-d 255 -m tdma", -1, -1, 255, 0, tmMCH, "", true, true, "", {}},
        // A flag whose value is a flag is ignored; the value is examined on its own.
        {"-sn -c cfg.xml", -1, -1, -1, 0, tmUndefined, "cfg.xml", false, false, "", {}},
        {"-c -m tdma", -1, -1, -1, 0, tmMCH, "-m", false, false, "", {}},
        // A flag as the last token is ignored.
        {"-sn", -1, -1, -1, 0, tmUndefined, "", false, false, "", {}},
        {"-m tdma -c", -1, -1, -1, 0, tmMCH, "", false, false, "", {}},
        // Flags are case-sensitive.
        {"-SN 5 -m tdma", -1, -1, -1, 0, tmMCH, "", false, false, "", {}},
        // Values that are not numbers are reported and ignored.
        {"-sn abc -m tdma",
         -1,
         -1,
         -1,
         0,
         tmMCH,
         "",
         false,
         false,
         "",
         {QStringLiteral("Invalid launch parameters: serial must be numeric. (abc)")}},
        {"-d 1.5 -t e -m tdma",
         -1,
         18,
         -1,
         0,
         tmMCH,
         "",
         false,
         false,
         "",
         {QStringLiteral("Invalid launch parameters: device number must be numeric. (1.5)")}},
        // Cyrillic letters for the board type (upper case converted too).
        {"-t Е3 -d 1 -m ATDMA", -1, 30, 1, 2, tmATdma, "", false, true, "", {}},
        {"-t м1 -d 0 -m tdma-dw -c my.cfg.xml",
         -1,
         19,
         0,
         2,
         tmDirectWay,
         "my.cfg.xml",
         false,
         true,
         "my.cfg.xml",
         {}},
        {"-t м -d 0 -m tdma", -1, 16, 0, 2, tmMCH, "", false, true, "", {}},
        // An unknown type leaves the type unset.
        {"-t e4 -d 0 -m tdma", -1, -1, 0, 0, tmMCH, "", false, false, "", {}},
        // The configuration file goes along only with a named board.
        {"-sn 12 -m tdma -c a.xml", 12, -1, -1, 1, tmMCH, "a.xml", false, true, "a.xml", {}},
        {"demo -m tdma -c a.xml", -1, -1, -1, 0, tmMCH, "a.xml", true, true, "", {}},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.tokens);
        MessageRecorder box;
        TLaunchState launch;
        ParseLaunchParameters(
            QString::fromUtf8(c.tokens).split(QLatin1Char(' '), Qt::SkipEmptyParts), launch, box);
        ArmAutoConnect(launch);

        const TCmdLineParam& p = launch.CmdLineParam;
        EXPECT_EQ(p.DevSN, c.devSN);
        EXPECT_EQ(p.DevType, c.devType);
        EXPECT_EQ(p.DevIndex, c.devIndex);
        EXPECT_EQ(p.ConnType, c.connType);
        EXPECT_EQ(p.TdmaMode, c.mode);
        EXPECT_EQ(p.ConfFilename, QString::fromUtf8(c.confFilename));
        EXPECT_EQ(p.DevNum, 0);
        EXPECT_EQ(launch.DemoMode, c.demo);
        EXPECT_EQ(launch.AutoConnect, c.autoConnect);
        EXPECT_EQ(launch.CmdConfFile, QString::fromUtf8(c.cmdConfFile));
        EXPECT_EQ(box.texts(), c.messages);
        for (const auto& shown : box.shown()) {
            EXPECT_EQ(shown.kind, MsgKind::Error);
            EXPECT_EQ(shown.buttons, MsgButtons::Ok);
        }
    }
}

TEST(LaunchParameters, UnknownOptionsAndHelp) {
    struct OptionCase {
        const char* tokens;
        QStringList unknown;
        bool help;
    };
    const OptionCase cases[] = {
        {"-sn 1001 -m tdma", {}, false},
        {"-x -SN 5 -m tdma", {QStringLiteral("-x"), QStringLiteral("-SN")}, false},
        {"-c -odd.cfg.xml", {}, false},      // the configuration file's name
        {"-sn -c cfg.xml", {}, false},       // a flag is no unknown option
        {"-m tdma - --verbose", {QStringLiteral("--verbose")}, false},
        {"-sn 1 --help", {QStringLiteral("--help")}, true},
        {"-h", {QStringLiteral("-h")}, true},
        {"-sn 1001 -m tdma --remote", {}, false},
    };
    for (const OptionCase& c : cases) {
        SCOPED_TRACE(c.tokens);
        const QStringList tokens = QString::fromUtf8(c.tokens).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        EXPECT_EQ(unknownLaunchOptions(tokens), c.unknown);
        EXPECT_EQ(asksForLaunchHelp(tokens), c.help);
    }
    TLaunchState launch;
    MessageRecorder box;
    ParseLaunchParameters({QStringLiteral("-sn"), QStringLiteral("1001"), QStringLiteral("-m"), QStringLiteral("tdma"),
                           QStringLiteral("--remote")},
                          launch, box);
    EXPECT_TRUE(launch.RemoteControl);
    EXPECT_EQ(launch.CmdLineParam.DevSN, 1001);
    EXPECT_TRUE(box.shown().empty());
    for (const char* named : {"-sn", "-c", "-d", "-t", "-m", "--remote", "demo", "ARDYN_DATA_DIR", "ARDYN_SIM_CONFIG",
                              "ARDYN_REMOTE_SOCKET"})
        EXPECT_TRUE(launchHelpText().contains(QString::fromLatin1(named))) << named;
}

} // namespace
