// ardyn-screenshot --window start|main|uw|idirect|infinity|atdma|histogram|spectrum|vector|bursts|panorama|sync|syncclient|syncprogress|options --lang ru|en --out <file.png> [--tune <carrier>,<clock>] [--record]
//                  [--waterfall] [launch parameters]
//
// Starts the console as the program does (on the board simulator, messages
// answered unattended, settings in a fresh data folder), waits until the
// chosen window is ready and writes a picture of it. The burst-format
// windows open over the main window as the operator opens them (the iDirect
// window with the first unique word and rate chosen, the packet statistics
// once they show a result). --waterfall shows the spectrum's or the panorama's
// waterfall and lets it fill for a few seconds. --tune types a carrier
// and a clock (kHz) into channel 1's fields and lets the status timers run. Run with the offscreen
// platform: QT_QPA_PLATFORM=offscreen.

#include "app/AppContext.h"
#include "app/MessageLog.h"
#include "app/Startup.h"
#include "app/UnattendedMessageBox.h"
#include "burst/ui/ATdmaWindow.h"
#include "burst/ui/BurstWindows.h"
#include "burst/ui/HistogramWindow.h"
#include "burst/ui/IDirectWindows.h"
#include "burst/ui/UWOptionsWindow.h"
#include "program/ConsoleProgram.h"
#include "display/ui/PanoramaWindow.h"
#include "display/ui/ScopeExCtrl.h"
#include "display/ui/SpectrumWindow.h"
#include "display/ui/BurstListPanel.h"
#include "display/ui/VectorWindow.h"
#include "sync/SyncActions.h"
#include "sync/ui/SyncProgressWindow.h"
#include "sync/ui/SyncWindow.h"
#include "window_kit/FileDialogs.h"
#include "program/MainWindow.h"
#include "program/OptionsWindow.h"
#include "program/StartWindow.h"
#include "platform/Paths.h"
#include "platform/SystemActions.h"

#include <qcustomplot.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// Runs the event loop until ready() holds or the time is up.
bool waitFor(const std::function<bool()>& ready, int milliseconds) {
    QElapsedTimer clock;
    clock.start();
    while (!ready()) {
        if (clock.elapsed() > milliseconds)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

void settle(int milliseconds) {
    waitFor([] { return false; }, milliseconds);
}

// The operator's way: the text in the field, then Enter through its key filter.
void typeAndEnter(QWidget* window, const char* field, const QString& text) {
    auto* edit = window->findChild<QLineEdit*>(QString::fromLatin1(field));
    if (!edit)
        return;
    edit->setText(text);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(edit, &enter);
}

int usage() {
    std::fputs("usage: ardyn-screenshot --window start|main|uw|idirect|infinity|atdma|histogram|spectrum|vector|bursts|panorama|sync|syncclient|syncprogress|options --lang ru|en --out <file.png> [--tune <carrier>,<clock>] "
               "[--record] [--waterfall] [launch parameters]\n",
               stderr);
    return 2;
}

} // namespace

// The pictures change nothing on this machine: the clock and time-server
// commands are not run.
class QuietSyncActions : public ardyn::ISyncActions {
public:
    void setClockFrom(const QString&, Done done) override { done(QString()); }
    void switchNtpServer(bool, Done done) override { done(QString()); }
    bool lockClockPhase() override { return locked_ = true; }
    void unlockClockPhase() override { locked_ = false; }
    bool clockPhaseLocked() const override { return locked_; }

private:
    bool locked_ = false;
};

int main(int argc, char** argv) {
    using namespace ardyn;
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QStringList arguments = QCoreApplication::arguments();
    QString window, language, out, tune;
    bool record = false;
    bool waterfall = false;
    QStringList launch{arguments.value(0)};
    for (int i = 1; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        if (a == QLatin1String("--record")) {
            record = true;
        } else if (a == QLatin1String("--waterfall")) {
            waterfall = true;
        } else if ((a == QLatin1String("--window") || a == QLatin1String("--lang") || a == QLatin1String("--out") ||
             a == QLatin1String("--tune")) &&
            i + 1 < arguments.size()) {
            QString& value = a == QLatin1String("--window") ? window
                             : a == QLatin1String("--lang") ? language
                             : a == QLatin1String("--out")  ? out
                                                             : tune;
            value = arguments[++i];
        } else {
            launch << a;
        }
    }
    const QStringList windows = {QStringLiteral("start"),    QStringLiteral("main"),  QStringLiteral("uw"),
                                 QStringLiteral("idirect"),  QStringLiteral("infinity"), QStringLiteral("atdma"),
                                 QStringLiteral("histogram"), QStringLiteral("spectrum"), QStringLiteral("vector"), QStringLiteral("bursts"),
                                 QStringLiteral("panorama"), QStringLiteral("sync"), QStringLiteral("syncclient"),
                                 QStringLiteral("syncprogress"), QStringLiteral("options")};
    if (!windows.contains(window) ||
        (language != QLatin1String("ru") && language != QLatin1String("en")) || out.isEmpty())
        return usage();

    QTemporaryDir data;
    QFile settings(data.filePath(QStringLiteral("Config.xml")));
    if (!settings.open(QIODevice::WriteOnly))
        return 1;
    settings.write(QStringLiteral("<?xml version=\"1.0\"?>\n<ARDYN><Options><Language>%1</Language></Options></ARDYN>\n")
                       .arg(language == QLatin1String("ru") ? 0 : 1)
                       .toLatin1());
    settings.close();
    qputenv("ARDYN_DATA_DIR", data.path().toLocal8Bit());

    UnattendedMessageBox box;
    AppContext ctx(box);
    initialiseModule(ctx, executableFolder());
    readLaunchParameters(ctx, launch);
    LinuxSystemActions system;
    QtFileDialogs dialogs;
    QuietSyncActions quietSync;
    TConsoleProgram program(ctx, system, dialogs, &quietSync);
    program.start();

    QWidget* target = nullptr;
    if (window == QLatin1String("start")) {
        auto* grid = program.startWindow().findChild<QTableWidget*>(QStringLiteral("asgRunDevGrid"));
        if (!waitFor([grid] { return grid->rowCount() > 0; }, 5000))
            return 1;
        target = &program.startWindow();
    } else {
        if (!waitFor([&] { return program.mainWindow().firstShowDone() && !program.ended(); }, 5000))
            return 1;
        target = &program.mainWindow();
        const QStringList values = tune.split(QLatin1Char(','));
        if (values.size() == 2) {
            typeAndEnter(target, "edCarrierFreq", values[0]);
            typeAndEnter(target, "edFarawayBand", values[1]);
            settle(1500); // lock LEDs, BER and gains on their timers
        }
        if (record) {
            // Channel 1 records I/Q 16 bit into a file: the recording page while it runs.
            target->findChild<QTabWidget*>(QStringLiteral("MainPageControl"))->setCurrentIndex(2);
            target->findChild<QListWidget*>(QStringLiteral("clbSelectChannel"))->item(0)->setCheckState(Qt::Checked);
            target->findChild<QComboBox*>(QStringLiteral("cbRecSource"))->setCurrentIndex(2);
            typeAndEnter(target, "edRecFileName", data.filePath(QStringLiteral("Data/iq.bin")));
            QDir().mkpath(data.filePath(QStringLiteral("Data")));
            target->findChild<QPushButton*>(QStringLiteral("bRecStart"))->click();
            settle(1500);
        }
        TBurstWindows& burst = program.burstWindows();
        if (window == QLatin1String("uw")) {
            burst.uwOptions().show();
            target = &burst.uwOptions();
        } else if (window == QLatin1String("idirect")) {
            TfmIDirectParam& evo = burst.evolution();
            evo.open();
            evo.lbUniqWords->setCurrentRow(0);
            evo.lbUniqWordsClick();
            evo.lbCodeRate->setCurrentRow(0);
            evo.lbCodeRateClick();
            target = &evo;
        } else if (window == QLatin1String("infinity")) {
            burst.infinity().open();
            target = &burst.infinity();
        } else if (window == QLatin1String("atdma")) {
            burst.aTdma().open();
            target = &burst.aTdma();
        } else if (window == QLatin1String("bursts")) {
            // The burst list of channel 1 locked on a burst carrier, one
            // burst chosen and drawn in the constellation.
            TfmVectDiag& v = program.vectorWindow();
            program.mainWindow().findChild<QAction*>(QStringLiteral("mBurstList"))->trigger();
            if (!waitFor([&v] { return v.burstList->shownRows() > 40; }, 20000))
                return 1;
            v.resize(1180, 700);
            settle(1500);
            v.burstList->setPaused(true);
            v.burstList->chooseRow(v.burstList->shownRows() - 3);
            settle(300);
            target = &v;
        } else if (window == QLatin1String("vector")) {
            TfmVectDiag& v = program.vectorWindow();
            v.cbQamGrid->setChecked(true);
            program.mainWindow().findChild<QAction*>(QStringLiteral("mVectDiag"))->trigger();
            if (!waitFor([&v] { return v.pointsDrawn > 100; }, 15000))
                return 1;
            target = &v;
        } else if (window == QLatin1String("spectrum")) {
            TfmSpectr& sp = program.spectrumWindow();
            program.mainWindow().findChild<QAction*>(QStringLiteral("mSpectr"))->trigger();
            if (!waitFor([&sp] { return sp.Step_X > 0; }, 15000))
                return 1;
            if (waterfall) {
                sp.resize(sp.width(), 720);
                sp.chbWaterfall->setChecked(true);
            }
            settle(waterfall ? 6000 : 2500); // the average (and the waterfall) fills
            target = &sp;
        } else if (window == QLatin1String("panorama")) {
            // The whole band, zoomed onto the scene's carriers, the two
            // markers around the QPSK burst carrier at 990000 kHz.
            TfmPanorama& pan = program.panoramaWindow();
            program.mainWindow().findChild<QAction*>(QStringLiteral("mPanorama"))->trigger();
            if (!waitFor([&pan] { return pan.blocksDrawn > 2; }, 15000))
                return 1;
            if (waterfall) {
                pan.resize(pan.width(), 720);
                pan.chbWaterfall->setChecked(true);
            }
            settle(waterfall ? 6000 : 2500); // the average (and the waterfall) fills
            pan.iXYPlotHard->xAxis->setRange(975000, 1035000);
            pan.iXYPlotHard->replot();
            pan.sbHardCursors->setChecked(true);
            pan.PanHEx->CursorCtrl(2, false);
            pan.PanHEx->setCursorX(0, 989325);
            pan.PanHEx->setCursorX(1, 990675);
            settle(300);
            target = &pan;
        } else if (window.startsWith(QLatin1String("sync"))) {
            // The console synchronises itself over loopback: its client port
            // in its own list, beside a second row that does not answer.
            TfmSyncHWCounters& sync = program.syncWindow();
            program.mainWindow().findChild<QAction*>(QStringLiteral("nSyncHWCounters"))->trigger();
            sync.edClientPort->setText(QStringLiteral("30011"));
            sync.chbClientEnable->setChecked(true);
            sync.AdvStringGrid1->item(0, 2)->setText(QStringLiteral("30011"));
            sync.btnAddClick();
            sync.AdvStringGrid1->item(1, 1)->setText(QStringLiteral("192.0.2.7"));
            sync.btnConnectAllClick();
            settle(500);
            sync.btnSyncAllClick();
            if (window == QLatin1String("syncprogress")) {
                settle(2500);
                target = &program.syncProgressWindow();
            } else {
                if (!waitFor([&sync] { return sync.serverWorker && sync.serverWorker->isTerminated(); }, 30000))
                    return 1;
                if (window == QLatin1String("syncclient"))
                    sync.pages->setCurrentIndex(1);
                target = &sync;
            }
        } else if (window == QLatin1String("options")) {
            TfmOptions& options = program.optionsWindow();
            program.mainWindow().findChild<QAction*>(QStringLiteral("mConfig"))->trigger();
            options.pages->setCurrentWidget(options.tbOther);
            target = &options;
        } else if (window == QLatin1String("histogram")) {
            TfmHistogramm& h = burst.histogram();
            h.edRefreshTimeout->setText(QStringLiteral("200"));
            program.mainWindow().findChild<QAction*>(QStringLiteral("mHistogram"))->trigger();
            if (!waitFor([&h] { return h.edMatchLen->text() != QLatin1String("0"); }, 15000))
                return 1;
            target = &h;
        }
    }
    settle(600);
    const bool saved = target->grab().save(out);
    program.terminate();
    return saved ? 0 : 1;
}
