/*
 * Connects the console's request server with the fleet's message bus. Requests from the bus link
 * are submitted to the server together with their answer callback, and the events the server shows
 * leave through publish, which stamps them with station, serial and time. settingsOf checks the
 * settings before a link is made; start then runs the link and a one-second timer whose tick logs
 * connection changes, reports an open box and asks for the status. retireLink ends this work and
 * gives the link away, so only destruction may follow it.
 */
#include "program/FleetLink.h"

#include "app/AppContext.h"
#include "console_logic/ProgramSettings.h"
#include "remote/NatsSubjects.h"
#include "remote/RemoteServer.h"

#include <QDateTime>
#include <QHostInfo>
#include <QJsonDocument>
#include <QPointer>

#include <cstdio>

namespace ardyn {

namespace {

// The host's name as a subject token: what is no letter, digit, '-' or '_' becomes '_'.
QString hostStation() {
    // Only the part before the first dot counts, at most 64 characters: "rx+7.lab" becomes "rx_7".
    QString name = QHostInfo::localHostName().section(QLatin1Char('.'), 0, 0).left(64);
    for (QChar& c : name) {
        // isLetterOrNumber accepts letters of every script, so the code is limited to ASCII as
        // well. An underscore fails the test too, but is replaced by itself.
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != QLatin1Char('-'))
            c = QLatin1Char('_');
    }
    return name.isEmpty() ? QStringLiteral("station") : name;
}

} // namespace

std::optional<TNatsLinkSettings> TFleetLink::settingsOf(const TProgramSettings& program, const QString& serial,
                                                       QString* error) {
    QString why;
    const std::optional<QStringList> servers = parseFleetServers(program.FleetServers, &why);
    // An unreadable list and an empty one both end here; only the reason passed back tells them
    // apart.
    if (!servers || servers->isEmpty()) {
        if (error)
            *error = why;
        return std::nullopt;
    }
    TNatsLinkSettings s;
    s.servers = *servers;
    // A configured name is only trimmed, never rewritten: one with a dot in it is refused below,
    // while a host name is cut at the dot.
    s.station = program.FleetStation.trimmed().isEmpty() ? hostStation() : program.FleetStation.trimmed();
    s.serial = serial;
    s.credentials = program.FleetCredentials.trimmed();
    s.nkey = program.FleetNKey.trimmed();
    if (!validSubjectToken(s.station)) {
        if (error)
            *error = QStringLiteral("the station's name \"%1\" is not one word of letters, digits, '-' and '_'")
                         .arg(s.station);
        return std::nullopt;
    }
    if (!validSubjectToken(s.serial)) {
        if (error)
            *error = QStringLiteral("the board's serial \"%1\" cannot stand in a subject").arg(s.serial);
        return std::nullopt;
    }
    // The reverse passes: credentials without an NKey are accepted.
    if (!s.nkey.isEmpty() && s.credentials.isEmpty()) {
        if (error)
            *error = QStringLiteral("an NKey needs its seed file (Fleet/Credentials)");
        return std::nullopt;
    }
    return s;
}

TFleetLink::TFleetLink(AppContext& ctx, TRemoteServer& server, TNatsLinkSettings settings, QObject* parent)
    : QObject(parent), ctx_(ctx), server_(server),
      link_(std::make_unique<TNatsLink>(std::move(settings))) {
    link_->onRequest = [this](const QByteArray& payload, std::function<void(const QByteArray&)> answer) {
        server_.submit(fleetRequestLine(payload), std::move(answer));
    };
    // Every event that is not a "burst" goes out on "messages".
    server_.eventShown = [this](const QJsonObject& event) {
        publish(event.value(QStringLiteral("event")).toString() == QLatin1String("burst") ? "bursts" : "messages", event);
    };
    server_.burstsWanted = true;
    timer_.setInterval(1000);
    connect(&timer_, &QTimer::timeout, this, &TFleetLink::tick);
}

TFleetLink::~TFleetLink() {
    // The server's callback captures this object, so it is taken off before the object goes. The
    // server must therefore still exist here.
    server_.eventShown = nullptr;
    server_.burstsWanted = false;
}

std::unique_ptr<TNatsLink> TFleetLink::retireLink() {
    // The timer stops first, so that no tick reaches the link pointer after it has been moved out.
    timer_.stop();
    link_->retire();
    return std::move(link_);
}

void TFleetLink::start() {
    link_->start();
    const TNatsLinkSettings& s = link_->settings();
    const QString where = QStringLiteral("%1 as ardyn.%2.%3").arg(s.servers.join(QLatin1Char(',')), s.station, s.serial);
    std::fprintf(stderr, "ardyn-console: fleet bus %s\n", qUtf8Printable(where));
    ctx_.AppLog.Add(QStringLiteral("i"), QStringLiteral("fleet"), 255, where);
    timer_.start();
}

QJsonObject TFleetLink::state() const {
    return fleetLinkStateObject(link_->state(), link_->settings().station);
}

void TFleetLink::publish(const char* kind, QJsonObject object) {
    // The object is a copy, so the caller's event stays as it was. insert replaces a value already
    // stored under the same name.
    object.insert(QStringLiteral("station"), link_->settings().station);
    object.insert(QStringLiteral("serial"), link_->settings().serial);
    object.insert(QStringLiteral("time"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
    link_->publish(kind, remoteLine(object));
}

void TFleetLink::recordingEvent(const QJsonObject& event) {
    publish("recording", event);
}

void TFleetLink::tick() {
    noteConnection(link_->state());
    // Only the message interface is read here, never the windows or the
    // board: the tick runs in the event loop of an open box too.
    link_->setMessagesWaiting(ctx_.messageTakeover().openBox() ? 1 : 0);
    askStatus();
}

void TFleetLink::noteConnection(const TNatsLinkState& s) {
    // Written to the event log and standard error: a station may have nobody at it.
    if (s.connected == wasConnected_ && (s.connected || s.lastError == lastError_))
        return;
    const QString text = s.connected ? QStringLiteral("connected to %1").arg(s.server)
                                     : QStringLiteral("not connected%1").arg(s.lastError.isEmpty()
                                                                                 ? QString()
                                                                                 : QStringLiteral(": ") + s.lastError);
    std::fprintf(stderr, "ardyn-console: fleet bus %s\n", qUtf8Printable(text));
    ctx_.AppLog.Add(s.connected ? QStringLiteral("i") : QStringLiteral("e"), QStringLiteral("fleet"), 255, text);
    wasConnected_ = s.connected;
    lastError_ = s.lastError;
}

void TFleetLink::askStatus() {
    // One at a time: while a box holds the queue, the ticks do not pile up
    // requests behind it.
    if (statusAsked_)
        return;
    // Set before the request is submitted: an answer that came before submit returned would
    // otherwise be overwritten, and no status would be asked again.
    statusAsked_ = true;
    QPointer<TFleetLink> self(this);
    server_.submit(QByteArrayLiteral("{\"request\":\"status\"}"), [self](const QByteArray& line) {
        if (!self)
            return; // the fleet's settings changed meanwhile
        // Cleared before the answer is examined, so that a refused or unreadable one still lets
        // the next tick ask.
        self->statusAsked_ = false;
        QJsonObject status = QJsonDocument::fromJson(line).object();
        if (!status.value(QStringLiteral("ok")).toBool())
            return; // no board is open yet
        status.remove(QStringLiteral("ok"));
        // The link is null between retireLink and the destruction of this object, and an answer
        // can arrive in that time.
        if (self->link_)
            self->link_->setStatus(std::move(status));
    });
}

} // namespace ardyn
