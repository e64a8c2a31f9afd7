// The main window's first show: the board opening, interleaved with the
// window's adaptation to the mode and the board, then threads, timers and texts.

#include "program/MainWindow.h"

#include "sync/ui/SyncWindow.h"

#include "burst/ui/BurstWindows.h"
#include "display/ui/SpectrumWindow.h"
#include "display/ui/VectorWindow.h"

#include "app/AppContext.h"
#include "device/BitClass.h"
#include "config/StorClassUnit.h"
#include "console_logic/BoardNames.h"
#include "console_logic/ChannelEditing.h"
#include "console_logic/CheckClass.h"
#include "window_kit/LedColours.h"
#include "window_kit/MyLedRect.h"
#include "window_kit/WindowTexts.h"
#include "device/BoardOpening.h"
#include "device/DECUnit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>

#include <algorithm>

namespace ardyn {

namespace {

void greyOut(QLabel* image, TMyLedRect& lamp) {
    image->setEnabled(false);
    lamp.setInactiveColor(led::kGrey);
    lamp.setActive(false);
}

} // namespace

void TfmMain::FormShow() {
    opening_ = std::make_unique<TBoardOpening>(ctx_, libs_, system_);
    opening_->createStore = [this](TArdynHWClass& hw, TDECClass& dec) {
        storObject_ = std::make_unique<TStoregeClass>(ctx_, hw, dec, windowSettings_);
    };
    opening_->modulationKnown = [this] { placeModulationControls(); };
    checkClass_ = std::make_unique<TCheckClass>(ctx_);
    bitClass_ = std::make_unique<TBitClass>(ctx_);
    if (ctx_.launch.DemoMode)
        firstShowDemo();
    else
        firstShowWithBoard();
}

void TfmMain::firstShowWithBoard() {
    opening_->countChannels();
    // Every TDMA mode load restarts the board counter's record, the
    // opening's first one included, right where it happens.
    if (TfmSyncHWCounters* sync = sync_)
        opening_->tdmaModeLoaded = [sync] { sync->resetHWCounter(); };
    const BoardOpenResult opened = opening_->open(DevNum);
    if (opened == BoardOpenResult::Refused && !ctx_.launch.AutoConnect) {
        // The operator chooses again in the start window; the window is
        // adapted to a mode only once a board opened in it.
        const QString reason = opening_->refusal();
        opening_.reset();
        firstShowDone_ = false;
        emit boardRefused(reason);
        return;
    }
    if (opened != BoardOpenResult::Opened) {
        // A start by launch parameters has nobody to choose again: it ends.
        if (opened == BoardOpenResult::Refused)
            showError(ctx_.messages(), opening_->refusal());
        openingFailed_ = true;
        emit exitRequested(1);
        return;
    }
    adaptToMode();
    TArdynHWClass& hw = *ArdynHW();
    hw.setChannelObserver(ChannelObserverSlot::MainWindow, this);
    if (burst_)
        burst_->attach(hw);
    if (spectr_) {
        // The spectrum window's channel list holds the board's channels.
        hw.setChannelObserver(ChannelObserverSlot::Spectrum, spectr_);
        spectr_->fillChannels(ctx_.dev.ChannelCount);
    }
    if (vect_) {
        hw.setChannelObserver(ChannelObserverSlot::VectorDiagram, vect_);
        vect_->fillChannels(ctx_.dev.ChannelCount);
    }
    editing_ = std::make_unique<TChannelEditing>(ctx_, hw, *DecControl(), *checkClass_);
    // The clock restriction took channels out of the recording: their check marks follow.
    hw.hooks.channelsRestricted = [this] {
        TArdynHWClass& restricted = *ArdynHW();
        {
            const QSignalBlocker block(clbSelectChannel);
            for (int i = 0; i < 8; ++i)
                clbSelectChannel->item(i)->setCheckState(restricted.RecordEnabled[i] ? Qt::Checked : Qt::Unchecked);
        }
        restricted.setChannelMask();
    };
    DecControl()->berTimer = [this](bool running) {
        if (running)
            SyncTimer4->start();
        else
            SyncTimer4->stop();
    };
    StartThreads();
    opening_->initialise();
    if (ctx_.dev.CurrentTdmaMode == tmIDirect)
        setItemsKeepingIndex(cbPLL, {QStringLiteral("1/50"), QStringLiteral("1/100"), QStringLiteral("1/200")});
    UpdateFace();
    SyncTimer4->start();
    SyncTimer6->start();
    SyncTimer7->start();
    MainPageControl->setCurrentWidget(tsDem);
    bRecStop->setEnabled(false);
    RecStarted = false;
    clbSelectChannelClickCheck();
    // The first-stage handler runs for both states: manual set-up, then automatic.
    chbRru1->setChecked(true);
    chbRru1Click();
    chbRru1->setChecked(false);
    chbRru1Click();
    UseDebugSourceData = false;
    setupDecTabControls();
    SetLang();
}

void TfmMain::firstShowDemo() {
    opening_->countChannels();
    adaptToMode();
    opening_->open(255);
    ArdynHW()->DeviceNum = DevNum;
    ArdynHW()->setChannelObserver(ChannelObserverSlot::MainWindow, this);
    if (burst_)
        burst_->attach(*ArdynHW());
    editing_ = std::make_unique<TChannelEditing>(ctx_, *ArdynHW(), *DecControl(), *checkClass_);
    UpdateFace();
    StartThreads();
    MainPageControl->setCurrentWidget(tsDem);
    // The design texts stay (Russian); the title names the demo run.
    setWindowTitle(mainWindowTitle(ctx_.Strings, ctx_.dev.DeviceTypeCode, ctx_.dev.CurrentTdmaMode, true));
}

void TfmMain::disableChannelsBeyondCount() {
    for (int ch = ctx_.dev.ChannelCount; ch < 8; ++ch) {
        greyOut(imgLedMatrix[ch], *iLedMatrix1[ch]);
        QListWidgetItem* item = clbSelectChannel->item(ch);
        item->setFlags(item->flags() & ~Qt::ItemIsEnabled);
    }
}

// Steps that need only the mode and the channel counts.
void TfmMain::adaptToMode() {
    const TDeviceState& dev = ctx_.dev;
    const TmTDMA mode = dev.CurrentTdmaMode;
    disableChannelsBeyondCount();
    // The packet statistics set A-TDMA correlators: offered in A-TDMA only.
    mHistogram->setEnabled(mode == tmATdma);

    if (mode == tmDirectWay) {
        bUWord->hide();
        stPLL->hide();
        cbPLL->hide();
        GroupBox1->hide();
        cbRegARU2->setEnabled(false);
        const int rows = dev.ChannelCount + 1;
        sizeCodeRateGrid(rows);
        const char* const rates[] = {"1/3", "1/2", "2/3", "4/5"};
        sgModCodeStat->setItem(0, 0, new QTableWidgetItem(QStringLiteral("Кан")));
        for (int col = 1; col < 5; ++col)
            sgModCodeStat->setItem(0, col, new QTableWidgetItem(QString::fromLatin1(rates[col - 1])));
        for (int r = 1; r < rows; ++r) {
            sgModCodeStat->setItem(r, 0, new QTableWidgetItem(QString::number(r)));
            for (int col = 1; col < 5; ++col)
                sgModCodeStat->setItem(r, col, new QTableWidgetItem);
        }
        for (int r = 0; r < rows; ++r) {
            for (int col = 0; col < 5; ++col)
                sgModCodeStat->item(r, col)->setTextAlignment(Qt::AlignCenter);
        }
        const bool newBoard = dev.DeviceTypeCode == 28 || dev.DeviceTypeCode == 29 || dev.DeviceTypeCode == 30;
        if (!newBoard) {
            for (int ch = 3; ch < 8; ++ch) {
                for (int word = 0; word < 4; ++word)
                    greyOut(imgLedCHUW[ch * 4 + word], *iLedCHUW[ch * 4 + word]);
                lblChNum[ch]->setEnabled(false);
            }
        }
        miUniqWord->menuAction()->setVisible(false);
    }
    setupDecTabControls();
    pnlUWLeds->hide();
    sgModCodeStat->setVisible(mode == tmDirectWay);
    // The lists take the mode's items without a change event: their values
    // are the controller's, shown by UpdateFace.
    const QSignalBlocker blockAgc2(cbRegARU2);
    const QSignalBlocker blockModulation(cbModulation);
    if (mode == tmIDirect || mode == tmATdma) {
        cbRegARU2->removeItem(0);
        gbBitOrder->show();
    } else {
        MainPageControl->setTabVisible(MainPageControl->indexOf(tsDec), true);
        gbBitOrder->hide();
    }
    if (mode == tmATdma) {
        while (cbModulation->count() >= 5)
            cbModulation->removeItem(0);
    }
}

void TfmMain::placeModulationControls() {
    // The layout places the tracking panel and the spectrum inversion box
    // right below the last shown row.
    const bool selectable = ctx_.dev.ModulationSelectable;
    stModulation->setVisible(selectable);
    cbModulation->setVisible(selectable);
}

} // namespace ardyn
