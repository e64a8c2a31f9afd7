#pragma once

// Start-up steps of the program that need no window.

#include <QStringList>

namespace ardyn {

class AppContext;

// Module initialisation: KMP_AFFINITY=disabled for the signal-processing
// library's threads, the local synthesizer marked as not initialised, the
// program folder found.
void initialiseModule(AppContext& ctx, const QString& programFolder);

// The event log is off unless ARDYN_DEBUG_LOG names a folder: then it is
// switched on there (DebugLogOn set) with arguments in its header.
void enableDebugLogFromEnvironment(AppContext& ctx, const QStringList& arguments);

// Parses the launch parameters (arguments without the program name) into the
// context; see LaunchParameters.h.
void readLaunchParameters(AppContext& ctx, const QStringList& arguments);

} // namespace ardyn
