/*
 * Turns the command line into a TLaunchState that tells whether and how to connect without asking.
 * ParseLaunchParameters pairs a flag with the token after it, lets applyFlag store the value, and
 * then derives the connection type and demo mode from the collected fields. ArmAutoConnect reads
 * those results, so it must run afterwards. Bad values are reported through the message box and
 * parsing goes on. The unknown-option and help checks look only at the tokens and change no state.
 */
#include "app/LaunchParameters.h"

#include "app/NumberText.h"

namespace ardyn {

namespace {

// Flags are compared exactly, so "-SN" is not a flag; serial, type and mode values are compared in
// lower case.
const QString kSerial = QStringLiteral("-sn");
const QString kConfig = QStringLiteral("-c");
const QString kIndex = QStringLiteral("-d");
const QString kType = QStringLiteral("-t");
const QString kMode = QStringLiteral("-m");

bool isFlag(const QString& token) {
    return token == kSerial || token == kConfig || token == kIndex || token == kType ||
           token == kMode;
}

// A flag's value may not be one of these (the mode flag is not among them).
bool refusedAsValue(const QString& token) {
    return token == kSerial || token == kConfig || token == kIndex || token == kType;
}

void launchError(IMessageBox& box, const QString& text) {
    showError(box, text);
}

void applyFlag(const QString& flag, const QString& value, TLaunchState& launch, IMessageBox& box) {
    TCmdLineParam& p = launch.CmdLineParam;
    const QString lower = value.toLower();
    if (flag == kSerial) {
        // Tested before the number, since "ff255" is not decimal and would otherwise be reported
        // as invalid. Plain 255 is stored as a serial and turned into demo mode at the end of
        // ParseLaunchParameters.
        if (lower == QLatin1String("ff255")) {
            launch.DemoMode = true;
        } else if (const auto serial = parseDecimalInt32(value)) {
            p.DevSN = *serial;
        } else {
            launchError(box,
                        QStringLiteral("Invalid launch parameters: serial must be numeric. (") +
                            value + QLatin1Char(')'));
        }
    } else if (flag == kConfig) {
        // Takes the value as typed, not the lowered copy, because file names can be
        // case-sensitive.
        p.ConfFilename = value;
    } else if (flag == kIndex) {
        if (const auto index = parseDecimalInt32(value)) {
            p.DevIndex = *index;
        } else {
            launchError(
                box, QStringLiteral("Invalid launch parameters: device number must be numeric. (") +
                         value + QLatin1Char(')'));
            // Drops an index from an earlier -d as well: "-d 1 -d x" ends with -1, which counts as
            // not given. A bad serial, in contrast, leaves the earlier one in place.
            p.DevIndex = -1;
        }
    } else if (flag == kType) {
        const std::int32_t type = deviceTypeOfLaunchValue(lower);
        // An unknown type is ignored without a message and keeps the type already set.
        if (type != -1)
            p.DevType = type;
    } else if (flag == kMode) {
        const TmTDMA mode = tdmaModeOfLaunchValue(lower);
        // A misspelt mode is not reported here. If no valid one is given, the mode stays
        // tmUndefined and an automatic launch is stopped by the check after the loop.
        if (mode != tmUndefined)
            p.TdmaMode = mode;
    }
}

} // namespace

// Expects lower case, which applyFlag provides, and answers -1 for anything not in the table.
std::int32_t deviceTypeOfLaunchValue(const QString& value) {
    // Latin and Cyrillic spellings of the board type letters.
    struct Row {
        const char16_t* latin;
        const char16_t* cyrillic;
        std::int32_t type;
    };
    // The two spellings look alike on screen but are different characters, so each needs its own
    // entry; "e2" in either alphabet gives 29.
    static const Row rows[] = {
        {u"m", u"м", 16},   {u"e", u"е", 18},   {u"e1", u"е1", 28},
        {u"e2", u"е2", 29}, {u"e3", u"е3", 30}, {u"m1", u"м1", 19},
    };
    for (const Row& r : rows) {
        if (value == QStringView(r.latin) || value == QStringView(r.cyrillic))
            return r.type;
    }
    return -1;
}

// Also expects lower case; tmUndefined means the text names no mode.
TmTDMA tdmaModeOfLaunchValue(const QString& value) {
    if (value == QLatin1String("tdma"))
        return tmMCH;
    if (value == QLatin1String("tdma-sw"))
        return tmSkyWan;
    if (value == QLatin1String("tdma-dw"))
        return tmDirectWay;
    if (value == QLatin1String("idirect"))
        return tmIDirect;
    if (value == QLatin1String("atdma"))
        return tmATdma;
    return tmUndefined;
}

void ParseLaunchParameters(const QStringList& tokens, TLaunchState& launch, IMessageBox& box) {
    const qsizetype n = tokens.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QString& token = tokens.at(i);
        // Matches in any position and any case, even as a flag's value: "-c demo" sets demo mode
        // and also names the file.
        if (token.toLower() == QLatin1String("demo"))
            launch.DemoMode = true;
        if (token == QLatin1String("--remote"))
            launch.RemoteControl = true;
        // A flag in last place has no value and is skipped silently; the test also keeps the read
        // of token i + 1 in range.
        if (!isFlag(token) || i == n - 1)
            continue;
        const QString& value = tokens.at(i + 1);
        // In "-sn -d 2" the serial flag is passed over, and -d takes 2 in the next round.
        if (refusedAsValue(value))
            continue;
        // The value is examined again as a token of its own next round.
        applyFlag(token, value, launch, box);
    }

    TCmdLineParam& p = launch.CmdLineParam;
    if (p.DevSN != -1)
        p.ConnType = 1;
    // Comes after the serial test, so an index with a type wins when a serial is given too. An
    // index or a type alone sets no connection type.
    if (p.DevIndex != -1 && p.DevType != -1)
        p.ConnType = 2;
    if (p.DevSN == 255 || p.DevIndex == 255)
        launch.DemoMode = true;

    // Any single board parameter is enough: "-t e2" without -m also ends in the message below.
    const bool automatic = p.DevSN != -1 || p.DevIndex != -1 || p.DevType != -1 || launch.DemoMode;
    if (automatic && p.TdmaMode == tmUndefined) {
        launchError(box, QStringLiteral("Invalid launch parameters: TDMA mode not set. (-m)."));
        launch.AutoConnect = false;
        // Clearing the connection type and demo mode together leaves ArmAutoConnect nothing to act
        // on. The serial, index and type stay stored.
        p.ConnType = 0;
        launch.DemoMode = false;
    }
}

QStringList unknownLaunchOptions(const QStringList& tokens) {
    QStringList unknown;
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        const QString& token = tokens.at(i);
        // A lone "-" is let through. The help options are not exempt, so "-h" is returned as
        // unknown unless it follows a flag as its value.
        if (!token.startsWith(QLatin1Char('-')) || token.size() < 2 || isFlag(token) || token == QLatin1String("--remote"))
            continue;
        // In "-sn -5" the token -5 is the serial's value and is not listed; ParseLaunchParameters
        // handles it the same way.
        const bool valueOfFlag = i > 0 && isFlag(tokens.at(i - 1)) && !refusedAsValue(token);
        if (!valueOfFlag)
            unknown << token;
    }
    return unknown;
}

bool asksForLaunchHelp(const QStringList& tokens) {
    return tokens.contains(QStringLiteral("--help")) || tokens.contains(QStringLiteral("-h"));
}

QString launchHelpText() {
    // The spellings here are kept by hand: a new flag, type or mode must be added to this text as
    // well as to isFlag, applyFlag and the two lookup functions.
    return QStringLiteral(
        "Usage: ardyn-console [demo] [-sn SERIAL] [-t TYPE -d INDEX] [-m MODE] [-c FILE] [--remote]\n"
        "\n"
        "The operator console of the ARDYN multi-channel TDMA burst demodulator. Without\n"
        "parameters it shows the start window, which lists the boards.\n"
        "\n"
        "Launch parameters (a board named here is opened without asking; -m is then required):\n"
        "  demo          run without a board\n"
        "  -sn SERIAL    open the board with this serial number (ff255 or 255: demo)\n"
        "  -t TYPE       board type: m, e, e1, e2, e3, m1\n"
        "  -d INDEX      with -t: the INDEX-th listed board of that type, from 0\n"
        "  -m MODE       TDMA mode: tdma, tdma-sw, tdma-dw, idirect, atdma\n"
        "  -c FILE       configuration file to load after the board is opened\n"
        "  --remote      serve the control socket for ardyn-ctl and scripts (also the\n"
        "                setting Remote/Enabled of Config.xml); see docs/remote-control.md\n"
        "  -h, --help    print this text and exit\n"
        "\n"
        "Environment:\n"
        "  ARDYN_DATA_DIR      folder of the settings, configurations and logs\n"
        "                      (default: the program folder when writable and not\n"
        "                      installed, else $XDG_DATA_HOME/ardyn-console)\n"
        "  ARDYN_DRIVER_CONF   driver parameter file (default /etc/ardyn/kvbus.conf,\n"
        "                      else kvbus.conf beside the program)\n"
        "  ARDYN_DEBUG_LOG     folder of the event log; unset: no event log\n"
        "  ARDYN_UNATTENDED    1: show no message boxes, answer each with its safe button\n"
        "  ARDYN_MESSAGE_LOG   file that receives every message box as a JSON line\n"
        "  ARDYN_TARVO_PREFIX  prefix of the shared-memory channels' names\n"
        "  ARDYN_REMOTE_SOCKET the control socket's file (default\n"
        "                      $XDG_RUNTIME_DIR/ardyn-console-SERIAL.sock)\n"
        "  ARDYN_SIM_CONFIG    the board simulator's configuration file\n"
        "  ARDYN_SIM_TRACE     file that receives every board library call as a JSON line\n");
}

void ArmAutoConnect(TLaunchState& launch) {
    if (launch.DemoMode)
        launch.AutoConnect = true;
    // The configuration file is handed on only with a connection type. "demo -m tdma -c a.xml"
    // arms the connection but leaves CmdConfFile as it was.
    if (launch.CmdLineParam.ConnType != 0) {
        launch.CmdConfFile = launch.CmdLineParam.ConfFilename;
        launch.AutoConnect = true;
    }
}

} // namespace ardyn
