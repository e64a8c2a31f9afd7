#pragma once

// The burst-format windows of the program, created once after the main
// window: unique-word options, the iDirect Evolution and Infinity windows,
// the A-TDMA window and the packet statistics window. The main window opens
// them, refreshes their copies after file loads and closes them first at its
// own close.

#include "burst/ui/BurstHost.h"

#include <memory>

class QString;

class QWidget;

namespace ardyn {

class TArdynHWClass;
class TStationModel;
class TfmATdmaOptions;
class TfmHistogramm;
class TfmIDirectInfParam;
class TfmIDirectParam;
class TfmUWOptions;

class TBurstWindows {
public:
    TBurstWindows(TBurstHost host, QWidget* mainWindow);
    ~TBurstWindows();

    // The controller exists: the windows follow its current channel, and the
    // Evolution window its modulation.
    void attach(TArdynHWClass& hw);
    void detach(TArdynHWClass& hw);

    // The station model the burst-format items are set through: an open
    // window shows a value set there (its channel's copy taken again).
    void setStationModel(TStationModel* model);
    // The host the windows were made with (addBurstFormatItems takes it too).
    const TBurstHost& host() const { return host_; }
    // The packet statistics try A-TDMA values on the board (they give them
    // back at their close): addBurstFormatItems' aTdmaTried.
    bool aTdmaTried() const;

    // The unique-word button: the window of the current TDMA mode.
    void openUniqueWordWindow();
    void openHistogram();
    // A configuration file was loaded: the open iDirect and unique-word windows take new copies.
    void configurationLoaded();
    // A unique-word file was loaded: the open iDirect, unique-word and A-TDMA windows take new copies.
    void uniqueWordsLoaded(bool currentChannelOnly);
    // The main window closes: every window closes first (the histogram
    // restores the channels' A-TDMA parameters).
    void closeAll();

    // The windows' translate operations, as SetLang calls them.
    void TranslateUWOptionsForm();
    void TranslateIdrOptions();
    void TranslateATdmaOptions();
    void TranslateHistogram();

    TfmUWOptions& uwOptions() { return *uw_; }
    TfmIDirectParam& evolution() { return *evo_; }
    TfmIDirectInfParam& infinity() { return *inf_; }
    TfmATdmaOptions& aTdma() { return *atdma_; }
    TfmHistogramm& histogram() { return *histogram_; }

private:
    void stationItemChanged(const QString& name, int channel);

    TBurstHost host_;
    TStationModel* model_ = nullptr;
    QWidget* main_;
    std::unique_ptr<TfmUWOptions> uw_;
    std::unique_ptr<TfmIDirectParam> evo_;
    std::unique_ptr<TfmIDirectInfParam> inf_;
    std::unique_ptr<TfmATdmaOptions> atdma_;
    std::unique_ptr<TfmHistogramm> histogram_;
};

} // namespace ardyn
