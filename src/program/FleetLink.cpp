#include "program/FleetLink.h"

#include "app/AppContext.h"
#include "console_logic/ProgramSettings.h"
#include "remote/NatsSubjects.h"
#include "remote/RemoteServer.h"

#include <QDateTime>
#include <QHostInfo>

#include <cstdio>

namespace ardyn {

namespace {

// The host's name as a subject token: what is no letter, digit, '-' or '_' becomes '_'.
QString hostStation() {
    QString name = QHostInfo::localHostName().section(QLatin1Char('.'), 0, 0).left(64);
    for (QChar& c : name) {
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
    if (!servers || servers->isEmpty()) {
        if (error)
            *error = why;
        return std::nullopt;
    }
    TNatsLinkSettings s;
    s.servers = *servers;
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
    if (!s.nkey.isEmpty() && s.credentials.isEmpty()) {
        if (error)
            *error = QStringLiteral("an NKey needs its seed file (Fleet/Credentials)");
        return std::nullopt;
    }
    return s;
}

TFleetLink::TFleetLink(AppContext& ctx, TRemoteServer& server, IRemoteConsole& console, TNatsLinkSettings settings,
                       QObject* parent)
    : QObject(parent), ctx_(ctx), server_(server), console_(console),
      link_(std::make_unique<TNatsLink>(std::move(settings))) {
    link_->onRequest = [this](const QByteArray& payload, std::function<void(const QByteArray&)> answer) {
        server_.submit(fleetRequestLine(payload), std::move(answer));
    };
    server_.eventShown = [this](const QJsonObject& event) {
        publish(event.value(QStringLiteral("event")).toString() == QLatin1String("burst") ? "bursts" : "messages", event);
    };
    server_.burstsWanted = true;
    timer_.setInterval(1000);
    connect(&timer_, &QTimer::timeout, this, &TFleetLink::tick);
}

TFleetLink::~TFleetLink() {
    server_.eventShown = nullptr;
    server_.burstsWanted = false;
}

std::unique_ptr<TNatsLink> TFleetLink::retireLink() {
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
    const TNatsLinkState s = link_->state();
    QJsonObject o{{QStringLiteral("connected"), s.connected},
                  {QStringLiteral("station"), link_->settings().station},
                  {QStringLiteral("published"), static_cast<qint64>(s.published)},
                  {QStringLiteral("dropped"), static_cast<qint64>(s.dropped)},
                  {QStringLiteral("reconnects"), static_cast<qint64>(s.reconnects)},
                  {QStringLiteral("requests"), static_cast<qint64>(s.requests)},
                  {QStringLiteral("stream"), s.stream}};
    if (!s.server.isEmpty())
        o.insert(QStringLiteral("server"), s.server);
    if (!s.connected && !s.lastError.isEmpty())
        o.insert(QStringLiteral("error"), s.lastError);
    if (!s.streamError.isEmpty())
        o.insert(QStringLiteral("streamError"), s.streamError);
    return o;
}

void TFleetLink::publish(const char* kind, QJsonObject object) {
    object.insert(QStringLiteral("station"), link_->settings().station);
    object.insert(QStringLiteral("serial"), link_->settings().serial);
    object.insert(QStringLiteral("time"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
    link_->publish(kind, remoteLine(object));
}

void TFleetLink::recordingEvent(const QJsonObject& event) {
    publish("recording", event);
}

void TFleetLink::tick() {
    // The connection's changes go to the event log (and standard error: a
    // station may have nobody at it).
    const TNatsLinkState s = link_->state();
    if (s.connected != wasConnected_ || (!s.connected && s.lastError != lastError_)) {
        const QString text = s.connected ? QStringLiteral("connected to %1").arg(s.server)
                                         : QStringLiteral("not connected%1").arg(s.lastError.isEmpty()
                                                                                     ? QString()
                                                                                     : QStringLiteral(": ") + s.lastError);
        std::fprintf(stderr, "ardyn-console: fleet bus %s\n", qUtf8Printable(text));
        ctx_.AppLog.Add(s.connected ? QStringLiteral("i") : QStringLiteral("e"), QStringLiteral("fleet"), 255, text);
        wasConnected_ = s.connected;
        lastError_ = s.lastError;
    }
    TRemoteRequest request;
    request.request = QStringLiteral("status");
    QJsonObject status = console_.run(request);
    if (!status.value(QStringLiteral("ok")).toBool())
        return; // no board is open yet
    status.remove(QStringLiteral("ok"));
    publish("status", status);
}

} // namespace ardyn
