/*
 * Binds the options' actions to the main window and their texts to the options window's table,
 * mostly as callbacks that do their work when called.
 */
#include "program/StationOptionsHost.h"

#include "app/AppContext.h"
#include "program/MainWindow.h"
#include "window_kit/WindowTexts.h"
#include "window_kit/texts/WindowText.h"

namespace ardyn {

TStationOptionsHost stationOptionsHost(AppContext& ctx, TfmMain& main, std::function<void()> fleetChanged) {
    TStationOptionsHost host{ctx, main.settings(), main.windowSettings(), main.NetworkManager()};
    // The callbacks keep this pointer and a reference to ctx, so both objects must outlive the
    // host.
    TfmMain* m = &main;
    host.hw = [m] { return m->ArdynHW(); };
    host.softwareTestSignal = [m] { return m->softwareTestSignal(); };
    host.setSoftwareTestSignal = [m](bool on) { m->setSoftwareTestSignal(on); };
    host.applyServerAccess = [m] { m->applyServerAccess(); };
    host.updateFace = [m] { m->UpdateFace(); };
    host.translate = [m] { m->SetLang(); };
    // UiLanguage is read at each call, so a language change takes effect without a new host.
    host.caption = [&ctx](const char* control) {
        return windowText(texts::optionsTexts(), control, texts::TextProperty::Caption, ctx.UiLanguage);
    };
    host.items = [&ctx](const char* control) {
        const QString items = windowText(texts::optionsTexts(), control, texts::TextProperty::Items, ctx.UiLanguage);
        // Splitting an empty string would give one empty item, not none.
        return items.isEmpty() ? QStringList() : items.split(QLatin1Char('\n'));
    };
    host.fleetChanged = std::move(fleetChanged);
    return host;
}

} // namespace ardyn
