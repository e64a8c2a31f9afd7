/*
 * Runs the console program from command-line arguments and checks the main window it builds, the
 * board calls it makes and the files it leaves behind. A test normally opens a board with a chosen
 * language, acts on widgets looked up by object name, then compares the window with the controller
 * state and the recorded call trace. Tests that count calls clear the trace after the opening,
 * because the opening itself makes board calls. Boxes, file dialogs and the help page go through
 * fixture objects that a test prepares beforehand and reads afterwards.
 */
#include "ConsoleFixture.h"

#include "window_kit/texts/WindowText.h"
#include "program/AboutWindow.h"
#include "app/ModalScope.h"
#include "window_kit/MyLedRect.h"

#include "support/QtPrinters.h"
#include <QAction>
#include <QComboBox>
#include <QFontMetrics>
#include <QStyle>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QXmlStreamReader>

#include <set>

namespace ardyn::test {
namespace {

// The helpers look widgets up in the current main window on each call and keep no pointers, so
// they still work after a session has ended and another window has been opened.
class MainWindowTest : public ConsoleFixture {
protected:
    // Opens a board from the command line, with the interface language given.
    void openBoard(const QStringList& launch, int language) {
        // The settings have to exist before startConsole, since the window is built in the
        // language of the run. In these tests 1 gives English texts and 0 Russian ones.
        writeSettings(QStringLiteral("<Options><Language>%1</Language></Options>").arg(language).toUtf8());
        startConsole(launch);
        // A fatal assertion needs a function that returns void, so a window that does not appear
        // is reported as a test failure and not through a return value.
        ASSERT_TRUE(waitForMainWindow());
    }
    QAction* action(const char* name) { return find<QAction>(main(), name); }
    QListWidget& channels() { return *find<QListWidget>(main(), "clbSelectChannel"); }
    // Goes by the enabled flag and not by the row count, so a channel that is listed but disabled
    // is left out.
    int enabledChannels() {
        int n = 0;
        for (int i = 0; i < channels().count(); ++i)
            n += (channels().item(i)->flags() & Qt::ItemIsEnabled) ? 1 : 0;
        return n;
    }
    // isHidden looks only at the widget's own state. A control on a tab page that is not in front
    // still counts as shown, which isVisible would deny.
    bool shown(const char* name) { return !find<QWidget>(main(), name)->isHidden(); }
    // Returns a set so that a test can compare the exact group of running timers without depending
    // on the order in which findChildren delivers them.
    std::set<QString> activeTimers() {
        std::set<QString> names;
        for (QTimer* t : main().findChildren<QTimer*>()) {
            if (t->isActive() && t->objectName().startsWith(QLatin1String("SyncTimer")))
                names.insert(t->objectName());
        }
        return names;
    }
    // Element paths of an XML file, read by a plain XML reader.
    std::set<QString> elementPaths(const QString& file) {
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << file.toStdString();
        QXmlStreamReader xml(&f);
        QStringList path;
        std::set<QString> paths;
        // The path holds the elements open at the moment, pushed at a start tag and popped at its
        // end tag. For <ARDYN><Options><Language> the set receives ARDYN, ARDYN.Options and
        // ARDYN.Options.Language. Repeated elements collapse into one entry; text and attributes
        // are ignored.
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement()) {
                path << xml.name().toString();
                paths.insert(path.join(QLatin1Char('.')));
            } else if (xml.isEndElement()) {
                path.removeLast();
            }
        }
        // The loop also stops on malformed XML, because atEnd turns true after an error. Without
        // this check a file cut off halfway would pass with the paths read so far.
        EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
        return paths;
    }
};

TEST_F(MainWindowTest, FirstShowMchOnTheType30Board) {
    openBoard({QStringLiteral("-sn"), QStringLiteral("1001"), QStringLiteral("-m"), QStringLiteral("tdma")}, 1);
    EXPECT_EQ(main().windowTitle(), QStringLiteral("ARDYN-E3 TDMA-MCH  v1.39"));
    EXPECT_EQ(enabledChannels(), 8);
    EXPECT_TRUE(shown("cbModulation"));
    EXPECT_EQ(find<QComboBox>(main(), "cbModulation")->itemText(2), QStringLiteral("QPSK"));
    EXPECT_FALSE(shown("sgModCodeStat"));
    EXPECT_FALSE(shown("pnlUWLeds"));
    EXPECT_TRUE(find<QMenu>(main(), "miUniqWord")->menuAction()->isVisible());
    // The whole set is compared, so an additional running timer fails the test just as a missing
    // one does.
    EXPECT_EQ(activeTimers(), (std::set<QString>{"SyncTimer4", "SyncTimer6", "SyncTimer7"}));
    EXPECT_EQ(find<QTabWidget>(main(), "MainPageControl")->currentWidget()->objectName(), QStringLiteral("tsDem"));
    EXPECT_FALSE(find<QPushButton>(main(), "bRecStop")->isEnabled());
    EXPECT_EQ(find<QComboBox>(main(), "cbRegARU2")->count(), 3);
    EXPECT_EQ(channels().item(0)->text(), QStringLiteral("Channel 1"));
    // The board was initialised: mode, converter, correlators, decoder.
    EXPECT_EQ(calls(QStringLiteral("ADCLoadMulti")).size(), 1u);
    EXPECT_FALSE(calls(QStringLiteral("loadDecParameters")).empty());
    // The box texts are appended to the failure message, so an unexpected box shows what it said.
    EXPECT_TRUE(box.texts().isEmpty()) << box.texts().join('\n').toStdString();
}

TEST_F(MainWindowTest, FirstShowDirectWayOnTheType18Board) {
    openBoard({QStringLiteral("-sn"), QStringLiteral("1002"), QStringLiteral("-m"), QStringLiteral("tdma-dw")}, 0);
    EXPECT_EQ(main().windowTitle(), QStringLiteral("АРДИН-Е TDMA-DW (CLASS B)  v1.39"));
    EXPECT_EQ(enabledChannels(), 3);
    auto& grid = *find<QTableWidget>(main(), "sgModCodeStat");
    EXPECT_TRUE(shown("sgModCodeStat"));
    // The size must be certain before cells are read, as item() returns null outside the grid. Row
    // 0 is the heading and rows 1 to 3 match the three enabled channels; column 0 holds the
    // channel and the last column the 4/5 rate.
    ASSERT_EQ(grid.rowCount(), 4);
    ASSERT_EQ(grid.columnCount(), 5);
    EXPECT_EQ(grid.item(0, 0)->text(), QStringLiteral("Кан"));
    EXPECT_EQ(grid.item(0, 4)->text(), QStringLiteral("4/5"));
    EXPECT_EQ(grid.item(3, 0)->text(), QStringLiteral("3"));
    EXPECT_FALSE(find<QMenu>(main(), "miUniqWord")->menuAction()->isVisible());
    EXPECT_FALSE(shown("bUWord"));
    EXPECT_FALSE(shown("cbPLL"));
    EXPECT_FALSE(shown("cbModulation"));
    EXPECT_FALSE(find<QComboBox>(main(), "cbRegARU2")->isEnabled());
    EXPECT_TRUE(shown("chbDwScrEn"));
    EXPECT_FALSE(shown("edDecScrambler"));
    EXPECT_EQ(find<QLabel>(main(), "lblDecScrambler")->text(), QStringLiteral("Включение скремблера"));
    EXPECT_EQ(channels().item(0)->text(), QStringLiteral("1 канал"));
}

// The window has one size in every mode, state and language, and it fits a
// 1024 x 768 screen with its frame: nothing the operator chooses makes it
// grow or shrink.
TEST_F(MainWindowTest, OneFixedSizeInEveryModeAndState) {
    // A default QSize is invalid, which marks that nothing has been measured yet. The first call
    // of sameSize stores its size and the later ones, across all sessions, are compared with it.
    QSize size;
    const auto sameSize = [&](const char* what) {
        // Takes the larger of the framed and the bare size in each direction, so the result is
        // never below the window's own size even where the platform reports no frame.
        const QSize now = main().frameGeometry().size().expandedTo(main().size());
        if (!size.isValid())
            size = now;
        EXPECT_EQ(now, size) << what;
    };
    struct Session {
        const char* serial;
        const char* mode;
        int language;
    };
    for (const Session& s : {Session{"1001", "tdma", 1}, Session{"1001", "tdma", 0}, Session{"1001", "idirect", 1},
                             Session{"1001", "atdma", 0}, Session{"1002", "tdma-dw", 1}, Session{"1001", "tdma-sw", 1},
                             Session{"ff255", "tdma", 1}}) {
        SCOPED_TRACE(std::string(s.serial) + " " + s.mode + " " + std::to_string(s.language));
        // The previous pass leaves a running program, which must end before the next board is
        // opened. Widget pointers are therefore fetched again inside the loop.
        endSession();
        openBoard({QStringLiteral("-sn"), QString::fromLatin1(s.serial), QStringLiteral("-m"), QString::fromLatin1(s.mode)},
                  s.language);
        sameSize("opened");
        auto* agc2 = find<QComboBox>(main(), "cbRegARU2");
        // The last entry is reached through the count, so the step does not depend on how many
        // entries the mode offers. The selections below are not undone, so each size is measured
        // with the earlier choices still in force.
        agc2->setCurrentIndex(agc2->count() - 1); // the user mode shows its values
        sameSize("AGC-2 user mode");
        find<QComboBox>(main(), "cbRecDest")->setCurrentIndex(2);
        sameSize("remote host");
        find<QComboBox>(main(), "cbRecSource")->setCurrentIndex(1);
        sameSize("IQ 8 bit");
        find<QTabWidget>(main(), "MainPageControl")->setCurrentIndex(2);
        sameSize("record page");
    }
    EXPECT_LE(size.width(), 1024);
    // With 30 pixels set aside, a height of 738 still passes and 739 fails.
    EXPECT_LE(size.height() + 30, 768); // a title bar's room on a 1024 x 768 screen
}

// The DirectWay code-rate grid's columns hold a count of 100.
TEST_F(MainWindowTest, CodeRateColumnsFitAHundred) {
    openBoard({QStringLiteral("-sn"), QStringLiteral("1002"), QStringLiteral("-m"), QStringLiteral("tdma-dw")}, 1);
    auto& grid = *find<QTableWidget>(main(), "sgModCodeStat");
    const int needed = QFontMetrics(grid.font()).horizontalAdvance(QStringLiteral("100"));
    // Column 0 holds the channel number, so the check starts at 1. The width must cover the text,
    // the style's margin on both sides and 2 pixels more: a text of 21 with a margin of 3 needs 21
    // + 6 + 2 = 29.
    for (int col = 1; col < 5; ++col)
        EXPECT_GE(grid.columnWidth(col), needed + 2 * grid.style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 2) << col;
}

// Boxes of the board opening come before the main window appears: the
// operator never sees it half built.
TEST_F(MainWindowTest, BoxesOfTheOpeningComeBeforeTheWindow) {
    // The XML breaks off inside an element and is in place before the start, so the opening meets
    // an unreadable configuration and has a reason to show a box.
    dir.write(QStringLiteral("Config0.xml"), "<ARDYN><Demodulator><CentralFreq>99");
    // Starts as true so that the test fails if the callback never runs.
    bool visibleDuringBox = true;
    // A box can appear before the program object exists, so the pointer is tested before main() is
    // used. With several boxes, the last one decides the value.
    box.whileShown = [&] { visibleDuringBox = program && main().isVisible(); };
    openBoard({QStringLiteral("-sn"), QStringLiteral("1001"), QStringLiteral("-m"), QStringLiteral("tdma")}, 1);
    ASSERT_FALSE(box.texts().isEmpty());
    EXPECT_FALSE(visibleDuringBox);
    EXPECT_TRUE(main().isVisible());
    EXPECT_EQ(main().windowTitle(), QStringLiteral("ARDYN-E3 TDMA-MCH  v1.39"));
}

TEST_F(MainWindowTest, DemoRunKeepsTheRussianDesignTextsAndStartsNoTimer) {
    // Language 1 is requested on purpose: the Russian titles expected below show that a demo run
    // does not apply it.
    openBoard({QStringLiteral("demo"), QStringLiteral("-m"), QStringLiteral("tdma")}, 1);
    EXPECT_EQ(find<QMenu>(main(), "mFile")->title(), QStringLiteral("Файл"));
    EXPECT_EQ(find<QGroupBox>(main(), "gbMeasure")->title(), QStringLiteral("Измерения декодера"));
    EXPECT_TRUE(activeTimers().empty());
    EXPECT_EQ(main().windowTitle(), QStringLiteral(" Demo  v1.39"));
    // No gain reading ever comes: the overload LED says "unknown", not "overloaded".
    EXPECT_EQ(main().iLedRectangle1->InactiveColor(), 0x808080u);
    EXPECT_FALSE(main().iLedRectangle1->Active());
    // An upper bound and not an exact count, so fewer probes pass too.
    EXPECT_TRUE(calls(QStringLiteral("CreateDeviceInstance")).size() <= 3u); // only the start window's probes
}

TEST_F(MainWindowTest, EveryTextTableRowNamesAControl) {
    openBoard({QStringLiteral("-sn"), QStringLiteral("1001"), QStringLiteral("-m"), QStringLiteral("tdma")}, 1);
    const texts::WindowTextTable table = texts::mainFormTexts();
    // Catches a table row whose object name matches nothing in the window, for instance after a
    // control was renamed; the failure prints that name.
    for (std::size_t i = 0; i < table.count; ++i) {
        const QString name = QString::fromLatin1(table.rows[i].object);
        if (name == QLatin1String("iLedRectangle1"))
            continue; // the LED object, not a control
        EXPECT_NE(main().findChild<QObject*>(name), nullptr) << name.toStdString();
    }
    EXPECT_EQ(find<QLabel>(main(), "pbiLedRectangle1")->toolTip(), QStringLiteral("ADC overflow (Green - No/Red - Yes)"));
}

TEST_F(MainWindowTest, LanguageSwitchKeepsChannelAndSelections) {
    openBoard({QStringLiteral("-sn"), QStringLiteral("1001"), QStringLiteral("-m"), QStringLiteral("tdma")}, 1);
    TArdynHWClass& hw = *main().ArdynHW();
    // Channel 2 gets values that can be told apart before it becomes current, so the window has to
    // take them over on the switch. Indexes count from 0, so this is the channel listed as 3.
    hw.Filter[2] = 4;
    hw.RecFormat[2] = 2;
    hw.RecDest = 1;
    hw.setCurrentChannel(2);
    auto* filter = find<QComboBox>(main(), "cbFilter");
    auto* format = find<QComboBox>(main(), "cbRecSource");
    auto* dest = find<QComboBox>(main(), "cbRecDest");
    // Confirms the starting state first; otherwise the checks after the language switch could not
    // tell a kept selection from one that was never made.
    ASSERT_EQ(channels().currentRow(), 2);
    ASSERT_EQ(filter->currentIndex(), 4);

    ctx->UiLanguage = 0;
    main().SetLang();
    EXPECT_EQ(find<QMenu>(main(), "mFile")->title(), QStringLiteral("Файл"));
    // The item texts must change while the selected indexes stay, so both are checked on the same
    // boxes: new wording here, unchanged positions below.
    EXPECT_EQ(filter->itemText(9), QStringLiteral("Широкий"));
    EXPECT_EQ(dest->itemText(1), QStringLiteral("Общая память"));
    EXPECT_EQ(channels().item(2)->text(), QStringLiteral("3 канал"));
    EXPECT_EQ(channels().currentRow(), 2);
    EXPECT_EQ(filter->currentIndex(), 4);
    EXPECT_EQ(format->currentIndex(), 2);
    EXPECT_EQ(dest->currentIndex(), 1);
    EXPECT_EQ(hw.currentChannel(), 2);
    EXPECT_EQ(main().windowTitle(), QStringLiteral("АРДИН-Е3 TDMA-MCH  v1.39"));
    EXPECT_EQ(find<QPlainTextEdit>(program->aboutWindow(), "memHistory")->toPlainText().left(6), QStringLiteral("v1.39:"));
    EXPECT_EQ(program->aboutWindow().windowTitle(), QStringLiteral("О программе"));
}

TEST_F(MainWindowTest, ChannelListFollowsTheController) {
    openBoard({QStringLiteral("-sn"), QStringLiteral("1001"), QStringLiteral("-m"), QStringLiteral("tdma")}, 1);
    channels().setCurrentRow(5);
    EXPECT_EQ(main().ArdynHW()->currentChannel(), 5);
    // The label counts from 1, so row 5 is shown as 6.
    EXPECT_EQ(find<QLabel>(main(), "Label2")->text(), ctx->Strings.GetStringByNum(169) + QStringLiteral("6"));
    clearTrace();
    // Row 5 is still current while row 3 is ticked, so the tick must act on the channel of its own
    // row and not on the selected one. The mask is sent to the board once.
    channels().item(3)->setCheckState(Qt::Checked);
    EXPECT_TRUE(main().ArdynHW()->RecordEnabled[3]);
    EXPECT_EQ(calls(QStringLiteral("setChannelMask")).size(), 1u);
}

TEST_F(MainWindowTest, CloseSavesSettingsAndConfigurationAndReleasesTheBoard) {
    openBoard({QStringLiteral("-sn"), QStringLiteral("1002"), QStringLiteral("-m"), QStringLiteral("tdma")}, 1);
    clearTrace();
    action("mExit")->trigger();
    EXPECT_TRUE(program->ended());
    EXPECT_EQ(program->exitCode(), 0);
    EXPECT_FALSE(calls(QStringLiteral("ReleaseDeviceInstance")).empty());
    const std::set<QString> settings = elementPaths(dir.file(QStringLiteral("Config.xml")));
    for (const char* key : {"ARDYN.DefaultParameters.UseDefault", "ARDYN.Options.Language", "ARDYN.Options.SignalPath",
                            "ARDYN.Options.BitFlowPath", "ARDYN.Options.ShowClkWarnings", "ARDYN.Network.Mode",
                            "ARDYN.Network.IPAddress", "ARDYN.Network.Port", "ARDYN.Network.ConnectionTimeout"})
        EXPECT_TRUE(settings.count(QString::fromLatin1(key))) << key;
    EXPECT_FALSE(settings.count(QStringLiteral("ARDYN.DefaultParameters.SerialNumber"))); // no default board
    // Board 1002 is stored in Config1.xml, whereas the tests that open 1001 look for Config0.xml.
    const std::set<QString> config = elementPaths(dir.file(QStringLiteral("Config1.xml")));
    EXPECT_TRUE(config.count(QStringLiteral("ARDYN.Demodulator.CentralFreq")));
    EXPECT_TRUE(config.count(QStringLiteral("ARDYN.Demodulator.MCCarrFreq0")));
}

TEST_F(MainWindowTest, LoadingAConfigurationReinitialisesTheBoardEvenWhenCancelled) {
    openBoard({QStringLiteral("-sn"), QStringLiteral("1001"), QStringLiteral("-m"), QStringLiteral("tdma")}, 1);
    clearTrace();
    // No answer has been queued, so the dialog returns as cancelled. The board is nevertheless
    // initialised once more.
    action("mOpenConf")->trigger(); // cancelled
    EXPECT_EQ(calls(QStringLiteral("ADCLoadMulti")).size(), 1u);
    EXPECT_EQ(dialogs.folders.last(), dir.path() + QStringLiteral("Userconfig"));

    // A saved configuration loads back into the controller and onto the board.
    main().ArdynHW()->CarrFreq[0] = 1020000;
    dialogs.answers.push_back(dir.file(QStringLiteral("station.cfg.xml")));
    action("mSaveConf")->trigger();
    // The value is changed after saving, so only a real load can bring back 1020000. The trace is
    // cleared after the save for the same reason: the single ADCLoadMulti must come from the load.
    main().ArdynHW()->CarrFreq[0] = 1000000;
    clearTrace();
    dialogs.answers.push_back(dir.file(QStringLiteral("station.cfg.xml")));
    action("mOpenConf")->trigger();
    EXPECT_EQ(main().ArdynHW()->CarrFreq[0], 1020000);
    EXPECT_EQ(calls(QStringLiteral("ADCLoadMulti")).size(), 1u);
    EXPECT_TRUE(box.texts().isEmpty()) << box.texts().join('\n').toStdString();
}

TEST_F(MainWindowTest, UniqueWordFilesSaveAndLoad) {
    openBoard({QStringLiteral("-sn"), QStringLiteral("1001"), QStringLiteral("-m"), QStringLiteral("tdma")}, 1);
    dialogs.answers.push_back(dir.file(QStringLiteral("words.uw.xml")));
    action("miUwSaveAll")->trigger();
    ASSERT_TRUE(QFile::exists(dir.file(QStringLiteral("words.uw.xml"))));
    clearTrace();
    dialogs.answers.push_back(dir.file(QStringLiteral("words.uw.xml")));
    action("miUwLoadAll")->trigger();
    // MCH: every channel's correlator and PLL again.
    EXPECT_EQ(calls(QStringLiteral("loadCorrelator")).size(), 8u);
    EXPECT_TRUE(box.texts().isEmpty()) << box.texts().join('\n').toStdString();
}

TEST_F(MainWindowTest, ServiceKeyAddsDebugFormatOnce) {
    openBoard({QStringLiteral("-sn"), QStringLiteral("1001"), QStringLiteral("-m"), QStringLiteral("tdma")}, 1);
    auto* format = find<QComboBox>(main(), "cbRecSource");
    ASSERT_EQ(format->count(), 4);
    QWidget* field = find<QWidget>(main(), "edCarrierFreq");
    // Pressed twice because the entry may be added only once: 4 formats become 5, with the new one
    // at index 4. The key goes to an edit field, so it must also work while the operator is typing
    // there.
    QTest::keyClick(field, Qt::Key_F12, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_F12, Qt::ControlModifier);
    EXPECT_EQ(format->count(), 5);
    EXPECT_EQ(format->itemText(4), QStringLiteral("Debug"));
    EXPECT_TRUE(main().UseDebugSourceData);
}

TEST_F(MainWindowTest, TerminationWaitsForAnOpenBox) {
    openBoard({QStringLiteral("-sn"), QStringLiteral("1001"), QStringLiteral("-m"), QStringLiteral("tdma")}, 1);
    // Starts as true, so a box that never opens makes the test fail.
    bool endedWhileOpen = true;
    box.whileShown = [&] {
        // The scope must last through the wait, since it is what marks a box as open. The 100 ms
        // of event processing give the termination a chance to go through too early.
        const TModalScope modal; // as a real box's own event loop
        program->terminate();
        QTest::qWait(100);
        endedWhileOpen = program->ended();
    };
    auto* field = find<QLineEdit>(main(), "edTHi");
    field->setText(QStringLiteral("9"));
    main().ArdynHW()->RegARU2Arr[0].Kind = 2;
    QTest::keyClick(field, Qt::Key_Return); // a warning box; the handler goes on after it
    // The callback refers to local variables and calls terminate, so it is removed before the
    // program goes on to end.
    box.whileShown = nullptr;
    EXPECT_FALSE(endedWhileOpen);
    // With the box closed, the pending termination must complete by itself through the event loop,
    // within two seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return program->ended(); }, 2000));
    EXPECT_EQ(program->exitCode(), 0);
    EXPECT_FALSE(calls(QStringLiteral("ReleaseDeviceInstance")).empty());
    EXPECT_TRUE(QFile::exists(dir.file(QStringLiteral("Config0.xml"))));
}

TEST_F(MainWindowTest, HelpOpensTheOperatorsPage) {
    openBoard({QStringLiteral("-sn"), QStringLiteral("1001"), QStringLiteral("-m"), QStringLiteral("tdma")}, 1);
    action("mHelp")->trigger();
    ASSERT_EQ(system.documents.size(), 1);
    EXPECT_EQ(system.documents[0], QStringLiteral(ARDYN_BIN_DIR "Help/index.html"));
    EXPECT_EQ(action("mHelp")->shortcut(), QKeySequence(Qt::Key_F1));
    EXPECT_EQ(action("mOpenConf")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));
    // Without a working browser the message names the page.
    system.openError = QStringLiteral("xdg-open is not installed");
    action("mHelp")->trigger();
    ASSERT_EQ(box.texts().size(), 1);
    EXPECT_EQ(box.texts()[0], QStringLiteral("The help file " ARDYN_BIN_DIR
                                             "Help/index.html could not be opened: xdg-open is not installed"));
}

// The record page keeps the file name given with Enter or the browse dialog.
TEST_F(MainWindowTest, RecordFileNameIsStored) {
    openBoard({QStringLiteral("-sn"), QStringLiteral("1001"), QStringLiteral("-m"), QStringLiteral("tdma")}, 1);
    auto* name = find<QLineEdit>(main(), "edRecFileName");
    name->setText(QStringLiteral("/tmp/iq.bin"));
    QTest::keyClick(name, Qt::Key_Return);
    EXPECT_EQ(main().windowSettings().RecFileName, QStringLiteral("/tmp/iq.bin"));
    // Refreshing the window writes the stored settings back into the controls, so the name would
    // be lost here if Enter had changed only the text field.
    main().UpdateFace();
    EXPECT_EQ(name->text(), QStringLiteral("/tmp/iq.bin"));
    dialogs.answers.push_back(dir.file(QStringLiteral("Data/chosen.bin")));
    QTest::mouseClick(find<QWidget>(main(), "sbRecFileName"), Qt::LeftButton);
    EXPECT_EQ(main().windowSettings().RecFileName, dir.file(QStringLiteral("Data/chosen.bin")));
    EXPECT_EQ(dialogs.folders.last(), QStringLiteral("/tmp/iq.bin")); // the current file proposed
    // Closing saves the configuration, which shows that the name reaches the board's file and not
    // just the settings in memory.
    main().close();
    EXPECT_TRUE(dir.read(QStringLiteral("Config0.xml")).contains("chosen.bin"));
}

} // namespace
} // namespace ardyn::test
