#pragma once

// The console's windows and board libraries wired together, as the program
// runs them: the windows created in their order, the start window leading
// to the main window, and the end of the program (with its exit code). The
// executable, the screenshot tool and the tests all start the console
// through this one class.

#include "device/BoardLibraries.h"

#include <QObject>

#include <memory>
#include <vector>

namespace ardyn {

class AppContext;
class IFileDialogs;
class ISystemActions;
class TBurstWindows;
class ISyncActions;
class TfmPanorama;
class TfmSyncHWCounters;
class TfmOptions;
class TfmSyncHWCountersProgress;
class TfmSpectr;
class TfmVectDiag;
class TfmDevParam;
class TfmMain;
class TfmRun;
class TfmVerInf;
class TRemoteConsole;
class TRemoteServer;
class TFleetLink;
class TNatsLink;

class TConsoleProgram : public QObject {
    Q_OBJECT
public:
    // The context has its module initialisation and launch parameters done.
    // Loads the board libraries from the program folder and creates the
    // windows; arms the automatic connection.
    // sync: what the counter synchronisation does to the machine (null: the
    // Linux commands of the settings file).
    TConsoleProgram(AppContext& ctx, ISystemActions& system, IFileDialogs& dialogs, ISyncActions* sync = nullptr);
    ~TConsoleProgram() override;

    // Shows the start window.
    void start();
    // A termination request (SIGTERM, SIGINT): the main window closes as its
    // Exit command does; before it exists the program simply ends. An open
    // modal box is dismissed first and the close waits until it returned.
    void terminate();

    bool ended() const { return ended_; }
    int exitCode() const { return exitCode_; }

    TBoardLibraries& libraries() { return libs_; }
    TfmMain& mainWindow() { return *main_; }
    TfmRun& startWindow() { return *start_; }
    TfmVerInf& aboutWindow() { return *about_; }
    TfmDevParam& devParamWindow() { return *devParam_; }
    TBurstWindows& burstWindows() { return *burst_; }
    TfmSpectr& spectrumWindow() { return *spectr_; }
    TfmVectDiag& vectorWindow() { return *vect_; }
    TfmPanorama& panoramaWindow() { return *pan_; }
    TfmSyncHWCounters& syncWindow() { return *sync_; }
    TfmOptions& optionsWindow() { return *options_; }
    TfmSyncHWCountersProgress& syncProgressWindow() { return *syncProgress_; }
    // The control socket (null unless it was asked for and is served).
    TRemoteServer* remoteServer() { return remote_.get(); }

signals:
    // The program ends with this exit code.
    void finished(int exitCode);

private:
    void end(int code);
    // Serves the control socket once the board is open, when the launch
    // parameter or the setting asks for it.
    void startRemoteControl();
    void stopRemoteControl();
    // Joins the fleet when the settings name its message bus.
    void startFleet(const QString& serial);
    // The options window changed the fleet's settings: the link starts again.
    void restartFleet();

    AppContext& ctx_;
    TBoardLibraries libs_;
    std::unique_ptr<TfmMain> main_;
    std::unique_ptr<TfmVerInf> about_;
    std::unique_ptr<TfmOptions> options_;
    std::unique_ptr<TfmVectDiag> vect_;
    std::unique_ptr<TfmPanorama> pan_;
    std::unique_ptr<TfmSpectr> spectr_;
    std::unique_ptr<TBurstWindows> burst_;
    std::unique_ptr<ISyncActions> ownSyncActions_;
    std::unique_ptr<TfmSyncHWCountersProgress> syncProgress_;
    std::unique_ptr<TfmSyncHWCounters> sync_;
    std::unique_ptr<TfmDevParam> devParam_;
    std::unique_ptr<TfmRun> start_;
    std::unique_ptr<TRemoteConsole> remoteConsole_;
    std::unique_ptr<TRemoteServer> remote_;
    std::unique_ptr<TFleetLink> fleet_;
    // Bus links of earlier fleet settings, ending on their threads; each is
    // destroyed once its thread has ended (or at the program's end).
    std::vector<std::unique_ptr<TNatsLink>> retiredLinks_;
    void sweepRetiredLinks();
    QString remoteSerial_; // the board's serial the socket and the bus are named after
    bool ended_ = false;
    int exitCode_ = 0;
};

} // namespace ardyn
