/*
 * Loads the board driver libraries from a fixture folder and checks what is bound, what is
 * reported and what an unbound call answers. loadAll comes first and fills the enumerator, the
 * decoder and the drivers that byType picks from; driver() answers only after RunUnitHWFunctions
 * has bound it to one board type. Messages go to a MessageRecorder, which the tests clear between
 * steps to tell one step's messages from the next.
 */
#include "device/BoardLibraries.h"
#include "app/MessageRecorder.h"

#include "support/QtPrinters.h"
#include <gtest/gtest.h>

using namespace ardyn;

namespace {

QString partialFixtures() {
    return QStringLiteral(ARDYN_TEST_FIXTURES "partial/");
}

TEST(BoardLibraries, DriverFilesByType) {
    // Types 28 and 29 share one file, and a type without a driver gives an empty name.
    const std::pair<int, const char*> rows[] = {
        {16, "libardynm.so"},
        {18, "libardyne.so"},
        {19, "libardynm1.so"},
        {28, "libardyne1.so"},
        {29, "libardyne1.so"},
        {30, "libardyne3.so"},
        {17, ""},
        {255, ""},
    };
    for (const auto& [type, file] : rows)
        EXPECT_EQ(TBoardLibraries::driverFileForType(static_cast<std::uint8_t>(type)),
                  QString::fromLatin1(file))
            << type;
}

TEST(BoardLibraries, MissingLibrariesAndOperationsAreReportedOnceByName) {
    MessageRecorder box;
    TBoardLibraries libs(box);
    // loadAll returns the same text it shows, so one warning covers all that is missing.
    const QString report = libs.loadAll(partialFixtures());

    ASSERT_EQ(box.shown().size(), 1u);
    EXPECT_EQ(box.shown()[0].kind, MsgKind::Warning);
    EXPECT_EQ(box.shown()[0].text, report);
    for (const char* absent : {"libardynm.so: not loaded", "libardynm1.so: not loaded",
                               "libardyne1.so: not loaded", "libardyne3.so: not loaded"})
        EXPECT_TRUE(report.contains(QString::fromLatin1(absent))) << absent;
    EXPECT_TRUE(report.contains(
        QStringLiteral("libardyne.so: missing operations ReleaseDeviceInstance, ")));
    EXPECT_TRUE(report.contains(QStringLiteral("_devoutp")));
    EXPECT_FALSE(report.contains(QStringLiteral("CreateDeviceInstance")));
    EXPECT_TRUE(report.contains(QStringLiteral("libquarn.so: missing operations initLibrary, ")));
    // The comma is the one that follows a name inside the list of missing operations; this
    // operation is bound and must not stand there.
    EXPECT_FALSE(report.contains(QStringLiteral("createInstance,")));

    // The bound operations work; the missing ones answer "not bound" instead of crashing.
    EXPECT_EQ(libs.enumerator().DeviceSupportedCount(), 2);
    std::uint8_t dev = 1;
    EXPECT_STREQ(libs.enumerator().GetFullDeviceName(&dev), "Stub bbbb 001e board");
    EXPECT_EQ(libs.enumerator().MasterStop(&dev), kStatusNotBound);
    EXPECT_EQ(libs.decoder().createInstance(&dev), -101);
    EXPECT_EQ(libs.decoder().initLibrary(&dev, "Firmware"), kStatusNotBound);
    // Calls to unbound operations answer by status alone: the one message is still loadAll's.
    EXPECT_EQ(box.shown().size(), 1u);
}

TEST(BoardLibraries, DispatchByTypeAndBindingTheOpenedBoard) {
    MessageRecorder box;
    TBoardLibraries libs(box);
    libs.loadAll(partialFixtures());
    // Drops loadAll's warning, so that the checks below see only what dispatch and binding report.
    box.clear();

    std::uint8_t dev = 1;
    const auto create = [&](const DriverLibrary& lib) { return lib.CreateDeviceInstance(&dev); };
    EXPECT_EQ(libs.byType(18, "CreateDeviceInstance", create), 5);
    // A known type whose library is absent answers with a status and stays silent; an unknown
    // type, 17 below, answers 0 and shows an error naming the operation.
    EXPECT_EQ(libs.byType(30, "CreateDeviceInstance", create), kStatusNotBound); // library absent
    EXPECT_TRUE(box.shown().empty());
    EXPECT_EQ(libs.byType(17, "CreateDeviceInstance", create), 0);
    EXPECT_EQ(box.texts(), QStringList{QStringLiteral(
                               "LIBARDYN:CreateDeviceInstance:Invalid device type parameter!")});
    EXPECT_EQ(box.shown()[0].kind, MsgKind::Error);

    // Before a board is bound no operation is.
    EXPECT_EQ(libs.driver().CreateDeviceInstance(&dev), kStatusNotBound);
    box.clear();
    EXPECT_FALSE(libs.RunUnitHWFunctions(99));
    EXPECT_EQ(box.texts(),
              QStringList{QStringLiteral("Device type not recognized! DLL library not load!")});
    // From here driver() goes to the library of type 18. The stub answers by the device byte: 1
    // gave 5 through byType above, 0 gives 0 and leaves the error text read next.
    ASSERT_TRUE(libs.RunUnitHWFunctions(18));
    dev = 0;
    EXPECT_EQ(libs.driver().CreateDeviceInstance(&dev), 0);
    EXPECT_STREQ(libs.driver().GetErrorMessage(), "stub: the board is busy");
}

TEST(BoardLibraries, NothingFoundStillLetsTheProgramRun) {
    MessageRecorder box;
    TBoardLibraries libs(box);
    const QString report = libs.loadAll(QStringLiteral("/nonexistent/folder/"));
    EXPECT_TRUE(report.contains(QStringLiteral("libquarn.so: not loaded")));
    EXPECT_EQ(libs.enumerator().DeviceSupportedCount(), kStatusNotBound);
    // The text operations give a string even with nothing loaded, so a caller can print the result
    // without testing for null.
    EXPECT_NE(libs.enumerator().GetErrorMessage(), nullptr);
    std::uint8_t index = 0;
    EXPECT_NE(libs.enumerator().GetFullDeviceName(&index), nullptr);
}

} // namespace
