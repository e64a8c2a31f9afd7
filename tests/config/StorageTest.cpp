// Configuration and unique-word files of the opened board.

#include "device/DeviceFixture.h"
#include "support/QtPrinters.h"

#include <QFile>
#include <QFileInfo>

using namespace ardyn;
using namespace ardyn::test;

namespace {

// Checks that board, channel, decoder and window settings survive being saved to and loaded from
// configuration and unique-word files, across the operating modes. A typical test opens a board in
// some mode, changes values through hw(), dec() and windows, saves through store, reopens and
// loads, then compares. The file is shared between modes that understand different keys, so
// several tests switch modes between a save and a load to see what is kept, limited or replaced by
// a default. Config0.xml is special: opening the board reads it without a call to LoadConfig.
class Storage : public DeviceFixture {
protected:
    void reopen(std::uint8_t device, std::uint8_t type, TmTDMA mode, TiDirMode id = idirEvo,
                TSWMode sw = swStd) {
        // The previous session is dropped before the board is opened again, so the values compared
        // afterwards come from a file or from the defaults.
        opening.reset();
        store.reset();
        ASSERT_EQ(open(device, type, mode, id, sw), BoardOpenResult::Opened)
            << box.texts().join('|').toStdString();
    }
    QString file(const char* name) const { return dir.file(QString::fromLatin1(name)); }
};

TEST_F(Storage, ConfigurationRoundTripsInEveryMode) {
    struct Row {
        const char* what;
        std::uint8_t device, type;
        TmTDMA mode;
        TiDirMode id;
        TSWMode sw;
    };
    const Row rows[] = {
        {"MCH on type 30", 0, 30, tmMCH, idirEvo, swStd},
        {"MCH on type 18", 1, 18, tmMCH, idirEvo, swStd},
        {"SkyWAN 7000", 0, 30, tmSkyWan, idirEvo, sw7000},
        {"DirectWay", 0, 30, tmDirectWay, idirEvo, swStd},
        {"iDirect Infinity", 0, 30, tmIDirect, idirInfin, swStd},
        {"A-TDMA", 0, 30, tmATdma, idirEvo, swStd},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        reopen(r.device, r.type, r.mode, r.id, r.sw);
        // The sub-modes are set explicitly before the save because they are stored settings too;
        // the checks after loading expect them back.
        ctx->dev.CurrentIDirMode = r.id;
        ctx->dev.CurrentSWMode = r.sw;
        TArdynHWClass& a = hw();
        a.CentralFreq = 1010000;
        // 1005000.125 is exact in binary but 0.005 is not, and both are compared with EXPECT_EQ.
        // The text in the file therefore needs enough digits to give back the very same double.
        a.CarrFreq[1] = 1005000.125;
        a.ClockFreq[1] = 2000;
        a.TuneStep[1] = 0.005;
        a.RecordEnabled[1] = true;
        a.RegARU2Arr[1] = {1, 3, 2, 1.5};
        a.RecFormat[0] = 2;
        a.LibtarvoChannel[0] = 7;
        a.ModKind[1] = st8PSK;
        // All parameter groups are filled whatever the mode is. The file then shows which of them
        // the current mode stores, and the others must come back at their defaults.
        TChannelParam& p = a.ChannelParam[1];
        p.UWord.IWord[0] = 0xF10E6FB5;
        p.UWord.PacketLength = 300;
        p.Speed = 1;
        p.dt = 0.5;
        p.ATdma = {2, 3, 1, 40, 700, 1788};
        p.SW7000 = {24, 3, 2, 2};
        std::memcpy(p.iDir.uw, "ABCDEF", 6);
        p.iDir.uwLength = 6;
        p.iDir.infinityMode = 3;
        dec().Scr = 0xBEEF;
        windows.RecFileName = QStringLiteral("запись.bin");
        windows.ViewBand = 40;
        store->SaveConfig(file("round.cfg.xml"));

        reopen(r.device, r.type, r.mode, r.id, r.sw);
        store->LoadConfig(file("round.cfg.xml"));
        const TArdynHWClass& b = hw();
        EXPECT_EQ(ctx->dev.CurrentIDirMode, r.id);
        EXPECT_EQ(ctx->dev.CurrentSWMode, r.sw);
        EXPECT_EQ(b.CentralFreq, 1010000);
        EXPECT_EQ(b.CarrFreq[1], 1005000.125);
        EXPECT_EQ(b.TuneStep[1], 0.005);
        EXPECT_TRUE(b.RecordEnabled[1]);
        EXPECT_EQ(b.RegARU2Arr[1].Kind, r.mode == tmDirectWay ? 1 : (r.mode == tmIDirect ? 1 : 1));
        EXPECT_EQ(b.RegARU2Arr[1].T_lo, 2);
        EXPECT_EQ(b.RegARU2Arr[1].ARUCoef, 1.5);
        EXPECT_EQ(b.RecFormat[0], 2);
        EXPECT_EQ(b.LibtarvoChannel[0], 7);
        // The saved 8PSK comes back only where modulation can be selected; elsewhere loading sets
        // QPSK.
        EXPECT_EQ(b.ModKind[1], ctx->dev.ModulationSelectable ? st8PSK : stQPSK);
        const TChannelParam& q = b.ChannelParam[1];
        // A-TDMA and iDirect have parameter sets of their own. The default branch serves MCH,
        // SkyWAN and DirectWay, which share the unique-word, speed and scrambler checks.
        switch (r.mode) {
        case tmATdma:
            EXPECT_EQ(q.ATdma.correlatorPacketLength, 1788);
            EXPECT_EQ(q.ATdma.pilotPeriod, 40);
            break;
        case tmIDirect:
            // The six letters were copied without a terminator, while std::string reads up to a
            // NUL, so this also requires a zero byte right after the F once loaded.
            EXPECT_EQ(std::string(q.iDir.uw), "ABCDEF");
            EXPECT_EQ(q.iDir.infinityMode, 3);
            break;
        default:
            EXPECT_EQ(q.UWord.IWord[0], 0xF10E6FB5u);
            EXPECT_EQ(q.UWord.PacketLength, 300u);
            EXPECT_EQ(q.Speed, 1);
            EXPECT_EQ(dec().Scr, 0xBEEFu);
            // dt is kept only in DirectWay, where the 0.5 returns; the other modes of this branch
            // show 0. The SW7000 group works likewise, with 24 returning only in SkyWAN.
            EXPECT_EQ(q.dt, r.mode == tmDirectWay ? 0.5 : 0.0);
            EXPECT_EQ(q.SW7000.infSize, r.mode == tmSkyWan ? 24 : 0);
            break;
        }
        EXPECT_EQ(windows.RecFileName, QStringLiteral("запись.bin"));
        EXPECT_EQ(windows.ViewBand, 40);
        // Saving merges into an existing file, so a file left behind would carry one row's keys
        // into the next row.
        QFile::remove(file("round.cfg.xml"));
    }
}

// A session in a mode whose lists differ (iDirect's PLL bands and AGC-2
// modes, DirectWay's fixed AGC-2 mode, A-TDMA's modulations) saves the
// start-up configuration without changing what the other modes read from
// it; what the operator changes in that session is saved as changed.
TEST_F(Storage, ASessionInOneModeKeepsTheListSettingsOfTheOthers) {
    // The name matters: this is the file the opening itself reads, which is why no LoadConfig
    // appears in this test.
    const QString config = file("Config0.xml");
    reopen(0, 30, tmMCH);
    hw().PLLBand[0] = 3;          // "1/100"
    hw().RegARU2Arr[0].Kind = 2;  // user
    hw().RegARU2Arr[1].Kind = 0;  // normal
    hw().ModKind[0] = stBPSK;
    store->SaveConfig(config);

    // Each pass opens in another mode and saves at once with nothing changed, so any difference
    // MCH finds later would come from the save itself.
    for (const TmTDMA mode : {tmIDirect, tmDirectWay, tmATdma}) {
        SCOPED_TRACE(int(mode));
        reopen(0, 30, mode);
        store->SaveConfig(config);
    }
    reopen(0, 30, tmIDirect);
    // The file holds 3, which iDirect shows as 2. If the save wrote back what is shown, MCH would
    // later read 2; it must read 3, so an unchanged setting keeps its stored value. PLLBand[1],
    // changed here to 1, is written as 1.
    EXPECT_EQ(hw().PLLBand[0], 2);          // the mode's own reading of "3"
    EXPECT_EQ(hw().RegARU2Arr[0].Kind, 1);  // user in iDirect's list
    hw().PLLBand[1] = 1;                    // the operator's change in this session
    store->SaveConfig(config);

    reopen(0, 30, tmMCH);
    EXPECT_EQ(hw().PLLBand[0], 3);
    EXPECT_EQ(hw().PLLBand[1], 1);
    EXPECT_EQ(hw().RegARU2Arr[0].Kind, 2);
    EXPECT_EQ(hw().RegARU2Arr[1].Kind, 0);
    EXPECT_EQ(hw().ModKind[0], stBPSK);
}

TEST_F(Storage, AFileKeepsTheKeysOfOtherModes) {
    reopen(0, 30, tmMCH);
    hw().ChannelParam[0].UWord.PacketLength = 777;
    store->SaveConfig(file("both.cfg.xml"));

    reopen(0, 30, tmATdma);
    store->LoadConfig(file("both.cfg.xml")); // no A-TDMA keys yet: its defaults
    // 600 is the A-TDMA default. Setting 650 next makes the last check depend on the file and not
    // on that default.
    EXPECT_EQ(hw().ChannelParam[0].ATdma.correlatorThreshold, 600);
    hw().ChannelParam[0].ATdma.correlatorThreshold = 650;
    store->SaveConfig(file("both.cfg.xml"));

    reopen(0, 30, tmMCH);
    store->LoadConfig(file("both.cfg.xml"));
    // The A-TDMA save in between knew nothing of 777, yet the value is still there: a save leaves
    // keys it does not use alone.
    EXPECT_EQ(hw().ChannelParam[0].UWord.PacketLength, 777u);
    reopen(0, 30, tmATdma);
    store->LoadConfig(file("both.cfg.xml"));
    EXPECT_EQ(hw().ChannelParam[0].ATdma.correlatorThreshold, 650);
}

TEST_F(Storage, OneChannelUniqueWordFiles) {
    reopen(0, 30, tmMCH);
    hw().setCurrentChannel(1);
    hw().ChannelParam[1].UWord.PacketLength = 111;
    // With false only the current channel is written, and under index 0 whatever its number is, so
    // a one-channel file can later be loaded into any channel.
    store->SaveUWConfig(file("one.uw.xml"), false); // file index 0
    // This overwrites the 111 in channel 1 as well, so the 111 found after loading can come only
    // from one.uw.xml.
    for (int ch = 0; ch < 8; ++ch)
        hw().ChannelParam[static_cast<std::size_t>(ch)].UWord.PacketLength =
            static_cast<std::uint32_t>(200 + ch);
    store->SaveUWConfig(file("all.uw.xml"), true);

    hw().setCurrentChannel(5);
    store->LoadUWConfig(file("one.uw.xml"), false);
    EXPECT_EQ(hw().ChannelParam[5].UWord.PacketLength, 111u);
    // The file holds 200 to 207 for channels 0 to 7. Loading one channel takes index 0, so channel
    // 5 receives 200 and not 205.
    store->LoadUWConfig(file("all.uw.xml"), false); // the first channel found, not the same number
    EXPECT_EQ(hw().ChannelParam[5].UWord.PacketLength, 200u);

    // A-TDMA writes no Speed keys: a one-channel load takes index 0.
    reopen(0, 30, tmATdma);
    // Values 1000 to 1007 again make the source visible: channel 6 must end with 1000, not 1006.
    for (int ch = 0; ch < 8; ++ch)
        hw().ChannelParam[static_cast<std::size_t>(ch)].ATdma.correlatorPacketLength = 1000 + ch;
    store->SaveUWConfig(file("atdma.uw.xml"), true);
    hw().setCurrentChannel(6);
    store->LoadUWConfig(file("atdma.uw.xml"), false);
    EXPECT_EQ(hw().ChannelParam[6].ATdma.correlatorPacketLength, 1000);
}

TEST_F(Storage, ValuesLimitedOnLoad) {
    // One file with out-of-list values is loaded in three modes, because what counts as a legal
    // value depends on the mode.
    dir.write(QStringLiteral("limits.cfg.xml"),
              "<?xml "
              "version=\"1.0\"?><ARDYN><Demodulator><CurrentChannel>3</CurrentChannel><MCFapch0>5</"
              "MCFapch0>"
              "<RegARU2Arr><Kind0>2</Kind0><Kind1>3</Kind1></RegARU2Arr><RecFormat0>9</RecFormat0>"
              "<MCModKind0>5</MCModKind0><UWord><Mask0>7</Mask0><PreambleLength0>9</"
              "PreambleLength0></UWord>"
              "</Demodulator></ARDYN>");
    reopen(0, 30, tmIDirect);
    store->LoadConfig(file("limits.cfg.xml"));
    EXPECT_EQ(hw().currentChannel(), 3);
    EXPECT_EQ(hw().PLLBand[0], 2);
    // The lists differ by mode: Kind0 = 2 becomes 1 and Kind1 = 3 becomes 0 in iDirect, while
    // SkyWAN below keeps the 3 as it is.
    EXPECT_EQ(hw().RegARU2Arr[0].Kind, 1);
    EXPECT_EQ(hw().RegARU2Arr[1].Kind, 0);
    EXPECT_EQ(hw().RecFormat[0], 3);
    EXPECT_EQ(hw().ModKind[0], stQAM16); // modulation is selectable in iDirect
    // The unary plus turns the field into a plain value, so the macro binds no reference to the
    // field itself.
    EXPECT_EQ(+hw().ChannelParam[4].iDir.infinityCorrelatorThreshold,
              4000); // only channels 0 to 3 are stored

    reopen(0, 30, tmSkyWan);
    store->LoadConfig(file("limits.cfg.xml"));
    // Neither 7 as the mask nor 9 as the preamble length is accepted; they load as 0xFFFFFFFF and
    // 32.
    EXPECT_EQ(hw().ChannelParam[0].UWord.Mask, 0xFFFFFFFFu);
    EXPECT_EQ(hw().ChannelParam[0].UWord.PreambleLength, 32);
    EXPECT_EQ(hw().ModKind[0], stQPSK); // not selectable: every channel QPSK
    EXPECT_EQ(hw().RegARU2Arr[1].Kind, 3);

    reopen(0, 30, tmDirectWay);
    store->LoadConfig(file("limits.cfg.xml"));
    EXPECT_EQ(hw().RegARU2Arr[0].Kind, 1); // not read in DirectWay
}

// What the windows would refuse is read as the key's default, never kept.
TEST_F(Storage, WindowValuesOutsideTheirRangesReadAsTheirDefaults) {
    dir.write(QStringLiteral("ranges.cfg.xml"),
              "<?xml version=\"1.0\"?><ARDYN><Demodulator><CurrentChannel>0</CurrentChannel></Demodulator>"
              "<Options><WaterfallRate>100000</WaterfallRate><WaterfallJoin>7</WaterfallJoin><MaxARU2>5000</MaxARU2>"
              "<TIAPacketLength>99999999</TIAPacketLength></Options>"
              "<Decoder><UsredNew>-3</UsredNew><RefSpeed>9</RefSpeed><ViewBand>0</ViewBand><Opora>1e300</Opora></Decoder>"
              "</ARDYN>");
    reopen(0, 30, tmMCH);
    store->LoadConfig(file("ranges.cfg.xml"));
    // A rejected value becomes the default, not the nearest bound: the rate 100000 gives 25 and
    // the view band 0 gives 72. A new range check should follow this rule.
    EXPECT_EQ(windows.WaterfallRate, 25);
    EXPECT_EQ(windows.WaterfallJoin, 0);
    EXPECT_EQ(windows.UsredNew, 8);
    EXPECT_EQ(windows.RefSpeed, 2);
    EXPECT_EQ(windows.TiaPackLen, 6000u);
    EXPECT_EQ(windows.ViewBand, 72);
    EXPECT_EQ(windows.Opora, 0);
    EXPECT_EQ(hw().ARU2.Limit, 4032);
}

TEST_F(Storage, SkyWan7000KeysNestPerChannel) {
    reopen(0, 30, tmSkyWan, idirEvo, sw7000);
    hw().ChannelParam[0].SW7000.infSize = 25;
    hw().ChannelParam[1].SW7000.infSize = 24;
    store->SaveUWConfig(file("sw.uw.xml"), true);
    const QByteArray bytes = dir.read(QStringLiteral("sw.uw.xml"));
    // The last digit of the element name is the channel number, so SW7000 holds channel 0 and
    // SW7001 channel 1. The six spaces are three levels of two: section, channel element, key.
    EXPECT_TRUE(bytes.contains("<SW7000>\n      <infSize>25</infSize>")) << bytes.toStdString();
    EXPECT_TRUE(bytes.contains("<SW7001>\n      <infSize>24</infSize>"));
    EXPECT_TRUE(bytes.contains("<SWMode>"));
}

TEST_F(Storage, LegacyIniConfigurationIsRead) {
    dir.write(QStringLiteral("legacy.cfg"),
              "[Demodulator]\r\nRecFName=\xc7\xe0\xef\xe8\xf1\xfc.bit\r\nCentralFreq=1020000\r\n"
              "MCClockFreq0=2500\r\nUWord.PacketLength0=256\r\n[Decoder]\r\nSpeed0=1\r\n");
    reopen(1, 18, tmMCH);
    // The same LoadConfig serves both formats and chooses by the file name, so the INI text here
    // is reached through the .cfg ending.
    store->LoadConfig(file("legacy.cfg"));
    EXPECT_EQ(windows.RecFileName, QStringLiteral("Запись.bit"));
    EXPECT_EQ(hw().CentralFreq, 1020000);
    EXPECT_EQ(hw().ClockFreq[0], 2500);
    EXPECT_EQ(hw().ChannelParam[0].UWord.PacketLength, 256u);
    EXPECT_EQ(hw().ChannelParam[0].Speed, 1);
    EXPECT_EQ(hw().ClockFreq[1], 112); // missing keys: defaults
    // The test for the ending is case-sensitive: a name in .XML is read as INI, even though its
    // lower-case twin is read as XML.
    EXPECT_TRUE(TStoregeClass::readsAsXml(QStringLiteral("a.cfg.xml")));
    EXPECT_FALSE(TStoregeClass::readsAsXml(QStringLiteral("a.cfg.XML")));
}

TEST_F(Storage, ADamagedStartUpConfigurationIsReportedAndDefaultsLoad) {
    dir.write(QStringLiteral("Config0.xml"), "<ARDYN><Demodulator><CentralFreq>99");
    // The damaged file does not stop the board from opening; the trouble shows only as a message
    // that names the file and the line.
    ASSERT_EQ(open(0, 30, tmMCH), BoardOpenResult::Opened);
    ASSERT_FALSE(box.texts().isEmpty());
    EXPECT_TRUE(box.texts()[0].startsWith(dir.file(QStringLiteral("Config0.xml")) +
                                          QStringLiteral(": line ")));
    // The text breaks off after "99" inside CentralFreq. None of it may be used, so the default
    // 1000000 stands rather than 99.
    EXPECT_EQ(hw().CentralFreq, 1000000);
    EXPECT_EQ(hw().ClockFreq[3], 112);
    EXPECT_EQ(hw().ChannelParam[0].UWord.PacketLength, 128u);
    EXPECT_EQ(hw().ARU2.Limit, 4032);
    // Saving over it keeps the damaged file beside a new, complete one that
    // the next opening reads.
    hw().CentralFreq = 1100000;
    // SaveConfig returns the name of the kept copy, which lets the caller tell the user where the
    // old bytes went.
    const QString kept = store->SaveConfig(dir.file(QStringLiteral("Config0.xml")));
    EXPECT_TRUE(kept.startsWith(dir.file(QStringLiteral("Config0.xml.damaged-"))));
    EXPECT_EQ(QFileInfo(kept).size(), 35); // the damaged bytes, whole
    // Clears the first opening's message, so an empty list afterwards proves that the second
    // opening had nothing to report.
    box.clear();
    opening.reset();
    store.reset();
    ASSERT_EQ(open(0, 30, tmMCH), BoardOpenResult::Opened);
    EXPECT_TRUE(box.texts().isEmpty()) << box.texts().join('\n').toStdString();
    EXPECT_EQ(hw().CentralFreq, 1100000);
}

TEST_F(Storage, AConfigurationNamedAtLaunchThatIsMissingIsReported) {
    // Has to be set before open(), which is where the name is looked up. A missing file still
    // gives Opened, with one message and the defaults.
    ctx->launch.CmdConfFile = dir.file(QStringLiteral("nowhere.cfg.xml"));
    ASSERT_EQ(open(0, 30, tmMCH), BoardOpenResult::Opened);
    ASSERT_EQ(box.texts().size(), 1);
    EXPECT_EQ(box.texts()[0], QStringLiteral("The configuration file named at launch was not found: ") +
                                  ctx->launch.CmdConfFile + QStringLiteral(". The defaults are loaded."));
    EXPECT_EQ(hw().CentralFreq, 1000000);
}

} // namespace
