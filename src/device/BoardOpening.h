#pragma once

// Opening and closing the board, run once by the main window's first show:
// bind the board type's driver library, open the board and the decoder
// library, decide the channel counts of the mode, check the driver's DMA
// set-up and the supported configurations, create the controller and the
// decoder control, and initialise the board. The window's own steps happen
// between the phases below, in the order its first show gives.

#include "device/ArdynHWClass.h"
#include "device/DECUnit.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace ardyn {

class AppContext;
class ISystemActions;
class TBoardLibraries;

enum class BoardOpenResult {
    Opened, // continue with the threads and initialise()
    Demo,   // demo mode: the controller exists without a board; nothing more to open
    Exit,   // the program ends with exit code 1 (the message was shown)
    Refused, // the board would not open (busy, in use elsewhere): nothing was opened or shown; refusal() says why
};

class TBoardOpening {
public:
    TBoardOpening(AppContext& ctx, TBoardLibraries& libs, ISystemActions& system);
    ~TBoardOpening();

    // Creates the configuration store on the new controller; creating it
    // loads the channel configuration (the window layer fills it in).
    std::function<void(TArdynHWClass&, TDECClass&)> createStore;
    // Called as soon as ModulationSelectable is known (the window shows or
    // hides its modulation list there).
    std::function<void()> modulationKnown;
    // Told after every TDMA mode load of the controller, from the opening's
    // own first one on (the board restarts its counter there).
    std::function<void()> tdmaModeLoaded;

    // Steps 1 and 2: demodulated-data channels and receive channels of the mode.
    void countChannels();
    // Steps 3 to 22 on the board of deviceNumber (255 in demo mode).
    BoardOpenResult open(std::uint8_t deviceNumber);
    // Step 23 after the threads started: InitializeDevice, LoadDEC and,
    // unless the board is of type 16, ResetDemDec.
    void initialise();
    // Board closing: frees the controller (which stops the transfer), switches
    // the event log off if it was on, releases the board.
    void close();

    // Why the board refused to open (message 180 and the driver's reason), after Refused.
    const QString& refusal() const { return refusal_; }

    std::unique_ptr<TArdynHWClass> ArdynHW;
    std::unique_ptr<TDECClass> DecControl;

private:
    void driverError();
    BoardOpenResult exitWith(const QString& text);
    void createController(std::uint8_t deviceNumber);

    AppContext& ctx_;
    TBoardLibraries& libs_;
    ISystemActions& system_;
    std::uint8_t device_ = 255;
    bool opened_ = false;
    QString refusal_;
};

} // namespace ardyn
