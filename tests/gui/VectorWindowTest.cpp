// The vector diagram on the console offscreen against the simulator: a
// locked QPSK channel draws four clusters around the ideal points with the
// scene's signal-to-noise ratio as its MER; packet mode on a carrier
// without bursts draws nothing.

#include "ConsoleFixture.h"

#include "display/ui/BurstListPanel.h"
#include "display/ui/VectorWindow.h"

#include "support/QtPrinters.h"
#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

namespace ardyn::test {
namespace {

class VectorWindowTest : public ConsoleFixture {
protected:
    void SetUp() override {
        ConsoleFixture::SetUp();
        writeSettings("<Options><Language>1</Language></Options>");
        startConsole({QStringLiteral("-sn"), QStringLiteral("1001"), QStringLiteral("-m"), QStringLiteral("tdma")});
        ASSERT_TRUE(waitForMainWindow());
        // Channel 1 locked on the scene's QPSK carrier (Es/N0 14 dB).
        enter("edCarrierFreq", QStringLiteral("1005000"));
        enter("edFarawayBand", QStringLiteral("2000"));
        find<QAction>(main(), "mVectDiag")->trigger();
    }
    TfmVectDiag& vect() { return program->vectorWindow(); }
};

TEST_F(VectorWindowTest, LockedQpskDrawsFourClustersWithItsSignalToNoiseRatio) {
    ASSERT_TRUE(vect().isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(vect().pointsDrawn > 100 && vect().lastError, 10000);
    EXPECT_NEAR(vect().lastError->merDb, 14.0, 1.0);
    // Points in each quadrant, none near the axes' crossing.
    const QImage& img = vect().picture();
    const int c = vect().geometry.Center;
    int quadrant[4] = {0, 0, 0, 0}, centre = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QRgb p = img.pixel(x, y);
            if (p != qRgb(255, 255, 255))
                continue; // the point colour is white; the grid gray
            quadrant[(x > c ? 1 : 0) + (y > c ? 2 : 0)]++;
            if (std::abs(x - c) < 30 && std::abs(y - c) < 30)
                ++centre;
        }
    for (int q : quadrant)
        EXPECT_GT(q, 10);
    EXPECT_LT(centre, 3);
}

// Off the carrier the channel is not locked: the points are noise, and no
// EVM or MER is made up from them.
TEST_F(VectorWindowTest, NoMeasuresOfNoiseOnAnUnlockedChannel) {
    QTRY_VERIFY_WITH_TIMEOUT(vect().lblErrorVector->text().startsWith(QStringLiteral("EVM ")) &&
                                 main().currentChannelLocked(),
                             10000);
    EXPECT_FALSE(vect().lblErrorVector->text().contains(QStringLiteral("not locked")));
    enter("edCarrierFreq", QStringLiteral("1030000"));
    QTRY_VERIFY_WITH_TIMEOUT(!main().currentChannelLocked(), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(vect().lblErrorVector->text(), ctx->Strings.ownText(TOwnText::NotLockedNoEvm), 5000);
}

// A wide or tall window: the square picture fills the shorter side of the
// paint box and stands in its middle, its axes whole.
TEST_F(VectorWindowTest, ThePictureFitsAndCentresInAnyWindowShape) {
    QWidget* paintBox = vect().PaintBox;
    for (const QSize size : {QSize(1200, 560), QSize(520, 900), QSize(560, 640)}) {
        vect().resize(size);
        QTRY_VERIFY_WITH_TIMEOUT(vect().picture().width() == std::min(paintBox->width(), paintBox->height()), 2000);
        const int side = vect().picture().width();
        EXPECT_EQ(vect().picture().height(), side);
        const QPoint origin = vect().pictureOrigin();
        EXPECT_LE(std::abs(origin.x() - (paintBox->width() - side - origin.x())), 1) << size.width();
        EXPECT_LE(std::abs(origin.y() - (paintBox->height() - side - origin.y())), 1) << size.width();
        // The grey axes cross in the picture's middle and reach its edges.
        const QImage& img = vect().picture();
        const int c = vect().geometry.Center;
        EXPECT_NEAR(c, side / 2, 2);
        EXPECT_EQ(img.pixel(c, 1), QColor(Qt::gray).rgb());
        EXPECT_EQ(img.pixel(c, side - 2), QColor(Qt::gray).rgb());
    }
}

TEST_F(VectorWindowTest, PacketModeWithoutAStartMarkerDrawsNothing) {
    vect().chbPackMode->click();
    QTest::qWait(300);
    QTRY_VERIFY_WITH_TIMEOUT(vect().pointsDrawn == 0, 5000);
    QTest::qWait(300);
    EXPECT_EQ(vect().pointsDrawn, 0);
    vect().chbPackMode->click();
    QTRY_VERIFY_WITH_TIMEOUT(vect().pointsDrawn > 0, 5000);
    // The packet length is clamped and kept for the configuration file.
    vect().edPackLen->setText(QStringLiteral("5"));
    vect().edPackLenEnter();
    EXPECT_EQ(vect().edPackLen->text(), QStringLiteral("16"));
    EXPECT_EQ(main().windowSettings().TiaPackLen, 16u);
    vect().close();
    EXPECT_FALSE(main().ArdynHW()->iqConstEnabled);
}

} // namespace
} // namespace ardyn::test

namespace ardyn::test {
namespace {

// The burst list as the operator works it (DirectWay, channel 1 on the
// scene's burst carrier): F9 opens it beside the constellation, a chosen
// row draws its burst with its own measures until "Live", the filter and
// the CSV export (written whole, or a message saying why not).
class BurstListWindowTest : public ConsoleFixture {
protected:
    void SetUp() override {
        ConsoleFixture::SetUp();
        writeSettings("<Options><Language>1</Language></Options>");
        startConsole({QStringLiteral("-sn"), QStringLiteral("1002"), QStringLiteral("-m"), QStringLiteral("tdma-dw")});
        ASSERT_TRUE(waitForMainWindow());
        enter("edCarrierFreq", QStringLiteral("990000"));
        enter("edFarawayBand", QStringLiteral("1000"));
        box.clear();
    }
    TfmVectDiag& vect() { return program->vectorWindow(); }
};

TEST_F(BurstListWindowTest, RowsChoiceFilterAndCsv) {
    find<QAction>(main(), "mBurstList")->trigger();
    ASSERT_TRUE(vect().isVisible());
    TBurstListPanel& list = *vect().burstList;
    ASSERT_TRUE(list.isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(list.shownRows() >= 10, 15000);
    list.chooseRow(2);
    EXPECT_TRUE(vect().showsChosenBurst());
    EXPECT_EQ(vect().pointsDrawn, 1600);
    EXPECT_TRUE(vect().lblErrorVector->text().contains(QStringLiteral("MER 1"))) << vect().lblErrorVector->text().toStdString();
    find<QPushButton>(list, "btnBlLive")->click();
    EXPECT_FALSE(vect().showsChosenBurst());

    find<QSpinBox>(list, "seBlMinSymbols")->setValue(1601);
    EXPECT_EQ(list.shownRows(), 0);
    find<QSpinBox>(list, "seBlMinSymbols")->setValue(1600);
    list.setPaused(true);
    const int rows = list.shownRows();
    EXPECT_GE(rows, 10);

    dialogs.answers = {dir.file(QStringLiteral("bursts.csv"))};
    list.exportCsv();
    const QStringList lines = QString::fromUtf8(dir.read(QStringLiteral("bursts.csv"))).trimmed().split(QLatin1Char('\n'));
    EXPECT_EQ(lines.value(0), QStringLiteral("number,start_utc,position,symbols,power_dbfs,mer_db,evm_percent,offset_hz"));
    EXPECT_GE(lines.size(), rows + 1);
    EXPECT_TRUE(box.shown().empty());
    dialogs.answers = {dir.file(QStringLiteral("missing/folder/bursts.csv"))};
    list.exportCsv();
    ASSERT_EQ(box.texts().size(), 1);
    EXPECT_TRUE(box.texts().first().contains(QStringLiteral("missing/folder/bursts.csv"))) << box.texts().first().toStdString();
    vect().close();
}

} // namespace
} // namespace ardyn::test
