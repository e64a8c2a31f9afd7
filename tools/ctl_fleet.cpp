/*
 * Carries out the commands that go over the NATS bus: the table of all stations with their kept or
 * coming events, and a request to one station with an optional stream after it. Both connect first
 * and take the stations' last statuses from the bus, the table to print them and the request to
 * find the station's board when no serial was given. Payloads pass through one JSON parser, and
 * those that are no object are skipped or refused. Failures are printed where they are noticed,
 * and the functions return the exit code that the program ends with.
 */
#include "ctl_fleet.h"

#include "remote/NatsClient.h"
#include "remote/NatsSubjects.h"
#include "remote/RemoteProtocol.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

namespace ardyn {

namespace {

// main returns these values as its own, so they must stay equal to the enum in ctl.cpp.
enum ExitCode { kOk = 0, kRefused = 1, kUsage = 2, kNoConnection = 3 };

// A station counts as seen when its status is at most this old; one
// unheard for longer is listed as missing for this long, then dropped.
constexpr double kSeenSeconds = 5.0;
// With both limits a status 4 s old is a station present, one 300 s old is printed as MISSING, and
// one 700 s old is left out of the table.
constexpr double kMissingSeconds = 600.0;

// Keeps the output of the socket commands: one line per compact object, with the line break added
// because Qt gives one to the indented form only, and a flush so that a pipe gets each event at
// once.
void printJson(const QJsonObject& object, bool pretty) {
    const QByteArray text = QJsonDocument(object).toJson(pretty ? QJsonDocument::Indented : QJsonDocument::Compact);
    std::fputs(text.constData(), stdout);
    if (!pretty)
        std::fputc('\n', stdout);
    std::fflush(stdout);
}

// No value stands for broken JSON as well as for an array or a plain value, so callers need one
// test before they use the keys.
std::optional<QJsonObject> objectOf(const QByteArray& payload) {
    const QJsonDocument document = QJsonDocument::fromJson(payload);
    if (!document.isObject())
        return std::nullopt;
    return document.object();
}

// Returns null after printing the reason, so callers only return kNoConnection. Connecting is
// capped at 5 s: the default time-out of 30000 ms is meant for answers, and a smaller --timeout
// still shortens it. The caller owns the client.
std::unique_ptr<TNatsClient> connectTo(const TFleetOptions& options) {
    QString error;
    std::unique_ptr<TNatsClient> client = TNatsClient::connect(options.servers, options.credentials, options.nkey,
                                                               std::min(options.timeoutMs, 5000), &error);
    if (!client)
        std::fprintf(stderr, "ardyn-ctl: cannot connect to %s: %s\n",
                     qUtf8Printable(options.servers.join(QLatin1Char(','))), qUtf8Printable(error));
    return client;
}

// Seconds since the epoch with milliseconds as fraction, the same scale as a stored time in
// nanoseconds divided by 1e9.
double nowSeconds() {
    return static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

// The stations' last status: from the stream, else as they come within a
// second and a bit (each station says it once a second).
std::vector<std::pair<QJsonObject, double>> lastStatuses(TNatsClient& client, int timeoutMs) {
    std::vector<std::pair<QJsonObject, double>> found;
    QString error;
    // A failure here is not reported, since listening below is the second way to the same list. An
    // empty but valid result is no failure and returns an empty list without listening.
    if (const auto kept = client.lastPerSubject("ardyn.*.*.status", std::min(timeoutMs, 2000), &error)) {
        // One per station and board: a consumer that starts again on the
        // way may deliver a subject twice; the newest counts.
        std::map<QByteArray, TNatsMessage> newest;
        for (const TNatsMessage& m : *kept) {
            TNatsMessage& last = newest[m.subject];
            // On equal times the message delivered later replaces the earlier one.
            if (m.storedNs >= last.storedNs)
                last = m;
        }
        // Taken once, so all ages in one table refer to the same moment.
        const double now = nowSeconds();
        for (const auto& [subject, m] : newest) {
            if (const auto status = objectOf(m.payload))
                found.emplace_back(*status, now - static_cast<double>(m.storedNs) / 1e9);
        }
        return found;
    }
    std::map<QByteArray, QJsonObject> heard;
    // Listens for 1200 ms, a little over the one second between two statuses, so a running station
    // is heard at least about once. A later status of the same subject overwrites the earlier one.
    // An error is not passed on; the list is then simply shorter or empty.
    client.listen("ardyn.*.*.status", 1200,
                  [&](const TNatsMessage& m) {
                      if (const auto status = objectOf(m.payload))
                          heard[m.subject] = *status;
                      return true;
                  },
                  nullptr);
    // Just heard, so the age is 0 and no station from this path can show as MISSING.
    for (auto& [subject, status] : heard)
        found.emplace_back(status, 0.0);
    return found;
}

// Prints a message or recording event of the bus as one JSON line.
bool printEvent(const TNatsMessage& m, bool pretty) {
    // Returns true in each case, because the result tells listen() to go on: a foreign subject, a
    // status or an unreadable payload must not end the following.
    const std::optional<TFleetSubject> subject = parseFleetSubject(m.subject);
    if (!subject || (subject->kind != QLatin1String("messages") && subject->kind != QLatin1String("recording")))
        return true;
    if (std::optional<QJsonObject> event = objectOf(m.payload)) {
        // Moves the value from the key "event" to "recording", so a reader can tell the two kinds
        // of line apart by key: {"event": "x"} becomes {"recording": "x"}.
        if (subject->kind == QLatin1String("recording"))
            event->insert(QStringLiteral("recording"), event->take(QStringLiteral("event")));
        printJson(*event, pretty);
    }
    return true;
}

} // namespace

// Splits the text into its last character as the unit and the rest as the number: "15m" gives 15
// and 'm', so 900. A bare "90" has '0' as its unit and is refused, as are zero, negative numbers
// and capital units such as "1H".
std::optional<std::int64_t> fleetDurationSeconds(const QString& text) {
    if (text.size() < 2)
        return std::nullopt;
    bool ok = false;
    const std::int64_t n = text.left(text.size() - 1).toLongLong(&ok);
    if (!ok || n <= 0 || n > 10LL * 365 * 24 * 3600)
        return std::nullopt;
    switch (text.back().toLatin1()) {
    case 's': return n;
    case 'm': return n * 60;
    case 'h': return n * 3600;
    case 'd': return n * 86400;
    default: return std::nullopt;
    }
}

// The widths must match those in fleetLine column by column, or the table slips. A negative width
// aligns to the left, for words; a positive one to the right, for counts.
QString fleetHeader() {
    return QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8 %9")
        .arg(QStringLiteral("STATION"), -16)
        .arg(QStringLiteral("SERIAL"), -8)
        .arg(QStringLiteral("MODE"), -12)
        .arg(QStringLiteral("LOCKED"), -6)
        .arg(QStringLiteral("LOCKED BER"), -10)
        .arg(QStringLiteral("RECORDING"), -9)
        .arg(QStringLiteral("LOST"), 6)
        .arg(QStringLiteral("WAITING"), 7)
        .arg(QStringLiteral("BUS DROPS"), 9);
}

// Keys missing from the status read as empty text, 0 or false, so an incomplete status still gives
// a whole line.
QString fleetLine(const QJsonObject& status, double ageSeconds) {
    const QJsonArray channels = status.value(QStringLiteral("channels")).toArray();
    int locked = 0;
    std::optional<double> worst;
    qint64 lost = 0;
    for (const QJsonValue& v : channels) {
        const QJsonObject c = v.toObject();
        const bool lock = c.value(QStringLiteral("lock")).toBool();
        locked += lock ? 1 : 0;
        // An untuned channel's BER (0.5) says nothing of the station: the
        // worst of the locked channels.
        if (lock && c.value(QStringLiteral("ber")).isDouble())
            worst = std::max(worst.value_or(0.0), c.value(QStringLiteral("ber")).toDouble());
        // Summed over all channels, locked or not, as a recording may have lost buffers before the
        // lock went.
        lost += c.value(QStringLiteral("recording")).toObject().value(QStringLiteral("lostBuffers")).toInteger();
    }
    const QJsonObject recording = status.value(QStringLiteral("recording")).toObject();
    const QJsonObject fleet = status.value(QStringLiteral("fleet")).toObject();
    QString line = QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8 %9")
                       .arg(status.value(QStringLiteral("station")).toString(), -16)
                       .arg(status.value(QStringLiteral("serial")).toString(), -8)
                       .arg(status.value(QStringLiteral("mode")).toString(), -12)
                       .arg(QStringLiteral("%1/%2").arg(locked).arg(channels.size()), -6)
                       .arg(worst ? QString::number(*worst, 'e', 1) : QStringLiteral("-"), -10)
                       .arg(recording.value(QStringLiteral("running")).toBool()
                                ? recording.value(QStringLiteral("destination")).toString(QStringLiteral("yes"))
                                : QStringLiteral("no"),
                            -9)
                       .arg(lost, 6)
                       .arg(status.value(QStringLiteral("messagesWaiting")).toInt(), 7)
                       .arg(fleet.value(QStringLiteral("dropped")).toInteger(), 9);
    // The time shown is the local clock less the age. Between 2.5 and 5 s the line only gets a
    // hint: an age of 4.2 prints "(4 s ago)". Below that nothing is added.
    if (ageSeconds > kSeenSeconds)
        line += QStringLiteral("  MISSING since %1")
                    .arg(QDateTime::currentDateTime().addMSecs(-static_cast<qint64>(ageSeconds * 1000)).toString(
                        QStringLiteral("HH:mm:ss")));
    else if (ageSeconds > 2.5)
        line += QStringLiteral("  (%1 s ago)").arg(static_cast<int>(ageSeconds));
    return line;
}

int runFleet(const TFleetOptions& options, bool follow, std::optional<std::int64_t> sinceSeconds) {
    const std::unique_ptr<TNatsClient> client = connectTo(options);
    if (!client)
        return kNoConnection;
    // The stations first, then what the stream kept of the time asked, then what comes.
    std::vector<std::pair<QJsonObject, double>> statuses = lastStatuses(*client, options.timeoutMs);
    // Sorted by station, then serial, so the boards of one station stand together and the order
    // stays the same from call to call.
    std::sort(statuses.begin(), statuses.end(), [](const auto& a, const auto& b) {
        const auto key = [](const QJsonObject& s) {
            return s.value(QStringLiteral("station")).toString() + QLatin1Char('.') +
                   s.value(QStringLiteral("serial")).toString();
        };
        return key(a.first) < key(b.first);
    });
    std::printf("%s\n", qUtf8Printable(fleetHeader()));
    for (const auto& [status, age] : statuses) {
        if (age <= kMissingSeconds)
            std::printf("%s\n", qUtf8Printable(fleetLine(status, age)));
    }
    // The table must be out before the replay and the endless listening, which may take long to
    // print anything.
    std::fflush(stdout);
    if (sinceSeconds) {
        // The stream's messages and recording events of that time, in its order.
        const std::int64_t since = (QDateTime::currentMSecsSinceEpoch() - *sinceSeconds * 1000) * 1000000;
        std::vector<TNatsMessage> all;
        // Each filter is replayed on its own, so messages and recording events arrive as two
        // separate runs and are collected before printing.
        for (const char* filter : {"ardyn.*.*.messages", "ardyn.*.*.recording"}) {
            QString error;
            const auto part = client->replay(filter, since, std::min(options.timeoutMs, 5000), &error);
            if (!part) {
                std::fprintf(stderr, "ardyn-ctl: %s\n", qUtf8Printable(error));
                // The bus itself was reached, so this counts as refused and not as no connection.
                // The table is already printed by then.
                return kRefused;
            }
            all.insert(all.end(), part->begin(), part->end());
        }
        // Merges the two runs by their sequence numbers, so a recording event appears between the
        // messages that surrounded it.
        std::sort(all.begin(), all.end(), [](const TNatsMessage& a, const TNatsMessage& b) { return a.sequence < b.sequence; });
        for (const TNatsMessage& m : all)
            printEvent(m, options.pretty);
    }
    if (!follow)
        return kOk;
    QString error;
    // The limit of -1 means no end by time, and printEvent does not ask to stop either. The
    // wildcard brings the statuses too, which printEvent drops.
    if (!client->listen("ardyn.*.*.*", -1, [&](const TNatsMessage& m) { return printEvent(m, options.pretty); }, &error)) {
        std::fprintf(stderr, "ardyn-ctl: %s\n", qUtf8Printable(error));
        return kNoConnection;
    }
    return kOk;
}

int runStationRequest(const TFleetOptions& options, const QJsonObject& request, const char* events, long long count) {
    // Both names become parts of a NATS subject, where a dot separates parts and an asterisk
    // matches any, so another character could address a different subject. Checked before
    // connecting, since a wrong name needs no bus. An empty serial is allowed and looked up below.
    if (!validSubjectToken(options.station) || (!options.serial.isEmpty() && !validSubjectToken(options.serial))) {
        std::fputs("ardyn-ctl: --station (and --serial) take one word of letters, digits, '-' and '_'\n", stderr);
        return kUsage;
    }
    const std::unique_ptr<TNatsClient> client = connectTo(options);
    if (!client)
        return kNoConnection;
    QString serial = options.serial;
    if (serial.isEmpty()) {
        // The station's board, from the statuses the fleet publishes.
        QStringList serials;
        for (const auto& [status, age] : lastStatuses(*client, options.timeoutMs)) {
            // Only stations heard within the last 5 s count, so a request does not go to a board
            // that is listed as MISSING.
            if (age <= kSeenSeconds && status.value(QStringLiteral("station")).toString() == options.station)
                serials << status.value(QStringLiteral("serial")).toString();
        }
        // What remains is one entry per board: none means the station is not there, several need
        // --serial, and exactly one is used.
        serials.removeDuplicates();
        if (serials.isEmpty()) {
            std::fprintf(stderr, "ardyn-ctl: station %s is not seen on the bus\n", qUtf8Printable(options.station));
            return kNoConnection;
        }
        if (serials.size() > 1) {
            std::fprintf(stderr, "ardyn-ctl: station %s has several boards; name one with --serial: %s\n",
                         qUtf8Printable(options.station), qUtf8Printable(serials.join(QStringLiteral(", "))));
            return kUsage;
        }
        serial = serials.first();
    }
    QString error;
    // A failed request, whatever its cause, ends as no connection with the client's text. The
    // request line has the same form as on the control socket.
    const std::optional<QByteArray> answer = client->request(fleetSubject(options.station, serial, "request"),
                                                             remoteLine(request), options.timeoutMs, &error);
    if (!answer) {
        std::fprintf(stderr, "ardyn-ctl: %s\n", qUtf8Printable(error));
        return kNoConnection;
    }
    const std::optional<QJsonObject> object = objectOf(answer->trimmed());
    if (!object) {
        std::fputs("ardyn-ctl: the station's answer is no JSON object\n", stderr);
        return kNoConnection;
    }
    // Following the messages, the status asked for on the way is not printed.
    if (!events || qstrcmp(events, "messages") != 0 || !object->value(QStringLiteral("ok")).toBool())
        printJson(*object, options.pretty);
    // The JSON has been printed above even for the status asked for on the way, so a refusal is
    // seen in full before its text goes to standard error. A missing "ok" counts as a refusal.
    if (!object->value(QStringLiteral("ok")).toBool()) {
        std::fprintf(stderr, "ardyn-ctl: %s\n", qUtf8Printable(object->value(QStringLiteral("error")).toString()));
        return kRefused;
    }
    // Null marks a plain request: its answer is all there is to print.
    if (!events)
        return kOk;
    long long printed = 0;
    const bool listened = client->listen(fleetSubject(options.station, serial, events), -1,
                                         [&](const TNatsMessage& m) {
                                             if (const auto event = objectOf(m.payload))
                                                 printJson(*event, options.pretty);
                                             // False ends the listening. A count of 0 or less is
                                             // true at once, so there is no end; with count 2 the
                                             // first message gives 1 < 2 and goes on, the second 2
                                             // < 2 and stops.
                                             return count <= 0 || ++printed < count;
                                         },
                                         &error);
    if (!listened) {
        std::fprintf(stderr, "ardyn-ctl: %s\n", qUtf8Printable(error));
        return kNoConnection;
    }
    return kOk;
}

} // namespace ardyn
