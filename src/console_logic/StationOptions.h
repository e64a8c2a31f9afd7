#pragma once

// The station's options that the options window gathers (the plot colours,
// the front end's operating mode, the SNR display, the default board, the
// clock warnings, network delivery, the fleet's bus and the viewers'
// programs) as plain values, with the checks and the apply of the window's
// Apply button, and the two settings that act at once (the interface
// language, the second gain stage's limit). The options window fills its
// controls from these values and applies what its controls hold through
// them; the station model's items set one value through the same path.

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace ardyn {

class AppContext;
class TArdynHWClass;
class TNetworkManager;
struct TProgramSettings;
struct TWindowSettings;

// The parts of the station the options are read from and applied to.
struct TStationOptionsHost {
    AppContext& ctx;
    TProgramSettings& settings;      // Config.xml, written when the console closes
    TWindowSettings& windowSettings; // the board's configuration, written when the console closes
    TNetworkManager& network;
    std::function<TArdynHWClass*()> hw; // null while no board is open
    std::function<bool()> softwareTestSignal;
    std::function<void(bool)> setSoftwareTestSignal;
    // The server's bind address and allowed hosts of `settings` reach the network manager.
    std::function<void()> applyServerAccess;
    // The main window shows the board's state again.
    std::function<void()> updateFace;
    // Every window takes the interface language of ctx.UiLanguage.
    std::function<void()> translate;
    // The options window's texts in the interface language: a label's
    // caption, or a list's items (empty: the table has none).
    std::function<QString(const char* control)> caption;
    std::function<QStringList(const char* control)> items;
    // The fleet's settings changed: the link starts again.
    std::function<void()> fleetChanged;
};

// What Apply takes, as the window's controls hold it (the number fields as typed).
struct TStationOptions {
    bool showClockWarnings = true;
    bool softwareTestSignal = false;
    bool defaultBoard = false;
    bool tcp = true;     // UDP otherwise
    bool server = false; // client otherwise
    QString port;
    QString timeout;
    QString bindAddress;
    QString allowedHosts;
    int snrKind = 0;         // 0 Ps/Pn, 1 Eb/No
    int demodulatorMode = 0; // 0 L-band converter, 1 IF 140, 2 IF 70
    int pointColour = 0xFFFFFF;
    int backgroundColour = 0;
    QString signalViewer;
    QString bitflowViewer;
    QString fleetServers;
    QString fleetStation;
    QString fleetCredentials;
    QString fleetNKey;
};

// The most characters the options' text fields take.
constexpr int kOptionsAddressLength = 64;   // the server's bind address
constexpr int kOptionsTextLength = 4096;    // lists of addresses or URLs, file names, programs
constexpr int kOptionsStationLength = 64;   // the fleet's station name (a subject's word)
constexpr int kOptionsNKeyLength = 128;     // an NKey's public key (56 characters)

// The second gain stage's limit at most.
constexpr int kMaxAgc2Limit = 4032;
// The items of the fixed lists, the same in both languages.
const QStringList& languageTexts();  // "Russian", "English"
const QStringList& snrKindTexts();   // "Ps/Pn", "Eb/No"

// The options as the station holds them (what the window shows when it opens).
TStationOptions readStationOptions(const TStationOptionsHost& host);

// A value Apply refuses: the message the window shows, and the field's control.
struct TOptionsRefusal {
    QString message;
    const char* control = nullptr;
};
// Apply's checks in the window's order: the port and the time-out within
// their ranges, one bind address, the allowed hosts, the fleet's servers
// (a password in a URL is not repeated) and station name.
std::optional<TOptionsRefusal> checkStationOptions(const TStationOptionsHost& host, const TStationOptions& options);
// Applies checked options in Apply's order: clock warnings and the test
// signal; the network (open ports move to a new base port or access at
// once); the SNR display; the default board; the colours; a changed
// operating mode moves the central frequency and then every carrier to its
// centre; the viewers; the fleet's settings; the main window refreshed.
// Returns whether the fleet's settings changed (the caller restarts the
// link through fleetChanged once it is done).
bool applyStationOptions(const TStationOptionsHost& host, const TStationOptions& options);

// The language list's choice: every window in the language at once.
void applyLanguage(const TStationOptionsHost& host, int language);

// The gain limit field's text as Enter takes it: not a whole number of at
// least 0 takes the limit with message 12 (`warned`), above the limit the
// limit.
struct TAgc2Entry {
    int limit = kMaxAgc2Limit;
    bool warned = false;
};
TAgc2Entry agc2LimitOfText(const QString& text);
// The limit to the board, for every channel.
void applyAgc2Limit(const TStationOptionsHost& host, int limit);

// The central frequency (kHz) of an operating mode.
double demodulatorModeCentre(int mode);

} // namespace ardyn
