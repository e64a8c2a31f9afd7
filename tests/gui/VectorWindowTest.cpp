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
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QThread>
#include <QToolButton>

namespace ardyn::test {
namespace {

class VectorWindowTest : public ConsoleFixture {
protected:
    void SetUp() override {
        ConsoleFixture::SetUp();
        writeSettings("<Options><Language>1</Language></Options>");
        startConsole({QStringLiteral("-sn"), QStringLiteral("1001"), QStringLiteral("-m"),
                      QStringLiteral("tdma")});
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
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return static_cast<bool>(vect().pointsDrawn > 100 && vect().lastError); }, 10000));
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
    // Locked, the line gives measures (the line made just before the lock
    // came still says "not locked" until its next refresh).
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return static_cast<bool>(
                vect().lblErrorVector->text().startsWith(QStringLiteral("EVM ")) &&
                !vect().lblErrorVector->text().contains(QStringLiteral("not locked")) &&
                main().currentChannelLocked());
        },
        10000));
    enter("edCarrierFreq", QStringLiteral("1030000"));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return static_cast<bool>(!main().currentChannelLocked()); }, 5000));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return (vect().lblErrorVector->text()) ==
                   (ctx->Strings.ownText(TOwnText::NotLockedNoEvm));
        },
        5000));
}

// A wide or tall window: the square picture fills the shorter side of the
// paint box and stands in its middle, its axes whole.
TEST_F(VectorWindowTest, ThePictureFitsAndCentresInAnyWindowShape) {
    QWidget* paintBox = vect().PaintBox;
    for (const QSize size : {QSize(1200, 560), QSize(520, 900), QSize(560, 640)}) {
        vect().resize(size);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return static_cast<bool>(vect().picture().width() ==
                                         std::min(paintBox->width(), paintBox->height()));
            },
            2000));
        const int side = vect().picture().width();
        EXPECT_EQ(vect().picture().height(), side);
        const QPoint origin = vect().pictureOrigin();
        EXPECT_LE(std::abs(origin.x() - (paintBox->width() - side - origin.x())), 1)
            << size.width();
        EXPECT_LE(std::abs(origin.y() - (paintBox->height() - side - origin.y())), 1)
            << size.width();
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
    ASSERT_TRUE(QTest::qWaitFor([&] { return static_cast<bool>(vect().pointsDrawn == 0); }, 5000));
    QTest::qWait(300);
    EXPECT_EQ(vect().pointsDrawn, 0);
    vect().chbPackMode->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return static_cast<bool>(vect().pointsDrawn > 0); }, 5000));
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
        startConsole({QStringLiteral("-sn"), QStringLiteral("1002"), QStringLiteral("-m"),
                      QStringLiteral("tdma-dw")});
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
    ASSERT_TRUE(QTest::qWaitFor([&] { return static_cast<bool>(list.shownRows() >= 10); }, 15000));
    list.chooseRow(2);
    EXPECT_TRUE(vect().showsChosenBurst());
    EXPECT_EQ(vect().pointsDrawn, 1600);
    EXPECT_TRUE(vect().lblErrorVector->text().contains(QStringLiteral("MER 1")))
        << vect().lblErrorVector->text().toStdString();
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
    const QStringList lines = QString::fromUtf8(dir.read(QStringLiteral("bursts.csv")))
                                  .trimmed()
                                  .split(QLatin1Char('\n'));
    EXPECT_EQ(lines.value(0),
              QStringLiteral(
                  "number,start_utc,position,symbols,power_dbfs,mer_db,evm_percent,offset_hz"));
    EXPECT_GE(lines.size(), rows + 1);
    EXPECT_TRUE(box.shown().empty());
    dialogs.answers = {dir.file(QStringLiteral("missing/folder/bursts.csv"))};
    list.exportCsv();
    ASSERT_EQ(box.texts().size(), 1);
    EXPECT_TRUE(box.texts().first().contains(QStringLiteral("missing/folder/bursts.csv")))
        << box.texts().first().toStdString();
    vect().close();
}

// Clicking another channel in the main window ends a chosen burst's
// picture and its measures: the constellation goes back to the live
// blocks of the new channel and the list starts anew for it.
TEST_F(BurstListWindowTest, AChannelChangeEndsAChosenBurstsPicture) {
    find<QAction>(main(), "mBurstList")->trigger();
    TBurstListPanel& list = *vect().burstList;
    ASSERT_TRUE(QTest::qWaitFor([&] { return static_cast<bool>(list.shownRows() >= 5); }, 15000));
    list.chooseRow(1);
    ASSERT_TRUE(vect().showsChosenBurst());
    const QString chosenMeasures = vect().lblErrorVector->text();
    ASSERT_TRUE(chosenMeasures.startsWith(QStringLiteral("EVM "))) << chosenMeasures.toStdString();
    find<QListWidget>(main(), "clbSelectChannel")->setCurrentRow(1);
    ASSERT_EQ(main().ArdynHW()->currentChannel(), 1);
    EXPECT_EQ(vect().CbNumChannel->currentIndex(), 1);
    EXPECT_FALSE(vect().showsChosenBurst());
    EXPECT_FALSE(list.hasChoice());
    EXPECT_FALSE(find<QPushButton>(list, "btnBlLive")->isEnabled());
    EXPECT_NE(vect().lblErrorVector->text(), chosenMeasures);
    EXPECT_EQ(list.table().size(), 0u);
    // The live blocks are drawn again (the chosen burst no longer holds the picture).
    vect().pointsDrawn = -1;
    ASSERT_TRUE(QTest::qWaitFor([&] { return static_cast<bool>(vect().pointsDrawn >= 0); }, 5000));
    vect().close();
}

// Paused, the list holds what it shows: a filter works on those rows, a
// chosen row stays chosen, what it says of them stays, and CSV writes
// exactly the rows on screen and says how many. Live, CSV writes the rows the list shows too.
TEST_F(BurstListWindowTest, PauseHoldsTheRowsAndCsvWritesWhatIsShown) {
    find<QAction>(main(), "mBurstList")->trigger();
    TBurstListPanel& list = *vect().burstList;
    ASSERT_TRUE(QTest::qWaitFor([&] { return static_cast<bool>(list.shownRows() >= 20); }, 15000));
    const auto numbersShown = [&] {
        std::vector<std::uint64_t> numbers;
        for (int r = 0; r < list.shownRows(); ++r)
            numbers.push_back(list.shownRow(r)->number);
        return numbers;
    };
    const auto numbersWritten = [&](const QString& file) {
        std::vector<std::uint64_t> numbers;
        const QStringList lines =
            QString::fromUtf8(dir.read(file)).trimmed().split(QLatin1Char('\n'));
        for (qsizetype i = 1; i < lines.size(); ++i)
            numbers.push_back(lines[i].section(QLatin1Char(','), 0, 0).toULongLong());
        return numbers;
    };
    find<QToolButton>(list, "btnBlPause")->click();
    ASSERT_TRUE(list.paused());
    const std::vector<std::uint64_t> held = numbersShown();
    list.chooseRow(3);
    const std::uint64_t chosen = held[3];
    const QString said = list.countText();
    QThread::msleep(150); // a busy moment: bursts lost in skipped data meanwhile
    QTest::qWait(800);    // 400 more bursts come
    EXPECT_GT(list.table().row(list.table().size() - 1).number, held.back() + 100);
    find<QSpinBox>(list, "seBlMinSymbols")->setValue(1601);
    EXPECT_EQ(list.shownRows(), 0);
    find<QSpinBox>(list, "seBlMinSymbols")->setValue(1600);
    EXPECT_EQ(numbersShown(), held);
    const QModelIndex current = list.tvBursts->selectionModel()->currentIndex();
    ASSERT_TRUE(current.isValid());
    EXPECT_EQ(list.shownRow(current.row())->number, chosen);
    EXPECT_TRUE(vect().showsChosenBurst());
    EXPECT_EQ(list.countText(), said);

    dialogs.answers = {dir.file(QStringLiteral("held.csv"))};
    list.exportCsv();
    EXPECT_EQ(numbersWritten(QStringLiteral("held.csv")), held);
    EXPECT_EQ(find<QLabel>(list, "lblBlExport")->text(),
              QStringLiteral("%1 rows written to %2")
                  .arg(held.size())
                  .arg(dir.file(QStringLiteral("held.csv"))));

    find<QToolButton>(list, "btnBlPause")->click();
    ASSERT_FALSE(list.paused());
    QTest::qWait(300);
    dialogs.answers = {dir.file(QStringLiteral("live.csv"))};
    list.exportCsv();
    const std::vector<std::uint64_t> shown = numbersShown();
    EXPECT_EQ(numbersWritten(QStringLiteral("live.csv")), shown);
    EXPECT_GT(shown.back(), held.back());
    EXPECT_TRUE(find<QLabel>(list, "lblBlExport")
                    ->text()
                    .startsWith(QStringLiteral("%1 rows").arg(shown.size())));
    vect().close();
}

// A busy user-interface thread: the displays skip buffers. The rows keep
// the stream's numbers and places (a number per burst period), their
// start times follow the places, the rate is the scene's 500 bursts/s
// and the bursts not listed are said. The view takes the rows in as they
// come instead of being reset four times a second.
TEST_F(BurstListWindowTest, ABusyConsoleKeepsTheStreamsNumbersAndRate) {
    find<QAction>(main(), "mBurstList")->trigger();
    TBurstListPanel& list = *vect().burstList;
    ASSERT_TRUE(QTest::qWaitFor([&] { return static_cast<bool>(list.shownRows() >= 20); }, 15000));
    // The view follows the rows as they come, never resetting the whole of it.
    int resets = 0, inserts = 0;
    QObject::connect(list.tvBursts->model(), &QAbstractItemModel::modelReset, [&] { ++resets; });
    QObject::connect(list.tvBursts->model(), &QAbstractItemModel::rowsInserted, [&] { ++inserts; });
    for (int i = 0; i < 4; ++i) {
        QThread::msleep(150); // the displays are busy: the IQ thread skips their buffers
        QTest::qWait(150);
    }
    list.refresh();
    EXPECT_EQ(resets, 0);
    EXPECT_GE(inserts, 3);
    const TBurstTable& table = list.table();
    ASSERT_GE(table.size(), 100u);
    bool holes = false;
    for (std::size_t i = 1; i < table.size(); ++i) {
        const TBurstRow& a = table.row(i - 1);
        const TBurstRow& b = table.row(i);
        ASSERT_EQ((b.position - a.position) % 4000, 0u) << b.number;
        EXPECT_EQ(b.number - a.number, (b.position - a.position) / 4000) << b.number;
        EXPECT_NEAR(static_cast<double>(b.utcMs - a.utcMs),
                    static_cast<double>(b.position - a.position) / 2000.0, 1.0)
            << b.number;
        holes = holes || b.number - a.number > 1;
    }
    EXPECT_TRUE(holes) << "no buffer was skipped";
    EXPECT_NEAR(list.shownStatistics().ratePerSecond, 500.0, 0.5);
    EXPECT_TRUE(list.countText().contains(QStringLiteral("in skipped data")))
        << list.countText().toStdString();
    vect().close();
}

// The constellation with its burst list fits a 1024 x 768 screen in both
// languages, and numbers that grow (positions, counts) do not widen it.
TEST_F(BurstListWindowTest, TheWindowFitsA1024By768ScreenAndKeepsItsWidth) {
    find<QAction>(main(), "mBurstList")->trigger();
    TBurstListPanel& list = *vect().burstList;
    ASSERT_TRUE(QTest::qWaitFor([&] { return static_cast<bool>(list.shownRows() >= 5); }, 15000));
    for (const std::uint8_t language : {std::uint8_t{0}, std::uint8_t{1}}) {
        ctx->UiLanguage = language;
        main().SetLang();
        list.refresh();
        const auto laidOut = [&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            for (int i = 0; i < 3; ++i)
                QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            vect().layout()->invalidate();
            vect().layout()->activate();
            return vect().minimumSizeHint();
        };
        const QSize least = laidOut();
        // The screen less the window manager's frame and title.
        EXPECT_LE(least.width(), 1024 - 16) << "language " << int(language);
        EXPECT_LE(least.height(), 768 - 48) << "language " << int(language);
        std::vector<int> columns;
        for (int c = 0; c < list.tvBursts->model()->columnCount({}); ++c)
            columns.push_back(list.tvBursts->columnWidth(c));
        // A day at the fastest rate later: positions of 13 digits, numbers of 9.
        list.gap(std::uint64_t{1'300'000'000'000});
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return static_cast<bool>(list.table().size() > 0 &&
                                         list.table().row(list.table().size() - 1).position >
                                             1'000'000'000'000u);
            },
            5000));
        list.refresh();
        EXPECT_EQ(laidOut().width(), least.width()) << list.countText().toStdString();
        for (int c = 0; c < static_cast<int>(columns.size()); ++c)
            EXPECT_EQ(list.tvBursts->columnWidth(c), columns[static_cast<std::size_t>(c)]) << c;
        list.restart();
    }
    vect().close();
}

} // namespace
} // namespace ardyn::test
