// The control socket's actions on the displays and the synchronisation:
// each presses what the operator presses (a menu item, a button) and
// answers with what the window then shows, as numbers.

#include "program/RemoteConsole.h"

#include "app/AppContext.h"
#include "burst/ui/BurstWindows.h"
#include "burst/ui/HistogramWindow.h"
#include "display/ui/PanoramaWindow.h"
#include "display/ui/ScopeExCtrl.h"
#include "display/ui/SpectrumWindow.h"
#include "display/ui/VectorWindow.h"
#include "program/MainWindow.h"
#include "sync/ui/SyncWindow.h"

#include <QAction>
#include <QJsonArray>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>

#include <cmath>

namespace ardyn {

namespace {

// The words a request's "display" may carry, listed in the refusal when none fits. displayWindow
// compares against its own copies of these words, so a new display has to be added in both places.
const char* const kDisplays[] = {"spectrum", "panorama", "vector", "bursts", "histogram"};

// The trace a plot shows, whole (not reduced to the screen's columns),
// values rounded to 0.01.
QJsonObject traceOf(const TScopeExCtrl& scope, const QString& unit) {
    QJsonArray x, y;
    // The smallest of the three counts bounds the loop, so neither buffer is read past its end.
    // With BuffSz 1024, 1000 x values and 1024 levels, 1000 points are answered.
    const int n = std::min<int>(scope.BuffSz, static_cast<int>(std::min(scope.XBuff.size(), scope.YBuff.size())));
    for (int i = 0; i < n; ++i) {
        // The x values keep six decimals (1.23456789 gives 1.234568), because rounding them like
        // the levels would merge neighbouring points of a fine trace.
        x.append(std::round(scope.XBuff[static_cast<std::size_t>(i)] * 1e6) / 1e6);
        y.append(std::round(scope.YBuff[static_cast<std::size_t>(i)] * 100) / 100);
    }
    return QJsonObject{{QStringLiteral("unit"), unit}, {QStringLiteral("frequencies"), x}, {QStringLiteral("levels_db"), y}};
}

} // namespace

// The pointer is borrowed from the main window and can be null, for an unknown name and also for
// "histogram" while there are no burst windows. "bursts" answers with the vector window, so
// closing "bursts" closes that window.
QWidget* TRemoteConsole::displayWindow(const QString& display) const {
    if (display == QLatin1String("spectrum") || display == QLatin1String("panorama") || display == QLatin1String("vector"))
        return settingWindow(display);
    if (display == QLatin1String("bursts"))
        return main_.vectorWindow();
    if (display == QLatin1String("histogram"))
        return main_.burstWindows() ? &main_.burstWindows()->histogram() : nullptr;
    return nullptr;
}

QJsonObject TRemoteConsole::displayRequest(const TRemoteRequest& request, bool open) {
    const QString display = request.body.value(QStringLiteral("display")).toString();
    QWidget* window = displayWindow(display);
    if (!window) {
        QStringList names;
        for (const char* d : kDisplays)
            names << QString::fromLatin1(d);
        return remoteError(request.id, QStringLiteral("\"display\" is %1").arg(names.join(QStringLiteral(", "))));
    }
    if (open) {
        QAction* action = main_.viewAction(display);
        // The menu's state is asked besides the item's own, so an enabled item in a disabled menu
        // is refused as well.
        if (!action->isEnabled() || !main_.viewMenuEnabled())
            return remoteError(request.id, QStringLiteral("the %1 cannot be opened now (its View menu item is disabled: a recording holds the I/Q output, "
                                                      "or the mode has no such display)")
                                               .arg(display));
        action->trigger();
        // Visibility is asked as soon as trigger() returns, so the window has to be shown within
        // that call; one shown later would be answered as not opened.
        if (!window->isVisible())
            return remoteError(request.id, QStringLiteral("the %1 did not open").arg(display));
    } else if (window->isVisible()) {
        // Closing a display that is already closed is no error: this call is skipped and the
        // answer says "open": false.
        window->close();
    }
    QJsonObject answer = remoteAnswer(request.id, true);
    answer.insert(QStringLiteral("display"), display);
    // Read back from the window, not taken from the request: a Qt window may ignore its close
    // event, and then the answer to a close says true.
    answer.insert(QStringLiteral("open"), window->isVisible());
    return answer;
}

QJsonObject TRemoteConsole::spectrumNumbers(const TRemoteRequest& request) {
    const TfmSpectr* spectrum = main_.spectrumWindow();
    if (!spectrum || !spectrum->isVisible())
        return remoteError(request.id, QStringLiteral("the spectrum window is closed (open it with "
                                                      "{\"request\":\"display.open\",\"display\":\"spectrum\"})"));
    QJsonObject answer = remoteAnswer(request.id, true);
    const TArdynHWClass& hw = *main_.ArdynHW();
    // Channels count from 0 in the program and from 1 in the protocol, so current channel 0 is
    // answered as 1.
    answer.insert(QStringLiteral("channel"), hw.currentChannel() + 1);
    // The frequencies are offsets from the channel's carrier.
    answer.insert(QStringLiteral("carrier_khz"), hw.CarrFreq[hw.currentChannel()]);
    // A field that holds no whole number gives 0 here, since toInt() returns 0 on failure.
    answer.insert(QStringLiteral("averaging"), spectrum->edUsred->text().trimmed().toInt());
    answer.insert(QStringLiteral("spectrum"), traceOf(*spectrum->SpectrExCtrl, QStringLiteral("kHz")));
    return answer;
}

QJsonObject TRemoteConsole::panoramaNumbers(const TRemoteRequest& request) {
    const TfmPanorama* panorama = main_.panoramaWindow();
    if (!panorama || !panorama->isVisible())
        return remoteError(request.id, QStringLiteral("the panorama window is closed (open it with "
                                                      "{\"request\":\"display.open\",\"display\":\"panorama\"})"));
    QJsonObject answer = remoteAnswer(request.id, true);
    answer.insert(QStringLiteral("averaging"), panorama->edUsred->text().trimmed().toInt());
    answer.insert(QStringLiteral("blocks"), panorama->blocksTaken);
    answer.insert(QStringLiteral("panorama"), traceOf(*panorama->PanHEx, QStringLiteral("kHz")));
    return answer;
}

QJsonObject TRemoteConsole::histogramResult(const TRemoteRequest& request) {
    // Unlike the spectrum and the panorama, the histogram is answered while its window is closed:
    // the numbers come from lastResult, and "open" tells whether the window shows.
    const TfmHistogramm* histogram = main_.burstWindows() ? &main_.burstWindows()->histogram() : nullptr;
    if (!histogram)
        return remoteError(request.id, QStringLiteral("no histogram here"));
    const TBurstLengthResult& r = histogram->lastResult;
    QJsonArray table;
    for (const TLengthElement& e : r.table)
        table.append(QJsonObject{{QStringLiteral("length"), e.length}, {QStringLiteral("count"), e.count}});
    QJsonObject answer = remoteAnswer(request.id, true);
    answer.insert(QStringLiteral("open"), histogram->isVisible());
    answer.insert(QStringLiteral("best"), QJsonObject{{QStringLiteral("length"), r.best.length},
                                                      {QStringLiteral("count"), r.best.count},
                                                      {QStringLiteral("percent"), r.percent}});
    answer.insert(QStringLiteral("total"), r.total);
    answer.insert(QStringLiteral("lengths"), table);
    return answer;
}

QJsonObject TRemoteConsole::syncRequest(const TRemoteRequest& request, bool run) {
    TfmSyncHWCounters* sync = main_.syncWindow();
    if (!sync)
        return remoteError(request.id, QStringLiteral("no synchronisation window here"));
    QPushButton* button = run ? sync->btnSyncAll : sync->btnConnectAll;
    // The click handlers are called directly below, and a disabled button would not stop such a
    // call, so its state has to be tested first.
    if (!button->isEnabled())
        return remoteError(request.id, QStringLiteral("\"%1\" cannot be pressed now").arg(button->text()));
    if (run)
        sync->btnSyncAllClick();
    else
        sync->btnConnectAllClick();
    // The stations' table as the window shows it.
    QJsonArray rows;
    // The table is read as soon as the handler returns; anything it leaves running shows up only
    // in a later answer.
    const QTableWidget* grid = sync->AdvStringGrid1;
    for (int r = 0; r < grid->rowCount(); ++r) {
        QJsonObject row;
        for (int c = 0; c < grid->columnCount(); ++c) {
            const QTableWidgetItem* header = grid->horizontalHeaderItem(c);
            const QTableWidgetItem* cell = grid->item(r, c);
            // A column without a header item is keyed by its index, so the third becomes "2", and
            // a missing cell gives an empty text. Two columns with the same header would share one
            // key, and the later one would replace the earlier.
            row.insert(header ? header->text() : QString::number(c), cell ? cell->text() : QString());
        }
        rows.append(row);
    }
    QJsonObject answer = remoteAnswer(request.id, true);
    answer.insert(QStringLiteral("stations"), rows);
    return answer;
}

} // namespace ardyn
