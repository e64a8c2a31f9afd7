/*
 * Checks the layout of a log line, the life of a log file from Enable to Disable, and the error
 * report that goes both to a message box and to the log. The layout test hands formatLine a fixed
 * time and needs no file. The tests that enable a log do so in a temporary folder and read the
 * file back by the name the logger reports, matching only the parts that do not depend on the
 * clock or the machine.
 */
#include "app/Logger.h"
#include "app/AppContext.h"
#include "app/MessageRecorder.h"
#include "support/TempDir.h"

#include "support/QtPrinters.h"
#include <QDir>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace ardyn;

namespace {

const QString kTime = QStringLiteral("15.12.2026 10.20.30.456");

TEST(Logger, LineLayout) {
    struct Row {
        const char* type;
        QString location;
        std::int32_t channel;
        QString text;
        QString line;
    };
    // An information line keeps one blank in place of its mark, five blanks before CH03, while
    // type q has none at all, four blanks before CH10, so its columns stand one place further
    // left.
    const Row rows[] = {
        // A long location is cut to 23 characters and two dots; channel 255 is four blanks.
        {"w", QStringLiteral("TfmSpectr.FFT_Block_ClockAnalysis"), 255, QStringLiteral("t"),
         QStringLiteral(
             "[15.12.2026 10.20.30.456]  !        TfmSpectr.FFT_Block_Clo..  Warning : t")},
        // A short location is padded to 25; information lines have a blank mark and no prefix.
        {"i", QStringLiteral("X"), 3, QStringLiteral("text"),
         QStringLiteral("[15.12.2026 10.20.30.456]     CH03  X                          text")},
        {"e", QStringLiteral("libquarn_setGC1"), 12, QStringLiteral("-5"),
         QStringLiteral(
             "[15.12.2026 10.20.30.456]  x  CH12  libquarn_setGC1            Error : -5")},
        // Exactly 25 characters stay as they are.
        {"i", QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXY"), 0, QStringLiteral("z"),
         QStringLiteral("[15.12.2026 10.20.30.456]     CH00  ABCDEFGHIJKLMNOPQRSTUVWXY  z")},
        {"e", QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ"), 9, QStringLiteral("z"),
         QStringLiteral(
             "[15.12.2026 10.20.30.456]  x  CH09  ABCDEFGHIJKLMNOPQRSTUVW..  Error : z")},
        // Another type: no mark and no prefix.
        {"q", QStringLiteral("L"), 10, QStringLiteral("z"),
         QStringLiteral("[15.12.2026 10.20.30.456]    CH10  L                          z")},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.type);
        EXPECT_EQ(
            TLogger::formatLine(kTime, QString::fromLatin1(r.type), r.location, r.channel, r.text),
            r.line);
    }
}

TEST(Logger, OffLogWritesNothing) {
    test::TempDir dir;
    TLogger log;
    EXPECT_FALSE(log.LogEnabled());
    // Add and Disable must be harmless on a log that was never enabled; the file name stays empty
    // because no file was begun.
    log.Add(QStringLiteral("i"), QStringLiteral("L"), 255, QStringLiteral("x"));
    log.Disable();
    EXPECT_FALSE(log.LogEnabled());
    EXPECT_TRUE(log.fileName().isEmpty());
}

TEST(Logger, EnableWritesHeaderThenLinesAndDisableCloses) {
    test::TempDir dir;
    // The header shows the driver's settings, so the file and the variable that names it are set
    // up before Enable, as are the software name and the command line.
    dir.write(QStringLiteral("kvbus.conf"), "[Parameters]\nCHCount=16\n");
    qputenv("ARDYN_DRIVER_CONF", dir.file(QStringLiteral("kvbus.conf")).toLocal8Bit());

    TLogger log;
    log.SoftwareVer.SoftwareName = QStringLiteral("ardyn-console");
    log.CommandLine = {QStringLiteral("/opt/ardyn/ardyn-console"), QStringLiteral("-m")};
    const QString logDir = dir.path() + QStringLiteral("a/b/"); // created with its parents
    log.Enable(logDir);
    ASSERT_TRUE(log.LogEnabled());
    log.Add(QStringLiteral("e"), QStringLiteral("_SetGC2"), 1, QStringLiteral("-3"));
    log.Disable();
    // Comes after Disable and must be dropped; the search for its text below shows that it did not
    // reach the file.
    log.Add(QStringLiteral("i"), QStringLiteral("after"), 255, QStringLiteral("lost"));
    // The environment belongs to the whole process, so the variable is removed for the tests that
    // follow.
    qunsetenv("ARDYN_DRIVER_CONF");

    const QString name = QFileInfo(log.fileName()).fileName();
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral(R"(^Debug_\d{4}\.\d\d\.\d\d_\d\d\.\d\d\.\d\d\.log$)"))
            .match(name)
            .hasMatch())
        << name.toStdString();
    // QDir::absolutePath drops the closing slash of logDir, so both sides get one back and differ
    // only if the folders differ.
    EXPECT_EQ(QFileInfo(log.fileName()).absolutePath() + QLatin1Char('/'),
              QDir(logDir).absolutePath() + QLatin1Char('/'));

    // Opened without QIODevice::Text, which would turn CR LF into LF and hide the line ends
    // checked here.
    QFile f(log.fileName());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    ASSERT_GT(lines.size(), 10);
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("TLogger.Enable             Start debug session")))
        << lines[0].toStdString();
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("***** Software information *****")));
    EXPECT_TRUE(lines[2].endsWith(QStringLiteral("Software name        = \"ardyn-console\"")));
    EXPECT_TRUE(
        text.contains(QStringLiteral("CMD Line             = \"/opt/ardyn/ardyn-console\"")));
    EXPECT_TRUE(text.contains(QStringLiteral("CMD Line parameter   = \"-m\"")));
    for (const char* head : {"***** OS Version information *****", "***** System information *****",
                             "***** Memory information *****", "***** HDD information *****",
                             "***** PC information *****"})
        EXPECT_TRUE(text.contains(QString::fromLatin1(head))) << head;
    EXPECT_TRUE(text.contains(QStringLiteral("Size:")));
    EXPECT_TRUE(text.contains(QStringLiteral("    CHCount=16")));
    EXPECT_TRUE(text.contains(QStringLiteral("CH01  _SetGC2                    Error : -3")));
    EXPECT_TRUE(text.contains(QStringLiteral("TLogger.Disable            Stop debug session\r\n")));
    EXPECT_FALSE(text.contains(QStringLiteral("lost")));
    EXPECT_TRUE(text.endsWith(QStringLiteral("\r\n")));
}

TEST(Logger, ReportLibErrorShowsTheCodeAndLogsIt) {
    test::TempDir dir;
    MessageRecorder box;
    AppContext ctx(box);

    // Language 1 gives the English sentence and 0 the Russian one. The first report comes while
    // the log is off and must still show its box; for -999 nothing follows the colon.
    ctx.UiLanguage = 1;
    ReportLibError(ctx, -999, QStringLiteral("_SetGC2"));
    ctx.UiLanguage = 0;
    ctx.AppLog.Enable(dir.path());
    ReportLibError(ctx, -117, QStringLiteral("libquarn_loadTdmaMode"));

    ASSERT_EQ(box.shown().size(), 2u);
    EXPECT_EQ(box.shown()[0].text, QStringLiteral("Error -999 in function _SetGC2 : "));
    EXPECT_EQ(
        box.shown()[1].text,
        QStringLiteral("Ошибка -117 функции libquarn_loadTdmaMode : Не удалось открыть файл"));
    for (const auto& m : box.shown()) {
        EXPECT_EQ(m.kind, MsgKind::Error);
        EXPECT_EQ(m.buttons, MsgButtons::Ok);
    }
    // The log is still enabled here, so its line must be in the file by the time ReportLibError
    // returns.
    QFile f(ctx.AppLog.fileName());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The log gets the bare code, not the sentence from the box. The eight blanks after the mark
    // are two, four in place of a channel, and two.
    EXPECT_TRUE(
        QString::fromUtf8(f.readAll())
            .contains(QStringLiteral("x        libquarn_loadTdmaMode      Error : -117\r\n")));
}

} // namespace
