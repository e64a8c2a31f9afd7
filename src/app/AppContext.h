#pragma once

// The program-wide context: device state, launch flags, interface language,
// the message box, the message catalogue, the remote control and the event
// log. One exists per run (tests make fresh ones); objects receive it by
// reference instead of reaching for globals.

#include "app/DeviceState.h"
#include "app/LaunchParameters.h"
#include "app/Logger.h"
#include "app/MessageBox.h"
#include "app/MessageRouting.h"
#include "app/MessageTakeover.h"
#include "app/StringsClass.h"

#include <cstdint>

namespace ardyn {

class AppContext {
public:
    // messageBox: the local box; every message passes the takeover first.
    explicit AppContext(IMessageBox& messageBox) : messages_(messageBox) {}
    AppContext(const AppContext&) = delete;
    AppContext& operator=(const AppContext&) = delete;

    IMessageBox& messages() { return messages_; }
    // Where the remote control hears of every message and may take it over.
    TMessageTakeover& messageTakeover() { return messages_; }

    TDeviceState dev;
    TLaunchState launch;
    std::uint8_t UiLanguage = 0; // 0 Russian, 1 English
    bool ShowClkWarnings = true;
    // Folder of settings, per-board configurations, user files and logs (with '/').
    QString DataFolder;  // the clock-restriction warning is shown (settings, Options)
    TStringsClass Strings{UiLanguage};
    TRemoteControl RemoteControl;
    TLogger AppLog;
    bool DebugLogOn = false;

private:
    TMessageTakeover messages_;
};

} // namespace ardyn
