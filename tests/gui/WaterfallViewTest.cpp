// The waterfall view under a plot, offscreen: its bar says the lines really
// drawn a second and "1 block a line"; following the noise, a line scrolled
// back to keeps the colours it came with; a line of maxima over at most
// three quarters of the usual blocks is marked, a line of means is not; a touchpad's small
// wheel steps scroll the paused history.

#include "display/ui/WaterfallView.h"

#include <QDateTime>
#include <QLabel>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QtTest/QTest>
#include <qcustomplot.h>

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace ardyn::test {
namespace {

class WaterfallViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto* layout = new QVBoxLayout(&window);
        plot = new QCustomPlot;
        plot->xAxis->setRange(-500, 500);
        view = new TWaterfallView(plot);
        view->translate(1);
        layout->addWidget(plot, 1);
        layout->addWidget(view, 2);
        window.resize(800, 700);
        window.show();
        QTest::qWait(50);
    }
    // A line of noise about `noiseDb` over 1024 points from -512, `blocks`
    // blocks, at utcMs.
    void addNoise(float noiseDb, int blocks, std::int64_t utcMs) {
        std::normal_distribution<float> noise(noiseDb, 1.0f);
        std::vector<float> levels(1024);
        for (float& v : levels)
            v = noise(rng);
        view->addLine(levels.data(), levels.size(), -512, 1, utcMs, blocks);
    }
    QWidget* canvas() const { return view->findChild<QWidget*>(QStringLiteral("wfCanvas")); }

    QWidget window;
    QCustomPlot* plot = nullptr;
    TWaterfallView* view = nullptr;
    std::mt19937 rng{11};
};

TEST_F(WaterfallViewTest, TheBarSaysTheLinesReallyDrawn) {
    view->setLineRate(25);
    // 11 lines a second came (a block for every other tick or so).
    const std::int64_t now = QDateTime::currentMSecsSinceEpoch();
    for (int k = 0; k < 40; ++k)
        addNoise(-100, 1, now - (39 - k) * 90);
    EXPECT_EQ(view->lineRate(), 25) << "the rate set stays";
    EXPECT_NEAR(view->measuredLineRate(), 1000.0 / 90, 0.1);
    EXPECT_EQ(view->blocksText(), QStringLiteral("11 lines/s, 1 block a line"));
    addNoise(-100, 3, now + 5);
    EXPECT_TRUE(view->blocksText().endsWith(QStringLiteral(", 3 blocks a line"))) << view->blocksText().toStdString();
    view->translate(0);
    EXPECT_TRUE(view->blocksText().startsWith(QStringLiteral("строк/с: "))) << view->blocksText().toStdString();
}

// Paused while the noise rises by 50 dB: the floor follows it, yet the
// lines from before are coloured as they were.
TEST_F(WaterfallViewTest, ALineKeepsTheFloorItCameWith) {
    for (int k = 0; k < 40; ++k)
        addNoise(-100, 1, k);
    const QImage before = view->historyPicture();
    const float floorBefore = view->colours().floorDb();
    view->setPaused(true);
    for (int k = 0; k < 40; ++k)
        addNoise(-50, 1, 40 + k);
    EXPECT_GT(view->colours().floorDb(), floorBefore + 40) << "the floor follows the noise";
    view->scrollBack(30);
    const QImage after = view->historyPicture();
    ASSERT_EQ(after.height(), 80);
    for (int age = 0; age < 40; ++age)
        for (int x = 0; x < before.width(); x += 7)
            ASSERT_EQ(after.pixel(x, age + 40), before.pixel(x, age)) << "line of age " << age << " column " << x;
}

TEST_F(WaterfallViewTest, LinesOfMaximaOverFewerBlocksAreMarked) {
    struct Case {
        TWaterfallJoin join;
        int blocks;
        bool marked;
    };
    const Case cases[] = {{TWaterfallJoin::Maximum, 1, true},
                          {TWaterfallJoin::Maximum, 3, true},
                          {TWaterfallJoin::Maximum, 4, false},
                          {TWaterfallJoin::Maximum, 6, false},
                          {TWaterfallJoin::Average, 1, false}};
    for (const Case& c : cases) {
        view->clear();
        view->setJoin(c.join);
        for (int k = 0; k < 12; ++k)
            addNoise(-100, 4, k);
        addNoise(-100, c.blocks, 12);
        addNoise(-100, 4, 13);
        const QImage picture = view->historyPicture();
        const int right = picture.width() - 1;
        EXPECT_EQ(picture.pixel(right, 1) == TWaterfallRow::kMarkColour, c.marked) << c.blocks << " blocks";
        EXPECT_NE(picture.pixel(right, 0), TWaterfallRow::kMarkColour);
        EXPECT_NE(picture.pixel(right, 2), TWaterfallRow::kMarkColour);
        EXPECT_NE(picture.pixel(right / 2, 1), TWaterfallRow::kMarkColour);
    }
}

TEST_F(WaterfallViewTest, SmallWheelStepsScrollThePausedHistory) {
    for (int k = 0; k < 200; ++k)
        addNoise(-100, 1, k);
    view->setPaused(true);
    const QPoint at(canvas()->width() / 2, canvas()->height() / 2);
    const auto wheel = [&](int delta) {
        QWheelEvent event(at, canvas()->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(canvas(), &event);
    };
    // A touchpad: eight steps of 15 are one notch.
    for (int k = 0; k < 8; ++k)
        wheel(-15);
    EXPECT_EQ(view->viewAge(), 10u);
    wheel(-120);
    EXPECT_EQ(view->viewAge(), 20u);
    for (int k = 0; k < 4; ++k)
        wheel(6);
    EXPECT_EQ(view->viewAge(), 18u);
}

} // namespace
} // namespace ardyn::test
