#pragma once

// ardyn-ctl's side of the fleet's message bus: the fleet's table, its
// messages as they come or from the stream, and requests to one station.

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace ardyn {

struct TFleetOptions {
    QStringList servers;
    QString credentials;
    QString nkey;
    QString station; // for requests
    QString serial;  // the station's board, when it has several
    int timeoutMs = 30000;
    bool pretty = false;
};

// "90s", "15m", "1h", "2d": the duration in seconds; nothing for another text.
std::optional<std::int64_t> fleetDurationSeconds(const QString& text);

// One line of the fleet's table from a station's status (as published).
QString fleetLine(const QJsonObject& status, double ageSeconds);
QString fleetHeader();

// "fleet": the stations seen in the last few seconds; with follow, then
// their messages and recording events as they come; with since, first the
// stream's messages and events of that time.
int runFleet(const TFleetOptions& options, bool follow, std::optional<std::int64_t> sinceSeconds);
// A request to the named station. events: after its answer, the events of
// kind ("messages", "bursts") are printed, up to count (0: no end).
int runStationRequest(const TFleetOptions& options, const QJsonObject& request, const char* events = nullptr,
                      long long count = 0);

} // namespace ardyn
