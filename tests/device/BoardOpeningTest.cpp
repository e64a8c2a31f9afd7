// Board opening and closing against the simulator.

#include "DeviceFixture.h"
#include "device/SupportedConfigurations.h"
#include "platform/IniFile.h"
#include "support/QtPrinters.h"

#include <QFile>

using namespace ardyn;
using namespace ardyn::test;

namespace {

// Opens simulated boards through the fixture's open() and checks its return value, the message
// texts collected in box and the device fields left in ctx->dev. A test first starts the
// simulator, mostly from a text describing boards or a fault, and then picks a board by its device
// number. The fixture's objects live on within a test, so opening is reset and box cleared before
// a further opening in the same test. The last two tests go beyond the plain opening: demo mode
// must leave the simulator's trace empty, and a full initialisation and closing are checked by the
// calls recorded there.
class BoardOpening : public DeviceFixture {};

// The supported configurations as the operator's documentation states them.
bool documentedSupport(TmTDMA mode, int type, TDecVersion d) {
    // Both flags are false for M1 and for the two decoders after M3, so every branch that returns
    // m2 || m3 refuses those three.
    const bool m2 = d == DECODER_M2, m3 = d == DECODER_M3;
    switch (mode) {
    case tmDirectWay:
        if (type == 18 || type == 19)
            return m2;
        if (type == 28 || type == 29 || type == 30)
            return m2 || m3;
        return false;
    // Here the decoder alone decides: a type 16 board with an M3 passes, while a type 30 with an
    // M2 does not.
    case tmIDirect:
        return m3;
    case tmATdma:
        return true;
    // The test reaches this branch with tmMCH and tmSkyWan, which share one rule. Type 30 matches
    // neither condition and falls through to the last line, where it needs an M2 or M3.
    default:
        if (type == 16 || type == 18 || type == 19)
            return true;
        // Only M1 is excluded, so the decoders after M3 count as supported on types 28 and 29,
        // unlike on type 30.
        if (type == 28 || type == 29)
            return d != DECODER_M1;
        return m2 || m3;
    }
}

TEST_F(BoardOpening, TypesDecodersAndModesAgainstTheSupportedConfigurations) {
    const int types[] = {16, 18, 19, 28, 29, 30};
    const char* decoders[] = {"M1", "M2", "M3", "E4", "M"};
    std::string config;
    // Writes 30 board sections, one for each pair of type and decoder. The section name carries
    // the length of the text so far, which grows with each section, so no two names collide. The
    // boards are later opened as 0 to 29, by their order and not by the number in the name.
    for (const int type : types)
        for (const char* decoder : decoders)
            config +=
                "[board." + std::to_string(config.size()) + "]\ntype = " + std::to_string(type) +
                "\nconverter_type = " + (type == 30 ? "5" : "2") + "\ndecoder = " + decoder + "\n";
    startSimulator(config);
    withStore = false;
    int device = 0;
    for (const int type : types) {
        // The device number advances in the same nesting order in which the sections were written:
        // type 28 is the fourth type, so with M3 it is device 3 * 5 + 2 = 17. Changing one loop
        // order without the other would open the wrong boards.
        for (int d = 0; d < 5; ++d, ++device) {
            for (const TmTDMA mode : {tmMCH, tmSkyWan, tmDirectWay, tmIDirect, tmATdma}) {
                SCOPED_TRACE(testing::Message() << "type " << type << " decoder " << decoders[d]
                                                << " mode " << int(mode));
                // The index doubles as the enumerator, so the names in decoders must stay in the
                // order of TDecVersion.
                const auto decoder = static_cast<TDecVersion>(d);
                box.clear();
                const BoardOpenResult result =
                    open(static_cast<std::uint8_t>(device), static_cast<std::uint8_t>(type), mode);
                const bool supported = documentedSupport(mode, type, decoder);
                EXPECT_EQ(isSupportedConfiguration(mode, static_cast<std::uint8_t>(type), decoder),
                          supported);
                EXPECT_EQ(result, supported ? BoardOpenResult::Opened : BoardOpenResult::Exit);
                // The two messages are independent and come in this order. Type 18 with decoder E4
                // in tmDirectWay gives both and exits; type 28 with E4 in tmMCH gives only the
                // first and still opens; type 16 with E4 in tmMCH opens silently.
                QStringList expected;
                if (type != 16 && d > 2)
                    expected << QStringLiteral("This device type is not supported");
                if (!supported)
                    expected << QStringLiteral("Unsupported mode for this device");
                EXPECT_EQ(box.texts(), expected);
                opening.reset();
            }
        }
    }
}

TEST_F(BoardOpening, ChannelCountsAndBufferLayout) {
    startSimulator("[board.0]\ntype = 30\nconverter_type = 4\ndecoder = M3\n[board.1]\ntype = "
                   "30\nconverter_type = 5\n"
                   "decoder = M3\n[board.2]\ntype = 18\nconverter_type = 2\ndecoder = "
                   "M2\n[board.3]\ntype = 19\n"
                   "converter_type = 1\ndecoder = M3\n");
    struct Row {
        std::uint8_t device, type;
        TmTDMA mode;
        int channels, dmd;
        bool modulation, highClock;
        double sampleRate;
    };
    // The device column is the number of the board section above. The mode matters as much as the
    // board: device 2 has 3, 4 or 8 channels depending on it.
    const Row rows[] = {
        {0, 30, tmDirectWay, 8, 1, false, false, 186666.667}, // converter 4: single-channel layout
        {1, 30, tmDirectWay, 8, 8, false, false, 280000},
        {1, 30, tmMCH, 8, 8, true, true, 280000},
        {1, 30, tmSkyWan, 8, 8, false, true, 280000},
        {2, 18, tmDirectWay, 3, 1, false, false, 186666.667},
        {2, 18, tmMCH, 4, 1, false, false, 186666.667},
        {2, 18, tmATdma, 8, 8, true, false, 186666.667},
        {3, 19, tmMCH, 4, 1, false, false, 186666.667},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << int(r.device) << " mode " << int(r.mode));
        box.clear();
        // A failed opening ends the test here, because the fields read below would say nothing
        // about the row; the messages shown are printed as the reason.
        ASSERT_EQ(open(r.device, r.type, r.mode), BoardOpenResult::Opened)
            << box.texts().join('|').toStdString();
        EXPECT_EQ(ctx->dev.ChannelCount, r.channels);
        EXPECT_EQ(ctx->dev.DmdChannelCount, r.dmd);
        EXPECT_EQ(ctx->dev.MultiChannelDmd, r.dmd == 8);
        EXPECT_EQ(ctx->dev.ModulationSelectable, r.modulation);
        EXPECT_EQ(ctx->dev.HighClockMode, r.highClock);
        // This macro tolerates only four units in the last place, so the field has to hold the
        // rounded 186666.667; a computed 560000 / 3 would fail.
        EXPECT_DOUBLE_EQ(ctx->dev.SampleRateKHz, r.sampleRate);
        // Type 19 with decoder M3 in MCH opens without message 207: the
        // decoder is one of M1, M2, M3.
        EXPECT_TRUE(box.texts().isEmpty());
        opening.reset();
        store.reset();
    }
}

TEST_F(BoardOpening, TooFewDriverChannelsAsksToRebootAndExits) {
    dir.write(QStringLiteral("kvbus.conf"), "[Parameters]\nCHCount=8\nBuffersPerCH=4\n");
    qputenv("ARDYN_DRIVER_CONF", dir.file(QStringLiteral("kvbus.conf")).toLocal8Bit());
    startSimulator();
    const QString question = QStringLiteral("For correct work need more driver channels. Need: 16. "
                                            "Now: 8 Add required channel count and reboot? ");

    // The answer is queued before the opening because the question is asked, and answered, inside
    // open().
    box.script(MsgAnswer::No);
    EXPECT_EQ(open(0, 30, tmMCH), BoardOpenResult::Exit);
    ASSERT_EQ(box.texts(), QStringList{question});
    EXPECT_EQ(box.shown()[0].kind, MsgKind::Error);
    EXPECT_EQ(box.shown()[0].buttons, MsgButtons::YesNo);
    // Answering No must leave the file byte for byte as it was and request no restart.
    EXPECT_EQ(dir.read(QStringLiteral("kvbus.conf")),
              QByteArray("[Parameters]\nCHCount=8\nBuffersPerCH=4\n"));
    EXPECT_EQ(system.restarts, 0);
    opening.reset();

    box.clear();
    box.script(MsgAnswer::Yes);
    // Yes ends in Exit as well. The restart is only counted by the fixture's system object, so the
    // rewritten file can be examined afterwards.
    EXPECT_EQ(open(0, 30, tmMCH), BoardOpenResult::Exit);
    EXPECT_EQ(system.restarts, 1);
    const auto conf = IniDocument::load(dir.file(QStringLiteral("kvbus.conf")).toStdString());
    ASSERT_TRUE(conf);
    EXPECT_EQ(*conf->find("Parameters", "CHCount"), "16");
    EXPECT_EQ(*conf->find("Parameters", "BuffersPerCH"), "4");
    // The buffer length list was not in the file before. It gets one entry per buffer: 16 channels
    // * 4 buffers = 64 entries.
    EXPECT_EQ(
        QString::fromStdString(*conf->find("Parameters", "CHBufferLENs")).split(QLatin1Char(',')),
        QStringList(64, QStringLiteral("1048576")));
}

// A parameter file the driver did not set its DMA up from (here one of 320
// buffers, more than the driver takes: it keeps its 16 x 4) is named at the
// opening, since the capture threads would look for the buffers where the
// file puts them.
TEST_F(BoardOpening, ADriverTableUnlikeTheParameterFileIsSaid) {
    useDriverParameters(16, 20);
    startSimulator();
    ASSERT_EQ(open(0, 30, tmMCH), BoardOpenResult::Opened);
    ASSERT_FALSE(box.texts().isEmpty());
    // The arguments are the driver's 16 * 4 = 64 buffers, the file's 16 * 20 = 320, and then the
    // file's channels and buffers per channel.
    EXPECT_EQ(box.texts()[0], ctx->Strings.ownText(TOwnText::DmaTableMismatch).arg(64).arg(320).arg(16).arg(20));
    opening.reset();
    store.reset();

    box.clear();
    // With 16 * 8 = 128 buffers the same opening must stay silent.
    useDriverParameters(16, 8);
    startSimulator();
    ASSERT_EQ(open(0, 30, tmMCH), BoardOpenResult::Opened);
    EXPECT_TRUE(box.texts().isEmpty()) << box.texts().join('|').toStdString();
}

TEST_F(BoardOpening, FailuresThatEndTheProgramOrRefuseTheBoard) {
    // The fault is tied to the first call, so the later openings on this simulator get past the
    // device count and reach their own failures.
    startSimulator("[fault.none]\ncall = DeviceSupportedCount\nstatus = 0\nnth = 1\n");
    EXPECT_EQ(open(0, 30, tmMCH), BoardOpenResult::Exit);
    EXPECT_EQ(box.texts(), QStringList{QStringLiteral("Could not locate any device")});
    opening.reset();

    box.clear();
    // The busy board: refused, said by the caller (message 180 and the driver's reason).
    EXPECT_EQ(open(2, 28, tmMCH), BoardOpenResult::Refused);
    EXPECT_TRUE(box.texts().isEmpty()) << box.texts().join('|').toStdString();
    // A refusal leaves its text in refusal() and nothing in box, whereas the two Exit cases in
    // this test show their message themselves.
    EXPECT_TRUE(opening->refusal().startsWith(QStringLiteral("Failed to initialize selected ARDYN-device: ")));
    EXPECT_TRUE(opening->refusal().contains(QStringLiteral("busy"))) << opening->refusal().toStdString();
    opening.reset();

    box.clear();
    ctx->dev.ProgramFolder = dir.file(QStringLiteral("nowhere/")); // no Firmware folder
    EXPECT_EQ(open(0, 30, tmMCH), BoardOpenResult::Exit);
    ASSERT_FALSE(box.texts().isEmpty());
    EXPECT_EQ(box.texts()[0],
              QStringLiteral("Error -117 in function _InitLibrary : Open file error"));
}

TEST_F(BoardOpening, DemoModeCreatesTheControllerWithoutABoard) {
    startSimulator();
    ctx->launch.DemoMode = true;
    ASSERT_EQ(open(255, 255, tmATdma), BoardOpenResult::Demo);
    EXPECT_EQ(hw().DeviceNum, 255);
    EXPECT_EQ(ctx->dev.ChannelCount, 8);
    EXPECT_EQ(ctx->dev.ClockFreqMax, 5000);
    EXPECT_EQ(ctx->dev.ClockFreqMin, 21.0);
    EXPECT_EQ(ctx->dev.ClockFreqThreshold, 4400);
    ASSERT_TRUE(store);
    EXPECT_EQ(hw().ChannelParam[0].ATdma.correlatorPacketLength,
              600); // the configuration's defaults
    // The simulator is running, so an empty trace shows that demo mode made no recorded call; the
    // check is repeated after close().
    EXPECT_TRUE(dir.read(QStringLiteral("trace.jsonl")).isEmpty());
    opening->close();
    EXPECT_TRUE(dir.read(QStringLiteral("trace.jsonl")).isEmpty());
}

TEST_F(BoardOpening, InitialisationAndClosing) {
    openAndInitialise(0, 30, tmMCH);
    // Runs at once, so the list is taken before clearTrace() below. Names are cut out by plain
    // text search: 6 is the length of the searched key with its quotes, and lines without it, such
    // as the empty piece after the last newline, are skipped.
    const auto order = [&] {
        QStringList fns;
        QFile f(dir.file(QStringLiteral("trace.jsonl")));
        f.open(QIODevice::ReadOnly);
        for (const QByteArray& line : f.readAll().split('\n')) {
            const int at = line.indexOf("\"fn\":\"");
            if (at >= 0)
                fns << QString::fromLatin1(line.mid(at + 6, line.indexOf('"', at + 6) - at - 6));
        }
        return fns;
    }();
    // The sequence's landmarks, in order.
    QStringList landmarks;
    for (const char* fn :
         {"CreateDeviceInstance", "rSynthLoad", "createInstance", "initLibrary",
          "GetLConvertorType", "loadTdmaMode", "GetDeviceSlotID", "getDecoderVersionOnBoard",
          "GetLConvertorVersion", "ADCLoadMulti", "lSynthInit", "InitLConvertorVList",
          "initDemCorrelator", "loadDecFPGA", "resetDem"})
        landmarks << QString::fromLatin1(fn);
    qsizetype at = -1;
    for (const QString& fn : landmarks) {
        // Searching from at + 1 lets other calls lie between landmarks. A missing one gives -1,
        // which fails the check and restarts the search from the beginning for the next name.
        const qsizetype next = order.indexOf(fn, at + 1);
        EXPECT_GT(next, at) << fn.toStdString();
        at = next;
    }
    EXPECT_TRUE(ctx->dev.LSynthInited);
    // Emptied so that the calls counted below come from the closing alone.
    clearTrace();
    opening->close();
    EXPECT_FALSE(calls(QStringLiteral("MasterStop")).empty());
    EXPECT_EQ(calls(QStringLiteral("ReleaseDeviceInstance")).size(), 1u);
}

} // namespace
