// The burst-format windows by the names scripts use for them (the unique
// words, A-TDMA, iDirect Evolution and Infinity, the packet statistics):
// what display.open and display.close reach. Their values are the station
// model's items (src/burst/BurstFormatItems.cpp), never set through them.

#include "program/RemoteConsole.h"

#include "burst/ui/ATdmaWindow.h"
#include "burst/ui/BurstWindows.h"
#include "burst/ui/HistogramWindow.h"
#include "burst/ui/IDirectWindows.h"
#include "burst/ui/UWOptionsWindow.h"
#include "program/MainWindow.h"

namespace ardyn {

namespace {

bool is(const QString& a, const char* b) {
    return a == QLatin1String(b);
}

} // namespace

QWidget* TRemoteConsole::burstWindow(const QString& window) const {
    TBurstWindows* burst = main_.burstWindows();
    if (!burst)
        return nullptr;
    if (is(window, "uw"))
        return &burst->uwOptions();
    if (is(window, "atdma"))
        return &burst->aTdma();
    if (is(window, "idirect"))
        return &burst->evolution();
    if (is(window, "infinity"))
        return &burst->infinity();
    if (is(window, "histogram"))
        return &burst->histogram();
    return nullptr;
}

} // namespace ardyn
