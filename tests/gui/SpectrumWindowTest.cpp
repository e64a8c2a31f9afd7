// The spectrum window on the console offscreen against the simulator: the
// carrier button finds the scene's carrier through the n-th power (QPSK
// with 4, BPSK with 2), the IQ gate follows the clock, the averaging field
// clamps, and closing gives the channels their tracking back.

#include "ConsoleFixture.h"

#include "config/WindowSettings.h"
#include "display/ui/SpectrumWindow.h"
#include "display/ui/WaterfallView.h"

#include "display/ui/ScopeExCtrl.h"
#include "support/QtPrinters.h"
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QToolButton>
#include <QWheelEvent>
#include <qcustomplot.h>

#include <optional>
#include <tuple>

#include <cmath>

namespace ardyn::test {
namespace {

class SpectrumWindowTest : public ConsoleFixture {
protected:
    void open(const std::string& simConfig = {}) {
        writeSettings("<Options><Language>1</Language></Options>");
        startConsole({QStringLiteral("-sn"), QStringLiteral("1001"), QStringLiteral("-m"),
                      QStringLiteral("tdma")},
                     simConfig);
        ASSERT_TRUE(waitForMainWindow());
        box.clear();
    }
    TArdynHWClass& hw() { return *main().ArdynHW(); }
    TfmSpectr& spectrum() { return program->spectrumWindow(); }
    void choose(QComboBox* list, int item) {
        list->setCurrentIndex(item);
        emit list->activated(item);
    }
    // Opens the window with averaging 1 and the harmonic item, and waits
    // until blocks of the new setting were drawn.
    void showWith(int harmonicItem) {
        find<QAction>(main(), "mSpectr")->trigger();
        ASSERT_TRUE(spectrum().isVisible());
        spectrum().edUsred->setText(QStringLiteral("1"));
        spectrum().edUsredEnter();
        choose(spectrum().cbHarm, harmonicItem);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return static_cast<bool>(!spectrum().engine.NewFFT && spectrum().Step_X > 0); },
            10000));
        QTest::qWait(400);
    }
    // Tunes channel 1 off the carrier by `offset` kHz and finds it again.
    void findCarrier(double truthKHz, double clockKHz, double offsetKHz, int harmonicItem,
                     int harmonic) {
        enter("edCarrierFreq", QString::number(truthKHz - offsetKHz, 'f', 0));
        enter("edFarawayBand", QString::number(clockKHz, 'f', 0));
        showWith(harmonicItem);
        EXPECT_EQ(spectrum().engine.Harm + 1, harmonic);
        spectrum().bbMaxVNClick();
        const double bin = 2 * clockKHz / spectrum().engine.size();
        EXPECT_NEAR(hw().CarrFreq[0], truthKHz, bin / harmonic);
        EXPECT_TRUE(box.texts().isEmpty()) << box.texts().join(QLatin1Char('|')).toStdString();
    }
};

// The waterfall under the spectrum: its lines hold every block the window
// computed, it is kept shown (and its rate) in the configuration, and the
// saved picture carries the plot and the whole history.
TEST_F(SpectrumWindowTest, TheWaterfallTakesEveryBlockAndIsRemembered) {
    open();
    enter("edCarrierFreq", QStringLiteral("1005000"));
    enter("edFarawayBand", QStringLiteral("2000"));
    find<QAction>(main(), "mSpectr")->trigger();
    spectrum().chbWaterfall->setChecked(true);
    spectrum().waterfall->setLineRate(50);
    // 1024 points: a buffer holds 32 blocks of 0.26 ms, of which the pacing
    // gives the averaged trace one; the waterfall takes all of them.
    choose(spectrum().cbSizeFFT, 0);
    ASSERT_TRUE(spectrum().waterfall->isVisible());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return static_cast<bool>(spectrum().waterfall->history().size() >= 20 &&
                                     spectrum().waterfall->history().line(0).level.size() == 1024);
        },
        10000));
    spectrum().waterfall->clear();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return static_cast<bool>(spectrum().waterfall->history().size() >= 20); }, 10000));
    const TWaterfallHistory& history = spectrum().waterfall->history();
    int blocks = 0;
    for (std::size_t age = 0; age < history.size(); ++age)
        blocks += history.line(age).blocks;
    EXPECT_GE(blocks, 16 * static_cast<int>(history.size()));
    EXPECT_EQ(main().windowSettings().WaterfallRate, 50);
    EXPECT_TRUE(main().windowSettings().SpectrumWaterfall);
    // The line's columns cover the plot's span (kHz about the centre).
    const TWaterfallLine& newest = history.line(0);
    EXPECT_NEAR(newest.x0, -2000, 4);
    EXPECT_NEAR(newest.xEnd(), 2000, 4);
    // Saved: the picture is the plot over the history, one row a line.
    const QImage picture = spectrum().waterfall->plotAndHistory();
    EXPECT_GE(picture.height(),
              spectrum().iXYPlotSpectr->height() + static_cast<int>(history.size()) - 1);
    spectrum().close();
    find<QAction>(main(), "mSpectr")->trigger();
    EXPECT_TRUE(spectrum().chbWaterfall->isChecked());
    EXPECT_EQ(spectrum().waterfall->lineRate(), 50);
}

// Double click: the channel's carrier tuned there through its field (its
// checks); the level axis fits the trace; peak hold keeps the highest.
TEST_F(SpectrumWindowTest, DoubleClickTunesAndTheLevelAxisFitsTheTrace) {
    open();
    enter("edCarrierFreq", QStringLiteral("1005000"));
    enter("edFarawayBand", QStringLiteral("2000"));
    find<QAction>(main(), "mSpectr")->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return static_cast<bool>(spectrum().Step_X > 0); }, 10000));
    QTest::qWait(500);
    QCustomPlot* plot = spectrum().iXYPlotSpectr;
    // The scene's carrier stands about 12 dB over a noise floor near -60 dB:
    // the axis spans a few tens of dB around them, not hundreds.
    const QCPRange levels = plot->yAxis->range();
    EXPECT_LT(levels.size(), 60) << levels.lower << " " << levels.upper;
    EXPECT_GE(levels.size(), 20);
    spectrum().chbPeakHold->setChecked(true);
    QTest::qWait(400);
    const TScopeExCtrl& scope = *spectrum().SpectrExCtrl;
    ASSERT_EQ(scope.peakLevels().size(), static_cast<std::size_t>(scope.BuffSz));
    for (int i = 0; i < scope.BuffSz; i += 997)
        EXPECT_GE(scope.peakLevels()[static_cast<std::size_t>(i)],
                  scope.YBuff[static_cast<std::size_t>(i)]);
    const QRect r = plot->axisRect()->rect();
    const QPoint at(r.left() + r.width() * 3 / 4, r.center().y());
    const double x = plot->xAxis->pixelToCoord(at.x());
    QTest::mouseDClick(plot, Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_NEAR(hw().CarrFreq[0], 1005000 + x, 0.001);
    EXPECT_EQ(find<QLineEdit>(main(), "edCarrierFreq")->text().toDouble(), hw().CarrFreq[0]);
    spectrum().close();
}

TEST_F(SpectrumWindowTest, FourthPowerFindsTheQpskCarrier) {
    open();
    hw().CarrierTracking[0] = 1;
    findCarrier(1005000, 2000, 20, 2, 4); // item 2 is "4"
    spectrum().close();
    EXPECT_EQ(hw().CarrierTracking[0], 1); // given back at the close
    EXPECT_EQ(hw().IQChannel.StartStop, 0);
}

TEST_F(SpectrumWindowTest, SquareFindsTheBpskCarrier) {
    open("[carrier.bpsk]\nfrequency_khz = 1012000\nsymbol_rate_khz = 800\nmodulation = "
         "BPSK\nesn0_db = 15\n");
    findCarrier(1012000, 800, -11, 1, 2); // item 1 is "2"
}

// Raised to the 4th power, a QPSK carrier shows lines at its symbol rate on
// both sides of the carrier's line, in samples at twice the channel's clock:
// a rate above the clock folds back and its lines stand at twice the clock
// minus the rate. The clock button proposes a rate only from such a pair (the
// one the markers point at, when they are shown) and asks, Cancel being the
// default: a wrong clock loses the lock.
TEST_F(SpectrumWindowTest, ClockIsProposedOnlyFromAPairOfClockLines) {
    struct Case {
        const char* name;
        double carrierKHz, clockKHz;
        int harmonicItem; // 2 is "4", 1 is "2", 0 is "1"
        std::optional<std::pair<double, double>> markers;
        std::optional<double> proposal; // kHz; nothing: no lines, nothing asked
        bool undecided = false; // lines whose two folds the signal's width cannot tell apart
    };
    const Case cases[] = {
        {"rate above the clock: folded lines", 1005000, 1990, 2, {}, 2000},
        {"rate below the clock", 1005000, 2150, 2, {}, 2000},
        {"markers on the folded lines", 1005000, 1990, 2, std::pair{-1980.0, 1979.0}, 2000},
        {"markers at the band's edges, no lines there",
         1005000,
         1990,
         2,
         std::pair{-996.0, 996.0},
         {}},
        {"the signal itself has no clock lines", 1005000, 1990, 0, {}, {}},
        {"noise", 1030000, 2000, 2, {}, {}},
        {"noise, with markers", 1030000, 2000, 2, std::pair{-1000.0, 1000.0}, {}},
        {"a marker on the carrier's line", 1005000, 1990, 2, std::pair{0.0, 1979.0}, {}},
        // Squared, BPSK: the carrier's line at twice its offset (-6 kHz),
        // the folded pair 780 kHz on either side of it.
        {"BPSK off the carrier, folded", 1012003, 790, 1, {}, 800},
        {"BPSK off the carrier, markers on the folded pair", 1012003, 790, 1,
         std::pair{-786.0, 774.0}, 800},
        {"clock 1 kHz below the rate: 1998 or 2000", 1005000, 1999, 2, {}, {}, true},
    };
    open("[carrier.qpsk]\nfrequency_khz = 1005000\nsymbol_rate_khz = 2000\nmodulation = "
         "QPSK\nesn0_db = 14\n"
         "[carrier.bpsk]\nfrequency_khz = 1012000\nsymbol_rate_khz = 800\nmodulation = "
         "BPSK\nesn0_db = 15\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        spectrum().close();
        enter("edCarrierFreq", QString::number(c.carrierKHz, 'f', 0));
        enter("edFarawayBand", QString::number(c.clockKHz, 'f', 0));
        showWith(c.harmonicItem);
        spectrum().edUsred->setText(QStringLiteral("20"));
        spectrum().edUsredEnter();
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return static_cast<bool>(!spectrum().engine.NewFFT); }, 10000));
        // The average of 20 blocks fills (on a busy machine the blocks come
        // slower), and so does the signal's width behind a power.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return static_cast<bool>(spectrum().engine.averagedBlocks() >= 20); }, 30000));
        if (c.harmonicItem != 0) {
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return static_cast<bool>(spectrum().engine.signalWidth().weight() >= 8192); },
                60000));
        }
        TScopeExCtrl& scope = *spectrum().SpectrExCtrl;
        scope.CursorCtrl(0, false);
        if (c.markers) {
            spectrum().sbCursors->setChecked(true);
            find<QAction>(spectrum(), "pmClockMarker")->trigger();
            ASSERT_TRUE(scope.cursorsShown());
            scope.setCursorX(0, c.markers->first);
            scope.setCursorX(1, c.markers->second);
        }
        box.clear();
        spectrum().bbMaxTIClick(); // unanswered: the box's default
        // A width not yet sure which fold it is says so and changes nothing;
        // the operator presses again a little later (on a busy machine the
        // width may need more blocks than the wait above gave it).
        const QString undecided =
            ctx->Strings.ownText(TOwnText::ClockFoldUndecided).section(QStringLiteral("%1"), 0, 0);
        for (int again = 0; c.proposal && again < 10 && box.shown().size() == 1 &&
                            box.shown()[0].text.startsWith(undecided);
             ++again) {
            EXPECT_EQ(hw().ClockFreq[0], c.clockKHz);
            QTest::qWait(3000);
            box.clear();
            spectrum().bbMaxTIClick();
        }
        EXPECT_EQ(hw().ClockFreq[0], c.clockKHz);
        ASSERT_EQ(box.shown().size(), 1u);
        const MessageRequest& said = box.shown()[0];
        if (c.undecided) {
            const QString both = ctx->Strings.ownText(TOwnText::ClockFoldUndecided);
            EXPECT_TRUE(said.text.startsWith(both.section(QStringLiteral("%1"), 0, 0)))
                << said.text.toStdString();
            const QRegularExpressionMatch rates =
                QRegularExpression(QStringLiteral("(\\d+\\.?\\d*) \\D+ (\\d+\\.?\\d*) kHz"))
                    .match(said.text);
            ASSERT_TRUE(rates.hasMatch()) << said.text.toStdString();
            EXPECT_NEAR(rates.captured(1).toDouble(), 1998, 0.5) << said.text.toStdString();
            EXPECT_NEAR(rates.captured(2).toDouble(), 2000, 0.5) << said.text.toStdString();
            continue;
        }
        if (!c.proposal) {
            const TOwnText text =
                c.markers ? TOwnText::NoClockLinesAtMarkers : TOwnText::NoClockLines;
            EXPECT_EQ(said.text, ctx->Strings.ownText(text).arg(10));
            continue;
        }
        EXPECT_EQ(said.kind, MsgKind::Confirmation);
        EXPECT_EQ(said.defaultAnswer, MsgAnswer::Cancel);
        const QRegularExpressionMatch number =
            QRegularExpression(QStringLiteral("(\\d+(\\.\\d+)?)")).match(said.text);
        ASSERT_TRUE(number.hasMatch()) << said.text.toStdString();
        EXPECT_NEAR(number.captured(1).toDouble(), *c.proposal, 1.0) << said.text.toStdString();
        box.script(MsgAnswer::Ok);
        spectrum().bbMaxTIClick();
        EXPECT_NEAR(hw().ClockFreq[0], *c.proposal, 1.0);
    }
    spectrum().close();
}

// Noise alone has no carrier and no clock lines: the buttons change nothing
// and say so, however often they are pressed.
TEST_F(SpectrumWindowTest, NoiseRetunesNothing) {
    open();
    enter("edCarrierFreq", QStringLiteral("1030000")); // 25 MHz from the scene's carrier
    enter("edFarawayBand", QStringLiteral("2000"));
    showWith(2);
    spectrum().edUsred->setText(QStringLiteral("20"));
    spectrum().edUsredEnter();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return static_cast<bool>(!spectrum().engine.NewFFT); }, 10000));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return static_cast<bool>(spectrum().engine.averagedBlocks() >= 20); },
                        30000)); // the average is full
    for (int press = 0; press < 3; ++press) {
        spectrum().bbMaxTIClick();
        spectrum().bbMaxVNClick();
    }
    EXPECT_EQ(hw().ClockFreq[0], 2000);
    EXPECT_EQ(hw().CarrFreq[0], 1030000);
    ASSERT_EQ(box.texts().size(), 6);
    EXPECT_EQ(box.texts()[0], ctx->Strings.ownText(TOwnText::NoClockLines).arg(10));
    EXPECT_EQ(box.texts()[1], ctx->Strings.ownText(TOwnText::NoCarrierLine).arg(10));
    // The marker names its frequency with the unit and the level there.
    spectrum().SpectrExCtrl->CursorCtrl(1, false);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^ -?\\d+\\.\\d{3} kHz, -?\\d+\\.\\d dB $"))
                    .match(spectrum().SpectrExCtrl->markerText())
                    .hasMatch())
        << spectrum().SpectrExCtrl->markerText().toStdString();
}

// A channel whose clock is below the IQ output's limit shows nothing, and
// says why, rather than the previous channel's trace.
TEST_F(SpectrumWindowTest, AChannelWithoutIqDataShowsAnEmptyPlotAndWhy) {
    open();
    auto* list = find<QListWidget>(main(), "clbSelectChannel");
    list->setCurrentRow(1);
    enter("edFarawayBand", QStringLiteral("100"));
    ASSERT_LT(hw().ClockFreq[1], 150);
    list->setCurrentRow(0);
    enter("edCarrierFreq", QStringLiteral("1005000"));
    enter("edFarawayBand", QStringLiteral("2000"));
    showWith(0);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return static_cast<bool>(spectrum().SpectrExCtrl->ScopeObj->graph(0)->dataCount() > 0);
        },
        5000));
    EXPECT_FALSE(spectrum().lblNoData->isVisible());
    list->setCurrentRow(1);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return static_cast<bool>(spectrum().lblNoData->isVisible()); }, 3000));
    EXPECT_EQ(spectrum().SpectrExCtrl->ScopeObj->graph(0)->dataCount(), 0);
    EXPECT_EQ(spectrum().lblNoData->text(),
              ctx->Strings.ownText(TOwnText::IqOutputOffBelow).arg(150));
    QTest::qWait(500);
    EXPECT_EQ(spectrum().SpectrExCtrl->ScopeObj->graph(0)->dataCount(),
              0); // nothing stale comes back
    list->setCurrentRow(0);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return static_cast<bool>(!spectrum().lblNoData->isVisible()); }, 3000));
}

// Pan, zoom and area are one choice; an area drag that is nearly a line
// zooms only the other axis; a pan drag moves without zooming; the two
// cursors name their frequencies and the distance between them.
TEST_F(SpectrumWindowTest, ToolbarModesAndCursorLabels) {
    open();
    enter("edFarawayBand", QStringLiteral("2000"));
    showWith(0);
    TScopeExCtrl& scope = *spectrum().SpectrExCtrl;
    QCustomPlot* plot = spectrum().iXYPlotSpectr;
    auto* pan = find<QToolButton>(spectrum(), "sbSpectrPan");
    auto* zoom = find<QToolButton>(spectrum(), "sbSpectrZoom");
    auto* area = find<QToolButton>(spectrum(), "sbSpectrMouseArea");
    const auto pressed = [&] {
        return std::tuple{pan->isChecked(), zoom->isChecked(), area->isChecked()};
    };
    EXPECT_EQ(pressed(), std::tuple(true, false, false));
    area->click();
    EXPECT_EQ(pressed(), std::tuple(false, false, true));
    zoom->click();
    EXPECT_EQ(pressed(), std::tuple(false, true, false));
    area->click();
    EXPECT_EQ(plot->selectionRectMode(), QCP::srmCustom);

    const QRect r = plot->axisRect()->rect();
    const QCPRange x0 = plot->xAxis->range();
    const auto drag = [&](QPoint from, QPoint to) {
        QTest::mousePress(plot, Qt::LeftButton, Qt::NoModifier, from);
        QTest::mouseMove(plot, (from + to) / 2);
        QTest::mouseMove(plot, to);
        QTest::mouseRelease(plot, Qt::LeftButton, Qt::NoModifier, to);
    };
    // Nearly vertical: the X range stays.
    drag(r.center() + QPoint(0, -100), r.center() + QPoint(2, 100));
    EXPECT_DOUBLE_EQ(plot->xAxis->range().lower, x0.lower);
    EXPECT_DOUBLE_EQ(plot->xAxis->range().upper, x0.upper);
    // A real rectangle zooms X to it.
    drag(r.center() + QPoint(-100, -50), r.center() + QPoint(100, 50));
    EXPECT_NEAR(plot->xAxis->range().size(), x0.size() * 200 / r.width(), x0.size() * 0.02);
    // Pan: a drag moves the range and keeps its width.
    pan->click();
    EXPECT_EQ(plot->selectionRectMode(), QCP::srmNone);
    const QCPRange x1 = plot->xAxis->range();
    drag(r.center(), r.center() + QPoint(100, 0));
    EXPECT_NEAR(plot->xAxis->range().size(), x1.size(), x1.size() * 1e-9);
    EXPECT_LT(plot->xAxis->range().lower, x1.lower);

    spectrum().sbCursors->setChecked(true);
    find<QAction>(spectrum(), "pmClockMarker")->trigger();
    ASSERT_TRUE(scope.cursorsShown());
    scope.setCursorX(0, 10);
    scope.setCursorX(1, 35.5);
    // Each cursor's frequency and the trace's level there; the right one also
    // the differences of both.
    const QString level0 = QString::number(scope.levelAt(10), 'f', 1);
    const QString level1 = QString::number(scope.levelAt(35.5), 'f', 1);
    const QString delta = QString::number(scope.levelAt(35.5) - scope.levelAt(10), 'f', 1);
    EXPECT_EQ(scope.cursorText(0), QStringLiteral("10.000 kHz  %1 dB").arg(level0));
    EXPECT_EQ(scope.cursorText(1),
              QStringLiteral("35.500 kHz  %1 dB, Δ %2 dB, Δ 25.500 kHz").arg(level1, delta));

    // The wheel zooms the frequency around the cursor; with Ctrl the level,
    // which the drawings then leave as the operator set it until Reset.
    spectrum().bRefresh->click();
    const QCPRange wide = plot->xAxis->range();
    const QPoint at = r.center() + QPoint(r.width() / 4, 0);
    const double xAt = plot->xAxis->pixelToCoord(at.x());
    const auto wheel = [&](Qt::KeyboardModifiers modifiers) {
        QWheelEvent event(at, plot->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                          modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(plot, &event);
    };
    wheel(Qt::NoModifier);
    EXPECT_LT(plot->xAxis->range().size(), wide.size());
    EXPECT_NEAR(plot->xAxis->pixelToCoord(at.x()), xAt, wide.size() * 0.01);
    const QCPRange levels = plot->yAxis->range();
    wheel(Qt::ControlModifier);
    EXPECT_LT(plot->yAxis->range().size(), levels.size());
    EXPECT_TRUE(scope.levelAxisSet());
    const QCPRange zoomedLevels = plot->yAxis->range();
    QTest::qWait(300); // drawings go on
    EXPECT_EQ(plot->yAxis->range(), zoomedLevels);
    spectrum().bRefresh->click();
    EXPECT_FALSE(scope.levelAxisSet());
    spectrum().close();
}

// The cursors' and the marker's labels stay whole inside the plot wherever
// their lines stand (a label that would pass the plot's edge stands on the
// line's other side; two that would meet, one above the other), and the
// plot reads out the frequency and level under the pointer.
TEST_F(SpectrumWindowTest, LabelsStayWholeInsideThePlotAndThePointerIsRead) {
    open();
    enter("edCarrierFreq", QStringLiteral("1005000"));
    enter("edFarawayBand", QStringLiteral("2000"));
    showWith(0);
    spectrum().resize(1000, 600);
    TScopeExCtrl& scope = *spectrum().SpectrExCtrl;
    QCustomPlot* plot = spectrum().iXYPlotSpectr;
    plot->replot();
    const QRectF area = plot->axisRect()->rect();
    const QCPRange range = plot->xAxis->range();
    const auto at = [&](double ratio) { return range.lower + ratio * range.size(); };
    const auto inside = [&](const QRectF& label) {
        return label.left() >= area.left() - 1 && label.right() <= area.right() + 1 &&
               label.width() > 20;
    };
    spectrum().sbCursors->setChecked(true);
    find<QAction>(spectrum(), "pmClockMarker")->trigger();
    ASSERT_TRUE(scope.cursorsShown());
    // Where the cursors stand, as fractions of the visible span.
    const std::pair<double, double> cursorCases[] = {
        {0.90, 0.995}, {0.005, 0.10}, {0.0, 1.0}, {0.49, 0.51}, {0.999, 0.998}, {0.3, 0.7},
    };
    for (const auto& [a, b] : cursorCases) {
        SCOPED_TRACE(testing::Message() << a << " " << b);
        scope.setCursorX(0, at(a));
        scope.setCursorX(1, at(b));
        const QRectF first = scope.labelRect(0), second = scope.labelRect(1);
        EXPECT_TRUE(inside(first)) << scope.cursorText(0).toStdString();
        EXPECT_TRUE(inside(second)) << scope.cursorText(1).toStdString();
        EXPECT_FALSE(first.intersects(second));
    }
    spectrum().sbCursors->setChecked(false);
    scope.CursorCtrl(1, false);
    for (const double ratio : {0.0, 0.002, 0.5, 0.97, 0.999, 1.0, 0.03, 0.0}) {
        SCOPED_TRACE(ratio);
        scope.setMarkerX(at(ratio));
        EXPECT_TRUE(inside(scope.labelRect(2))) << scope.markerText().toStdString();
    }
    // The pointer over the plot: its frequency and the trace's level there;
    // nothing once it leaves.
    const QPoint pointer(static_cast<int>(area.left() + area.width() * 0.7),
                         static_cast<int>(area.center().y()));
    QMouseEvent move(QEvent::MouseMove, pointer, plot->mapToGlobal(pointer), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(plot, &move);
    const double x = plot->xAxis->pixelToCoord(pointer.x());
    EXPECT_EQ(spectrum().lblPoint->text(),
              QStringLiteral("%1 kHz   %2 dB").arg(x, 0, 'f', 3).arg(scope.levelAt(x), 0, 'f', 1));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(plot, &leave);
    EXPECT_TRUE(spectrum().lblPoint->text().isEmpty());
    spectrum().close();
}

TEST_F(SpectrumWindowTest, IqGateFollowsTheClockAndAveragingClamps) {
    open();
    find<QAction>(main(), "mSpectr")->trigger();
    for (const auto& [clock, running] :
         {std::pair{149.0, 0}, std::pair{150.0, 1}, std::pair{149.0, 0}}) {
        hw().ClockFreq[0] = clock;
        spectrum().TimerRefreshTimer();
        EXPECT_EQ(hw().IQChannel.StartStop, running) << clock;
    }
    for (const auto& [typed, shown] :
         {std::pair{"0", "1"}, std::pair{"300", "256"}, std::pair{"65536", "1"}}) {
        spectrum().edUsred->setText(QString::fromLatin1(typed));
        spectrum().edUsredEnter();
        EXPECT_EQ(spectrum().edUsred->text(), QString::fromLatin1(shown)) << typed;
    }
    box.clear();
    spectrum().edRef->setText(QStringLiteral("x"));
    spectrum().edRefEnter();
    EXPECT_EQ(box.texts(), QStringList{ctx->Strings.GetStringByNum(43)});
    spectrum().close();
}

} // namespace
} // namespace ardyn::test
