#pragma once

// The station's parts the options act on, as the main window holds them:
// what the options window and the station model's option items both apply
// through.

#include "console_logic/StationOptions.h"

namespace ardyn {

class AppContext;
class TfmMain;

// fleetChanged: called once the fleet's settings changed (the link starts again).
TStationOptionsHost stationOptionsHost(AppContext& ctx, TfmMain& main, std::function<void()> fleetChanged);

} // namespace ardyn
