/*
 * Pins how typed field text is filtered, range checked and replaced, and which message goes with
 * each outcome. A recorder stands behind the context, so a checker call leaves its messages in a
 * list that the tests compare by text, kind and button. Key filters judge one character and blank
 * it on refusal, while range checks judge the whole text and return a usable number in every
 * listed case. The language in the context selects the message text, so a test that compares
 * literal text depends on it. Messages pile up in the recorder until it is cleared, which the
 * table loops do before each row.
 */
#include "console_logic/CheckClass.h"
#include "app/AppContext.h"
#include "app/MessageRecorder.h"

#include "support/QtPrinters.h"
#include <QLocale>
#include <gtest/gtest.h>

using namespace ardyn;

namespace {

// GoogleTest builds a new fixture for each test, so recorded messages and the chosen language do
// not carry over from one test to the next.
class CheckClassTest : public ::testing::Test {
protected:
    // Declaration order matters: members are built from top to bottom, and each of the next two is
    // constructed from the one above it.
    MessageRecorder box;
    AppContext ctx{box};
    TCheckClass check{ctx};

    // Looks up a message in language 0 and, as a side effect, leaves the context in that language.
    // In KeyFilters the first refused key is checked before this has run, so that comparison also
    // relies on a new context giving the language 0 text.
    QString ru(int n) {
        ctx.UiLanguage = 0;
        return ctx.Strings.GetStringByNum(n);
    }
};

TEST_F(CheckClassTest, KeyFilters) {
    struct Row {
        char16_t key;
        bool intPasses;
        bool hexPasses;
    };
    // The point passes the integer filter although the integer range check later rejects "2.5", so
    // the key filter does not replace the range check. The minus sign and the comma fail both
    // filters, and among the control codes 27 is refused while 3, 8, 13, 22 and 26 pass.
    const Row rows[] = {
        {u'0', true, true},   {u'9', true, true},   {u'.', true, true},   {3, true, true},
        {8, true, true},      {13, true, true},     {22, true, true},     {26, true, true},
        {u'a', false, true},  {u'F', false, true},  {u'g', false, false}, {u'-', false, false},
        {u',', false, false}, {u' ', false, false}, {27, false, false},   {u'ф', false, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(static_cast<int>(r.key));
        box.clear();
        // The check takes a variable because it overwrites a refused key with the null character.
        QChar key(r.key);
        EXPECT_EQ(check.CheckInt(key), r.intPasses);
        EXPECT_EQ(key, r.intPasses ? QChar(r.key) : QChar(0));
        // A fresh copy is needed, since the integer check may already have blanked the first one:
        // 'a' becomes 0 there but must still reach the hexadecimal check as 'a'.
        QChar hexKey(r.key);
        EXPECT_EQ(check.CheckHex(hexKey), r.hexPasses);
        EXPECT_EQ(hexKey, r.hexPasses ? QChar(r.key) : QChar(0));

        // The order follows the two calls above: 'g' fails both and gives message 10 and then 173,
        // 'a' gives only message 10, and '0' gives none.
        QStringList expected;
        if (!r.intPasses)
            expected << ru(10);
        if (!r.hexPasses)
            expected << ru(173);
        EXPECT_EQ(box.texts(), expected);
        for (const auto& m : box.shown())
            EXPECT_EQ(m.kind, MsgKind::Information);
    }
}

TEST_F(CheckClassTest, RangesWarnAndFallBack) {
    // The expected texts below are literal Russian, so the language is fixed before any check
    // runs.
    ctx.UiLanguage = 0;
    // The closing bracket matches the one opened in the two prefixes below; the limit is inserted
    // between prefix and tail, as in "( 5" followed by ").".
    const QString tail = QStringLiteral("). Будет установлено значение по умолчанию.");
    // A double takes the crossed limit, and the warning says so (not the default).
    const QString limitTail = QStringLiteral("). Установлено граничное значение.");
    const QString above = QStringLiteral("E72 Введенное значение выше максимального ( ");
    const QString below = QStringLiteral("E74 Введенное значение ниже минимального ( ");
    const QString unreadable = QStringLiteral(
        "E75 В поле введено недопустимое значение. Будет установлено значение по умолчанию.");

    struct Row {
        const char* what;
        // The check is stored, not called, while the table is built. It runs later in the loop,
        // after the recorder has been cleared, so its message belongs to its own row. Returning
        // double lets integer and hexadecimal results share the table, and every 32-bit value is
        // exact in a double.
        std::function<double()> run;
        double result;
        QString message; // empty: none
    };
    // After the text come the default, the lower limit and the upper limit. "3000" with 1000, 950,
    // 2150 therefore gives 2150, while the integer "9" with 1, 0, 5 gives the default 1.
    const Row rows[] = {
        // Doubles: the crossed limit on range errors, the default when unreadable.
        {"central 1234.5",
         [&] { return check.CheckRangeDouble(true, QStringLiteral("1234.5"), 1000, 950, 2150); },
         1234.5,
         {}},
        {"central 3000",
         [&] { return check.CheckRangeDouble(true, QStringLiteral("3000"), 1000, 950, 2150); },
         2150, above + QStringLiteral("2150") + limitTail},
        {"clock 50000",
         [&] { return check.CheckRangeDouble(true, QStringLiteral("50000"), 1000, 21, 4400); },
         4400, above + QStringLiteral("4400") + limitTail},
        {"step tiny",
         [&] {
             // The limit must appear in the message as 0.00001, not in exponent form such as
             // 1e-05.
             return check.CheckRangeDouble(true, QStringLiteral("0.000001"), 0.1, 0.00001, 1000);
         },
         0.00001, below + QStringLiteral("0.00001") + limitTail},
        {"coef", [&] { return check.CheckRangeDouble(true, QStringLiteral("0.5"), 1, 0.7, 1.3); },
         0.7, below + QStringLiteral("0.7") + limitTail},
        {"comma", [&] { return check.CheckRangeDouble(true, QStringLiteral("1,5"), 1, 0.7, 2.0); },
         1, unreadable},
        {"empty", [&] { return check.CheckRangeDouble(true, QString(), 1000, 950, 2150); }, 1000,
         unreadable},
        {"inf", [&] { return check.CheckRangeDouble(true, QStringLiteral("inf"), 1, 0, 2); }, 1,
         unreadable},
        {"dot only", [&] { return check.CheckRangeDouble(true, QStringLiteral("."), 1, 0, 2); }, 1,
         unreadable},
        {"exponent",
         [&] { return check.CheckRangeDouble(true, QStringLiteral("1.5e3"), 1000, 950, 2150); },
         1500,
         {}},
        // Integers: the default on every error, not the limit.
        {"tHi 9", [&] { return double(check.CheckRangeInt(true, QStringLiteral("9"), 1, 0, 5)); },
         1, above + QStringLiteral("5") + tail},
        {"tHi 3",
         [&] { return double(check.CheckRangeInt(true, QStringLiteral("3"), 1, 0, 5)); },
         3,
         {}},
        {"tHi -1", [&] { return double(check.CheckRangeInt(true, QStringLiteral("-1"), 1, 0, 5)); },
         1, below + QStringLiteral("0") + tail},
        {"tHi 2.5",
         [&] { return double(check.CheckRangeInt(true, QStringLiteral("2.5"), 1, 0, 5)); }, 1,
         unreadable},
        {"int overflow",
         [&] { return double(check.CheckRangeInt(true, QStringLiteral("99999999999"), 1, 0, 5)); },
         1, unreadable},
        // Hexadecimal: limits shown with 0x as given.
        {"hex ok",
         [&] {
             return double(check.CheckRangeHex(true, QStringLiteral("ff"), QStringLiteral("0"),
                                               QStringLiteral("0"), QStringLiteral("FFFF")));
         },
         255,
         {}},
        {"hex above",
         [&] {
             // Hexadecimal 10000 is 65536, one more than FFFF.
             return double(check.CheckRangeHex(true, QStringLiteral("10000"), QStringLiteral("1"),
                                               QStringLiteral("0"), QStringLiteral("FFFF")));
         },
         1, above + QStringLiteral("0xFFFF") + tail},
        {"hex below",
         [&] {
             // Default and lower limit are both 2 here, so the number alone cannot show which was
             // taken; the expected message names the default.
             return double(check.CheckRangeHex(true, QStringLiteral("1"), QStringLiteral("2"),
                                               QStringLiteral("2"), QStringLiteral("FF")));
         },
         2, below + QStringLiteral("0x2") + tail},
        {"hex bad",
         [&] {
             // The default is hexadecimal text as well, so "A" comes back as 10.
             return double(check.CheckRangeHex(true, QStringLiteral("xyz"), QStringLiteral("A"),
                                               QStringLiteral("0"), QStringLiteral("FF")));
         },
         10, unreadable},
        {"hex full",
         [&] {
             // The largest 32-bit value must come back unsigned; read as a signed number it would
             // be -1.
             return double(check.CheckRangeHex(true, QStringLiteral("FFFFFFFF"),
                                               QStringLiteral("0"), QStringLiteral("0"),
                                               QStringLiteral("FFFFFFFF")));
         },
         4294967295.0,
         {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        box.clear();
        EXPECT_DOUBLE_EQ(r.run(), r.result);
        if (r.message.isEmpty()) {
            EXPECT_TRUE(box.shown().empty());
        } else {
            // A fatal check, because the lines below index the first message and must not run on
            // an empty list.
            ASSERT_EQ(box.shown().size(), 1u);
            EXPECT_EQ(box.shown()[0].text, r.message);
            EXPECT_EQ(box.shown()[0].kind, MsgKind::Warning);
            EXPECT_EQ(box.shown()[0].buttons, MsgButtons::Ok);
        }
    }
}

TEST_F(CheckClassTest, DecimalPointWhateverTheLocale) {
    // Holds the process-wide default locale so that it can be put back; otherwise later tests
    // would run under the Russian one.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    // Russian notation uses a decimal comma, so reading "4.4" as 4.4 shows that parsing does not
    // follow the default locale.
    EXPECT_DOUBLE_EQ(check.CheckRangeDouble(true, QStringLiteral("4.4"), 1, 0, 10), 4.4);
    ctx.UiLanguage = 1;
    EXPECT_DOUBLE_EQ(check.CheckRangeDouble(true, QStringLiteral("7.65"), 1, 0, 7.6), 7.6);
    // Restored before the fatal check below, which could otherwise leave the test early with the
    // locale still changed.
    QLocale::setDefault(saved);
    // Only 7.65, above the limit 7.6, warns; 4.4 lies within 0 to 10 and adds nothing.
    ASSERT_EQ(box.shown().size(), 1u);
    EXPECT_EQ(
        box.shown()[0].text,
        QStringLiteral("E72 Value is more than max value ( 7.6). The limit is set."));
}

TEST_F(CheckClassTest, EmptyField) {
    EXPECT_TRUE(check.CheckRangeEmpty(QStringLiteral("0")));
    EXPECT_FALSE(check.CheckRangeEmpty(QString()));
    // Exactly one message is expected, so the accepted "0" must have stayed silent: zero counts as
    // filled in.
    EXPECT_EQ(box.texts(), QStringList{ru(71)});
    EXPECT_EQ(box.shown()[0].kind, MsgKind::Warning);
}

} // namespace
