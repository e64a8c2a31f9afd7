#include "ConsoleFixture.h"

#include "device/DECUnit.h"

#include "support/QtPrinters.h"
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QWheelEvent>
#include <QComboBox>
#include <QJsonObject>
#include <QLineEdit>
#include <QListWidget>
#include <QToolButton>

namespace ardyn::test {
namespace {

class ChannelEditingTest : public ConsoleFixture {
protected:
    void open(const char* serial, const char* mode) {
        writeSettings("<Options><Language>1</Language></Options>");
        startConsole({QStringLiteral("-sn"), QString::fromLatin1(serial), QStringLiteral("-m"), QString::fromLatin1(mode)});
        ASSERT_TRUE(waitForMainWindow());
        box.clear();
        clearTrace();
    }
    TArdynHWClass& hw() { return *main().ArdynHW(); }
    double lastArg(const char* fn, const char* arg) {
        const auto all = calls(QString::fromLatin1(fn));
        return all.empty() ? -1 : all.back().value(QString::fromLatin1(arg)).toDouble(-1);
    }
    QString message(int number) { return ctx->Strings.GetStringByNum(number); }
};

TEST_F(ChannelEditingTest, CentralFrequencyInWholeTensOfMegahertz) {
    open("1001", "tdma");
    struct Case {
        const char* typed;
        double storedKHz;
        const char* shown;
        const char* warnedLimit; // null: no warning
    };
    const Case cases[] = {
        {"1234.5", 1230000, "1230", nullptr},
        {"1235", 1240000, "1240", nullptr},
        {"1245", 1240000, "1240", nullptr},
        {"3000", 2150000, "2150", "2150"},
        {"900", 950000, "950", "950"},
    };
    for (const Case& c : cases) {
        box.clear();
        clearTrace();
        enter("edCentralFreq", QString::fromLatin1(c.typed));
        EXPECT_EQ(hw().CentralFreq, c.storedKHz) << c.typed;
        EXPECT_EQ(text("edCentralFreq"), QString::fromLatin1(c.shown)) << c.typed;
        EXPECT_EQ(lastArg("setCentralFrequency", "hz"), c.storedKHz * 1000) << c.typed;
        EXPECT_EQ(calls(QStringLiteral("setCarrierFrequency")).size(), 8u) << c.typed; // every channel again
        if (c.warnedLimit) {
            ASSERT_EQ(box.texts().size(), 1) << c.typed;
            EXPECT_TRUE(box.texts()[0].contains(QString::fromLatin1(c.warnedLimit) + QStringLiteral("). ")));
        } else {
            EXPECT_TRUE(box.texts().isEmpty()) << box.texts().join('\n').toStdString();
        }
    }
}

TEST_F(ChannelEditingTest, FieldChecksAndTheirMessages) {
    open("1002", "tdma"); // type 18: IF band 72 MHz, clock up to 4400 kHz, four channels
    enter("edCentralFreq", QStringLiteral("1230"));
    box.clear();

    // A carrier outside the receive band around the central frequency.
    enter("edCarrierFreq", QStringLiteral("1500000"));
    ASSERT_EQ(box.texts().size(), 1);
    EXPECT_EQ(box.texts()[0], message(183) + QStringLiteral("36") + message(190));
    EXPECT_EQ(hw().CarrFreq[0], 1230000);
    EXPECT_EQ(text("edCarrierFreq"), QStringLiteral("1230000"));

    box.clear();
    enter("edFarawayBand", QStringLiteral("50000"));
    ASSERT_EQ(box.texts().size(), 1);
    // The clock takes the crossed limit, which the warning says (not the default).
    EXPECT_EQ(box.texts()[0], message(72) + QStringLiteral("4400). ") + ctx->Strings.ownText(TOwnText::LimitTaken));
    EXPECT_EQ(hw().ClockFreq[0], 4400);

    // A time constant above its limit takes the default, not the limit.
    hw().RegARU2Arr[0].Kind = 2;
    main().UpdateFace();
    box.clear();
    enter("edTHi", QStringLiteral("9"));
    ASSERT_EQ(box.texts().size(), 1);
    EXPECT_EQ(box.texts()[0], message(72) + QStringLiteral("5). ") + message(174));
    EXPECT_EQ(hw().RegARU2Arr[0].T_hi, 1);

    // A letter is refused by the key filter; the field keeps its text.
    box.clear();
    auto* carrier = find<QLineEdit>(main(), "edCarrierFreq");
    QTest::keyClick(carrier, Qt::Key_A);
    ASSERT_EQ(box.texts().size(), 1);
    EXPECT_EQ(box.texts()[0], message(10));
    EXPECT_EQ(box.shown()[0].kind, MsgKind::Information);
    EXPECT_EQ(carrier->text(), QStringLiteral("1230000"));
    // Moving on with Tab or deleting is not typing.
    QTest::keyClick(carrier, Qt::Key_Delete);
    QTest::keyClick(carrier, Qt::Key_Tab);
    EXPECT_EQ(box.texts().size(), 1);
}

TEST_F(ChannelEditingTest, DecimalSeparatorInIntegerFieldsStoresNothing) {
    open("1001", "tdma");
    TDECClass& dec = *main().DecControl();
    const std::uint32_t scrambler = dec.Scr;
    const std::uint32_t length = dec.AllPacketLength;
    for (const char* field : {"edDecScrambler", "edDecPackLength"}) {
        box.clear();
        clearTrace();
        enter(field, QStringLiteral("12.5"));
        ASSERT_EQ(box.texts().size(), 1) << field;
        EXPECT_EQ(box.texts()[0], message(75)) << field;
        EXPECT_TRUE(calls(QStringLiteral("loadDecParameters")).empty()) << field;
        EXPECT_EQ(text(field), QStringLiteral("12.5")) << field;
    }
    EXPECT_EQ(dec.Scr, scrambler);
    EXPECT_EQ(dec.AllPacketLength, length);

    // Valid values go to the decoder.
    box.clear();
    enter("edDecScrambler", QStringLiteral("a5F0"));
    EXPECT_EQ(dec.Scr, 0xA5F0u);
    EXPECT_EQ(calls(QStringLiteral("loadDecParameters")).size(), 1u);
    enter("edDecPackLength", QStringLiteral("1504"));
    EXPECT_EQ(dec.AllPacketLength, 1504u);
    // Empty: message 71, the value 0 and nothing loaded.
    clearTrace();
    enter("edDecPackLength", QString());
    EXPECT_EQ(box.texts().last(), message(71));
    EXPECT_EQ(dec.AllPacketLength, 0u);
    EXPECT_TRUE(calls(QStringLiteral("loadDecParameters")).empty());
}

// The packet length is a signed 32-bit value in the configuration files: a
// longer one is refused with the limit, nothing is stored or sent, and the
// largest one survives a save and a load.
TEST_F(ChannelEditingTest, PacketLengthBeyondItsRangeIsRefused) {
    open("1001", "tdma");
    TDECClass& dec = *main().DecControl();
    enter("edDecPackLength", QStringLiteral("1504"));
    for (const char* typed : {"2147483648", "4294967295", "99999999999999999999"}) {
        SCOPED_TRACE(typed);
        box.clear();
        clearTrace();
        enter("edDecPackLength", QString::fromLatin1(typed));
        ASSERT_EQ(box.texts().size(), 1);
        EXPECT_TRUE(box.texts()[0].startsWith(message(72) + QStringLiteral("2147483647). ")) ||
                    box.texts()[0] == message(75))
            << box.texts()[0].toStdString();
        EXPECT_EQ(dec.AllPacketLength, 1504u);
        EXPECT_TRUE(calls(QStringLiteral("loadDecParameters")).empty());
    }
    enter("edDecPackLength", QStringLiteral("2147483647"));
    ASSERT_EQ(dec.AllPacketLength, 2147483647u);
    const QString file = dir.file(QStringLiteral("len.cfg.xml"));
    main().StorObject()->SaveConfig(file);
    dec.AllPacketLength = 0;
    main().StorObject()->LoadConfig(file);
    EXPECT_EQ(dec.AllPacketLength, 2147483647u);
}

TEST_F(ChannelEditingTest, CarrierSpinButtonsKeepTheInputRange) {
    open("1001", "tdma");
    hw().CarrFreq[0] = 950000;
    hw().TuneStep[0] = 10;
    main().UpdateFace();
    auto* down = find<QToolButton>(main(), "sbMCarrFreqDown");
    auto* up = find<QToolButton>(main(), "sbMCarrFreqUp");
    ASSERT_NE(down, nullptr);
    down->click();
    EXPECT_EQ(hw().CarrFreq[0], 950000);
    up->click();
    EXPECT_EQ(hw().CarrFreq[0], 950010);
    EXPECT_EQ(text("edCarrierFreq"), QStringLiteral("950010"));
    EXPECT_EQ(lastArg("setCarrierFrequency", "hz"), 950010000.0);
    EXPECT_TRUE(box.texts().isEmpty());
}

TEST_F(ChannelEditingTest, ApplyToAllWalksTheChannelsInUse) {
    open("1002", "tdma"); // four channels
    hw().setCurrentChannel(1);
    hw().Filter[1] = 3;
    hw().ClockTracking[1] = 0;
    clearTrace();
    find<QAction>(main(), "pmFilter")->trigger();
    const auto filters = calls(QStringLiteral("loadFilter"));
    ASSERT_EQ(filters.size(), 4u);
    for (int ch = 0; ch < 4; ++ch) {
        EXPECT_EQ(filters[static_cast<std::size_t>(ch)].value(QStringLiteral("ch")).toInt(), ch);
        EXPECT_EQ(hw().Filter[ch], 3);
    }
    EXPECT_EQ(hw().Filter[4], 0); // beyond the channels in use

    clearTrace();
    find<QAction>(main(), "pmClockMon")->trigger();
    EXPECT_EQ(calls(QStringLiteral("setPLL")).size(), 4u);
    EXPECT_EQ(hw().ClockTracking[3], 0);

    find<QAction>(main(), "N3")->trigger();
    EXPECT_EQ(find<QListWidget>(main(), "clbSelectChannel")->item(7)->checkState(), Qt::Checked);
    EXPECT_TRUE(hw().RecordEnabled[5]);
    find<QAction>(main(), "N4")->trigger();
    EXPECT_FALSE(hw().RecordEnabled[0]);
}

TEST_F(ChannelEditingTest, ListsTakeEffectOnChange) {
    open("1001", "tdma");
    auto* filter = find<QComboBox>(main(), "cbFilter");
    filter->setCurrentIndex(9);
    EXPECT_EQ(hw().Filter[0], 9);
    EXPECT_EQ(calls(QStringLiteral("loadFilter")).size(), 1u);

    auto* modulation = find<QComboBox>(main(), "cbModulation");
    modulation->setCurrentIndex(4); // QAM-16
    EXPECT_EQ(hw().ModKind[0], stQAM16);
    modulation->setCurrentIndex(1);
    EXPECT_EQ(hw().ModKind[0], stPI2BPSK);
    EXPECT_EQ(calls(QStringLiteral("setPLL")).size(), 2u);

    auto* agc = find<QComboBox>(main(), "cbRegARU2");
    agc->setCurrentIndex(2);
    EXPECT_EQ(hw().RegARU2Arr[0].Kind, 2);
    EXPECT_FALSE(find<QWidget>(main(), "GroupBox1")->isHidden());
    agc->setCurrentIndex(1);
    EXPECT_TRUE(find<QWidget>(main(), "GroupBox1")->isHidden());
}

// The operator's sessions in other modes leave the list settings of MCH as
// they were: PLL band, AGC-2 mode and modulation survive an iDirect, a
// DirectWay and an A-TDMA session in which nothing was touched.
TEST_F(ChannelEditingTest, SessionsInOtherModesKeepTheMchLists) {
    const auto session = [&](const char* mode) {
        endSession();
        open("1001", mode);
    };
    session("tdma");
    find<QComboBox>(main(), "cbPLL")->setCurrentIndex(3);
    find<QComboBox>(main(), "cbRegARU2")->setCurrentIndex(2);
    find<QComboBox>(main(), "cbModulation")->setCurrentIndex(0); // BPSK
    main().close();
    for (const char* mode : {"idirect", "tdma-dw", "atdma"}) {
        session(mode);
        main().close();
    }
    session("tdma");
    EXPECT_EQ(find<QComboBox>(main(), "cbPLL")->currentIndex(), 3);
    EXPECT_EQ(find<QComboBox>(main(), "cbRegARU2")->currentIndex(), 2);
    EXPECT_EQ(find<QComboBox>(main(), "cbModulation")->currentIndex(), 0);
    EXPECT_EQ(hw().ModKind[0], stBPSK);
}

// The right button on the channel list opens the popup over the current
// channel; it does not select the channel under the cursor.
TEST_F(ChannelEditingTest, RightClickOnTheChannelListKeepsTheCurrentChannel) {
    open("1001", "tdma");
    enter("edCarrierFreq", QStringLiteral("1005000"));
    auto* list = find<QListWidget>(main(), "clbSelectChannel");
    auto* popup = find<QMenu>(main(), "pmApplForAll");
    const QPoint onChannel2 = list->visualItemRect(list->item(1)).center();
    QTest::mouseClick(list->viewport(), Qt::RightButton, {}, onChannel2);
    EXPECT_EQ(hw().currentChannel(), 0);
    EXPECT_EQ(list->currentRow(), 0);
    EXPECT_TRUE(popup->isVisible());
    popup->hide();
    find<QAction>(main(), "pmCarrFreq")->trigger();
    for (int ch = 0; ch < 8; ++ch)
        EXPECT_EQ(hw().CarrFreq[ch], 1005000) << ch;
    // The left button still selects.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, onChannel2);
    EXPECT_EQ(hw().currentChannel(), 1);
}

// A wheel turned over a list that has no focus changes nothing on the board;
// with the focus it steps the list as usual.
TEST_F(ChannelEditingTest, TheWheelStepsOnlyAFocusedList) {
    open("1001", "tdma");
    QApplication::setActiveWindow(&main());
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main()));
    for (const char* name : {"cbFilter", "cbPLL", "cbRegARU2"}) {
        SCOPED_TRACE(name);
        auto* list = find<QComboBox>(main(), name);
        list->setCurrentIndex(1);
        clearTrace();
        main().setFocus();
        const auto wheel = [&] {
            const QPointF at = QPointF(list->rect().center());
            QWheelEvent down(at, list->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                             Qt::NoScrollPhase, false);
            QApplication::sendEvent(list, &down);
        };
        wheel();
        EXPECT_EQ(list->currentIndex(), 1);
        EXPECT_TRUE(calls(QStringLiteral("loadFilter")).empty());
        EXPECT_TRUE(calls(QStringLiteral("setPLL")).empty());
        EXPECT_EQ(list->focusPolicy(), Qt::StrongFocus);
        list->setFocus();
        ASSERT_TRUE(list->hasFocus());
        wheel();
        EXPECT_EQ(list->currentIndex(), 2);
    }
}

// Editing shortcuts in the numeric fields are not typing: no message 10; a
// pasted text is checked on Enter like a typed one.
TEST_F(ChannelEditingTest, EditingShortcutsInNumericFields) {
    open("1001", "tdma");
    auto* carrier = find<QLineEdit>(main(), "edCarrierFreq");
    carrier->setFocus();
    for (const QKeySequence::StandardKey k : {QKeySequence::SelectAll, QKeySequence::Copy, QKeySequence::Cut,
                                             QKeySequence::Paste, QKeySequence::Undo, QKeySequence::Redo}) {
        const QKeySequence seq(k);
        QTest::keySequence(carrier, seq);
    }
    for (const Qt::Key k : {Qt::Key_Left, Qt::Key_Right, Qt::Key_Home, Qt::Key_End})
        QTest::keyClick(carrier, k);
    EXPECT_TRUE(box.texts().isEmpty()) << box.texts().join('\n').toStdString();

    // A paste of characters the key check refuses is refused whole: the
    // field keeps its text and nothing is retuned.
    for (const char* foreign : {"10x5000", "995000abc\n12"}) {
        QApplication::clipboard()->setText(QString::fromLatin1(foreign));
        QTest::keySequence(carrier, QKeySequence(QKeySequence::SelectAll));
        QTest::keySequence(carrier, QKeySequence(QKeySequence::Paste));
        EXPECT_EQ(carrier->text(), QStringLiteral("1000000")) << foreign;
    }
    EXPECT_TRUE(box.texts().isEmpty()) << box.texts().join('\n').toStdString();
    // Digits and points pass, and are checked on Enter as typed text is.
    QApplication::clipboard()->setText(QStringLiteral("1.2.3"));
    QTest::keySequence(carrier, QKeySequence(QKeySequence::SelectAll));
    QTest::keySequence(carrier, QKeySequence(QKeySequence::Paste));
    EXPECT_EQ(carrier->text(), QStringLiteral("1.2.3"));
    QTest::keyClick(carrier, Qt::Key_Return);
    ASSERT_EQ(box.texts().size(), 1);
    EXPECT_EQ(box.texts()[0], message(75) + QStringLiteral(". ") + message(174));
    EXPECT_EQ(hw().CarrFreq[0], 1000000);
}

} // namespace
} // namespace ardyn::test
