// The decoder control's load sequence and its failure paths.

#include "DeviceFixture.h"
#include "support/QtPrinters.h"

#include <QDir>
#include <QFile>

using namespace ardyn;
using namespace ardyn::test;

namespace {

// Adds a way to run the decoder control on an incomplete set of firmware images.
class DecoderControl : public DeviceFixture {
protected:
    // A firmware folder holding only the given images.
    void firmwareWith(const QStringList& images) {
        QDir().mkpath(dir.file(QStringLiteral("prog/Firmware")));
        for (const QString& image : images)
            QFile::copy(QStringLiteral(ARDYN_BIN_DIR "Firmware/") + image,
                        dir.file(QStringLiteral("prog/Firmware/")) + image);
        // The trailing slash is needed because paths are formed by appending to this folder. The
        // libraries still come from ARDYN_BIN_DIR, so only the image lookup moves. Call this
        // before open().
        ctx->dev.ProgramFolder = dir.file(QStringLiteral("prog/"));
    }
};

// An unlocked PLL does not stop the load: RAM and parameters still go out once each. The sub-mode
// stays idirUndef, though, so the load does not count as good, and the BER timer is started again
// all the same.
TEST_F(DecoderControl, PllNotLockedStillLoadsButRemembersTheFailure) {
    startSimulator(
        "[board.0]\ntype = 30\nconverter_type = 5\ndecoder = M3\ndec_pll_locks = false\n");
    std::vector<bool> berTimer;
    ASSERT_EQ(open(0, 30, tmIDirect), BoardOpenResult::Opened);
    dec().berTimer = [&](bool running) { berTimer.push_back(running); };
    // Opening may leave messages and trace lines of its own; the exact counts below are for
    // LoadDEC alone.
    box.clear();
    clearTrace();
    dec().LoadDEC();
    EXPECT_EQ(box.texts(), QStringList{QStringLiteral("PLL DEC not locked")});
    EXPECT_EQ(calls(QStringLiteral("loadDecRam")).size(), 1u);
    EXPECT_EQ(calls(QStringLiteral("loadDecParameters")).size(), 1u);
    EXPECT_EQ(dec().curIdirMode, idirUndef);
    EXPECT_EQ(berTimer, (std::vector<bool>{false, true}));
}

TEST_F(DecoderControl, GoodLoadRemembersTheSubModes) {
    openAndInitialise(0, 30, tmIDirect);
    EXPECT_EQ(dec().curIdirMode, idirEvo);
    EXPECT_EQ(dec().curSWMode, swStd);
    opening.reset();
    // sw7000 is not the default, so a remembered swStd would show up here.
    openAndInitialise(0, 30, tmSkyWan, idirEvo, sw7000);
    EXPECT_EQ(dec().curSWMode, sw7000);
    EXPECT_EQ(dec().curIdirMode, idirUndef); // only iDirect loads set it
}

TEST_F(DecoderControl, BerTimerPausesOnlyAroundIDirectAndATdmaLoads) {
    for (const TmTDMA mode : {tmMCH, tmATdma}) {
        openAndInitialise(0, 30, mode);
        std::vector<bool> berTimer;
        dec().berTimer = [&](bool running) { berTimer.push_back(running); };
        dec().LoadReg();
        // Two calls are the pause and the restart. For MCH the callback must not run at all.
        EXPECT_EQ(berTimer.size(), mode == tmATdma ? 2u : 0u);
        opening.reset();
        store.reset();
    }
}

TEST_F(DecoderControl, MissingDecoderImageShowsTheLibrarysDescription) {
    // The demodulator image is there, so the board still opens and the failure is confined to the
    // decoder load.
    firmwareWith({QStringLiteral("dem_mch.rbf")});
    ASSERT_EQ(open(0, 30, tmMCH), BoardOpenResult::Opened);
    box.clear();
    dec().LoadDEC();
    // Later steps may add messages of their own, so only the first two and their order are fixed:
    // the library's error, then the path.
    ASSERT_GE(box.texts().size(), 2);
    EXPECT_EQ(box.texts()[0],
              QStringLiteral("Error -117 in function libquarn_loadDecFpga : Open file error"));
    EXPECT_TRUE(box.texts()[1].startsWith(QStringLiteral("Cannot open the decoder image ")));
    EXPECT_TRUE(box.texts()[1].endsWith(QStringLiteral("Firmware/dec_m3.rbf")));
    EXPECT_EQ(box.shown()[1].caption, QStringLiteral("Error")); // through the routed box
}

// The nth values count loadDecRam calls, so each LoadDEC below meets the next case: good, bad
// status, exception. This relies on open() making no such call, which is why openAndInitialise()
// is not used.
TEST_F(DecoderControl, RamAndPllFailures) {
    startSimulator("[fault.pll]\ncall = checkDecPLL\nstatus = -120\n[fault.ram]\ncall = "
                   "loadDecRam\nstatus = -114\nnth = 2\n"
                   "[fault.ramthrow]\ncall = loadDecRam\nthrow = true\nnth = 3\n");
    ASSERT_EQ(open(0, 30, tmIDirect), BoardOpenResult::Opened);
    box.clear();
    dec().LoadDEC(); // PLL status -120: reported, the load still good
    EXPECT_EQ(box.texts(),
              QStringList{QStringLiteral("Error -120 in function _CheckDecPll : Internal error")});
    // A failed status check is milder than a PLL that reports no lock: the sub-mode is still
    // remembered.
    EXPECT_EQ(dec().curIdirMode, idirEvo);
    box.clear();
    dec().LoadDEC(); // RAM fails
    // The PLL fault has no nth and reports on each load, so the RAM error is looked for among
    // several messages. The sub-mode remembered by the first load must be dropped.
    EXPECT_TRUE(box.texts().contains(
        QStringLiteral("Error -114 in function _LoadDecRam : FPGA DEC not loaded")));
    EXPECT_EQ(dec().curIdirMode, idirUndef);
    box.clear();
    dec().LoadDEC(); // RAM throws
    EXPECT_TRUE(box.texts().contains(QStringLiteral("E61 Inside error! (LoadDecRam)")));
    EXPECT_EQ(dec().curIdirMode, idirUndef);
}

} // namespace
