/*
 * Drives the start window of the console with simulated boards and checks how a board is listed,
 * chosen, refused and connected. A typical test writes the settings, starts the console with its
 * launch parameters, then clicks widgets found by object name. Outcomes are read from the grid,
 * the label in the window, the scripted message box, the main window and the program's exit state.
 * Order matters: settings and scripted answers have to be in place before the step that uses them,
 * and a connection completes only after the event loop has run.
 */
#include "ConsoleFixture.h"

#include "app/Startup.h"
#include "program/DevParamWindow.h"

#include "support/QtPrinters.h"
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTableWidget>

namespace ardyn::test {
namespace {

// The helpers look their widgets up again on each call and read the current start window, so they
// are usable only once a console has been started.
class StartWindowTest : public ConsoleFixture {
protected:
    QTableWidget& grid() { return *find<QTableWidget>(start(), "asgRunDevGrid"); }
    // A cell without an item reads as an empty string, so the busy row's blank serial number
    // matches whether or not the grid holds an item there.
    QString cell(int row, int col) { return grid().item(row, col) ? grid().item(row, col)->text() : QString(); }
    // The radio buttons carry the grid row in their object names, so row 1 clicks rbRow1. The
    // temporary from toLatin1() lives until the end of the full expression, long enough for the
    // lookup.
    void chooseRow(int row) { find<QRadioButton>(start(), QStringLiteral("rbRow%1").arg(row).toLatin1())->click(); }
};

TEST_F(StartWindowTest, ListsTheSimulatedBoards) {
    // Language 1 gives the English captions and 0 the Russian ones. It is written before the start
    // because the captions are expected to be right from the first showing.
    writeSettings("<Options><Language>1</Language></Options>");
    startConsole();
    // An assertion rather than an expectation, because the colour checks below dereference items
    // of rows 0 and 2.
    ASSERT_EQ(grid().rowCount(), 3);
    const char* const rows[3][4] = {
        {"0", "ARDYN-E3", "1001", "Ready"},
        {"1", "ARDYN-E", "1002", "Ready"},
        {"2", "ARDYN-E1", "", "Busy"},
    };
    // The expected texts begin at grid column 1, hence c + 1: the serial number at c = 2 is
    // compared with column 3, the one whose header is checked below.
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(cell(r, c + 1), QString::fromLatin1(rows[r][c])) << r << "," << c;
    }
    // The state column is coloured as well as worded: green for Ready, red for Busy.
    EXPECT_EQ(grid().item(0, 4)->background().color(), QColor(0, 255, 0));
    EXPECT_EQ(grid().item(2, 4)->background().color(), QColor(255, 0, 0));
    EXPECT_EQ(grid().horizontalHeaderItem(3)->text(), QStringLiteral("Serial number"));
    EXPECT_FALSE(find<QPushButton>(start(), "btnConnect")->isEnabled());
    EXPECT_TRUE(start().isVisible());
    EXPECT_TRUE(box.texts().isEmpty()) << box.texts().join('\n').toStdString();

    // Choosing a row enables the connection; a rescan lists the boards again.
    chooseRow(1);
    EXPECT_TRUE(find<QPushButton>(start(), "btnConnect")->isEnabled());
    find<QPushButton>(start(), "btnRescan")->click();
    EXPECT_EQ(grid().rowCount(), 3);
    // The rescan drops the earlier choice, so a row has to be chosen again before connecting.
    EXPECT_FALSE(find<QPushButton>(start(), "btnConnect")->isEnabled());
}

// A board named at launch that is not listed is said in the window, which
// stays usable.
TEST_F(StartWindowTest, ABoardNamedAtLaunchThatIsNotListedIsSaid) {
    struct Case {
        QStringList launch;
        const char* said;
    };
    // One case for each way to name a board: by serial number, and by type with an index. Type e
    // exists in the list, but has no index 3.
    const Case cases[] = {
        {{QStringLiteral("-sn"), QStringLiteral("9999"), QStringLiteral("-m"), QStringLiteral("tdma")},
         "No board with serial number 9999 was found."},
        {{QStringLiteral("-t"), QStringLiteral("e"), QStringLiteral("-d"), QStringLiteral("3"), QStringLiteral("-m"),
          QStringLiteral("tdma")},
         "No board ARDYN-E with index 3 was found."},
    };
    writeSettings("<Options><Language>1</Language></Options>");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.said);
        // Launch parameters are taken at the start, so each case needs a console of its own.
        endSession();
        startConsole(c.launch);
        auto* line = find<QLabel>(start(), "memConnectDev");
        EXPECT_TRUE(line->isVisible());
        EXPECT_EQ(line->text(), QString::fromLatin1(c.said));
        EXPECT_TRUE(find<QPushButton>(start(), "btnRescan")->isEnabled());
        EXPECT_FALSE(main().firstShowDone());
    }
}

TEST_F(StartWindowTest, RussianCaptionsAndDeviceParameters) {
    writeSettings("<Options><Language>0</Language></Options>");
    startConsole();
    EXPECT_EQ(cell(0, 2), QStringLiteral("АРДИН-Е3"));
    EXPECT_EQ(cell(0, 4), QStringLiteral("Готово"));
    EXPECT_EQ(find<QPushButton>(start(), "btnRescan")->text(), QStringLiteral("Поиск устройств"));
    // The window title is the same English text under the Russian interface; only the captions and
    // cells change.
    EXPECT_EQ(start().windowTitle(), QStringLiteral("TDMA (DW/4CH/SW) start menu"));

    // The signal is emitted directly with row and column, which opens the parameters of that row's
    // board without needing mouse coordinates.
    emit grid().cellDoubleClicked(0, 2);
    TfmDevParam& params = program->devParamWindow();
    EXPECT_EQ(start().SelectedDev, 0);
    const auto field = [&](const char* name) { return find<QLineEdit>(params, name)->text(); };
    EXPECT_EQ(field("edDevNum"), QStringLiteral("0"));
    EXPECT_EQ(field("edDevSerial"), QStringLiteral("1001"));
    EXPECT_EQ(field("edDecoderVer"), QStringLiteral("M3"));
    EXPECT_EQ(field("edLCType"), QStringLiteral("5"));
    EXPECT_EQ(find<QLabel>(params, "lblLCType")->text(), QStringLiteral("Тип L-конвертора"));
    emit grid().cellDoubleClicked(1, 2);
    EXPECT_EQ(field("edLCSerial"), QStringLiteral("N/A")); // converter type 2
    // From its first opening it stands on the screen, with its labels whole.
    const QRect screen = start().screen()->availableGeometry();
    EXPECT_TRUE(screen.contains(params.frameGeometry())) << params.frameGeometry().x() << "," << params.frameGeometry().y();
    EXPECT_GE(params.width(), params.sizeHint().width());
}

// Under the English interface the start window's device-parameters window
// keeps its title and its Russian labels, as it always does when opened there.
TEST_F(StartWindowTest, DeviceParametersUnderTheEnglishInterface) {
    writeSettings("<Options><Language>1</Language></Options>");
    startConsole();
    EXPECT_EQ(find<QPushButton>(start(), "btnRescan")->text(), QStringLiteral("Rescan devices"));
    emit grid().cellDoubleClicked(0, 2);
    TfmDevParam& params = program->devParamWindow();
    EXPECT_EQ(params.windowTitle(), QStringLiteral("Device parameters"));
    const std::pair<const char*, const char*> labels[] = {
        {"lblDevNum", "Номер устройства в системе"},   {"lblDevSerial", "Серийный номер устройства"},
        {"lblModuleVer", "Версия модуля"},             {"lblDecoderVer", "Версия мезонинного модуля"},
        {"lblLCType", "Тип L-конвертора"},             {"lblLCSerial", "Серийный номер L-конвертора"},
        {"lblLCVer", "Версия L-конвертора"},
    };
    // The labels are Cyrillic literals, so they are decoded as UTF-8; fromLatin1 would turn each
    // byte into a character and no label would match.
    for (const auto& [name, text] : labels)
        EXPECT_EQ(find<QLabel>(params, name)->text(), QString::fromUtf8(text)) << name;
    EXPECT_EQ(find<QLineEdit>(params, "edDecoderVer")->text(), QStringLiteral("M3"));
}

// The placement is computed from rectangles alone, so no fixture or console is needed.
TEST(DevParamPlacement, BesideTheWindowAndOnTheScreen) {
    const QRect screen(0, 0, 1024, 768);
    const QSize size(300, 250);
    struct Row {
        QRect window;
        QPoint at;
    };
    // The gap is 8 pixels. Right of the first window is 100 + 500 + 8 = 608, and 608 + 300 fits in
    // 1024. For the second, 1008 + 300 does not fit, so the left side gives 600 - 300 - 8 = 292.
    // For the third, the right would start at 1058 and the left at -358, so x is held at 0, and y
    // is pulled up from 700 to 768 - 250 = 518.
    const Row rows[] = {
        {QRect(100, 100, 500, 300), QPoint(608, 100)}, // to the right
        {QRect(600, 100, 400, 300), QPoint(292, 100)}, // no room right: to the left
        {QRect(-50, 700, 1100, 60), QPoint(0, 518)},   // no room either side: clamped
    };
    for (const Row& r : rows)
        EXPECT_EQ(TfmDevParam::placeBeside(r.window, size, screen), r.at) << r.window.x();
}

TEST_F(StartWindowTest, BusyBoardAnsweredNoKeepsTheWindow) {
    writeSettings("<Options><Language>1</Language></Options>");
    startConsole();
    chooseRow(2);
    // The answer is queued before the click, because the question is asked and answered while the
    // click is being handled.
    box.script(MsgAnswer::No);
    find<QPushButton>(start(), "btnConnect")->click();
    ASSERT_EQ(box.texts().size(), 1);
    EXPECT_EQ(box.texts()[0], QStringLiteral("Device is busy. Do you want to connect anyway?"));
    EXPECT_EQ(box.shown()[0].buttons, MsgButtons::YesNo);
    EXPECT_EQ(box.shown()[0].defaultAnswer, MsgAnswer::No); // a busy board is most likely in use elsewhere
    EXPECT_TRUE(start().isVisible());
    EXPECT_FALSE(main().firstShowDone());
    EXPECT_FALSE(program->ended());
}

// Connecting anyway to the busy board: it does not open, and the operator
// is back in the start window, which says why and connects to another board.
TEST_F(StartWindowTest, BusyBoardAnsweredYesReturnsToTheStartWindowWithTheReason) {
    writeSettings("<Options><Language>1</Language></Options>");
    startConsole();
    chooseRow(2);
    box.script(MsgAnswer::Yes);
    find<QPushButton>(start(), "btnConnect")->click();
    EXPECT_FALSE(program->ended());
    // The failure after a choice by hand goes to the window's label, not to a second message box.
    EXPECT_EQ(box.texts().size(), 1); // the question only
    EXPECT_TRUE(start().isVisible());
    EXPECT_FALSE(main().isVisible());
    EXPECT_FALSE(main().firstShowDone());
    auto* said = find<QLabel>(start(), "memConnectDev");
    EXPECT_TRUE(said->isVisible());
    // Only the fixed opening and the word for the cause are checked, so the rest of the reason may
    // be worded freely.
    EXPECT_TRUE(said->text().startsWith(QStringLiteral("Failed to initialize selected ARDYN-device: ")))
        << said->text().toStdString();
    EXPECT_TRUE(said->text().contains(QStringLiteral("busy"))) << said->text().toStdString();
    EXPECT_TRUE(find<QPushButton>(start(), "btnRescan")->isEnabled());
    // A failed attempt must leave the program able to connect: the same session now opens board 0.
    chooseRow(0);
    find<QPushButton>(start(), "btnConnect")->click();
    ASSERT_TRUE(waitForMainWindow());
    EXPECT_EQ(main().DevNum, 0);
    EXPECT_TRUE(main().isVisible());
    EXPECT_FALSE(start().isVisible());
}

// A start by launch parameters on the busy board has nobody to choose again:
// connected anyway, it ends with exit code 1 and says why.
TEST_F(StartWindowTest, BusyBoardNamedAtLaunchEndsWithExitCodeOne) {
    // The question comes up during the launch itself, so its answer is scripted before the console
    // starts.
    box.script(MsgAnswer::Yes);
    startConsole({QStringLiteral("-t"), QStringLiteral("e1"), QStringLiteral("-d"), QStringLiteral("0"),
                  QStringLiteral("-m"), QStringLiteral("tdma")});
    // The program ends from the event loop, so the test keeps it running, for at most 5 seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return program->ended(); }, 5000));
    EXPECT_EQ(program->exitCode(), 1);
    ASSERT_EQ(box.texts().size(), 2); // the question, then why the board did not open
    EXPECT_TRUE(box.texts()[1].contains(QStringLiteral("busy"))) << box.texts()[1].toStdString();
}

TEST_F(StartWindowTest, ConnectsBySerialNumberAndMode) {
    startConsole({QStringLiteral("-sn"), QStringLiteral("1001"), QStringLiteral("-m"), QStringLiteral("tdma")});
    EXPECT_FALSE(find<QPushButton>(start(), "btnRescan")->isEnabled()); // while it connects by itself
    EXPECT_TRUE(find<QLabel>(start(), "memConnectDev")->isVisible());
    ASSERT_TRUE(waitForMainWindow());
    EXPECT_EQ(main().DevNum, 0);
    EXPECT_EQ(ctx->dev.DeviceTypeCode, 30);
    EXPECT_EQ(ctx->dev.CurrentTdmaMode, tmMCH);
    EXPECT_FALSE(start().isVisible());
    EXPECT_TRUE(main().isVisible());
}

TEST_F(StartWindowTest, ConnectsByTypeAndIndex) {
    startConsole({QStringLiteral("-t"), QStringLiteral("e"), QStringLiteral("-d"), QStringLiteral("0"),
                  QStringLiteral("-m"), QStringLiteral("tdma-dw")});
    ASSERT_TRUE(waitForMainWindow());
    // The index counts among boards of the given type, not grid rows: index 0 of type e is the
    // board in row 1.
    EXPECT_EQ(main().DevNum, 1);
    // The command line gave no serial number; the one of the board found by type and index has
    // been filled in.
    EXPECT_EQ(ctx->launch.CmdLineParam.DevSN, 1002);
    EXPECT_EQ(ctx->dev.CurrentTdmaMode, tmDirectWay);
}

TEST_F(StartWindowTest, ConnectsToTheDefaultBoardInItsMode) {
    writeSettings("<DefaultParameters><UseDefault>True</UseDefault><SerialNumber>1002</SerialNumber>"
                  "<TDMAMode>TDMA-DW</TDMAMode></DefaultParameters>");
    startConsole();
    // This has to be checked before anything runs the event loop for long, or the delayed
    // connection would already have happened.
    EXPECT_FALSE(main().firstShowDone()); // about 100 ms after the window is shown
    ASSERT_TRUE(waitForMainWindow());
    EXPECT_EQ(main().DevNum, 1);
    EXPECT_EQ(ctx->dev.DeviceTypeCode, 18);
    EXPECT_EQ(ctx->dev.CurrentTdmaMode, tmDirectWay);
    EXPECT_TRUE(main().settings().UseDefaultDev);
}

TEST_F(StartWindowTest, DefaultBoardAbsentIsForgotten) {
    writeSettings("<DefaultParameters><UseDefault>True</UseDefault><SerialNumber>4242</SerialNumber>"
                  "</DefaultParameters>");
    startConsole();
    // Waits well past the roughly 100 ms after which a default board would be connected, so that
    // the main window's absence means no attempt succeeded rather than none was due yet.
    QTest::qWait(250);
    EXPECT_FALSE(main().firstShowDone());
    // The default is switched off in the settings and in the check box, so the two agree.
    EXPECT_FALSE(main().settings().UseDefaultDev);
    EXPECT_FALSE(find<QCheckBox>(start(), "chbDefaultDev")->isChecked());
    EXPECT_TRUE(find<QPushButton>(start(), "btnRescan")->isEnabled());
    // The window says why it did not connect.
    EXPECT_TRUE(find<QLabel>(start(), "memConnectDev")->isVisible());
    EXPECT_TRUE(find<QLabel>(start(), "memConnectDev")->text().contains(QStringLiteral("4242")));
}

TEST_F(StartWindowTest, RemembersTheChosenBoardAsDefault) {
    startConsole();
    chooseRow(1);
    find<QRadioButton>(start(), "rbSW")->click();
    find<QCheckBox>(start(), "chbDefaultDev")->setChecked(true);
    find<QPushButton>(start(), "btnConnect")->click();
    ASSERT_TRUE(waitForMainWindow());
    EXPECT_TRUE(main().settings().UseDefaultDev);
    // The default is kept by serial number, 1002 for row 1, and not by its place in the list.
    EXPECT_EQ(main().settings().DefaultDevSerial, 1002);
    EXPECT_EQ(main().settings().DefaultTdmaMode, tmSkyWan);
}

TEST_F(StartWindowTest, DemoRunConnectsToTheDemoRow) {
    startConsole({QStringLiteral("demo"), QStringLiteral("-m"), QStringLiteral("tdma")});
    // The demo launch adds a fourth row after the three simulated boards.
    EXPECT_EQ(grid().rowCount(), 4);
    EXPECT_EQ(cell(3, 1), QStringLiteral("255"));
    ASSERT_TRUE(waitForMainWindow());
    // DevNum is the number shown in column 1, here 255, and not the grid row, which is 3.
    EXPECT_EQ(main().DevNum, 255);
    EXPECT_EQ(ctx->dev.DeviceTypeCode, 255);
    ASSERT_NE(main().ArdynHW(), nullptr);
    EXPECT_EQ(main().ArdynHW()->DeviceNum, 255);
}

TEST_F(StartWindowTest, NotEnoughPrivilegesIsSaidAndTheWindowCarriesOn) {
    startSimulator();
    readLaunchParameters(*ctx, {QStringLiteral("ardyn-console")});
    // The program is built by hand instead of through startConsole, because privilegeTest has to
    // be replaced after the start window exists and before start() runs.
    program = std::make_unique<TConsoleProgram>(*ctx, system, dialogs);
    program->startWindow().privilegeTest = [] { return false; };
    program->start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return start().showCount() > 0; }, 5000));
    ASSERT_FALSE(box.texts().isEmpty());
    // Compared with the string table rather than a literal, so the check holds in whichever
    // interface language is in force.
    EXPECT_EQ(box.texts()[0], ctx->Strings.GetStringByNum(208));
    // The message does not stop the start: the boards are still listed.
    EXPECT_EQ(grid().rowCount(), 3);
}

} // namespace
} // namespace ardyn::test
