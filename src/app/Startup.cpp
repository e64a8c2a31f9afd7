/*
 * Fills the application context in separate steps: folders, the optional event log, then the
 * launch parameters.
 */
#include "app/Startup.h"

#include "app/AppContext.h"
#include "platform/Paths.h"

#include <cstdlib>

namespace ardyn {

void initialiseModule(AppContext& ctx, const QString& programFolder) {
    ::setenv("KMP_AFFINITY", "disabled", 1);
    ctx.dev.LSynthInited = false;
    // Must precede the next line, which derives the data folder from it.
    ctx.dev.ProgramFolder = withTrailingSlash(programFolder);
    ctx.DataFolder = dataFolder(ctx.dev.ProgramFolder);
}

void enableDebugLogFromEnvironment(AppContext& ctx, const QStringList& arguments) {
    const QString folder = qEnvironmentVariable("ARDYN_DEBUG_LOG");
    if (folder.isEmpty())
        return;
    // Name, version and arguments are set before Enable, so they are in place when the log is
    // switched on.
    ctx.AppLog.SoftwareVer.SoftwareName = QStringLiteral("ardyn-console");
    ctx.AppLog.SoftwareVer.SoftwareVersion = TStringsClass::versionText().trimmed();
    ctx.AppLog.CommandLine = arguments;
    ctx.DebugLogOn = true;
    ctx.AppLog.Enable(withTrailingSlash(folder));
}

void readLaunchParameters(AppContext& ctx, const QStringList& arguments) {
    // Drops the program name.
    ParseLaunchParameters(arguments.mid(1), ctx.launch, ctx.messages());
}

} // namespace ardyn
