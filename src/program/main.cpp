// ardyn-console: the entry sequence. Prepares the process, reads the launch
// parameters, creates the windows in their order and shows the start window;
// the start window (or the launch parameters) opens the main window on a board.

#include "app/AppContext.h"
#include "app/LaunchParameters.h"
#include "app/MessageLog.h"
#include "app/Startup.h"
#include "program/ConsoleProgram.h"
#include "window_kit/FileDialogs.h"
#include "window_kit/QtMessageBox.h"
#include "platform/Paths.h"
#include "platform/SystemActions.h"

#include <QApplication>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// SIGTERM and SIGINT are turned into an event of the main loop: the handler
// only writes one byte into a socket pair that the loop watches.
int signalPipe[2] = {-1, -1};

void onTerminationSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[0], &byte, 1);
}

bool watchTerminationSignals() {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0)
        return false;
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    return ::sigaction(SIGTERM, &action, nullptr) == 0 && ::sigaction(SIGINT, &action, nullptr) == 0;
}

} // namespace

int main(int argc, char** argv) {
    using namespace ardyn;
    {
        // Help needs no display: it is answered before the application starts.
        QStringList tokens;
        for (int i = 1; i < argc; ++i)
            tokens << QString::fromLocal8Bit(argv[i]);
        if (asksForLaunchHelp(tokens)) {
            std::fputs(qUtf8Printable(launchHelpText()), stdout);
            return 0;
        }
    }
    // Watched from the start, so that a termination request during the
    // start-up (windows take a while to make on a busy machine) waits in the
    // socket pair for the main loop instead of ending the process at once.
    const bool signalsWatched = watchTerminationSignals();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ardyn-console"));
    // The program ends when the main window or the start window says so,
    // not when the start window is hidden.
    QApplication::setQuitOnLastWindowClosed(false);

    const std::unique_ptr<IMessageBox> box =
        selectMessageBox([] { return std::make_unique<QtMessageBox>(); });
    AppContext ctx(*box);
    initialiseModule(ctx, executableFolder());
    const QStringList arguments = QCoreApplication::arguments();
    for (const QString& option : unknownLaunchOptions(arguments.mid(1)))
        std::fprintf(stderr, "ardyn-console: unknown option %s is ignored (see --help)\n", qUtf8Printable(option));
    enableDebugLogFromEnvironment(ctx, arguments);
    readLaunchParameters(ctx, arguments);

    LinuxSystemActions system;
    QtFileDialogs dialogs;
    TConsoleProgram program(ctx, system, dialogs);
    QObject::connect(&program, &TConsoleProgram::finished, &app, [](int code) { QCoreApplication::exit(code); });

    // A termination signal closes the console as its Exit command does.
    std::unique_ptr<QSocketNotifier> signalNotifier;
    if (signalsWatched) {
        signalNotifier = std::make_unique<QSocketNotifier>(signalPipe[1], QSocketNotifier::Read);
        QObject::connect(signalNotifier.get(), &QSocketNotifier::activated, &app, [&] {
            char byte = 0;
            [[maybe_unused]] const ssize_t got = ::read(signalPipe[1], &byte, 1);
            program.terminate();
        });
    }

    program.start();
    const int loopCode = QApplication::exec();
    return program.ended() ? program.exitCode() : loopCode;
}
