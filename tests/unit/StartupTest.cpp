/*
 * Takes an AppContext through the startup steps: module initialisation, then the launch
 * parameters, then the debug log that an environment variable turns on. The first test runs two
 * steps on one context, while the log test builds a new context for each state of the environment.
 * Environment variables belong to the whole process, so the log test clears its own before and
 * after use.
 */
#include "app/Startup.h"
#include "app/AppContext.h"
#include "app/MessageRecorder.h"
#include "support/TempDir.h"

#include "support/QtPrinters.h"
#include <QDir>
#include <gtest/gtest.h>

using namespace ardyn;

namespace {

TEST(Startup, ModuleInitialisationAndLaunchParameters) {
    MessageRecorder box;
    AppContext ctx(box);
    // Set beforehand, so the false expected below can only come from initialiseModule.
    ctx.dev.LSynthInited = true;
    initialiseModule(ctx, QStringLiteral("/opt/ardyn"));
    EXPECT_EQ(qEnvironmentVariable("KMP_AFFINITY"), QStringLiteral("disabled"));
    EXPECT_FALSE(ctx.dev.LSynthInited);
    // The folder went in without a trailing slash and is kept with one.
    EXPECT_EQ(ctx.dev.ProgramFolder, QStringLiteral("/opt/ardyn/"));

    readLaunchParameters(ctx, {QStringLiteral("/opt/ardyn/ardyn-console"), QStringLiteral("-m"),
                               QStringLiteral("tdma"), QStringLiteral("demo")});
    EXPECT_TRUE(ctx.launch.DemoMode);
    EXPECT_EQ(ctx.launch.CmdLineParam.TdmaMode, tmMCH);
    EXPECT_TRUE(box.shown().empty());
}

TEST(Startup, EventLogIsOffUnlessTheEnvironmentNamesAFolder) {
    test::TempDir dir;
    {
        MessageRecorder box;
        AppContext ctx(box);
        qunsetenv("ARDYN_DEBUG_LOG");
        enableDebugLogFromEnvironment(ctx, {QStringLiteral("prog")});
        EXPECT_FALSE(ctx.DebugLogOn);
        EXPECT_FALSE(ctx.AppLog.LogEnabled());
    }
    MessageRecorder box;
    AppContext ctx(box);
    qputenv("ARDYN_DEBUG_LOG", (dir.path() + QStringLiteral("logs")).toLocal8Bit());
    enableDebugLogFromEnvironment(ctx, {QStringLiteral("prog"), QStringLiteral("-m")});
    // Cleared before the first ASSERT can leave the test, so the variable does not leak into later
    // tests.
    qunsetenv("ARDYN_DEBUG_LOG");
    EXPECT_TRUE(ctx.DebugLogOn);
    ASSERT_TRUE(ctx.AppLog.LogEnabled());
    EXPECT_TRUE(ctx.AppLog.fileName().startsWith(dir.path() + QStringLiteral("logs/Debug_")));
    ctx.AppLog.Disable();
    QFile f(ctx.AppLog.fileName());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("Software name        = \"ardyn-console\"")));
    EXPECT_TRUE(text.contains(QStringLiteral("Software version     = \"v1.39\"")));
}

} // namespace
