// The counter synchronisation windows on the console offscreen against the
// simulator. The console synchronises itself over loopback (both roles in
// one program): its Client tab listens, its Server tab lists that port, and
// "Sync all" runs every stage; the counter restart reaches the simulated
// board at the common instant and its start time comes back into the grid.
// Also: the list's limits, a second station refused, a mode load resetting
// the counter, the progress scale and the language switch.

#include "ConsoleFixture.h"

#include "app/Startup.h"
#include "program/MainWindow.h"
#include "sync/SyncMessage.h"
#include "sync/ui/SyncProgressWindow.h"
#include "sync/ui/SyncWindow.h"

#include "support/FreePort.h"
#include "support/QtPrinters.h"
#include <QAction>
#include <QCheckBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTcpServer>
#include <QTcpSocket>

namespace ardyn::test {
namespace {

class SyncWindowTest : public ConsoleFixture {
protected:
    void open() {
        writeSettings("<Options><Language>1</Language></Options>");
        startConsole({QStringLiteral("-sn"), QStringLiteral("1001"), QStringLiteral("-m"),
                      QStringLiteral("tdma")});
        ASSERT_TRUE(waitForMainWindow());
        box.clear();
        find<QAction>(main(), "nSyncHWCounters")->trigger();
        ASSERT_TRUE(sync().isVisible());
    }
    TfmSyncHWCounters& sync() { return program->syncWindow(); }
    QString cell(int row, int column) {
        const QTableWidgetItem* item = sync().AdvStringGrid1->item(row, column);
        return item ? item->text() : QString();
    }
};

TEST_F(SyncWindowTest, ConsoleSynchronisesItselfOverLoopback) {
    open();
    // The opening's mode load marked the counter.
    EXPECT_TRUE(sync().chbSyncCounter->isChecked());
    const quint16 port = freePort();
    sync().edClientPort->setText(QString::number(port));
    sync().chbClientEnable->setChecked(true);
    EXPECT_EQ(sync().edClientNWStatus->text(), QStringLiteral("Enabled"));
    EXPECT_EQ(cell(0, 0), QStringLiteral("0"));
    EXPECT_EQ(cell(0, 1), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(cell(0, 3), QStringLiteral("Disabled"));
    sync().AdvStringGrid1->item(0, 2)->setText(QString::number(port));
    sync().btnConnectAllClick();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return (cell(0, 3)) == (QStringLiteral("Connected")); }, 3000));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (sync().edClientNWStatus->text()) == (QStringLiteral("Connected")); }, 3000));
    clearTrace();
    QList<int> stages;
    sync().btnSyncAllClick();
    ASSERT_TRUE(sync().serverWorker);
    QObject::connect(sync().serverWorker, &TSyncRun::stage, [&](int s) { stages << s; });
    sync().btnSyncAllClick(); // during a run: nothing
    TfmSyncHWCountersProgress& progress = program->syncProgressWindow();
    EXPECT_TRUE(progress.isVisible());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return static_cast<bool>(sync().serverWorker->isTerminated()); }, 12000));
    // Stages 0 to 3 ran within the click (the recorded time-server switch
    // answers at once); the rest followed the answers.
    EXPECT_EQ(stages, (QList<int>{4, 5, 6, 7, 8}));
    EXPECT_EQ(progress.ProgressBar1->value(), 100);
    EXPECT_EQ(progress.lblStatus->text(), QStringLiteral("Synchronization complete"));
    EXPECT_EQ(syncActions.ntp, (QList<bool>{true, false}));
    // The clock phase held the machine's lock: this station, its own client, did not set its clock.
    EXPECT_TRUE(syncActions.clockHosts.isEmpty());
    EXPECT_FALSE(syncActions.locked);
    // The board's counter restarted once, at the common instant.
    const auto restarts = calls(QStringLiteral("syncCounterControl"));
    ASSERT_EQ(restarts.size(), 1u);
    EXPECT_EQ(restarts[0].value(QStringLiteral("run")).toInt(), 1);
    const auto instant = parseSyncInstant(sync().serverWorker->instant());
    ASSERT_TRUE(instant);
    EXPECT_LE(std::abs(instant->msecsTo(sync().syncCounterStartTime)), 50);
    EXPECT_EQ(sync().edSyncCounterTime->text(), syncCounterTimeText(sync().syncCounterStartTime));
    EXPECT_EQ(cell(0, 4), syncTimeText(sync().syncCounterStartTime));
    // A second station connecting while one is connected is dropped; the first stays.
    QTcpSocket second;
    second.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return static_cast<bool>(second.state() == QAbstractSocket::UnconnectedState); },
        3000));
    EXPECT_EQ(cell(0, 3), QStringLiteral("Connected"));
    EXPECT_EQ(sync().edClientNWStatus->text(), QStringLiteral("Connected"));
    // A run whose time-server switch fails says so in the progress window.
    syncActions.failure = QStringLiteral("sudo: a password is required");
    sync().btnSyncAllClick();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return static_cast<bool>(sync().serverWorker->isTerminated()); }, 12000));
    EXPECT_EQ(progress.lblStatus->text(), QStringLiteral("Synchronization finished with errors"));
    EXPECT_TRUE(
        progress.lblFailures->text().contains(QStringLiteral("sudo: a password is required")));
    EXPECT_EQ(progress.failures.size(), 2);
    syncActions.failure.clear();
    sync().close();
    EXPECT_EQ(cell(0, 3), QStringLiteral("Connected")); // closing only hides
}

// Two stations, each a console program with its own simulated board (the
// E3 synchronises, the E follows): the follower's counter restarts on its
// board at the common instant, its clock is not set while the run on this
// machine holds the clock phase, and its start time reaches the first's list.
TEST_F(SyncWindowTest, TwoStationsWithTwoBoards) {
    open();
    MessageRecorder box2;
    AppContext ctx2(box2);
    ctx2.UiLanguage = 1;
    ctx2.dev.ProgramFolder = QStringLiteral(ARDYN_BIN_DIR);
    ctx2.DataFolder = dir.path();
    readLaunchParameters(ctx2,
                         {QStringLiteral("ardyn-console"), QStringLiteral("-sn"),
                          QStringLiteral("1002"), QStringLiteral("-m"), QStringLiteral("tdma")});
    FakeSystemActions system2;
    ScriptedFileDialogs dialogs2;
    TConsoleProgram follower(ctx2, system2, dialogs2, &syncActions); // one machine: one lock
    follower.startWindow().privilegeTest = [] { return true; };
    follower.start();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return follower.mainWindow().firstShowDone() || follower.ended(); }, 8000));
    ASSERT_TRUE(follower.mainWindow().firstShowDone()) << box2.texts().join('|').toStdString();
    TfmSyncHWCounters& client = follower.syncWindow();
    const quint16 port = freePort();
    client.edClientPort->setText(QString::number(port));
    client.chbClientEnable->setChecked(true);
    sync().AdvStringGrid1->item(0, 2)->setText(QString::number(port));
    sync().btnConnectAllClick();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return (cell(0, 3)) == (QStringLiteral("Connected")); }, 3000));
    clearTrace();
    sync().btnSyncAllClick();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return static_cast<bool>(sync().serverWorker->isTerminated()); }, 12000));
    // Only the follower's board (device 1) restarted its counter.
    const auto restarts = calls(QStringLiteral("syncCounterControl"));
    ASSERT_EQ(restarts.size(), 1u);
    EXPECT_EQ(restarts[0].value(QStringLiteral("dev")).toInt(),
              follower.mainWindow().ArdynHW()->DeviceNum);
    EXPECT_NE(follower.mainWindow().ArdynHW()->DeviceNum, main().ArdynHW()->DeviceNum);
    const auto instant = parseSyncInstant(sync().serverWorker->instant());
    ASSERT_TRUE(instant);
    EXPECT_LE(std::abs(instant->msecsTo(client.syncCounterStartTime)), 50);
    EXPECT_EQ(cell(0, 4), syncTimeText(client.syncCounterStartTime));
    EXPECT_TRUE(syncActions.clockHosts.isEmpty());
    // The follower's board counts from the restart (register 3, microseconds).
    const std::uint32_t us = follower.mainWindow().ArdynHW()->ReadPort(3);
    const qint64 since = client.syncCounterStartTime.msecsTo(QDateTime::currentDateTime());
    EXPECT_NEAR(us / 1000.0, static_cast<double>(since), 100);
    follower.mainWindow().close();
}

TEST_F(SyncWindowTest, ListLimitsCounterBoxAndLanguage) {
    open();
    // The opening's mode load restarts the counter right after it, before
    // any other board call.
    {
        QStringList order;
        for (const QByteArray& line : dir.read(QStringLiteral("trace.jsonl")).split('\n')) {
            const QString fn =
                QJsonDocument::fromJson(line).object().value(QStringLiteral("fn")).toString();
            if (!fn.isEmpty())
                order << fn;
        }
        const qsizetype load = order.indexOf(QStringLiteral("loadTdmaMode"));
        ASSERT_GE(load, 0);
        ASSERT_LT(load + 1, order.size());
        EXPECT_EQ(order[load + 1], QStringLiteral("syncCounterControl"))
            << order.mid(load, 6).join(' ').toStdString();
    }
    sync().AdvStringGrid1->setCurrentCell(0, 1);
    sync().btnDelClick();
    EXPECT_EQ(sync().AdvStringGrid1->rowCount(), 1); // the last client stays
    for (int i = 0; i < 200; ++i)
        sync().btnAddClick();
    EXPECT_EQ(sync().AdvStringGrid1->rowCount(), 128);
    EXPECT_EQ(sync().clientList.count(), 128);
    sync().AdvStringGrid1->setCurrentCell(5, 1);
    sync().btnDelClick();
    EXPECT_EQ(sync().clientList.count(), 127);
    EXPECT_EQ(cell(5, 0), QStringLiteral("6")); // numbers are not reused
    sync().btnAddClick();
    EXPECT_EQ(cell(127, 0), QStringLiteral("128"));
    // The counter box: unmarking stops the counter, a mode load marks it and restarts it.
    clearTrace();
    sync().chbSyncCounter->setChecked(false);
    EXPECT_TRUE(sync().edSyncCounterTime->text().isEmpty());
    main().ArdynHW()->loadTdmaMode(tmMCH, idirEvo, swStd, false);
    EXPECT_TRUE(sync().chbSyncCounter->isChecked());
    const auto control = calls(QStringLiteral("syncCounterControl"));
    ASSERT_EQ(control.size(), 2u);
    EXPECT_EQ(control[0].value(QStringLiteral("run")).toInt(), 0);
    EXPECT_EQ(control[1].value(QStringLiteral("run")).toInt(), 1);
    // A port that is not a number: the conversion error, the box unmarked.
    sync().edClientPort->setText(QStringLiteral("x"));
    sync().chbClientEnable->setChecked(true);
    EXPECT_FALSE(sync().chbClientEnable->isChecked());
    EXPECT_EQ(box.texts().size(), 1);
    EXPECT_TRUE(
        find<QLabel>(sync(), "lblAllowedServers")->text().startsWith(QStringLiteral("Any")));
    ctx->UiLanguage = 0;
    main().SetLang();
    EXPECT_EQ(sync().windowTitle(), QStringLiteral("Синхронизация"));
    EXPECT_EQ(sync().btnSyncAll->text(), QStringLiteral("Синхронизировать все"));
    EXPECT_EQ(sync().AdvStringGrid1->horizontalHeaderItem(1)->text(), QStringLiteral("IP адрес"));
}

} // namespace
} // namespace ardyn::test
