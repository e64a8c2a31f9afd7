#include "program/ConsoleProgram.h"

#include "console_logic/StationOptionItems.h"
#include "program/StationOptionsHost.h"

#include "display/ui/BurstListPanel.h"

#include "app/AppContext.h"
#include "burst/ui/BurstWindows.h"
#include "burst/ui/HistogramWindow.h"
#include "program/AboutWindow.h"
#include "program/DevParamWindow.h"
#include "window_kit/FileDialogs.h"
#include "program/MainWindow.h"
#include "app/ModalScope.h"
#include "program/OptionsWindow.h"
#include "console_logic/DeviceProbe.h"
#include "program/StartWindow.h"
#include "display/SignalPrimitives.h"
#include "display/ui/PanoramaWindow.h"
#include "display/ui/SpectrumWindow.h"
#include "display/ui/VectorWindow.h"
#include "remote/RemoteServer.h"
#include "program/RemoteConsole.h"
#include "program/FleetLink.h"
#include "sync/SyncActions.h"
#include "sync/ui/SyncProgressWindow.h"
#include "sync/ui/SyncWindow.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>

namespace ardyn {

namespace {

// "Save picture": the save dialog, opened on the proposed name.
QString choosePictureFile(QWidget* parent, IFileDialogs& dialogs, const QString& proposed) {
    return dialogs.savePictureFile(parent, proposed);
}

} // namespace

TConsoleProgram::TConsoleProgram(AppContext& ctx, ISystemActions& system, IFileDialogs& dialogs, ISyncActions* sync)
    : ctx_(ctx), libs_(ctx.messages()) {
    TModalScope::allowLoops();
    // Transform plans measured once are kept for later runs.
    setFftWisdomFile(ctx_.DataFolder.isEmpty() ? QString() : ctx_.DataFolder + QStringLiteral("fftw-wisdom"));
    libs_.loadAll(ctx_.dev.ProgramFolder);
    // The windows in their order: the main window first (it reads the
    // settings and the language), then those this console has so far.
    main_ = std::make_unique<TfmMain>(ctx_, libs_, system, dialogs);
    about_ = std::make_unique<TfmVerInf>(ctx_, main_.get());
    main_->setAboutWindow(about_.get());
    TfmMain* main = main_.get();
    // The options window (after the main window in the windows' order).
    options_ = std::make_unique<TfmOptions>(
        TfmOptions::Host{ctx_, *main_, dialogs,
                         [this]() -> const DevsParams* {
                             if (!start_ || !main_)
                                 return nullptr;
                             for (const DevsParams& d : start_->DevArr)
                                 if (d.DeviceNum == main_->DevNum)
                                     return &d;
                             return nullptr;
                         },
                         // After the request or click that applied them has its answer.
                         [this] { QTimer::singleShot(0, this, [this] { restartFleet(); }); },
                         // The window shows the options' items as the model sets them.
                         &main_->stationModel()},
        main_.get());
    main_->setOptionsWindow(options_.get());
    // The options' items in the station model: the same checks and apply as
    // the window's Apply.
    addStationOptionItems(main_->stationModel(), stationOptionsHost(ctx_, *main_, [this] {
                              QTimer::singleShot(0, this, [this] { restartFleet(); });
                          }));
    main_->completeStationModel();
    // The displays the IQ thread feeds, in their order (vector diagram,
    // panorama, spectrum, then the packet statistics). Each closes the others
    // when it opens: they share the board's IQ output.
    TfmVectDiag::Host vectHost{ctx_, [main] { return main->ArdynHW(); },
                               [main] { return main->windowSettings().PointColor; },
                               &main_->windowSettings().TiaPackLen};
    vectHost.closeOtherDisplays = [main, this] { main->closeIqDisplays(vect_.get()); };
    vectHost.locked = [main] { return main->currentChannelLocked(); };
    // A display's save dialogs belong to the display: over it, not under the main window.
    vectHost.choosePicture = [this, &dialogs](const QString& proposed) {
        return choosePictureFile(vect_.get(), dialogs, proposed);
    };
    vectHost.chooseCsv = [this, &dialogs](const QString& proposed) {
        return dialogs.saveFile(vect_.get(), proposed, QStringLiteral("CSV (*.csv)"), QStringLiteral("csv"));
    };
    vect_ = std::make_unique<TfmVectDiag>(std::move(vectHost), main_.get());
    TfmVectDiag* vect = vect_.get();
    main_->iqDisplays().add(vect, [vect](const std::uint8_t* data, std::uint32_t length, std::uint64_t missedBytes) {
        vect->DrawVector(data, length, missedBytes);
    });
    main_->setVectorWindow(vect);
    TfmPanorama::Host panHost{ctx_, [main] { return main->ArdynHW(); }, [main] { main->UpdateFace(); },
                              [main](bool open) { main->displayOpened(open); }, nullptr,
                              [main](bool go) { main->setPanoramaGo(go); }, &main_->windowSettings(), nullptr};
    panHost.closeOtherDisplays = [main, this] { main->closeIqDisplays(pan_.get()); };
    panHost.choosePicture = [this, &dialogs](const QString& proposed) {
        return choosePictureFile(pan_.get(), dialogs, proposed);
    };
    pan_ = std::make_unique<TfmPanorama>(std::move(panHost), main_.get());
    TfmPanorama* pan = pan_.get();
    main_->iqDisplays().add(pan, [pan, main](const std::uint8_t* data, std::uint32_t length, bool) {
        if (main->panoramaGo())
            pan->FFT(data, length);
    });
    main_->setPanoramaWindow(pan);
    TfmSpectr::Host spectrHost{ctx_, [main] { return main->ArdynHW(); }, [main] { main->UpdateFace(); },
                               [main](bool open) { main->displayOpened(open); }, nullptr,
                               [main] {
                                   return std::pair{main->windowSettings().PointColor, main->windowSettings().BGColor};
                               }};
    spectrHost.closeOtherDisplays = [main, this] { main->closeIqDisplays(spectr_.get()); };
    spectrHost.settings = &main_->windowSettings();
    spectrHost.tuneCarrier = [main](double kHz) { main->tuneCarrier(kHz); };
    spectrHost.choosePicture = [this, &dialogs](const QString& proposed) {
        return choosePictureFile(spectr_.get(), dialogs, proposed);
    };
    spectr_ = std::make_unique<TfmSpectr>(std::move(spectrHost), main_.get());
    TfmSpectr* spectr = spectr_.get();
    main_->iqDisplays().add(spectr, [spectr, main](const std::uint8_t* data, std::uint32_t length, bool) {
        const TArdynHWClass* hw = main->ArdynHW();
        const double clock = hw ? hw->ClockFreq[hw->currentChannel()] : 0;
        spectr->FFT(data, length, static_cast<float>(clock * 2));
    });
    main_->setSpectrumWindow(spectr);
    burst_ = std::make_unique<TBurstWindows>(
        TBurstHost{ctx_, libs_.decoder(), [main] { return main->ArdynHW(); }, [main] { return main->DecControl(); },
                   [main] { main->UpdateFace(); }, [main] { main->setupDecTabControls(); }},
        main_.get());
    TfmHistogramm* histogram = &burst_->histogram();
    main_->iqDisplays().add(histogram, [histogram](const std::uint8_t* data, std::uint32_t length, bool) {
        histogram->ProcessData(data, length);
    });
    main_->setBurstWindows(burst_.get());
    // The counter synchronisation windows; the machine actions' commands come
    // from the settings file.
    if (!sync) {
        const TProgramSettings& settings = main_->settings();
        ownSyncActions_ = std::make_unique<TLinuxSyncActions>(
            TSyncCommands{settings.SyncClockCommand, settings.SyncNtpOnCommand, settings.SyncNtpOffCommand}, this);
        sync = ownSyncActions_.get();
    }
    syncProgress_ = std::make_unique<TfmSyncHWCountersProgress>(ctx_, main_.get());
    sync_ = std::make_unique<TfmSyncHWCounters>(
        TfmSyncHWCounters::Host{ctx_, [main] { return main->ArdynHW(); }, *sync,
                                [main] { return main->settings().SyncAllowedServers; }, syncProgress_.get()},
        main_.get());
    main_->setSyncWindow(sync_.get());
    devParam_ = std::make_unique<TfmDevParam>();
    start_ = std::make_unique<TfmRun>(ctx_, libs_, main_->settings(), *devParam_);
    ArmAutoConnect(ctx_.launch);

    connect(start_.get(), &TfmRun::connectRequested, this, [this](std::uint8_t device) {
        if (ended_)
            return; // the program is ending (a termination signal during the start window's question)
        main_->DevNum = device;
        main_->BoardSerial.clear();
        for (const DevsParams& d : start_->DevArr)
            if (d.DeviceNum == device)
                main_->BoardSerial = d.serialColumn.trimmed();
        // The control socket is there while the board opens: a box the
        // opening shows can be answered through it at a station with nobody
        // at it.
        startRemoteControl();
        main_->showMain();
        if (!ended_ && main_->firstShowDone())
            start_->hide();
    });
    connect(main_.get(), &TfmMain::boardRefused, this, [this](const QString& reason) {
        // The socket was named after the refused board.
        stopRemoteControl();
        start_->boardRefused(reason);
    });
    connect(start_.get(), &TfmRun::exitRequested, this, [this] { end(0); });
    connect(start_.get(), &TfmRun::unattendedStartFailed, this, [this] { end(1); });
    connect(main_.get(), &TfmMain::exitRequested, this, &TConsoleProgram::end);
    connect(main_.get(), &TfmMain::closed, this, [this] {
        stopRemoteControl();
        end(0);
    });
}

TConsoleProgram::~TConsoleProgram() {
    stopRemoteControl();
    // The start window refers to the main window's settings: it goes first.
    start_.reset();
    devParam_.reset();
    main_->setAboutWindow(nullptr);
    about_.reset();
    main_->setOptionsWindow(nullptr);
    options_.reset();
    main_->setSyncWindow(nullptr);
    sync_.reset();
    syncProgress_.reset();
    main_->setBurstWindows(nullptr);
    burst_.reset();
    main_->setSpectrumWindow(nullptr);
    spectr_.reset();
    main_->setPanoramaWindow(nullptr);
    pan_.reset();
    main_->setVectorWindow(nullptr);
    vect_.reset();
    main_.reset();
}

void TConsoleProgram::startRemoteControl() {
    if (remote_)
        return;
    // A station of a fleet answers on the bus what its socket answers: the
    // socket's server runs for it too.
    const bool fleet = !main_->settings().FleetServers.trimmed().isEmpty();
    if (!ctx_.launch.RemoteControl && !main_->settings().RemoteEnabled && !fleet)
        return;
    // The socket is named after the board's serial number.
    QString serial = ctx_.launch.DemoMode ? QStringLiteral("demo") : QString::number(ctx_.launch.CmdLineParam.DevSN);
    for (const DevsParams& d : start_->DevArr) {
        if (d.DeviceNum == main_->DevNum && !ctx_.launch.DemoMode && !d.serialColumn.isEmpty())
            serial = d.serialColumn;
    }
    remoteSerial_ = serial;
    remoteConsole_ = std::make_unique<TRemoteConsole>(ctx_, *main_, serial);
    const TStringsClass& strings = ctx_.Strings;
    remote_ = std::make_unique<TRemoteServer>(
        ctx_.messageTakeover(), ctx_.RemoteControl, [&strings](const QString& text) { return strings.numberOfText(text); },
        *remoteConsole_);
    remote_->answeringChanged = [this](bool answering) { main_->setRemoteAnswering(answering); };
    // The burst list's rows to the clients that follow them.
    QObject::connect(vect_->burstList, &TBurstListPanel::burstListed, remote_.get(), [this](const TBurstRow& row) {
        if (remote_ && remote_->burstsFollowed() && main_->ArdynHW())
            remote_->publishBurst(TRemoteConsole::burstEvent(row, main_->ArdynHW()->currentChannel()));
    });
    QString error;
    const QString path = remoteSocketPath(ctx_.DataFolder, serial);
    if (!remote_->listen(path, &error)) {
        // Not a box: a station started for remote control may have nobody at it.
        std::fprintf(stderr, "ardyn-console: the control socket is not served: %s\n", qUtf8Printable(error));
        ctx_.AppLog.Add(QStringLiteral("e"), QStringLiteral("remote control"), 255, error);
        remote_.reset();
        remoteConsole_.reset();
        return;
    }
    std::fprintf(stderr, "ardyn-console: control socket %s\n", qUtf8Printable(path));
    ctx_.AppLog.Add(QStringLiteral("i"), QStringLiteral("remote control"), 255, path);
    if (fleet)
        startFleet(serial);
}

void TConsoleProgram::startFleet(const QString& serial) {
    QString error;
    const std::optional<TNatsLinkSettings> settings = TFleetLink::settingsOf(main_->settings(), serial, &error);
    if (!settings) {
        std::fprintf(stderr, "ardyn-console: the station is not part of the fleet: %s\n", qUtf8Printable(error));
        ctx_.AppLog.Add(QStringLiteral("e"), QStringLiteral("fleet"), 255, error);
        return;
    }
    fleet_ = std::make_unique<TFleetLink>(ctx_, *remote_, *settings);
    TFleetLink* fleet = fleet_.get();
    remoteConsole_->fleetState = [fleet] { return fleet->state(); };
    QObject::connect(main_.get(), &TfmMain::recordingChanged, fleet, [this, fleet](bool running) {
        fleet->recordingEvent(remoteConsole_->recordingEvent(running));
    });
    fleet_->start();
}

void TConsoleProgram::restartFleet() {
    if (!main_->firstShowDone())
        return;
    if (!remote_) {
        startRemoteControl();
        return;
    }
    remoteConsole_->fleetState = nullptr;
    // The old link closes on its own thread: Apply does not wait on a
    // server that does not answer.
    if (fleet_)
        retiredLinks_.push_back(fleet_->retireLink());
    fleet_.reset();
    sweepRetiredLinks();
    if (!main_->settings().FleetServers.trimmed().isEmpty())
        startFleet(remoteSerial_);
}

void TConsoleProgram::sweepRetiredLinks() {
    std::erase_if(retiredLinks_, [](const std::unique_ptr<TNatsLink>& link) { return link->finished(); });
    if (!retiredLinks_.empty())
        QTimer::singleShot(100, this, [this] { sweepRetiredLinks(); });
}

void TConsoleProgram::stopRemoteControl() {
    fleet_.reset();
    retiredLinks_.clear();
    remote_.reset();
    remoteConsole_.reset();
}

void TConsoleProgram::start() {
    start_->show();
}

void TConsoleProgram::terminate() {
    // From now on nothing waits for the operator: the close below may still
    // have something to say (a file it could not write), which goes to
    // standard error instead of a box.
    TModalScope::refuseNewLoops();
    // A modal box or dialog is open: its handler is still running. The box
    // is dismissed (its safe answer) and the close waits until it returned.
    if (TModalScope::depth() > 0) {
        if (QWidget* modal = QApplication::activeModalWidget())
            modal->close();
        QTimer::singleShot(50, this, &TConsoleProgram::terminate);
        return;
    }
    if (main_->firstShowDone() && main_->isVisible())
        main_->close();
    else
        end(0);
}

void TConsoleProgram::end(int code) {
    if (ended_)
        return;
    ended_ = true;
    exitCode_ = code;
    emit finished(code);
}

} // namespace ardyn
