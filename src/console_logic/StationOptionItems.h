#pragma once

// The options window's values as station items of the station model, one
// per value, under the control protocol's names. Each item sets its value
// through the options' own check and apply (the window's Apply, or the
// language list and the gain limit field that act at once), taking the
// other values as the station holds them; what the window would replace (a
// default, a crossed limit, blanks it trims) is refused and nothing changes.

#include "console_logic/StationOptions.h"

namespace ardyn {

class TStationModel;

// Adds the items (station items, perChannel false): language,
// show_clock_warnings, software_test_signal, default_board,
// network_protocol, network_role, network_port, network_timeout,
// network_bind, network_allowed, snr_kind, demodulator_mode, agc2_limit,
// point_colour, background_colour, signal_viewer, bitflow_viewer,
// fleet_servers, fleet_station, fleet_credentials, fleet_nkey. The host's
// parts must outlive the model's items.
void addStationOptionItems(TStationModel& model, const TStationOptionsHost& host);

// The item names, in the order they are added.
const QStringList& stationOptionItemNames();

} // namespace ardyn
