#pragma once

// Launch parameters: a script can start the console on a given board, in a
// given TDMA mode, with a given configuration file, or in demo mode.
//
//   demo            run without a board (anywhere, also as a flag's value)
//   -sn <serial>    board serial number; "ff255" means demo
//   -c <file>       configuration file to load after the board is opened
//   -d <index>      device index (with -t)
//   -t <type>       m, e, e1, e2, e3, m1 (Latin or Cyrillic letters)
//   -m <mode>       tdma, tdma-sw, tdma-dw, idirect, atdma
//   --remote        serve the control socket (also a setting)

#include "app/Defines.h"
#include "app/MessageBox.h"

#include <QString>
#include <QStringList>

#include <cstdint>

namespace ardyn {

struct TCmdLineParam {
    std::int32_t DevSN = -1;    // serial number to open; -1 none
    QString ConfFilename;       // configuration file to load after opening
    std::int32_t DevNum = 0;    // device number of the row the start window chose
    std::int32_t DevType = -1;  // type code (16, 18, 19, 28, 29, 30); -1 none
    std::int32_t DevIndex = -1; // index given with -d; -1 none
    std::int32_t ConnType = 0;  // 0 none, 1 by serial number, 2 by type and index
    TmTDMA TdmaMode = tmUndefined;
};

// Launch flags and the launch-parameter record of this run.
struct TLaunchState {
    bool DemoMode = false;    // run without a board
    bool AutoConnect = false; // the start window connects by itself
    QString CmdConfFile;      // configuration file named on the command line
    bool RemoteControl = false; // "--remote": the control socket is served
    TCmdLineParam CmdLineParam;
};

// Reads the command-line tokens (without the program name) into launch,
// derives the connection kind and checks that a TDMA mode goes with any
// automatic start. Each wrong parameter is reported as an English error box
// and ignored; a missing mode turns the automatic start off.
void ParseLaunchParameters(const QStringList& tokens, TLaunchState& launch, IMessageBox& box);

// After the windows exist: demo mode and a named board make the start window
// connect by itself, and a named board takes the configuration file along.
void ArmAutoConnect(TLaunchState& launch);

// Tokens that look like options (a leading "-") but are none of the flags
// and did not serve as a flag's value: the console ignores them, as it
// ignores every token it does not know, and says so on standard error.
QStringList unknownLaunchOptions(const QStringList& tokens);

// "--help" or "-h" among the tokens.
bool asksForLaunchHelp(const QStringList& tokens);
// What "--help" prints: the launch parameters and the environment variables.
QString launchHelpText();

// Device type code of a "-t" value (already in lower case); -1 if unknown.
std::int32_t deviceTypeOfLaunchValue(const QString& value);
// TDMA mode of a "-m" value (already in lower case); tmUndefined if unknown.
TmTDMA tdmaModeOfLaunchValue(const QString& value);

} // namespace ardyn
