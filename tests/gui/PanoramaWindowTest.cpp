// The panorama window on the console offscreen against the simulator: a
// burst band found in the drawing and bracketed by the two cursors gives
// the scene's carrier and clock on both converters (the E3's inverted band
// at 280 MHz and the E's upright one at 186.667 MHz); closing without
// taking them restores the channel; the cursor width limits, the view-band
// clamp, the other displays closing and "Save picture".

#include "ConsoleFixture.h"

#include <qcustomplot.h>

#include "config/WindowSettings.h"
#include "display/ui/PanoramaWindow.h"
#include "display/ui/ScopeExCtrl.h"
#include "display/ui/SpectrumWindow.h"

#include "support/QtPrinters.h"
#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <tuple>
#include <vector>

namespace ardyn::test {
namespace {

constexpr double kTruthCarrier = 1007000;
constexpr double kTruthClock = 500;
// Bursts of 1990 symbols every 2000: each block of the panorama holds burst.
const std::string kBurstScene =
    "[carrier.bursts]\nfrequency_khz = 1007000\nsymbol_rate_khz = 500\nmodulation = QPSK\nesn0_db "
    "= 20\n"
    "bursts = true\nburst_period_symbols = 2000\nburst_length_symbols = 1990\n";

class PanoramaWindowTest : public ConsoleFixture,
                           public ::testing::WithParamInterface<const char*> {
protected:
    void open(const char* serial, const std::string& simConfig = kBurstScene) {
        writeSettings("<Options><Language>1</Language></Options>");
        startConsole({QStringLiteral("-sn"), QString::fromLatin1(serial), QStringLiteral("-m"),
                      QStringLiteral("tdma")},
                     simConfig);
        ASSERT_TRUE(waitForMainWindow());
        box.clear();
    }
    TArdynHWClass& hw() { return *main().ArdynHW(); }
    TfmPanorama& panorama() { return program->panoramaWindow(); }
    void show() {
        find<QAction>(main(), "mPanorama")->trigger();
        ASSERT_TRUE(panorama().isVisible());
    }
    // Waits until `blocks` blocks of the current averaging were taken and drawn.
    void waitForBlocks(int blocks) {
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return static_cast<bool>(!panorama().engine.NewFFT && panorama().engine.averaged());
            },
            20000));
        const int from = panorama().blocksTaken;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return static_cast<bool>(panorama().blocksTaken >= from + blocks); }, 60000));
        QTest::qWait(100);
    }
};

// The spectrum of a raised-cosine band of width w (the symbol rate) with
// the scene's roll-off, at offset u from its centre: 1 inside, 0 outside.
double raisedCosine(double u, double w) {
    constexpr double r = 0.35;
    const double a = std::abs(u), inner = (1 - r) * w / 2, outer = (1 + r) * w / 2;
    if (a <= inner)
        return 1;
    if (a >= outer)
        return 0;
    return 0.5 * (1 + std::cos(3.14159265358979 / (r * w) * (a - inner)));
}

// The band's edges as the operator brackets it, found in the drawing alone:
// the power above the noise floor is fitted (least squares over centre and
// width, the level solved for each) with the raised-cosine shape of the
// scene's carriers, whose half-power points lie at +/- half the width.
// Drawings: the drawn spectra of disjoint sets of blocks (their powers are
// averaged, so the fit sees all their blocks).
std::pair<double, double> bandEdges(const TScopeExCtrl& scope,
                                    const std::vector<std::vector<double>>& drawings) {
    const int n = scope.BuffSz;
    std::vector<double> excess(static_cast<std::size_t>(n), 0);
    for (const auto& ys : drawings)
        for (int i = 0; i < n; ++i)
            excess[static_cast<std::size_t>(i)] +=
                std::pow(10.0, ys[static_cast<std::size_t>(i)] / 10) / drawings.size();
    std::vector<double> sorted = excess;
    std::nth_element(sorted.begin(), sorted.begin() + n / 2, sorted.end());
    const double floor = sorted[static_cast<std::size_t>(n / 2)];
    for (double& v : excess)
        v -= floor;
    // Rough: the strongest point and where the power falls to a tenth of it.
    const auto top =
        static_cast<int>(std::max_element(excess.begin(), excess.end()) - excess.begin());
    int l = top, r = top;
    while (l > 0 &&
           excess[static_cast<std::size_t>(l)] > excess[static_cast<std::size_t>(top)] / 10)
        --l;
    while (r + 1 < n &&
           excess[static_cast<std::size_t>(r)] > excess[static_cast<std::size_t>(top)] / 10)
        ++r;
    const double c0 =
        (scope.XBuff[static_cast<std::size_t>(l)] + scope.XBuff[static_cast<std::size_t>(r)]) / 2;
    const double w0 =
        scope.XBuff[static_cast<std::size_t>(r)] - scope.XBuff[static_cast<std::size_t>(l)];
    std::vector<int> bins;
    for (int i = 0; i < n; ++i)
        if (std::abs(scope.XBuff[static_cast<std::size_t>(i)] - c0) < w0)
            bins.push_back(i);
    double bestC = c0, bestW = w0, bestError = 1e300;
    for (double c = c0 - 0.1 * w0; c <= c0 + 0.1 * w0; c += w0 / 1000) {
        for (double w = 0.6 * w0; w <= 1.2 * w0; w += w0 / 1000) {
            double sxy = 0, sxx = 0;
            for (const int i : bins) {
                const double m = raisedCosine(scope.XBuff[static_cast<std::size_t>(i)] - c, w);
                sxy += m * excess[static_cast<std::size_t>(i)];
                sxx += m * m;
            }
            const double level = sxx > 0 ? sxy / sxx : 0;
            double error = 0;
            for (const int i : bins) {
                const double d =
                    excess[static_cast<std::size_t>(i)] -
                    level * raisedCosine(scope.XBuff[static_cast<std::size_t>(i)] - c, w);
                error += d * d;
            }
            if (error < bestError) {
                bestError = error;
                bestC = c;
                bestW = w;
            }
        }
    }
    return {bestC - bestW / 2, bestC + bestW / 2};
}

TEST_P(PanoramaWindowTest, CursorsOnABurstBandSetTheScenesCarrierAndClock) {
    open(GetParam());
    enter("edCarrierFreq", QStringLiteral("1000000"));
    enter("edFarawayBand", QStringLiteral("2000"));
    show();
    panorama().edUsred->setText(QStringLiteral("256"));
    panorama().edUsredEnter();
    TScopeExCtrl& scope = *panorama().PanHEx;
    std::vector<std::vector<double>> drawings;
    // Four disjoint sets of 256 blocks: the fitted width's spread stays well
    // inside the tolerance also when the machine is busy.
    for (int k = 0; k < 4; ++k) {
        waitForBlocks(260);
        drawings.emplace_back(scope.YBuff.begin(), scope.YBuff.begin() + scope.BuffSz);
    }
    const double bin = panorama().Step_X;
    ASSERT_GT(bin, 0);
    const auto [x0, x1] = bandEdges(scope, drawings);
    scope.CursorCtrl(2, false);
    scope.setCursorX(0, x1); // the wrong way round: the take-over orders them
    scope.setCursorX(1, x0);
    panorama().bSettingClick();
    EXPECT_TRUE(box.texts().isEmpty()) << box.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(hw().CarrFreq[0], 1000000); // reaches the board at the close
    panorama().close();
    EXPECT_NEAR(hw().CarrFreq[0], kTruthCarrier, 2 * bin) << "bin " << bin;
    // The band as drawn is about 0.8 % narrower than the scene's symbol rate
    // on both converters (fitted widths 494.1 to 496.5 kHz for 500 kHz, the
    // same on an idle and a busy machine): the width may lie that much
    // further than the two bins the cursors can miss by.
    EXPECT_NEAR(hw().ClockFreq[0], kTruthClock, 2 * bin + 0.015 * kTruthClock) << "bin " << bin;
}

INSTANTIATE_TEST_SUITE_P(Converters, PanoramaWindowTest, ::testing::Values("1001", "1002"));

class PanoramaOperatorTest : public PanoramaWindowTest {};

TEST_F(PanoramaOperatorTest, CloseWithoutTakingRestoresTheChannelAndItsTracking) {
    open("1001");
    enter("edCarrierFreq", QStringLiteral("1005000"));
    enter("edFarawayBand", QStringLiteral("2000"));
    hw().CarrierTracking[0] = 1;
    hw().ClockTracking[1] = 1;
    find<QAction>(main(), "mSpectr")->trigger();
    ASSERT_TRUE(program->spectrumWindow().isVisible());
    show();
    EXPECT_FALSE(program->spectrumWindow().isVisible()); // the displays share the IQ output
    EXPECT_TRUE(main().panoramaGo());
    EXPECT_EQ(hw().IQChannel.Format, 2);
    EXPECT_EQ(hw().CarrierTracking[0], 0);
    waitForBlocks(2);
    // Cursors 5 kHz apart: message 132 and a clock of 1000 kHz, held until
    // the close; one marker only: message 133.
    TScopeExCtrl& scope = *panorama().PanHEx;
    scope.CursorCtrl(1, false);
    panorama().bSettingClick();
    EXPECT_EQ(box.texts(), QStringList{ctx->Strings.GetStringByNum(133)});
    box.clear();
    scope.CursorCtrl(2, false);
    scope.setCursorX(0, 1004000);
    scope.setCursorX(1, 1004005);
    panorama().bSettingClick();
    EXPECT_EQ(box.texts(), QStringList{ctx->Strings.GetStringByNum(132)});
    EXPECT_EQ(panorama().ClockFreq, 1000);
    EXPECT_NEAR(panorama().CarrFreq, 1004002.5, 1e-6);
    panorama().Setted = false; // as if never taken
    panorama().close();
    EXPECT_EQ(hw().CarrFreq[0], 1005000);
    EXPECT_EQ(hw().ClockFreq[0], 2000);
    EXPECT_EQ(hw().CarrierTracking[0], 1);
    EXPECT_EQ(hw().ClockTracking[1], 1);
    EXPECT_EQ(hw().IQChannel.Format, 0);
    EXPECT_FALSE(main().panoramaGo());
}

// The marker's label stays whole inside the plot wherever the line stands,
// at the plot's edges too (on the line's other side there).
TEST_F(PanoramaOperatorTest, TheMarkerLabelStaysWholeAtThePlotsEdges) {
    open("1001");
    show();
    waitForBlocks(2);
    TScopeExCtrl& scope = *panorama().PanHEx;
    QCustomPlot* plot = scope.ScopeObj;
    plot->replot();
    const QRectF area = plot->axisRect()->rect();
    const QCPRange range = plot->xAxis->range();
    scope.CursorCtrl(1, false);
    for (const double ratio : {1.0, 0.999, 0.5, 0.0, 0.001}) {
        SCOPED_TRACE(ratio);
        scope.setMarkerX(range.lower + ratio * range.size());
        const QRectF label = scope.labelRect(2);
        EXPECT_GE(label.left(), area.left() - 1) << scope.markerText().toStdString();
        EXPECT_LE(label.right(), area.right() + 1) << scope.markerText().toStdString();
        EXPECT_GT(label.width(), 20);
    }
    panorama().close();
}

// The channels' carriers and bands drawn over the band; a double click takes
// its frequency as the current channel's carrier, applied at the close as
// "Set" is.
TEST_F(PanoramaOperatorTest, ChannelBandsAndDoubleClickTakesTheCarrier) {
    open("1001");
    enter("edCarrierFreq", QStringLiteral("1005000"));
    enter("edFarawayBand", QStringLiteral("2000"));
    hw().CarrFreq[1] = 990000;
    hw().ClockFreq[1] = 1000;
    show();
    waitForBlocks(2);
    QCustomPlot* plot = panorama().iXYPlotHard;
    std::vector<QCPItemRect*> bands;
    for (int i = 0; i < plot->itemCount(); ++i)
        if (auto* rect = qobject_cast<QCPItemRect*>(plot->item(i)); rect && rect->visible())
            bands.push_back(rect);
    ASSERT_EQ(static_cast<int>(bands.size()), ctx->dev.ChannelCount);
    EXPECT_NEAR(bands[0]->topLeft->coords().x(), 1005000 - 1350, 1e-6);
    EXPECT_NEAR(bands[0]->bottomRight->coords().x(), 1005000 + 1350, 1e-6);
    EXPECT_NEAR(bands[1]->topLeft->coords().x(), 990000 - 675, 1e-6);
    plot->xAxis->setRange(980000, 1030000);
    plot->replot();
    const QRect r = plot->axisRect()->rect();
    const QPoint at(r.left() + r.width() / 3, r.center().y());
    const double x = plot->xAxis->pixelToCoord(at.x());
    QTest::mouseDClick(plot, Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_TRUE(panorama().Setted);
    EXPECT_EQ(hw().ClockFreq[0], 2000);
    panorama().close();
    EXPECT_NEAR(hw().CarrFreq[0], x, 0.001);
    EXPECT_EQ(hw().ClockFreq[0], 2000);
}

// Exit with the panorama open: the channel's tracking comes back before the
// configuration is saved.
TEST_F(PanoramaOperatorTest, ExitWithThePanoramaOpenSavesTheTrackingAsItWas) {
    open("1001");
    hw().CarrierTracking[0] = 1;
    show();
    EXPECT_EQ(hw().CarrierTracking[0], 0);
    main().close();
    EXPECT_FALSE(panorama().isVisible());
    QFile saved(dir.file(QStringLiteral("Config0.xml")));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QString xml = QString::fromLatin1(saved.readAll());
    const QRegularExpression key(
        QStringLiteral("<MCCarrMon0[^>]*>\\s*([0-9]+)|MCCarrMon0=\"([0-9]+)\""));
    const QRegularExpressionMatch m = key.match(xml);
    ASSERT_TRUE(m.hasMatch()) << xml.left(600).toStdString();
    EXPECT_EQ(m.captured(1) + m.captured(2), QStringLiteral("1"));
}

// The widest view band is the board's IF band (110 MHz on the ARDYN-E3, 72
// on the ARDYN-E), which the view menu names; widened to it after a narrower
// band was drawn, the view shows it whole.
TEST_P(PanoramaWindowTest, ViewBandIsTheBoardsBand) {
    const bool e3 = std::string(GetParam()) == "1001";
    const int widest = e3 ? 110 : 72;
    open(GetParam());
    EXPECT_EQ(find<QAction>(main(), "mPanorama")->text(),
              QStringLiteral("Panorama(%1 MHz)").arg(widest));
    show();
    for (const int band : {30, widest}) {
        panorama().edViewBand->setText(QString::number(band));
        panorama().edViewBandEnter();
        EXPECT_EQ(panorama().edViewBand->text(), QString::number(band));
        waitForBlocks(3);
        const TScopeExCtrl& scope = *panorama().PanHEx;
        EXPECT_NEAR(scope.XBuff[static_cast<std::size_t>(scope.BuffSz) - 1] - scope.XBuff[0],
                    band * 1000.0, 4 * panorama().Step_X)
            << band;
        EXPECT_NEAR(scope.XAxisCurrentMax() - scope.XAxisCurrentMin(), band * 1000.0,
                    4 * panorama().Step_X)
            << band;
        EXPECT_TRUE(panorama().lblShownBand->text().isEmpty())
            << panorama().lblShownBand->text().toStdString();
    }
    EXPECT_TRUE(box.texts().isEmpty()) << box.texts().join(QLatin1Char('|')).toStdString();
    panorama().close();
}

TEST_F(PanoramaOperatorTest, ViewBandAveragingAndPicture) {
    open("1001");
    show();
    box.clear();
    // A band outside 1 ... the board's is warned of with the limit the field takes.
    for (const auto& [typed, held, warnings] :
         {std::tuple{"0.5", "1", 1}, std::tuple{"200", "110", 1}, std::tuple{"30", "30", 0}}) {
        box.clear();
        panorama().edViewBand->setText(QString::fromLatin1(typed));
        panorama().edViewBandEnter();
        EXPECT_EQ(panorama().edViewBand->text(), QString::fromLatin1(held)) << typed;
        ASSERT_EQ(box.texts().size(), warnings) << typed;
        if (warnings > 0) {
            EXPECT_TRUE(
                box.texts()[0].contains(QStringLiteral("( %1 )").arg(QString::fromLatin1(held))))
                << box.texts()[0].toStdString();
        }
    }
    EXPECT_EQ(main().windowSettings().ViewBand, 30);
    box.clear();
    panorama().edViewBand->setText(QStringLiteral("3..0"));
    panorama().edViewBandEnter();
    EXPECT_EQ(box.texts().size(), 1); // the conversion error; the band stays
    EXPECT_EQ(main().windowSettings().ViewBand, 30);
    box.clear();
    for (const auto& [typed, held] :
         {std::pair{"0", "1"}, std::pair{"300", "256"}, std::pair{"12", "12"}}) {
        panorama().edUsred->setText(QString::fromLatin1(typed));
        panorama().edUsredEnter();
        EXPECT_EQ(panorama().edUsred->text(), QString::fromLatin1(held)) << typed;
    }
    EXPECT_EQ(main().windowSettings().UsredNew, 12);
    panorama().edOpora->setText(QStringLiteral("x"));
    panorama().edOporaEnter();
    EXPECT_EQ(box.texts(), QStringList{ctx->Strings.GetStringByNum(43)});
    // Keys: '+' and '-' dropped silently, a letter refused with message 10.
    box.clear();
    panorama().edViewBand->clear();
    QTest::keyClicks(panorama().edViewBand, QStringLiteral("-1.5+"));
    EXPECT_EQ(panorama().edViewBand->text(), QStringLiteral("1.5"));
    EXPECT_TRUE(box.texts().isEmpty());
    QTest::keyClicks(panorama().edUsred, QStringLiteral("."));
    EXPECT_EQ(box.texts(), QStringList{ctx->Strings.GetStringByNum(10)});
    box.clear();
    // The 30 MHz view band cuts the drawing around the central frequency.
    waitForBlocks(13);
    const TScopeExCtrl& scope = *panorama().PanHEx;
    EXPECT_NEAR(scope.XBuff[static_cast<std::size_t>(scope.BuffSz) - 1] - scope.XBuff[0], 30000,
                3 * panorama().Step_X);
    // A zoom says the band it shows beside the view band, which stays.
    EXPECT_TRUE(panorama().lblShownBand->text().isEmpty());
    panorama().sbHardZoomIn->click();
    const QString shown = panorama().lblShownBand->text();
    ASSERT_TRUE(shown.startsWith(QStringLiteral("in view "))) << shown.toStdString();
    EXPECT_NEAR(shown.mid(8).toDouble(), 15, 0.01);
    EXPECT_EQ(main().windowSettings().ViewBand, 30);
    panorama().PanHEx->ResetView();
    EXPECT_TRUE(panorama().lblShownBand->text().isEmpty());
    // The two markers name their frequencies in the axis's unit.
    panorama().sbHardCursors->setChecked(true);
    find<QAction>(panorama(), "pmCarrMarker")->trigger();
    const QRegularExpression mhz(QStringLiteral("^\\d{3,4}\\.\\d{3} MHz"));
    EXPECT_TRUE(mhz.match(scope.cursorText(0)).hasMatch()) << scope.cursorText(0).toStdString();
    // Placed a tenth of the 30 MHz view either side of its middle.
    const QRegularExpressionMatch delta =
        QRegularExpression(QStringLiteral("Δ ([\\d.]+) MHz$")).match(scope.cursorText(1));
    ASSERT_TRUE(delta.hasMatch()) << scope.cursorText(1).toStdString();
    EXPECT_NEAR(delta.captured(1).toDouble(), 6, 0.01);
    const QString file = dir.file(QStringLiteral("panorama.png"));
    dialogs.answers.push_back(file);
    panorama().savePicture();
    EXPECT_TRUE(dialogs.folders.back().contains(QStringLiteral("panorama-ch1-")));
    EXPECT_TRUE(QFile::exists(file));
    EXPECT_TRUE(QImage(file).width() > 100);
    panorama().close();
}

} // namespace
} // namespace ardyn::test
