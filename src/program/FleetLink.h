#pragma once

// The station's part in a fleet: what the console tells the message bus and
// what it answers there. Once a second the control socket's "status" request
// is asked through the socket's server, in turn with its clients and held
// while a box is open at the station, as theirs are; its answer is handed to
// the bus link, whose own thread publishes the last one on the "status"
// subject once a second (so the station stays in the fleet while its
// console waits). Every message shown goes on "messages", the recording's
// start and stop on "recording", the burst list's rows on "bursts".
// Requests on the "request" subject run through the same server and the
// same windows' code. The bus's connection is watched: its loss and return
// are written to the event log, and the status says how it stands.

#include "remote/NatsLink.h"

#include <QJsonObject>
#include <QObject>
#include <QTimer>

#include <memory>

namespace ardyn {

class AppContext;
class TRemoteServer;
struct TProgramSettings;

class TFleetLink : public QObject {
    Q_OBJECT
public:
    TFleetLink(AppContext& ctx, TRemoteServer& server, TNatsLinkSettings settings, QObject* parent = nullptr);
    ~TFleetLink() override;

    // The link's settings from the program's settings; nothing, with the
    // reason, when they are not usable (no servers is no fleet: empty reason).
    static std::optional<TNatsLinkSettings> settingsOf(const TProgramSettings& program, const QString& serial,
                                                       QString* error);

    void start();
    // How the link stands, as the status carries it under "fleet".
    QJsonObject state() const;
    // The recording started or stopped: its event (from the console).
    void recordingEvent(const QJsonObject& event);
    // The fleet's settings changed: the bus link is told to end and handed
    // over (its thread may still close a connection), and this object is
    // to be destroyed next.
    std::unique_ptr<TNatsLink> retireLink();

private:
    void tick();
    // The connection's changes to the event log.
    void noteConnection(const TNatsLinkState& s);
    // The status request, asked when the last one has its answer.
    void askStatus();
    void publish(const char* kind, QJsonObject object);

    AppContext& ctx_;
    TRemoteServer& server_;
    std::unique_ptr<TNatsLink> link_;
    QTimer timer_;
    bool statusAsked_ = false; // waits its turn in the server's queue
    bool wasConnected_ = false;
    QString lastError_;
};

} // namespace ardyn
