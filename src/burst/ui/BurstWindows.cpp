/*
 * Owns the burst windows and passes outside events on to the ones that are open. When the station
 * model or the configuration changes, a visible window takes new copies of the channel values and
 * then fills its form from them, while hidden windows are skipped. attach hands the controller raw
 * pointers to the windows and a hook that captures this, so detach must run before this object is
 * destroyed if the controller lives on.
 */
#include "burst/ui/BurstWindows.h"

#include "app/AppContext.h"
#include "burst/ui/ATdmaWindow.h"
#include "burst/ui/HistogramWindow.h"
#include "burst/ui/IDirectWindows.h"
#include "burst/ui/UWOptionsWindow.h"
#include "window_kit/WindowParts.h"
#include "app/ModalScope.h"
#include "model/StationModel.h"

namespace ardyn {


TBurstWindows::TBurstWindows(TBurstHost host, QWidget* mainWindow)
    : host_(std::move(host)), main_(mainWindow) {
    uw_ = std::make_unique<TfmUWOptions>(host_, mainWindow);
    evo_ = std::make_unique<TfmIDirectParam>(host_, mainWindow);
    inf_ = std::make_unique<TfmIDirectInfParam>(host_, mainWindow);
    // Both windows must exist before they are linked, as each is given a bare pointer to the
    // other.
    evo_->setInfinityWindow(inf_.get());
    inf_->setEvolutionWindow(evo_.get());
    atdma_ = std::make_unique<TfmATdmaOptions>(host_, mainWindow);
    histogram_ = std::make_unique<TfmHistogramm>(host_, mainWindow);
    TfmHistogramm* histogram = histogram_.get();
    histogram->optionsChanged = [this] {
        if (atdma_ && atdma_->isVisible()) {
            // True takes just the current channel, so unloaded edits of the other seven channels
            // stay.
            atdma_->UpdateTmpParameters(true);
            atdma_->setToForm();
        }
    };
}

TBurstWindows::~TBurstWindows() = default;

void TBurstWindows::attach(TArdynHWClass& hw) {
    hw.setChannelObserver(ChannelObserverSlot::IDirectEvolution, evo_.get());
    hw.setChannelObserver(ChannelObserverSlot::IDirectInfinity, inf_.get());
    hw.setChannelObserver(ChannelObserverSlot::UWOptions, uw_.get());
    hw.setChannelObserver(ChannelObserverSlot::ATdmaOptions, atdma_.get());
    hw.setChannelObserver(ChannelObserverSlot::Histogram, histogram_.get());
    // One hook and not a list: attaching replaces what was there, and detach empties it.
    hw.hooks.modulationChanged = [this] {
        if (evo_->isVisible())
            evo_->modulationChanged();
    };
}

void TBurstWindows::detach(TArdynHWClass& hw) {
    for (ChannelObserverSlot slot : {ChannelObserverSlot::IDirectEvolution, ChannelObserverSlot::IDirectInfinity,
                                     ChannelObserverSlot::UWOptions, ChannelObserverSlot::ATdmaOptions,
                                     ChannelObserverSlot::Histogram})
        hw.setChannelObserver(slot, nullptr);
    hw.hooks.modulationChanged = nullptr;
}

// The old model is disconnected first, so it must still be alive here, and setting the same model
// twice leaves one connection. uw_ is the context object, which ends the connection when that
// window is destroyed. With a null model, no further changes arrive.
void TBurstWindows::setStationModel(TStationModel* model) {
    if (model_)
        QObject::disconnect(model_, nullptr, uw_.get(), nullptr);
    model_ = model;
    if (model_)
        QObject::connect(model_, &TStationModel::changed, uw_.get(),
                         [this](const QString& name, int channel) { stationItemChanged(name, channel); });
}

bool TBurstWindows::aTdmaTried() const {
    return histogram_->isVisible();
}

void TBurstWindows::stationItemChanged(const QString& name, int channel) {
    const TStationItem* item = model_ ? model_->find(name, channel >= 0) : nullptr;
    if (!item)
        return;
    const QString& window = item->window;
    const bool uw = window == QLatin1String("uw");
    const bool atdma = window == QLatin1String("atdma");
    const bool evolution = window == QLatin1String("idirect");
    const bool infinity = window == QLatin1String("infinity");
    if (!uw && !atdma && !evolution && !infinity)
        return;
    if (channel < 0) {
        // A sub-mode: the open windows take new copies of every channel.
        if (uw && uw_->isVisible()) {
            uw_->UpdateTmpParameters(false);
            uw_->SetToForm();
            uw_->setupSWControls();
        }
        // (idirect_mode is listed with the Evolution window: both follow it.)
        if (evolution && evo_->isVisible()) {
            evo_->UpdateTmpParameters(false);
            evo_->setToForm();
        }
        if (evolution && inf_->isVisible()) {
            inf_->UpdateTmpParameters(false);
            inf_->setToForm();
        }
        return;
    }
    // One channel changed, so a refresh of that channel alone is asked for instead of new copies
    // of all.
    const auto ch = static_cast<std::uint8_t>(channel);
    if (uw && uw_->isVisible())
        uw_->refreshChannel(ch);
    if (atdma && atdma_->isVisible())
        atdma_->refreshChannel(ch);
    if (evolution && evo_->isVisible())
        evo_->refreshChannel(ch);
    if (infinity && inf_->isVisible())
        inf_->refreshChannel(ch);
}

void TBurstWindows::openUniqueWordWindow() {
    switch (host_.ctx.dev.CurrentTdmaMode) {
    case tmIDirect:
        // The two iDirect windows exclude each other: the one that does not fit the sub-mode is
        // hidden before the other opens. A sub-mode other than idirEvo leads to the Infinity
        // window.
        if (host_.ctx.dev.CurrentIDirMode != idirEvo) {
            evo_->hide();
            inf_->open();
        } else {
            inf_->hide();
            evo_->open();
        }
        break;
    case tmATdma:
        atdma_->open();
        break;
    default:
        // exec() runs a nested event loop, so it is asked first whether one may start, and scope
        // lives just as long as that loop.
        if (TModalScope::loopsRefused())
            return;
        {
            TModalScope scope;
            uw_->exec();
        }
        break;
    }
}

void TBurstWindows::openHistogram() {
    showBesideParent(histogram_.get());
}

void TBurstWindows::configurationLoaded() {
    if (evo_->isVisible()) {
        evo_->UpdateTmpParameters(false);
        evo_->setToForm();
    }
    if (uw_->isVisible()) {
        uw_->UpdateTmpParameters(false);
        uw_->SetToForm();
    }
}

// With false the open A-TDMA window loses unloaded edits of all eight channels, with true those of
// the current one.
void TBurstWindows::uniqueWordsLoaded(bool currentChannelOnly) {
    if (evo_->isVisible()) {
        evo_->UpdateTmpParameters(currentChannelOnly);
        evo_->setToForm();
    }
    if (uw_->isVisible()) {
        uw_->UpdateTmpParameters(currentChannelOnly);
        uw_->SetToForm();
    }
    if (atdma_->isVisible()) {
        atdma_->UpdateTmpParameters(currentChannelOnly);
        atdma_->setToForm();
    }
}

// The unique-word window runs in exec(), and reject() ends that loop; the other windows are simply
// closed.
void TBurstWindows::closeAll() {
    if (uw_->isVisible())
        uw_->reject();
    for (QWidget* w : std::initializer_list<QWidget*>{evo_.get(), inf_.get(), atdma_.get(), histogram_.get()})
        if (w->isVisible())
            w->close();
}

void TBurstWindows::TranslateUWOptionsForm() {
    uw_->Translate();
}

void TBurstWindows::TranslateIdrOptions() {
    evo_->Translate();
    inf_->Translate();
}

void TBurstWindows::TranslateATdmaOptions() {
    atdma_->Translate();
}

void TBurstWindows::TranslateHistogram() {
    histogram_->Translate();
}

} // namespace ardyn
