// The burst-format windows on the real console offscreen against the
// simulated board: the unique-word options with the bit editor, the iDirect
// Evolution and Infinity windows, the A-TDMA window and the packet
// statistics, and what each apply sends to the board.

#include "ConsoleFixture.h"

#include "burst/IDirectTable.h"
#include "burst/ui/ATdmaWindow.h"
#include "burst/ui/BitFieldWindow.h"
#include "burst/ui/BurstWindows.h"
#include "burst/ui/HistogramWindow.h"
#include "burst/ui/IDirectWindows.h"
#include "burst/ui/UWOptionsWindow.h"
#include "device/DECUnit.h"
#include "device/DecoderLibrary.h"

#include "support/QtPrinters.h"
#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>

#include <cstring>
#include <functional>

namespace ardyn::test {
namespace {

// Runs the windows on a started console and compares three places after each step: the window's
// fields, the channel records in hw().ChannelParam and the calls the simulator traced. Edits go in
// as key presses or clicks, or straight into a handler; until an apply or load they should live in
// the window's own copies only. The board's records are then read back as bytes through record and
// u32. A test that runs several modes calls open again for each one, so hw() and the windows have
// to be fetched anew after it.
class BurstFormatsTest : public ConsoleFixture {
protected:
    void open(const char* serial, const char* mode, const std::string& simConfig = {}) {
        // The expected texts in these tests are English, so language 1 has to be in the settings
        // before the console starts.
        writeSettings("<Options><Language>1</Language></Options>");
        startConsole({QStringLiteral("-sn"), QString::fromLatin1(serial), QStringLiteral("-m"),
                      QString::fromLatin1(mode)},
                     simConfig);
        ASSERT_TRUE(waitForMainWindow());
        // Whatever start-up showed or traced is dropped here, so a later count such as "exactly
        // one loadDecFPGA" covers the test's own steps only.
        box.clear();
        clearTrace();
    }
    TArdynHWClass& hw() { return *main().ArdynHW(); }
    TBurstWindows& burst() { return program->burstWindows(); }
    QString message(int number) { return ctx->Strings.GetStringByNum(number); }
    // Bytes of a record in the trace.
    QByteArray record(const char* fn, int ch = -1) {
        // The trace holds the record as hexadecimal text. Decoding it lets the tests use the
        // board's byte offsets instead of text positions. Channel -1 is for calls looked up
        // without a channel, such as loadDecParameters.
        return QByteArray::fromHex(lastRecord(QString::fromLatin1(fn), ch).toLatin1());
    }
    // Copies the bytes because the records put numbers at odd offsets such as 145 and 149. The
    // caller must have asserted the record's size first, as at + 4 is not checked here. The bytes
    // are taken in the host's order, which fits the board's records on a little-endian host.
    static std::uint32_t u32(const QByteArray& b, int at) {
        std::uint32_t v = 0;
        std::memcpy(&v, b.constData() + at, 4);
        return v;
    }
    void findBurstLength(const std::string& simConfig, std::array<std::uint8_t, 4> description);
    // The counterpart of u32 for comparing with trace text: on a little-endian host 2000 (0x7D0)
    // becomes "d0070000".
    static QByteArray le32(std::uint32_t v) {
        return QByteArray(reinterpret_cast<const char*>(&v), 4).toHex();
    }
    // Replaces the text by key presses, so that the field's validator and its edit signals work as
    // for an operator. QLineEdit::setText would pass the validator by and emit no textEdited.
    static void type(QLineEdit* edit, const QString& text) {
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, text);
    }
};

TEST_F(BurstFormatsTest, BitEditorShowsTheWordAndWrapsAtColumn32) {
    open("1001", "tdma");
    TfmUWOptions& uw = burst().uwOptions();
    uw.show();
    QLineEdit* edit = uw.beUW_I[0];
    type(edit, QStringLiteral("ffffffff"));
    EXPECT_EQ(edit->text(), QStringLiteral("FFFFFFFF")); // upper case as typed
    uw.BitFieldOpen(edit);
    TfmBitField& bits = *uw.bitField();
    ASSERT_TRUE(bits.isVisible());
    for (int c = 0; c < 32; ++c) {
        // Row 1 of the grid holds the bits, row 0 the column numbers counted from 1.
        EXPECT_EQ(bits.sgUW->item(1, c)->text(), QStringLiteral("1")) << c;
        EXPECT_EQ(bits.sgUW->item(0, c)->text(), QString::number(c + 1));
    }
    // Starts in the last column: the first 0 goes into column 32 and the cursor wraps to column 1,
    // the second 0 goes there and the cursor moves on to column 2 (index 1).
    bits.sgUW->setCurrentCell(1, 31);
    QTest::keyClick(bits.sgUW, Qt::Key_0);
    EXPECT_EQ(bits.sgUW->currentColumn(), 0); // from column 32 back to column 1
    QTest::keyClick(bits.sgUW, Qt::Key_0);
    QTest::keyClick(bits.sgUW, Qt::Key_A); // not a bit: nothing typed
    EXPECT_EQ(bits.sgUW->currentColumn(), 1);
    bits.hide(); // losing the focus closes it
    // Column 1 is the highest bit and column 32 the lowest. With both cleared, FFFFFFFF becomes
    // 0111 at the front and 1110 at the end, which is 7FFFFFFE.
    EXPECT_EQ(edit->text(), QStringLiteral("7FFFFFFE"));
    // The button again while it shows closes it; a short text cannot be opened.
    uw.BitFieldOpen(edit);
    uw.BitFieldOpen(edit);
    EXPECT_FALSE(bits.isVisible());
    type(edit, QStringLiteral("ABC"));
    box.clear();
    uw.BitFieldOpen(edit);
    EXPECT_FALSE(bits.isVisible());
    // The expected text comes from the console's own string table by number, so rewording the
    // message does not break the test.
    EXPECT_EQ(box.texts(), QStringList{message(171)});
    // A refused key in a hexadecimal field.
    box.clear();
    // Typed without clearing the field first: the text staying "ABC" shows that a refused key
    // neither adds to nor erases what is there.
    QTest::keyClicks(edit, QStringLiteral("G"));
    EXPECT_EQ(edit->text(), QStringLiteral("ABC"));
    EXPECT_EQ(box.texts(), QStringList{message(173)});
    uw.reject();
}

TEST_F(BurstFormatsTest, SkyWanKeepsQWithIAndListsTheSizesInTheirOrder) {
    open("1001", "tdma-sw");
    TfmUWOptions& uw = burst().uwOptions();
    uw.show();
    EXPECT_FALSE(uw.beUW_Q[0]->isEnabled());
    EXPECT_FALSE(uw.beMASK->isEnabled());
    type(uw.beUW_I[0], QStringLiteral("1acffc1d"));
    EXPECT_EQ(uw.beUW_Q[0]->text(), QStringLiteral("1ACFFC1D"));
    EXPECT_EQ(uw.cbSW7000_infSize->count(), 30);
    // 3352 stands before 3288, so the list is not in ascending order. The board gets the position
    // in this list and not the size, so sorting the entries would send another format.
    EXPECT_EQ(uw.cbSW7000_infSize->itemText(24), QStringLiteral("3352"));
    EXPECT_EQ(uw.cbSW7000_infSize->itemText(25), QStringLiteral("3288"));
    uw.bApplyClick();
    const TChannelParam& p = hw().ChannelParam[hw().currentChannel()];
    EXPECT_EQ(p.UWord.IWord[0], 0x1ACFFC1Du);
    EXPECT_EQ(p.UWord.QWord[0], 0x1ACFFC1Du);
}

TEST_F(BurstFormatsTest, SubModeChangeSetsTheBoardUpAgainOnlyOnce) {
    open("1001", "tdma-sw");
    TfmUWOptions& uw = burst().uwOptions();
    uw.show();
    // The fixed width gives way when the fonts of the machine need more room, hence the larger of
    // the two values.
    EXPECT_EQ(uw.width(), std::max(629, uw.minimumSizeHint().width()));
    uw.rbSW7000->click();
    EXPECT_TRUE(uw.cbSW7000_infSize->isEnabled());
    EXPECT_FALSE(uw.gbUW[0]->isVisible());
    uw.cbSW7000_infSize->setCurrentIndex(25);
    uw.bApplyClick();
    EXPECT_FALSE(uw.isVisible());
    EXPECT_EQ(ctx->dev.CurrentSWMode, sw7000);
    // A changed sub-mode needs the device and the decoder set up again. Exactly one call of each
    // shows that the apply does not do it once per channel or once per changed field.
    EXPECT_EQ(calls(QStringLiteral("initDemCorrelator")).size(), 1u); // InitializeDevice
    EXPECT_EQ(calls(QStringLiteral("loadDecFPGA")).size(), 1u);       // LoadDEC
    // The decoder control keeps its own copy of the sub-mode, which must not lag behind the one in
    // ctx->dev.
    EXPECT_EQ(main().DecControl()->curSWMode, sw7000);
    // The 7000 message carries the list position (25 = "3288") of the current channel.
    const QByteArray message7000 = record("loadDecParameters");
    // Two leading bytes and eight bytes for each of eight channels: 2 + 8 * 8 = 66. The first byte
    // of a channel's part is the size's list position.
    ASSERT_EQ(message7000.size(), 66);
    EXPECT_EQ(static_cast<std::uint8_t>(message7000[2 + 8 * hw().currentChannel()]), 25);

    clearTrace();
    uw.show();
    EXPECT_TRUE(uw.rbSW7000->isChecked());
    // The same sub-mode applied again must take the light way: one correlator and one PLL call per
    // channel and a single decoder message, with no new set-up of the device.
    uw.bApplyClick();
    EXPECT_TRUE(calls(QStringLiteral("initDemCorrelator")).empty());
    EXPECT_TRUE(calls(QStringLiteral("loadDecFPGA")).empty());
    EXPECT_EQ(calls(QStringLiteral("loadCorrelator")).size(), std::size_t{ctx->dev.ChannelCount});
    EXPECT_EQ(calls(QStringLiteral("setPLL")).size(), std::size_t{ctx->dev.ChannelCount});
    EXPECT_EQ(calls(QStringLiteral("loadDecParameters")).size(), 1u);
}

TEST_F(BurstFormatsTest, EditsOfSeveralChannelsSurviveUntilApplyAndABadNumberStopsIt) {
    open("1001", "tdma");
    TfmUWOptions& uw = burst().uwOptions();
    hw().setCurrentChannel(1);
    uw.show();
    type(uw.edPackLen, QStringLiteral("1234"));
    uw.lbActiveChannel->setCurrentRow(4);
    // Setting the row from code does not emit itemClicked in Qt, so the test sends the signal that
    // an operator's click would give.
    emit uw.lbActiveChannel->itemClicked(uw.lbActiveChannel->item(4));
    EXPECT_EQ(hw().currentChannel(), 4);
    EXPECT_EQ(uw.edPackLen->text(), QString::number(hw().ChannelParam[4].UWord.PacketLength));
    type(uw.edPackLen, QStringLiteral("777"));
    // Read after channel 1's edit and after the move to channel 4. That it is not 1234 shows the
    // edit still waits in the window.
    const std::uint32_t before1 = hw().ChannelParam[1].UWord.PacketLength;
    EXPECT_NE(before1, 1234u);

    // A field that does not convert: nothing reaches the controller, the dialog stays.
    uw.edCorelThresh->clear();
    box.clear();
    clearTrace();
    uw.bApplyClick();
    EXPECT_EQ(box.texts(),
              QStringList{QStringLiteral("'Correlator threshold': the value '' is not in 0 ... "
                                         "2147483647. Nothing was changed.")});
    EXPECT_TRUE(uw.isVisible());
    // The empty field belongs to channel 4, yet channel 1's valid edit is held back too: an apply
    // stores all the channels or none.
    EXPECT_EQ(hw().ChannelParam[1].UWord.PacketLength, before1);
    EXPECT_TRUE(calls(QStringLiteral("loadCorrelator")).empty());
    // A number beyond the field's width is refused with its name and range, never cut.
    type(uw.edCorelThresh, QStringLiteral("40"));
    // The threshold was made valid again just before, so the preamble is the only bad field. Cut
    // to 16 bits, 70000 would become 70000 - 65536 = 4464 and look like a good value.
    type(uw.edPreambleLen, QStringLiteral("70000"));
    box.clear();
    uw.bApplyClick();
    EXPECT_EQ(
        box.texts(),
        QStringList{QStringLiteral(
            "'Preamble length': the value '70000' is not in 0 ... 32767. Nothing was changed.")});
    EXPECT_TRUE(calls(QStringLiteral("loadCorrelator")).empty());
    type(uw.edPreambleLen, QStringLiteral("0"));

    type(uw.edCorelThresh, QStringLiteral("40"));
    uw.bApplyClick();
    // One apply stores both channels' edits, including channel 1's, made before the channel was
    // switched and before the two refusals.
    EXPECT_EQ(hw().ChannelParam[1].UWord.PacketLength, 1234u);
    EXPECT_EQ(hw().ChannelParam[4].UWord.PacketLength, 777u);
    EXPECT_EQ(hw().ChannelParam[4].UWord.CorrelTreshold, 40u);
}

TEST_F(BurstFormatsTest, EvolutionTableAndRateChoice) {
    open("1001", "idirect");
    const DecoderLibrary& lib = program->libraries().decoder();
    TfmIDirectParam& evo = burst().evolution();
    const std::uint8_t ch = hw().currentChannel();
    // The modulation has to be set before the window opens, as the rates expected below are those
    // of the QPSK rows.
    hw().ModKind[ch] = stQPSK;
    evo.open();
    // The simulator's table: seven unique words, each with QPSK at 1/2, 2/3, 3/4 (rows in order).
    ASSERT_EQ(evo.lbUniqWords->count(), 7);
    EXPECT_EQ(evo.lbCodeRate->count(), 0);
    // Selecting a row from code is not a click, so the handler is called right after it. Until a
    // unique word is chosen the list of code rates stays empty.
    evo.lbUniqWords->setCurrentRow(1);
    evo.lbUniqWordsClick();
    ASSERT_EQ(evo.lbCodeRate->count(), 3);
    EXPECT_EQ(evo.lbCodeRate->item(0)->text(), QStringLiteral("1/2"));
    EXPECT_EQ(evo.lbCodeRate->item(1)->text(), QStringLiteral("2/3"));
    EXPECT_EQ(evo.lbCodeRate->item(2)->text(), QStringLiteral("3/4"));

    // Fields a rate choice must keep.
    evo.rbUWIQ->click();
    type(evo.edCorellatorThreshold, QStringLiteral("4321"));
    type(evo.edUWI, QStringLiteral("12345678"));
    evo.edPilot[0]->setText(QStringLiteral("9")); // disabled for QPSK, stored all the same
    evo.lbCodeRate->setCurrentRow(2);
    evo.lbCodeRateClick();
    // The window's own map leads from the two list positions (word 1, rate 2) to a row of the
    // library's table. The test then reads that row itself to know what the choice should have
    // filled in.
    const TIDirCodeRate rate = evo.channelsDispaly[ch][1].rates[2];
    TIDirTableRow row{};
    ASSERT_EQ(lib.getTableA1Params(rate.row, &row), 0);
    const TIDirParam& t = evo.tmpIdr[ch];
    EXPECT_EQ(QString::fromLatin1(t.uw, t.uwLength), idirUWText(lib, row.uwId).left(row.uwLength));
    // The unary plus turns a field into a plain value, so that gtest binds no reference into the
    // record and prints a one-byte field as a number, not as a character.
    EXPECT_EQ(+t.uwLength, +row.uwLength);
    EXPECT_EQ(+t.burstLength, +row.burstLength);
    EXPECT_EQ(+t.preambleLength, +row.preambleLength);
    EXPECT_EQ(+t.payloadLength, +row.payloadLength);
    EXPECT_EQ(+t.yPuncturePattern, +row.yPuncturePattern);
    EXPECT_EQ(evo.edYPunctPattern->text(), puncturePatternText(row.yPuncturePattern));
    EXPECT_EQ(+t.q3, +row.q3);
    EXPECT_EQ(+t.correlatorThreshold, 4321);
    EXPECT_EQ(+t.uwI, 0x12345678u);
    EXPECT_EQ(+t.infPilot1, 9);
    EXPECT_TRUE(evo.lastSelParam[ch].flagged);

    // Cancel: the next opening shows the selection of before (none).
    evo.btnCancel->click();
    // Choosing a rate had set the flag. Cancel must take it back, or the next opening would show a
    // selection that was never loaded.
    EXPECT_FALSE(evo.lastSelParam[ch].flagged);
    evo.open();
    EXPECT_EQ(evo.lbUniqWords->currentRow(), -1);
    EXPECT_EQ(evo.lbCodeRate->count(), 0);

    // Chosen and loaded: the selection stays, the board gets the row's format.
    type(evo.edCorellatorThreshold, QStringLiteral("4321"));
    evo.lbUniqWords->setCurrentRow(1);
    evo.lbUniqWordsClick();
    evo.lbCodeRate->setCurrentRow(2);
    evo.lbCodeRateClick();
    clearTrace();
    evo.btnLoadClick();
    EXPECT_FALSE(evo.isVisible());
    const QByteArray block = record("loadCorrelator", ch);
    // The offsets read below: the unique word's text from byte 0, the burst length at 145 and the
    // threshold at 149, whose four bytes end the block at 153.
    ASSERT_EQ(block.size(), 153);
    EXPECT_EQ(block.left(row.uwLength), idirUWText(lib, row.uwId).left(row.uwLength).toLatin1());
    EXPECT_EQ(static_cast<std::int32_t>(u32(block, 145)), +row.burstLength);
    EXPECT_EQ(static_cast<std::int32_t>(u32(block, 149)), 4321);
    evo.open();
    EXPECT_EQ(evo.lbUniqWords->currentRow(), 1);
    evo.close();
}

TEST_F(BurstFormatsTest, UniqueWordFormsConvertThroughTheLibrary) {
    open("1001", "idirect");
    TfmIDirectParam& evo = burst().evolution();
    hw().ModKind[hw().currentChannel()] = stQPSK;
    evo.open();
    evo.chbCalkUW->click();
    type(evo.edUW, QStringLiteral("0C330C0FF3F3033F"));
    const QString i = evo.edUWI->text(), q = evo.edUWQ->text();
    EXPECT_EQ(i.size(), 8);
    EXPECT_NE(i, QStringLiteral("00000000"));
    QTest::keyClicks(evo.edUW, QStringLiteral("x")); // invalid: the words stay
    EXPECT_EQ(evo.edUWI->text(), i);
    // Back from I/Q: the text of 16 digits returns exactly.
    evo.rbUWIQ->click();
    evo.edUW->clear();
    type(evo.edUWQ, q);
    EXPECT_EQ(evo.edUW->text(), QStringLiteral("0C330C0FF3F3033F"));
    evo.close();
}

TEST_F(BurstFormatsTest, InfinityChannelsFiveToEightAreShownButNotEditable) {
    open("1001", "idirect");
    TfmIDirectInfParam& inf = burst().infinity();
    // Set in the record before the window opens. Channel index 5 cannot be edited there, but its
    // stored mode must still be shown, which is checked after the loop.
    hw().ChannelParam[5].iDir.infinityMode = 3;
    inf.open();
    EXPECT_EQ(inf.findChild<QGroupBox*>(QStringLiteral("rgInfinityMode"))->title(),
              QStringLiteral("Mode"));
    for (const auto& [channel, editable] :
         {std::pair{5, false}, std::pair{2, true}, std::pair{7, false}}) {
        // The channel changes while the window is open. The order 5, 2, 7 goes from locked to
        // editable and back to locked, so both changes are seen.
        hw().setCurrentChannel(static_cast<std::uint8_t>(channel));
        EXPECT_EQ(inf.edCorellatorThreshold->isEnabled(), editable) << channel;
        EXPECT_EQ(inf.rgInfinityMode[0]->isEnabled(), editable) << channel;
    }
    hw().setCurrentChannel(5);
    EXPECT_TRUE(inf.rgInfinityMode[3]->isChecked());
    // Switching to Evolution and loading Infinity sets the sub-mode.
    inf.rbEvolution->click();
    EXPECT_FALSE(inf.isVisible());
    EXPECT_TRUE(burst().evolution().isVisible());
    burst().evolution().rbInfinity->click();
    EXPECT_TRUE(inf.isVisible());
    hw().setCurrentChannel(1);
    inf.rgInfinityMode[2]->click();
    type(inf.edCorellatorThreshold, QStringLiteral("4000"));
    clearTrace();
    inf.btnLoadClick();
    EXPECT_EQ(ctx->dev.CurrentIDirMode, idirInfin);
    // The first byte is the chosen mode's position, 2, and the other four are the threshold: 4000
    // is 0xFA0, sent lowest byte first as a00f0000.
    EXPECT_EQ(lastRecord(QStringLiteral("loadCorrelator"), 1), QStringLiteral("02a00f0000"));
}

TEST_F(BurstFormatsTest, ATdmaCopiesCalcAndCancel) {
    open("1001", "atdma",
         "[fault.calc]\ncall = calcCorrelatorPacketLength\nstatus = -113\nnth = 3\n");
    TfmATdmaOptions& a = burst().aTdma();
    const std::uint8_t ch = hw().currentChannel();
    // A copy and not a reference, because the comparisons after Cancel and Load need the values
    // from before the window touched anything.
    const TATdmaParam stored = hw().ChannelParam[ch].ATdma;
    const TATdmaParam other = hw().ChannelParam[(ch + 1) % 8].ATdma;
    a.open();
    a.edCorrelatorThreshold->clear();
    a.edCorPackLen->clear();
    // Both number fields were emptied before, so this also fixes what an empty field means here:
    // 1000 for the threshold and 0 for the packet length, in every channel's copy.
    a.btnAllChannelsClick();
    for (const TATdmaParam& p : a.tmpFormParams) {
        EXPECT_EQ(p.correlatorThreshold, 1000);
        EXPECT_EQ(p.correlatorPacketLength, 0);
    }
    a.btnCancel->click(); // "For all channels" then "Cancel": the controller is untouched
    EXPECT_EQ(hw().ChannelParam[ch].ATdma.correlatorThreshold, stored.correlatorThreshold);
    EXPECT_EQ(hw().ChannelParam[(ch + 1) % 8].ATdma.correlatorThreshold, other.correlatorThreshold);
    // Without this the check after Cancel would prove nothing, since a stored threshold of 1000
    // would look the same whether or not the window had written it.
    EXPECT_NE(stored.correlatorThreshold, 1000);

    a.open();
    a.cbInfLen->setCurrentIndex(2);
    a.cbSpeed->setCurrentIndex(1);
    a.btnGetCorPackLenClick(); // the first calculation; the test's own is the second
    std::int32_t expected = 0;
    const std::uint8_t description[] = {2, 1,
                                        static_cast<std::uint8_t>(a.cbPilotSize->currentIndex()),
                                        static_cast<std::uint8_t>(a.edPilotPeriod->text().toInt())};
    // This call counts as the second one for the fault set in open, which makes the third fail.
    // Another calculation added before the failing one needs nth raised with it.
    ASSERT_EQ(program->libraries().decoder().calcCorrelatorPacketLength(
                  &expected, description, static_cast<std::uint8_t>(hw().ModKind[ch])),
              0);
    EXPECT_EQ(a.edCorPackLen->text(), QString::number(expected));
    EXPECT_EQ(hw().ChannelParam[ch].ATdma.correlatorPacketLength,
              stored.correlatorPacketLength); // not yet
    // The third calculation fails: no made-up length, the field keeps its value.
    box.clear();
    // Another rate is chosen, so a length computed for it could differ from the one shown. The
    // field keeping the old number shows that the failed call wrote nothing.
    a.cbSpeed->setCurrentIndex(0);
    a.btnGetCorPackLenClick();
    EXPECT_EQ(a.edCorPackLen->text(), QString::number(expected));
    ASSERT_EQ(box.shown().size(), 1u);
    EXPECT_TRUE(box.texts().front().contains(QStringLiteral("-113")));
    // A pilot period beyond its byte is refused, not cut to 99999 mod 256.
    box.clear();
    // setText gets past the field's validator, so the handlers' own range check is what is tested.
    // Cut to one byte, 99999 would become 159. Calc and Load each refuse it, which gives the two
    // messages.
    a.edPilotPeriod->setText(QStringLiteral("99999"));
    a.btnGetCorPackLenClick();
    a.btnLoadClick();
    ASSERT_EQ(box.texts().size(), 2);
    EXPECT_EQ(
        box.texts()[0],
        QStringLiteral(
            "'Pilot repeat period': the value '99999' is not in 0 ... 255. Nothing was changed."));
    EXPECT_TRUE(a.isVisible());
    a.edPilotPeriod->setText(QString::number(stored.pilotPeriod));
    a.btnLoadClick();
    EXPECT_EQ(hw().ChannelParam[ch].ATdma.correlatorPacketLength, expected);
    EXPECT_EQ(hw().ChannelParam[ch].ATdma.infLen, 2);
}

// What applying each dialog sends to the board, mode by mode: the
// correlator block of the current channel and the decoder message, byte by
// byte as the board takes them.
TEST_F(BurstFormatsTest, ApplyReachesTheBoardAsItsRecords) {
    // One row per mode: edit changes the window and applies it, the other members say what the
    // board must have received. A row with a messageSize above 0 needs a checkMessage, because the
    // loop calls it without asking.
    struct Row {
        const char* mode;
        std::function<void(std::uint8_t ch)> edit;
        const char* correlatorHex; // null: no correlator is loaded
        int messageSize;           // 0: no decoder message
        std::function<void(const QByteArray& message, std::uint8_t ch)> checkMessage;
    };
    // Shows the unique-word window, lets the row fill it in and applies it, so the rows differ
    // only in their fields.
    const auto uwDialog = [this](auto fill) {
        TfmUWOptions& uw = burst().uwOptions();
        uw.show();
        fill(uw);
        uw.bApplyClick();
    };
    const Row rows[] = {
        {"tdma",
         [&](std::uint8_t) {
             // Sent lowest byte first: I, Q and mask in four bytes each, one more byte, then
             // packet length 128 as 80000000 and threshold 4000 as a00f0000.
             uwDialog([](TfmUWOptions& uw) {
                 type(uw.beUW_I[0], QStringLiteral("11223344"));
                 type(uw.beUW_Q[0], QStringLiteral("55667788"));
                 type(uw.beMASK, QStringLiteral("FFFF0000"));
                 type(uw.edPackLen, QStringLiteral("128"));
                 type(uw.edCorelThresh, QStringLiteral("4000"));
             });
         },
         "44332211887766550000ffff0080000000a00f0000", 0, nullptr},
        {"tdma-sw",
         [&](std::uint8_t) {
             uwDialog([](TfmUWOptions& uw) {
                 type(uw.beUW_I[0], QStringLiteral("1ACFFC1D"));
                 type(uw.edPackLen, QStringLiteral("200"));
                 type(uw.edCorelThresh, QStringLiteral("300"));
                 uw.cbSpd->setCurrentIndex(1);
             });
         },
         "1dfccf1a1dfccf1affffffff01c80000002c010000", 49,
         [](const QByteArray& m, std::uint8_t ch) {
             // Nine leading bytes and five per channel make 9 + 5 * 8 = 49. The five are the
             // rate's list position, 1, and the packet length 200 (0xc8).
             EXPECT_EQ(m.mid(9 + 5 * ch, 5).toHex(), QByteArray("01c8000000"));
         }},
        {"tdma-sw 7000",
         [&](std::uint8_t) {
             uwDialog([](TfmUWOptions& uw) {
                 uw.rbSW7000->click();
                 uw.cbSW7000_infSize->setCurrentIndex(25);
                 uw.cbSW7000_speed->setCurrentIndex(3);
                 type(uw.edSW7000_pilotCount, QStringLiteral("4"));
                 type(uw.edSW7000_codeWordCnt, QStringLiteral("2"));
                 type(uw.edPackLen, QStringLiteral("300"));
             });
         },
         nullptr, 66,
         [](const QByteArray& m, std::uint8_t ch) {
             // In order: size position 25 (0x19), rate position 3, 4 pilots, 2 code words and
             // packet length 300 (0x12c) in four bytes.
             EXPECT_EQ(m.mid(2 + 8 * ch, 8).toHex(), QByteArray("190304022c010000"));
         }},
        {"tdma-dw",
         [&](std::uint8_t) {
             // The fourth word, index 3, reaches the channel's record, but in this mode nothing
             // goes to the board. The loop checks that no correlator and no decoder message was
             // sent.
             uwDialog([](TfmUWOptions& uw) { type(uw.beUW_I[3], QStringLiteral("CAFEBABE")); });
             EXPECT_EQ(hw().ChannelParam[hw().currentChannel()].UWord.IWord[3], 0xCAFEBABEu);
         },
         nullptr, 0, nullptr},
        {"idirect",
         [&](std::uint8_t ch) {
             TfmIDirectParam& evo = burst().evolution();
             hw().ModKind[ch] = stQPSK;
             evo.open();
             evo.lbUniqWords->setCurrentRow(0);
             evo.lbUniqWordsClick();
             evo.lbCodeRate->setCurrentRow(0); // table row 1: QPSK 1/2 of the first word
             evo.lbCodeRateClick();
             type(evo.edCorellatorThreshold, QStringLiteral("4000"));
             evo.btnLoadClick();
         },
         nullptr, 449,
         [&](const QByteArray& m, std::uint8_t ch) {
             TIDirTableRow row{};
             // Rows of the library's table count from 1, so the first word with its first rate is
             // row 1, while both list positions are 0.
             ASSERT_EQ(program->libraries().decoder().getTableA1Params(1, &row), 0);
             const QByteArray block = record("loadCorrelator", ch);
             ASSERT_EQ(block.size(), 153);
             EXPECT_EQ(block.left(row.uwLength),
                       idirUWText(program->libraries().decoder(), row.uwId)
                           .left(row.uwLength)
                           .toLatin1());
             EXPECT_EQ(static_cast<std::int32_t>(u32(block, 128)), +row.uwLength);
             EXPECT_EQ(static_cast<std::int32_t>(u32(block, 141)), +row.preambleLength);
             EXPECT_EQ(static_cast<std::int32_t>(u32(block, 145)), +row.burstLength);
             EXPECT_EQ(static_cast<std::int32_t>(u32(block, 149)), 4000);
             // Each channel has 56 bytes after one leading byte: 1 + 56 * 8 = 449. The payload
             // length comes first and the puncture pattern eight bytes into the channel's part.
             EXPECT_EQ(static_cast<std::int32_t>(u32(m, 1 + 56 * ch)), +row.payloadLength);
             EXPECT_EQ(static_cast<std::int32_t>(u32(m, 1 + 56 * ch + 8)), +row.yPuncturePattern);
         }},
        {"idirect infinity",
         [&](std::uint8_t) {
             TfmIDirectInfParam& inf = burst().infinity();
             inf.open();
             inf.rgInfinityMode[2]->click();
             type(inf.edCorellatorThreshold, QStringLiteral("4000"));
             inf.btnLoadClick();
         },
         "02a00f0000", 5,
         [](const QByteArray& m, std::uint8_t ch) {
             // Five bytes in all, one leading byte and one mode byte for each of channels 1 to 4.
             // The current channel must therefore be one of those four.
             EXPECT_EQ(static_cast<std::uint8_t>(m[1 + ch]), 2);
         }},
        {"atdma",
         [&](std::uint8_t) {
             TfmATdmaOptions& a = burst().aTdma();
             a.open();
             a.cbInfLen->setCurrentIndex(1);
             a.cbSpeed->setCurrentIndex(2);
             a.cbPilotSize->setCurrentIndex(0);
             type(a.edPilotPeriod, QStringLiteral("30"));
             type(a.edCorrelatorThreshold, QStringLiteral("500"));
             type(a.edCorPackLen, QStringLiteral("1234"));
             a.btnLoadClick();
         },
         nullptr, 33,
         [&](const QByteArray& m, std::uint8_t ch) {
             // Four bytes per channel after a leading one: length position 1, rate position 2,
             // pilot size position 0 and pilot period 30 (0x1e).
             EXPECT_EQ(m.mid(1 + 4 * ch, 4).toHex(), QByteArray("0102001e"));
             // The correlator block ends with packet length 1234 (0x4d2) and then threshold 500
             // (0x1f4), the same order as in the unique-word modes.
             EXPECT_TRUE(record("loadCorrelator", ch).toHex().endsWith("00d2040000f4010000"));
         }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.mode);
        // Only the first word is the console's mode. The rest, as in "tdma-sw 7000", names the
        // variant that the row's own edit switches to.
        const QByteArray mode = QByteArray(r.mode).split(' ').front();
        open("1001", mode.constData());
        if (QByteArray(r.mode).endsWith("infinity"))
            ctx->dev.CurrentIDirMode = idirEvo; // the load switches to Infinity
        const std::uint8_t ch = hw().currentChannel();
        clearTrace();
        r.edit(ch);
        EXPECT_TRUE(box.texts().isEmpty()) << box.texts().join(QLatin1Char('|')).toStdString();
        // Null only skips this comparison. The idirect and atdma rows look at their correlator
        // block in checkMessage instead.
        if (r.correlatorHex) {
            EXPECT_EQ(lastRecord(QStringLiteral("loadCorrelator"), ch),
                      QString::fromLatin1(r.correlatorHex));
        }
        if (QByteArray(r.mode) == "tdma-dw") {
            EXPECT_TRUE(calls(QStringLiteral("loadCorrelator"))
                            .empty()); // DirectWay unique words go nowhere
            EXPECT_TRUE(calls(QStringLiteral("loadDecParameters")).empty());
        }
        if (r.messageSize > 0) {
            const QByteArray message = record("loadDecParameters");
            ASSERT_EQ(message.size(), r.messageSize);
            r.checkMessage(message, ch);
        } else {
            EXPECT_TRUE(calls(QStringLiteral("loadDecParameters")).empty());
        }
        endSession();
    }
}

// The packet statistics over the simulator's A-TDMA bursts find the burst
// distance the simulator uses for the carrier's format: the packet length
// of the library's calculation.
void BurstFormatsTest::findBurstLength(const std::string& simConfig,
                                       std::array<std::uint8_t, 4> description) {
    open("1001", "atdma", simConfig);
    QAction* menuItem = find<QAction>(main(), "mHistogram");
    ASSERT_TRUE(menuItem && menuItem->isEnabled());
    // The receiver has to be tuned to the simulated carrier: the frequency and the 500 match the
    // carrier section that the second format's test passes in.
    enter("edCarrierFreq", QStringLiteral("981000"));
    enter("edFarawayBand", QStringLiteral("500"));
    const std::uint8_t ch = hw().currentChannel();
    std::int32_t truth = 0;
    ASSERT_EQ(program->libraries().decoder().calcCorrelatorPacketLength(
                  &truth, description.data(), static_cast<std::uint8_t>(hw().ModKind[ch])),
              0);
    TfmHistogramm& h = burst().histogram();
    // A short refresh time lets the statistics gather quickly, well within the 15 seconds allowed
    // below.
    h.edRefreshTimeout->setText(QStringLiteral("50"));
    menuItem->trigger();
    ASSERT_TRUE(h.isVisible());
    EXPECT_EQ(h.edPacketLength->text(), QStringLiteral("600"));
    // A match length of "0" stands for nothing found yet, so the test polls until another number
    // appears and only then compares it with the library's result.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return static_cast<bool>(h.edMatchLen->text() != QStringLiteral("0")); }, 15000));
    EXPECT_EQ(h.edMatchLen->text(), QString::number(truth));
    EXPECT_EQ(h.lastResult.best.length, truth);
    EXPECT_EQ(h.sgPacketStats->item(0, 1)->text(), QString::number(truth));
    h.close();
}

TEST_F(BurstFormatsTest, PacketStatisticsFindTheBurstLengthOfTheBuiltInCarrier) {
    // The empty configuration keeps the simulator's own carrier. The four numbers are, in order,
    // the positions of length, rate and pilot size, and the pilot period, as the library's
    // calculation takes them.
    findBurstLength({}, {0, 0, 0, 30});
}

TEST_F(BurstFormatsTest, PacketStatisticsFindTheBurstLengthOfAnotherFormat) {
    // The atdma entry in the configuration and the description after it must stay the same four
    // numbers. One makes the bursts, the other gives the length expected from them.
    findBurstLength(
        "[carrier.atdma]\nfrequency_khz = 981000\nsymbol_rate_khz = 500\nmodulation = QPSK\n"
        "esn0_db = 13\nbursts = true\natdma = 2,1,1,20\n",
        {2, 1, 1, 20});
}

TEST_F(BurstFormatsTest, PacketStatisticsRestoreEveryChannelUnlessKept) {
    open("1001", "atdma");
    std::array<TATdmaParam, 8> before{};
    for (int c = 0; c < 8; ++c) {
        // Every channel gets numbers of its own, so a restore that mixed up two channels or copied
        // one over all would show.
        hw().ChannelParam[c].ATdma.correlatorThreshold = 1000 + c;
        hw().ChannelParam[c].ATdma.correlatorPacketLength = 2000 + c;
        before[c] = hw().ChannelParam[c].ATdma;
    }
    TfmHistogramm& h = burst().histogram();
    h.show();
    for (int c = 0; c < 8; ++c)
        EXPECT_EQ(hw().ChannelParam[c].ATdma.correlatorPacketLength, 600) << c; // tried with 600
    // "Load" tries the edits on the board; closing takes them back.
    type(h.edThreshold, QStringLiteral("700"));
    type(h.edPacketLength, QStringLiteral("1788"));
    clearTrace();
    h.btnLoadClick();
    const std::uint8_t ch = hw().currentChannel();
    // Packet length 1788 is 0x6fc and threshold 700 is 0x2bc, each sent lowest byte first.
    EXPECT_TRUE(record("loadCorrelator", ch).toHex().endsWith("00fc060000bc020000"));
    EXPECT_EQ(h.lblStored->text(),
              QStringLiteral("Loaded to the board: channel %1, threshold 700, packet length 1788")
                  .arg(ch + 1));
    h.close();
    // The channel's own values are loaded again: packet length, then threshold.
    EXPECT_TRUE(
        record("loadCorrelator", ch).toHex().endsWith("00" + le32(2000 + ch) + le32(1000 + ch)));
    for (int c = 0; c < 8; ++c) {
        EXPECT_EQ(hw().ChannelParam[c].ATdma.correlatorThreshold, before[c].correlatorThreshold)
            << c;
        EXPECT_EQ(hw().ChannelParam[c].ATdma.correlatorPacketLength,
                  before[c].correlatorPacketLength)
            << c;
    }
    EXPECT_EQ(hw().IQChannel.StartStop, 0);

    // "Apply in options" keeps what every channel has at that moment; the
    // A-TDMA options window, open beside, shows it.
    h.show();
    // Opened while the statistics are still running, so the 1788 expected in its field can only
    // arrive through the apply.
    burst().aTdma().open();
    type(h.edThreshold, QStringLiteral("700"));
    type(h.edPacketLength, QStringLiteral("1788"));
    h.btnAppyClick();
    EXPECT_EQ(burst().aTdma().edCorPackLen->text(), QStringLiteral("1788"));
    EXPECT_TRUE(h.lblStored->text().startsWith(QStringLiteral("Kept in the A-TDMA options")));
    burst().aTdma().close();
    QTest::keyClick(&h, Qt::Key_Escape);
    EXPECT_FALSE(h.isVisible());
    EXPECT_EQ(hw().ChannelParam[ch].ATdma.correlatorThreshold, 700);
    EXPECT_EQ(hw().ChannelParam[ch].ATdma.correlatorPacketLength, 1788);
    // The neighbour keeps the trial length 600 and not its earlier 2000 and some: applying keeps
    // the values of all channels, not just those of the edited one.
    EXPECT_EQ(hw().ChannelParam[(ch + 1) % 8].ATdma.correlatorPacketLength, 600);
}

// A unique-word file loaded in iDirect or A-TDMA mode reaches the board
// through the mode's own load; an open window takes the loaded values.
TEST_F(BurstFormatsTest, UniqueWordLoadSendsTheFormatOfTheMode) {
    const std::pair<const char*, int> rows[] = {{"idirect", 449}, {"atdma", 33}};
    for (const auto& [mode, messageSize] : rows) {
        SCOPED_TRACE(mode);
        open("1001", mode);
        const QString file = dir.file(QStringLiteral("%1.uw.xml").arg(QString::fromLatin1(mode)));
        const std::uint8_t ch = hw().currentChannel();
        hw().ChannelParam[ch].ATdma.correlatorThreshold = 777;
        // The file dialog takes its answer from this queue, so the answer has to be there before
        // the menu item is triggered, once for saving and again for loading.
        dialogs.answers.push_back(file);
        find<QAction>(main(), "miUwSaveCh")->trigger();
        // Overwritten after saving, and before the window opens, so a 777 in the field later must
        // have come from the file.
        hw().ChannelParam[ch].ATdma.correlatorThreshold = 1;
        burst().aTdma().open();
        clearTrace();
        dialogs.answers.push_back(file);
        find<QAction>(main(), "miUwLoadCh")->trigger();
        EXPECT_TRUE(box.texts().isEmpty()) << box.texts().join(QLatin1Char('|')).toStdString();
        // One load sends a correlator for every channel, followed by a decoder message of the
        // mode's own size, the same 449 or 33 bytes as in the apply test.
        EXPECT_EQ(calls(QStringLiteral("loadCorrelator")).size(),
                  std::size_t{ctx->dev.ChannelCount});
        EXPECT_EQ(record("loadDecParameters").size(), messageSize);
        EXPECT_EQ(calls(QStringLiteral("resetDem")).size(), 1u);
        if (QByteArray(mode) == "atdma") {
            EXPECT_EQ(burst().aTdma().edCorrelatorThreshold->text(), QStringLiteral("777"));
        }
        burst().aTdma().close();
        endSession();
    }
}

TEST_F(BurstFormatsTest, LanguageSwitchRelabelsTheOpenWindows) {
    open("1001", "tdma");
    TfmUWOptions& uw = burst().uwOptions();
    hw().setCurrentChannel(2);
    uw.show();
    burst().histogram().Translate();
    ctx->UiLanguage = 0;
    // SetLang carries the new language to the windows. Evolution, A-TDMA and the statistics are
    // checked too, although this test never shows them.
    main().SetLang();
    EXPECT_EQ(uw.windowTitle(), QStringLiteral("Параметры уникальных слов"));
    EXPECT_EQ(uw.gbUW[0]->title(), QStringLiteral("Уникальное слово 1"));
    // Relabelling rewrites the channel list's texts, which must not lose the selected row or move
    // the operator to another channel.
    EXPECT_EQ(uw.lbActiveChannel->currentRow(), 2); // the selection stays
    EXPECT_EQ(burst().evolution().btnLoad->text(), QStringLiteral("Загрузить"));
    EXPECT_EQ(burst().histogram().windowTitle(), QStringLiteral("Статистика пакетов"));
    // Switching back shows that the texts are set anew each time. Row 2 reads "Channel 3" because
    // rows count from 0 and the shown channels from 1.
    ctx->UiLanguage = 1;
    main().SetLang();
    EXPECT_EQ(uw.windowTitle(), QStringLiteral("Unique words options"));
    EXPECT_EQ(uw.lbActiveChannel->item(2)->text(), QStringLiteral("Channel 3"));
    EXPECT_EQ(burst().aTdma().btnGetCorPackLen->text(), QStringLiteral("Calc"));
    EXPECT_EQ(burst().histogram().btnAppy->text(), QStringLiteral("Apply in options"));
    uw.reject();
}

} // namespace
} // namespace ardyn::test
