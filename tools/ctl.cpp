// ardyn-ctl: drives a running ardyn-console through its control socket.
// Each command sends one request line and prints the console's answer (a
// JSON line) on standard output; a refusal prints the console's message on
// standard error and ends with exit code 1. "watch" prints the messages the
// console shows, as they come.

#include "ctl_fleet.h"

#include "remote/NatsSubjects.h"
#include "remote/RemoteProtocol.h"
#include "remote/RemoteServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalSocket>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <optional>

namespace {

using namespace ardyn;

// The process exit codes, as the help text lists them. followEvents also passes them through
// QCoreApplication::exit, so a value returned by the event loop reaches main unchanged. Scripts
// test these numbers, so a change here needs the same change in kHelp and in the bus commands' own
// enum.
enum ExitCode { kOk = 0, kRefused = 1, kUsage = 2, kNoConnection = 3 };

// Written with fputs, not printf, so a percent sign in this text needs no doubling. main sends it
// to standard output when help was asked for and to standard error when no argument was given.
const char kHelp[] =
    "Usage: ardyn-ctl [OPTIONS] COMMAND [ARGUMENTS]\n"
    "\n"
    "Drives a running ardyn-console (started with --remote, or with Remote/Enabled\n"
    "in Config.xml) through its control socket. Each command prints the console's\n"
    "answer as one JSON line; a refusal prints the console's message on standard\n"
    "error and ends with exit code 1.\n"
    "\n"
    "Commands:\n"
    "  status                        board, mode, temperatures, network, and per channel\n"
    "                                lock, BER, gains, recorded size and lost buffers\n"
    "  get CHANNEL [FIELD]           a channel's settings (or one of them)\n"
    "  set CHANNEL FIELD VALUE       changes a setting as the main window does; a value\n"
    "                                the window refuses changes nothing\n"
    "  get station [FIELD]           the station's settings (the options, synchronisation\n"
    "  set station FIELD VALUE       and display windows' items, the SkyWAN or iDirect\n"
    "                                sub-mode)\n"
    "  list                          every setting a script reaches: name, window, kind,\n"
    "                                range, check, board call, the key it is saved under\n"
    "  display open|close NAME       opens or closes spectrum, panorama, vector, bursts\n"
    "                                or histogram as its menu item or window does\n"
    "  spectrum | panorama           the open display's averaged trace (kHz, dB)\n"
    "  histogram                     the packet statistics' best length and table\n"
    "  sync connect|run              the synchronisation window's Connect all or\n"
    "                                Synchronise all; prints the stations' table\n"
    "  record start [--format adc16|iq8|iq16|decoder] [--to file|shm|host]\n"
    "               [--name FILE] [--channels 1,3] [--buffer-size BYTES]\n"
    "               [--tarvo-channel N] [--address HOST] [--overwrite]\n"
    "               [--delayed MIB | --no-delayed]\n"
    "                                fills in the recording page and presses Start;\n"
    "                                files of an earlier recording are replaced only\n"
    "                                with --overwrite; --delayed keeps the IQ data in\n"
    "                                memory (1, 32, 128, 256 or 512 MiB) until Stop\n"
    "  record stop                   presses Stop; prints each channel's size and losses\n"
    "  config load FILE              loads a configuration file\n"
    "  config save FILE              saves the configuration (a name without a folder\n"
    "                                lies in the data folder's Userconfig folder)\n"
    "  watch [--answer]              prints every message the console shows, one JSON\n"
    "                                line each, until the console ends; with --answer the\n"
    "                                console shows no boxes while ardyn-ctl runs: a\n"
    "                                question is answered by a line on standard input\n"
    "                                (ok, cancel, yes, no); unanswered, it takes its safe\n"
    "                                answer after the console's time-out\n"
    "  bursts [--count N]            opens the burst list (the constellation window's)\n"
    "                                and prints each burst of the current channel as\n"
    "                                one JSON line as it is measured (start, symbols,\n"
    "                                power, MER, EVM, offset); after N bursts it ends\n"
    "  send JSON                     sends one request line as it is\n"
    "  fleet [--follow] [--since DURATION]\n"
    "                                (with --nats) one line per station seen in the last\n"
    "                                few seconds: name, serial, mode, channels locked,\n"
    "                                worst BER of the locked channels, recording, lost\n"
    "                                buffers, messages waiting, the bus's dropped\n"
    "                                messages; a station unheard for up to 10 minutes\n"
    "                                as MISSING since its last status; --follow then prints\n"
    "                                every station's messages and recording events as they\n"
    "                                come; --since 1h (s, m, h, d) prints those the\n"
    "                                server's stream kept of that time first\n"
    "\n"
    "Fields: central (MHz), carrier, clock, step (kHz), filter, pll, modulation,\n"
    "  agc2_mode (a list item by its id, e.g. nyq-0.3, user), carrier_tracking,\n"
    "  clock_tracking, spectrum_inversion, channel_order, scrambler_enable, header\n"
    "  (true/false), agc2_coef, agc2_t1, agc2_t2, scrambler (hexadecimal),\n"
    "  packet_length, the recording page's and the burst format of the mode's\n"
    "  (uw_i, atdma_threshold, idir_uw, ...): \"ardyn-ctl list\" names them all\n"
    "  with their kinds, ranges and list ids. A value the console would replace\n"
    "  (a limit, a default) is refused and nothing changes.\n"
    "\n"
    "Options:\n"
    "  --socket PATH     the console's socket\n"
    "  --serial SERIAL   the socket of the console on this board\n"
    "                    (default: $ARDYN_REMOTE_SOCKET, else the only\n"
    "                    ardyn-console-*.sock in $XDG_RUNTIME_DIR)\n"
    "  --nats URL        the fleet's message bus (nats:// or tls://, several\n"
    "                    separated by commas; default: $ARDYN_NATS): the command\n"
    "                    goes to the station --station names instead of a socket\n"
    "  --station NAME    the station a request over the bus goes to\n"
    "  --creds FILE      the bus's user credentials file (or the NKey seed file\n"
    "                    with --nkey PUBLIC_KEY)\n"
    "  --timeout MS      how long to wait for an answer (default 30000)\n"
    "  --pretty          indented JSON\n"
    "  (options may stand before or after the command)\n"
    "  -h, --help        this text\n"
    "\n"
    "Exit codes: 0 done, 1 refused by the console, 2 wrong command, 3 no console.\n";

// Returns kUsage so that a caller can report and leave in one statement, "return usage(...)". The
// text goes to standard error, which keeps standard output free for JSON.
int usage(const QString& why) {
    std::fprintf(stderr, "ardyn-ctl: %s (see ardyn-ctl --help)\n", qUtf8Printable(why));
    return kUsage;
}

// The sockets of running consoles in the runtime folder.
QStringList consoleSockets() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // An empty path would make QDir list the current folder, so an unset variable has to end the
    // search here.
    if (runtime.isEmpty())
        return {};
    QStringList found;
    // QDir::System is what makes Unix sockets appear in the listing; with QDir::Files alone they
    // would be left out. The match is by name only, and whether a console listens behind the file
    // shows later in Connection::open.
    for (const QFileInfo& f :
         QDir(runtime).entryInfoList({QStringLiteral("ardyn-console-*.sock")}, QDir::System | QDir::Files))
        found << f.absoluteFilePath();
    return found;
}

// Used for answers and for events alike, so whatever reads the output meets one form: one line per
// object, or an indented block with --pretty.
void print(const QJsonObject& object, bool pretty) {
    const QByteArray text = QJsonDocument(object).toJson(pretty ? QJsonDocument::Indented : QJsonDocument::Compact);
    std::fputs(text.constData(), stdout);
    // Qt ends indented JSON with a line break of its own but compact JSON without one, so the
    // break is added for the compact form only.
    if (!pretty)
        std::fputc('\n', stdout);
    // Standard output to a pipe is buffered in blocks; without the flush a script following
    // "watch" or "bursts" would get its lines late and in bunches.
    std::fflush(stdout);
}

// The control socket in two phases. First ask() sends a request and blocks until its answer comes,
// without an event loop; then followEvents may take over the same socket and line reader through
// the accessors and run on signals. Both phases must share one reader, because bytes read while
// waiting for an answer may already hold the first events.
class Connection {
public:
    // The time-out serves for connecting and for each wait inside ask(), so one command can take
    // longer than this value in total.
    explicit Connection(int timeoutMs) : timeoutMs_(timeoutMs) {}

    // Blocks until the connection stands or the time-out passes. The failure is printed here, so
    // the caller only has to return its exit code.
    bool open(const QString& path) {
        socket_.connectToServer(path);
        if (socket_.waitForConnected(timeoutMs_))
            return true;
        std::fprintf(stderr, "ardyn-ctl: cannot connect to %s: %s\n", qUtf8Printable(path),
                     qUtf8Printable(socket_.errorString()));
        return false;
    }

    void send(const QJsonObject& request) {
        socket_.write(remoteLine(request));
        // Hands the bytes to the system now instead of leaving them to an event loop, which does
        // not run yet when ask() calls this.
        socket_.flush();
    }

    // The next line, waiting up to the time-out (forever with -1).
    std::optional<QJsonObject> next(int timeoutMs) {
        for (;;) {
            // Lines already read come before any wait: one read from the socket may bring several
            // lines, and waiting first would block although the next answer is at hand.
            if (const std::optional<QByteArray> line = reader_.next()) {
                const QJsonDocument document = QJsonDocument::fromJson(*line);
                if (document.isObject())
                    return document.object();
                // A line that is no JSON object is passed over, and the loop tries the next one.
                continue;
            }
            // waitForReadyRead reports new data only, so bytes the socket already holds must be
            // tested first or they would sit there until the time-out. The limit counts for each
            // wait anew. A time-out and a closed connection both end as no value, which finish()
            // reports as no answer.
            if (socket_.bytesAvailable() == 0 && !socket_.waitForReadyRead(timeoutMs))
                return std::nullopt;
            // The reader can refuse the bytes; there is then no whole line to go on with, so this
            // too ends as no value.
            if (!reader_.append(socket_.readAll()))
                return std::nullopt;
        }
    }

    // Sends a request and waits for the answer that carries its id.
    std::optional<QJsonObject> ask(QJsonObject request) {
        // Ids count from 1, because a line without an id reads as 0 below and must not match.
        // insert replaces an existing key, so an object given to "send" with "id": 7 goes out as
        // id 1 when it is the first request.
        request.insert(QStringLiteral("id"), ++lastId_);
        send(request);
        // Lines carrying another id or none, such as an event that overtakes the answer, are
        // dropped here. Lines after the answer stay in the reader for followEvents. Each turn
        // waits up to the full time-out again.
        while (const std::optional<QJsonObject> line = next(timeoutMs_)) {
            if (line->value(QStringLiteral("id")).toInt() == lastId_)
                return line;
        }
        return std::nullopt;
    }

    // Lends the socket for connecting signals; it stays owned by the Connection, which must
    // outlive the event loop.
    QLocalSocket& socket() { return socket_; }
    // The same reader that next() uses, so a line begun during ask() is completed by the bytes
    // that followEvents appends.
    TRemoteLineReader& reader() { return reader_; }

private:
    QLocalSocket socket_;
    // Answers carry whole spectra: far longer lines than requests.
    TRemoteLineReader reader_{qsizetype{256} << 20};
    int timeoutMs_;
    // The id of the latest request sent by ask(). The question answers that watch() sends go
    // through send() directly and carry no id.
    int lastId_ = 0;
};

// The answer printed; a refusal's message on standard error.
int finish(const std::optional<QJsonObject>& answer, bool pretty) {
    // No answer at all is a connection failure (3) and is kept apart from an answer that says no
    // (1), so a script can tell a silent console from a refusal.
    if (!answer) {
        std::fputs("ardyn-ctl: no answer from the console\n", stderr);
        return kNoConnection;
    }
    // A refusal is printed as JSON too, before its text goes to standard error, so standard output
    // has the whole answer in both cases.
    print(*answer, pretty);
    // A missing "ok", or one that is not a boolean, reads as false and counts as a refusal.
    if (answer->value(QStringLiteral("ok")).toBool())
        return kOk;
    // Three forms of refusal are told apart: without a message object the "error" text is printed;
    // a message with a negative number gives its text alone; otherwise the number leads, so number
    // 12 prints as "message 12: ..." followed by the text.
    const QJsonObject message = answer->value(QStringLiteral("message")).toObject();
    const QString text = answer->value(QStringLiteral("error")).toString();
    // A message outside the numbered catalogue (a board library's text) has number -1.
    if (message.isEmpty() || message.value(QStringLiteral("number")).toInt() < 0)
        std::fprintf(stderr, "ardyn-ctl: %s\n", qUtf8Printable(message.isEmpty() ? text
                                                                     : message.value(QStringLiteral("text")).toString()));
    else
        std::fprintf(stderr, "ardyn-ctl: message %d: %s\n", message.value(QStringLiteral("number")).toInt(),
                     qUtf8Printable(message.value(QStringLiteral("text")).toString()));
    return kRefused;
}

// "record start" options into the request.
std::optional<QString> recordOptions(const QStringList& args, QJsonObject& request) {
    // The result is reversed from what one may expect: a text means the options are wrong and says
    // why, no value means all of them went into the request. The request may be partly filled when
    // a text is returned, so the caller must not send it then. A repeated option replaces the
    // earlier one, as insert does.
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& option = args.at(i);
        // Options without a value.
        if (option == QLatin1String("--overwrite")) {
            request.insert(QStringLiteral("overwrite"), true);
            continue;
        }
        if (option == QLatin1String("--no-delayed")) {
            request.insert(QStringLiteral("delayed"), false);
            continue;
        }
        // Tested after the options without a value, or "--overwrite" as the last word would be
        // refused here. An unknown option in the last place is also reported as lacking a value.
        if (i + 1 >= args.size())
            return QStringLiteral("%1 needs a value").arg(option);
        // Steps i onto the value, and the loop's own ++i then passes it. The next word is taken
        // whatever it looks like, even when it begins with two dashes.
        const QString& value = args.at(++i);
        if (option == QLatin1String("--format")) {
            request.insert(QStringLiteral("format"), value);
        } else if (option == QLatin1String("--to")) {
            request.insert(QStringLiteral("to"), value);
        } else if (option == QLatin1String("--name")) {
            request.insert(QStringLiteral("name"), value);
        } else if (option == QLatin1String("--channels")) {
            QJsonArray channels;
            // "1,3" becomes [1, 3], and so does "1,,3" because empty parts are skipped; "1,x" is
            // refused as a whole. Whether a channel exists is left to the console.
            for (const QString& n : value.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                bool ok = false;
                const int channel = n.trimmed().toInt(&ok);
                if (!ok)
                    return QStringLiteral("--channels takes numbers such as 1,3");
                channels.append(channel);
            }
            request.insert(QStringLiteral("channels"), channels);
        } else if (option == QLatin1String("--buffer-size")) {
            // Goes as the text typed, unlike the channels and the memory size, which are turned
            // into numbers here.
            request.insert(QStringLiteral("bufferSize"), value);
        } else if (option == QLatin1String("--tarvo-channel")) {
            bool ok = false;
            const int channel = value.toInt(&ok);
            if (!ok)
                return QStringLiteral("--tarvo-channel takes a number");
            request.insert(QStringLiteral("tarvoChannel"), channel);
        } else if (option == QLatin1String("--address")) {
            request.insert(QStringLiteral("address"), value);
        } else if (option == QLatin1String("--delayed")) {
            bool ok = false;
            const int mib = value.toInt(&ok);
            if (!ok)
                return QStringLiteral("--delayed takes the memory in MiB: 1, 32, 128, 256 or 512");
            // One option sets two keys: "--delayed 128" gives delayed true and delayedMiB 128.
            // Only the number's form is checked, not whether it is one of the sizes named in the
            // message.
            request.insert(QStringLiteral("delayed"), true);
            request.insert(QStringLiteral("delayedMiB"), mib);
        } else {
            return QStringLiteral("unknown option %1").arg(option);
        }
    }
    return std::nullopt;
}

// Takes the event lines as they come (takeEvents reads the whole lines
// read so far) until the console ends or takeEvents ends the loop. An event
// that came with the subscription's answer is already read: it is taken
// before waiting for more.
int followEvents(Connection& connection, const std::function<void()>& takeEvents) {
    // Connected before the first takeEvents call, so data arriving from now on is noticed once
    // exec() runs. The handler holds the connection and takeEvents by reference; both belong to
    // the caller and live until exec() has returned.
    QObject::connect(&connection.socket(), &QLocalSocket::readyRead, [&] {
        // A refused append means that the line stream cannot be followed any further. That ends
        // with kNoConnection, while a console that closes the connection in the ordinary way ends
        // with kOk.
        if (!connection.reader().append(connection.socket().readAll())) {
            QCoreApplication::exit(kNoConnection);
            return;
        }
        takeEvents();
    });
    takeEvents();
    QObject::connect(&connection.socket(), &QLocalSocket::disconnected, [] { QCoreApplication::exit(kOk); });
    return QCoreApplication::exec();
}

// Prints events until the console ends; with answer, questions are answered from standard input.
int watch(Connection& connection, bool answer, bool pretty) {
    // The mode tells the console whether this client will answer questions or only looks on. It
    // must agree with the notifier below, which reads standard input only in answer mode.
    QJsonObject subscribe{{QStringLiteral("request"), QStringLiteral("messages")},
                          {QStringLiteral("mode"), answer ? QStringLiteral("answer") : QStringLiteral("follow")}};
    const std::optional<QJsonObject> subscribed = connection.ask(subscribe);
    // An accepted subscription prints nothing, so the output of "watch" holds events alone; a
    // refused or unanswered one ends like any other command.
    if (!subscribed || !subscribed->value(QStringLiteral("ok")).toBool())
        return finish(subscribed, pretty);
    // The question still open, if there is one. Only the latest id is kept: a question that comes
    // before the last was answered takes its place, and the next word typed goes to the new one.
    std::optional<qint64> question;
    // Watches descriptor 0, so that typed words and socket data are served by the same event loop
    // and neither blocks the other.
    QSocketNotifier input(0, QSocketNotifier::Read);
    // Without --answer standard input must stay untouched, since it may belong to the script that
    // started the program.
    input.setEnabled(answer);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char line[256] = {};
        // An input at its end stays readable, so the notifier would fire again and again if it
        // were not switched off.
        if (!std::fgets(line, sizeof line, stdin)) {
            input.setEnabled(false); // no more answers: questions take their safe answer
            return;
        }
        const QString word = QString::fromLocal8Bit(line).trimmed();
        // A word typed while no question is open is thrown away and not saved up, so it cannot
        // answer a later question by accident.
        if (!question || word.isEmpty())
            return;
        // Sent without waiting, because blocking in ask() here would swallow events. The console's
        // reply comes back through takeEvents, which drops lines without an "event" key.
        connection.send(QJsonObject{{QStringLiteral("request"), QStringLiteral("answer")},
                                    {QStringLiteral("question"), *question},
                                    {QStringLiteral("answer"), word}});
        // One answer per question: a second line typed right after is ignored until another
        // question comes.
        question.reset();
    });
    const auto takeEvents = [&] {
        // Takes all whole lines, not just one: readyRead tells of new bytes, not of lines, so a
        // line left here would wait for the next arrival.
        while (const std::optional<QByteArray> line = connection.reader().next()) {
            const QJsonDocument document = QJsonDocument::fromJson(*line);
            if (!document.isObject())
                continue;
            const QJsonObject object = document.object();
            if (!object.contains(QStringLiteral("event")))
                continue; // the answers to our own answers
            print(object, pretty);
            // Recorded after the event is printed, so whoever reads the output has seen the
            // question its id belongs to.
            if (object.contains(QStringLiteral("question")))
                question = object.value(QStringLiteral("question")).toInteger();
        }
    };
    return followEvents(connection, takeEvents);
}

// Prints the burst list's rows as they come (all, or the first count).
int followBursts(Connection& connection, long long count, bool pretty) {
    // Asking for the bursts is the subscription itself. As in watch(), an accepted answer is not
    // printed.
    const std::optional<QJsonObject> subscribed =
        connection.ask(QJsonObject{{QStringLiteral("request"), QStringLiteral("bursts")}});
    if (!subscribed || !subscribed->value(QStringLiteral("ok")).toBool())
        return finish(subscribed, pretty);
    long long printed = 0;
    const auto takeEvents = [&] {
        while (const std::optional<QByteArray> line = connection.reader().next()) {
            const QJsonDocument document = QJsonDocument::fromJson(*line);
            // Other events and stray answers on the same socket are passed over and do not count
            // towards the limit.
            if (!document.isObject() || document.object().value(QStringLiteral("event")) != QStringLiteral("burst"))
                continue;
            print(document.object(), pretty);
            // With count 0 the first test fails and printed is never raised, so the list has no
            // end. With count 2 the first burst gives 1 and goes on, the second gives 2 and
            // returns, so a third line already read is not printed.
            if (count > 0 && ++printed >= count) {
                std::fflush(stdout);
                QCoreApplication::exit(kOk);
                return;
            }
        }
    };
    return followEvents(connection, takeEvents);
}

} // namespace

int main(int argc, char** argv) {
    // Created before everything else: the arguments are read through it, and followEvents needs it
    // for its event loop. It also outlives the Connection made further down.
    QCoreApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments().mid(1);
    // Help is looked for among all the words, before any option is parsed, so it wins even beside
    // an option that would be refused.
    if (args.isEmpty() || args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h"))) {
        std::fputs(kHelp, args.isEmpty() ? stderr : stdout);
        return args.isEmpty() ? kUsage : kOk;
    }
    QString socketPath;
    QString serial;
    int timeoutMs = 30000;
    bool pretty = false;
    // The environment gives the default and --nats replaces it, so with the variable set each
    // request goes over the bus unless --socket names a socket.
    QString nats = qEnvironmentVariable("ARDYN_NATS");
    TFleetOptions fleet;
    // The program's options, before or after the command; what "send" sends
    // is taken as it is.
    for (qsizetype i = 0; i < args.size() && args.at(i) != QLatin1String("send");) {
        static const QStringList kOptions{QStringLiteral("--pretty"), QStringLiteral("--socket"),
                                          QStringLiteral("--serial"), QStringLiteral("--timeout"),
                                          QStringLiteral("--nats"),    QStringLiteral("--station"),
                                          QStringLiteral("--creds"),   QStringLiteral("--nkey")};
        // What is not the program's own stays in the list in its order: the command, its arguments
        // and its options such as --format, which recordOptions judges later.
        if (!kOptions.contains(args.at(i))) {
            // Before the command, an unknown option is an error; after it, the command's own.
            if (i == 0 && args.at(i).startsWith(QLatin1String("--")))
                return usage(QStringLiteral("unknown option %1").arg(args.at(i)));
            ++i;
            continue;
        }
        // Taking the word out moves the next one to index i, so i is not raised here. With "status
        // --timeout 500" i is 1: the option is taken at 1, then 500 at 1 again, and "status"
        // remains.
        const QString option = args.takeAt(i);
        if (option == QLatin1String("--pretty")) {
            pretty = true;
            continue;
        }
        // Compared after the option was removed, so i already points to where its value should be.
        if (i >= args.size())
            return usage(QStringLiteral("%1 needs a value").arg(option));
        const QString value = args.takeAt(i);
        if (option == QLatin1String("--socket")) {
            socketPath = value;
        } else if (option == QLatin1String("--serial")) {
            serial = value;
        } else if (option == QLatin1String("--nats")) {
            nats = value;
        } else if (option == QLatin1String("--station")) {
            fleet.station = value;
        } else if (option == QLatin1String("--creds")) {
            fleet.credentials = value;
        } else if (option == QLatin1String("--nkey")) {
            fleet.nkey = value;
        } else if (option == QLatin1String("--timeout")) {
            bool ok = false;
            timeoutMs = value.toInt(&ok);
            // Zero and negative values are refused, as a wait of -1 would last for ever in
            // Connection::next.
            if (!ok || timeoutMs <= 0)
                return usage(QStringLiteral("--timeout takes milliseconds"));
        } else {
            // Reached only when an option is added to kOptions without a branch of its own above.
            return usage(QStringLiteral("unknown option %1").arg(option));
        }
    }
    if (args.isEmpty())
        return usage(QStringLiteral("no command"));

    // The request, before a connection is made: a wrong command needs no console.
    const QString command = args.takeFirst();
    QJsonObject request;
    // These mark the commands that are more than one request and one answer. For fleet, watch and
    // bursts the request stays empty, because the functions that run them build their own.
    bool watching = false, answering = false;
    // Having a value marks the bursts command; the value 0 stands for no limit. So it is tested
    // for presence, not for being non-zero.
    std::optional<long long> burstCount;
    bool fleetCommand = false, fleetFollow = false;
    std::optional<std::int64_t> fleetSince;
    if (command == QLatin1String("fleet")) {
        for (qsizetype i = 0; i < args.size(); ++i) {
            if (args.at(i) == QLatin1String("--follow")) {
                fleetFollow = true;
            } else if (args.at(i) == QLatin1String("--since") && i + 1 < args.size()) {
                // No value means a malformed duration. "--since" as the last word does not get
                // here and is refused by the branch below.
                fleetSince = fleetDurationSeconds(args.at(++i));
                if (!fleetSince)
                    return usage(QStringLiteral("--since takes a duration such as 90s, 15m, 1h or 2d"));
            } else {
                return usage(QStringLiteral("fleet takes --follow and --since DURATION"));
            }
        }
        fleetCommand = true;
    } else if (command == QLatin1String("status") && args.isEmpty()) {
        request.insert(QStringLiteral("request"), QStringLiteral("status"));
    } else if (command == QLatin1String("get") && (args.size() == 1 || args.size() == 2)) {
        // The key "channel" is what tells the two kinds apart: with "station" it is left out, in
        // "get" as in "set".
        request.insert(QStringLiteral("request"), QStringLiteral("get"));
        // "station" instead of a channel: the station's own settings.
        if (args.at(0) != QLatin1String("station"))
            request.insert(QStringLiteral("channel"), args.at(0).toInt());
        if (args.size() == 2)
            request.insert(QStringLiteral("field"), args.at(1));
    } else if (command == QLatin1String("set") && args.size() == 3) {
        request.insert(QStringLiteral("request"), QStringLiteral("set"));
        if (args.at(0) != QLatin1String("station"))
            request.insert(QStringLiteral("channel"), args.at(0).toInt());
        request.insert(QStringLiteral("field"), args.at(1));
        // The console reads the word by the item's kind (a number, true or
        // false, a text, a list item's id).
        request.insert(QStringLiteral("valueText"), args.at(2));
    } else if ((command == QLatin1String("list") || command == QLatin1String("spectrum") ||
                command == QLatin1String("panorama") || command == QLatin1String("histogram")) &&
               args.isEmpty()) {
        // For these commands the word typed is the request's name as well, so another plain query
        // needs only its name in this condition.
        request.insert(QStringLiteral("request"), command);
    } else if (command == QLatin1String("display") && args.size() == 2 &&
               (args.first() == QLatin1String("open") || args.first() == QLatin1String("close"))) {
        // Joins the checked word to the group's name, so "display open vector" asks for
        // "display.open" with the display "vector".
        request.insert(QStringLiteral("request"), QStringLiteral("display.") + args.first());
        request.insert(QStringLiteral("display"), args.at(1));
    } else if (command == QLatin1String("sync") && args.size() == 1 &&
               (args.first() == QLatin1String("connect") || args.first() == QLatin1String("run"))) {
        request.insert(QStringLiteral("request"), QStringLiteral("sync.") + args.first());
    } else if (command == QLatin1String("record") && !args.isEmpty() && args.first() == QLatin1String("start")) {
        request.insert(QStringLiteral("request"), QStringLiteral("record.start"));
        if (const std::optional<QString> wrong = recordOptions(args.mid(1), request))
            return usage(*wrong);
    } else if (command == QLatin1String("record") && args == QStringList{QStringLiteral("stop")}) {
        request.insert(QStringLiteral("request"), QStringLiteral("record.stop"));
    } else if (command == QLatin1String("config") && args.size() == 2 &&
               (args.first() == QLatin1String("load") || args.first() == QLatin1String("save"))) {
        request.insert(QStringLiteral("request"), QStringLiteral("config.") + args.first());
        // A relative name goes as it is: the station resolves it in its own folders.
        request.insert(QStringLiteral("file"), args.at(1));
    } else if (command == QLatin1String("watch") && (args.isEmpty() || args == QStringList{QStringLiteral("--answer")})) {
        watching = true;
        answering = !args.isEmpty();
    } else if (command == QLatin1String("bursts") &&
               (args.isEmpty() || (args.size() == 2 && args.first() == QLatin1String("--count")))) {
        bool ok = true;
        // Without --count the limit is 0, the same as "--count 0": all bursts. A word that is no
        // number, or a negative one, is refused.
        burstCount = args.isEmpty() ? 0 : args.at(1).toLongLong(&ok);
        if (!ok || *burstCount < 0)
            return usage(QStringLiteral("--count takes a number of bursts"));
    } else if (command == QLatin1String("send") && args.size() == 1) {
        // Parsed here so that broken JSON is refused before a connection is made. Option parsing
        // stops at "send", so the program's own options must stand before it: "send '{...}'
        // --pretty" leaves two arguments and is refused as a wrong command.
        const QJsonDocument document = QJsonDocument::fromJson(args.first().toUtf8());
        if (!document.isObject())
            return usage(QStringLiteral("send takes one JSON object"));
        request = document.object();
    } else {
        return usage(QStringLiteral("wrong command or arguments: %1").arg(command));
    }

    // Over the fleet's bus: the fleet's commands, or a request to one station.
    if (fleetCommand && nats.isEmpty())
        return usage(QStringLiteral("fleet needs the bus: --nats URL"));
    // A socket named with --socket goes before the bus. $ARDYN_REMOTE_SOCKET is read only further
    // down, so the bus in turn goes before that variable.
    if (!nats.isEmpty() && socketPath.isEmpty()) {
        QString error;
        const std::optional<QStringList> servers = parseFleetServers(nats, &error);
        // Two failures share this line: a list that cannot be parsed brings its own text, while
        // one that parses to nothing gets the text here.
        if (!servers || servers->isEmpty())
            return usage(servers ? QStringLiteral("--nats names no server") : error);
        fleet.servers = *servers;
        fleet.serial = serial;
        fleet.timeoutMs = timeoutMs;
        fleet.pretty = pretty;
        // Comes before the check for a station's name, since the fleet's table covers all stations
        // and needs none.
        if (fleetCommand)
            return runFleet(fleet, fleetFollow, fleetSince);
        if (fleet.station.isEmpty())
            return usage(QStringLiteral("a request over the bus needs --station NAME"));
        // The bus path sends one request and then only listens, so it has no way to return typed
        // answers.
        if (answering)
            return usage(QStringLiteral("watch --answer needs the station's control socket"));
        // The status request serves to show that the station answers; then its messages are
        // followed. The name "messages" also keeps that status from being printed.
        if (watching)
            return runStationRequest(fleet, QJsonObject{{QStringLiteral("request"), QStringLiteral("status")}}, "messages");
        // The request goes first and its answer is printed; then the station's bursts are followed
        // up to the count.
        if (burstCount)
            return runStationRequest(fleet, QJsonObject{{QStringLiteral("request"), QStringLiteral("bursts")}}, "bursts",
                                     *burstCount);
        return runStationRequest(fleet, request);
    }
    // The socket is looked for in this order, and the first that gives a path wins: --socket,
    // $ARDYN_REMOTE_SOCKET, --serial, and last the only socket in the runtime folder.
    if (socketPath.isEmpty())
        socketPath = qEnvironmentVariable("ARDYN_REMOTE_SOCKET");
    if (socketPath.isEmpty()) {
        if (!serial.isEmpty()) {
            socketPath = remoteSocketPath(QString(), serial);
        } else {
            const QStringList sockets = consoleSockets();
            if (sockets.isEmpty()) {
                std::fputs("ardyn-ctl: no console serves a control socket in $XDG_RUNTIME_DIR "
                           "(start it with --remote, or name the socket with --socket)\n",
                           stderr);
                return kNoConnection;
            }
            // With several consoles none is picked: a command such as "record stop" must not reach
            // the wrong board. The list shows the paths that --socket takes.
            if (sockets.size() > 1) {
                std::fprintf(stderr, "ardyn-ctl: several consoles run; name one with --serial or --socket:\n  %s\n",
                             qUtf8Printable(sockets.join(QStringLiteral("\n  "))));
                return kUsage;
            }
            socketPath = sockets.first();
        }
    }
    // The time-out is fixed for the whole run. The three ways on from here differ in what follows
    // the first answer: messages, bursts or nothing.
    Connection connection(timeoutMs);
    if (!connection.open(socketPath))
        return kNoConnection;
    if (watching)
        return watch(connection, answering, pretty);
    if (burstCount)
        return followBursts(connection, *burstCount, pretty);
    return finish(connection.ask(request), pretty);
}
