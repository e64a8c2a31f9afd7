/*
 * Checks the text catalogue: numbered messages, library errors, network and synchronisation
 * states, the console's own texts, and the way back from a shown text to its number. A
 * TStringsClass is bound to a language variable owned by the caller and looks at it on each
 * request, so the tests switch language by assigning that variable. Library errors and the version
 * text are static and need no object; the former take the language as an argument.
 */
#include "app/StringsClass.h"

#include "support/QtPrinters.h"
#include <gtest/gtest.h>

using namespace ardyn;

namespace {

TEST(StringsClass, AnswersInTheBoundLanguageAndFollowsItsChanges) {
    std::uint8_t language = 0;
    // The object is const and is never told of a change; it follows the variable itself, which
    // must therefore outlive it.
    const TStringsClass strings(language);
    EXPECT_EQ(strings.GetStringByNum(0), QStringLiteral("дБ"));
    EXPECT_EQ(strings.GetStringByNum(179),
              QStringLiteral("Не удалось найти ни одного устройства."));
    language = 1;
    EXPECT_EQ(strings.GetStringByNum(0), QStringLiteral("dB"));
    EXPECT_EQ(strings.GetStringByNum(179), QStringLiteral("Could not locate any device"));
}

TEST(StringsClass, TrickyRowsKeepEveryCharacter) {
    std::uint8_t language = 1;
    const TStringsClass strings(language);
    struct Row {
        std::uint8_t language;
        int number;
        QString text;
    };
    // Texts are compared whole, because callers join them with values and other messages: a lost
    // blank or line break would show in the joined result.
    const Row rows[] = {
        // Quotes inside a text are part of it.
        {1, 4,
         QStringLiteral("EPLD \"DEM\" is overheat. Processing is stopped. Turn off the computer "
                        "and provide cooling.")},
        {0, 140, QStringLiteral("E140 Нельзя удалить таблицу \"Default\"!")},
        // \r\n are a carriage return and a line feed.
        {1, 217, QStringLiteral("\r\nChannels 4, 8 support up to ")},
        {0, 214, QStringLiteral(" недоступны. \r\nДля тактовой более ")},
        {1, 212,
         QStringLiteral(" MHz.\r\nChannels 2, 6 support up to 6 MHz.\r\nChannels 1, 3, 5, 7 "
                        "support support up to 7.6 MHz.")},
        // Leading and trailing blanks, double blanks.
        {0, 63,
         QStringLiteral(
             "  не найден! Для корректной работы программы необходимо наличие данного файла.")},
        {0, 70, QStringLiteral("E70  не найден!")},
        {1, 70, QStringLiteral(" not found!")},
        // The English range warnings say which way the value crossed its limit, as the Russian do.
        {1, 72, QStringLiteral("E72 Value is more than max value ( ")},
        {1, 74, QStringLiteral("E74 Value is less than min value ( ")},
        {1, 145, QStringLiteral("  pack not found!")},
        {1, 62, QStringLiteral("File ")},
        // Numbers without a message are empty in both languages.
        {0, 51, QString()},
        {1, 51, QString()},
        {1, 175, QString()},
        {1, 218, QString()},
        {1, -1, QString()},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.number);
        // Assigning the bound variable is enough to switch the catalogue for this row.
        language = r.language;
        EXPECT_EQ(strings.GetStringByNum(r.number), r.text);
    }
}

TEST(StringsClass, AnotherLanguageValueGivesEmptyTexts) {
    std::uint8_t language = 2;
    const TStringsClass strings(language);
    // The codes asked for here have texts in languages 0 and 1, so the empty answers come from the
    // language value alone. Library errors behave differently: there any value but 0 gives
    // English.
    EXPECT_TRUE(strings.GetStringByNum(10).isEmpty());
    EXPECT_TRUE(strings.getNwStatusStr(3).isEmpty());
    EXPECT_TRUE(strings.getNwModeStr(1).isEmpty());
    EXPECT_TRUE(strings.getHWSyncStageStr(8).isEmpty());
}

TEST(StringsClass, LibraryErrorsStatusesAndStages) {
    EXPECT_EQ(TStringsClass::getLibErrorStr(-117, 0), QStringLiteral("Не удалось открыть файл"));
    EXPECT_EQ(TStringsClass::getLibErrorStr(-117, 1), QStringLiteral("Open file error"));
    // Any language other than 0 is English.
    EXPECT_EQ(TStringsClass::getLibErrorStr(-114, 7), QStringLiteral("FPGA DEC not loaded"));
    // Both codes of a shared row.
    EXPECT_EQ(TStringsClass::getLibErrorStr(-121, 1), QStringLiteral("Internal error"));
    // Codes -120 and -121 share one row; each is asked for in a different language, so both the
    // sharing and the two texts are covered.
    EXPECT_EQ(TStringsClass::getLibErrorStr(-120, 0), QStringLiteral("Внутренняя ошибка"));
    // An unknown code and 0 both give an empty text rather than a substitute message.
    EXPECT_TRUE(TStringsClass::getLibErrorStr(-999, 1).isEmpty());
    EXPECT_TRUE(TStringsClass::getLibErrorStr(0, 1).isEmpty());

    std::uint8_t language = 1;
    const TStringsClass strings(language);
    EXPECT_EQ(strings.getNwStatusStr(0), QStringLiteral("Disabled"));
    EXPECT_EQ(strings.getNwStatusStr(5), QStringLiteral("Error"));
    // 6 is the first number past the last status. Likewise mode 0 and stage 9, below, have no
    // text.
    EXPECT_TRUE(strings.getNwStatusStr(6).isEmpty());
    EXPECT_EQ(strings.getNwModeStr(2), QStringLiteral("TCP client"));
    EXPECT_TRUE(strings.getNwModeStr(0).isEmpty());
    EXPECT_EQ(strings.getHWSyncStageStr(2), QStringLiteral("NTP server running"));
    EXPECT_EQ(strings.getHWSyncStageStr(7), QStringLiteral("Synchronizing counters"));
    EXPECT_TRUE(strings.getHWSyncStageStr(9).isEmpty());
    language = 0;
    EXPECT_EQ(strings.getNwStatusStr(4), QStringLiteral("Подключение"));
    EXPECT_EQ(strings.getHWSyncStageStr(8), QStringLiteral("Синхронизация выполнена"));
    // The text starts with a blank, so it can be put straight after a name.
    EXPECT_EQ(TStringsClass::versionText(), QStringLiteral(" v1.39"));
}

// Every one of the console's own texts exists in both languages with the
// same placeholders, so a translation never drops what the caller fills in.
TEST(StringsClass, OwnTextsInBothLanguagesWithTheSamePlaceholders) {
    std::uint8_t language = 0;
    const TStringsClass strings(language);
    // Lists which of %1 to %9 occur, in rising order and once each, wherever they stand. A
    // translation may thus reorder or repeat its placeholders, but not drop or add one.
    const auto placeholders = [](const QString& text) {
        QStringList found;
        for (int n = 1; n <= 9; ++n) {
            if (text.contains(QStringLiteral("%") + QString::number(n)))
                found << QString::number(n);
        }
        return found;
    };
    // Walks the ids as plain numbers, which relies on TOwnText running from 0 without gaps and on
    // SavingDelayedWrite being its last value. An id added after that one is checked only if this
    // bound moves with it.
    for (int id = 0; id <= static_cast<int>(TOwnText::SavingDelayedWrite); ++id) {
        language = 0;
        const QString russian = strings.ownText(static_cast<TOwnText>(id));
        language = 1;
        const QString english = strings.ownText(static_cast<TOwnText>(id));
        EXPECT_FALSE(russian.isEmpty()) << id;
        EXPECT_FALSE(english.isEmpty()) << id;
        EXPECT_EQ(placeholders(russian), placeholders(english)) << id;
    }
}

} // namespace

namespace ardyn {
namespace {

// A shown text names its catalogue message: the longest message it begins
// with, in the bound language; texts from elsewhere have none.
TEST(StringsClass, NumberOfAShownText) {
    for (std::uint8_t language : {std::uint8_t{0}, std::uint8_t{1}}) {
        const TStringsClass strings(language);
        // Message 174 also occurs in this text, but further on; only the beginning counts, so the
        // answer is 72.
        EXPECT_EQ(strings.numberOfText(strings.GetStringByNum(72) + QStringLiteral(" 2150000). ") +
                                       strings.GetStringByNum(174)),
                  72);
        EXPECT_EQ(strings.numberOfText(strings.GetStringByNum(10)), 10);
        EXPECT_EQ(strings.numberOfText(strings.GetStringByNum(183) + QStringLiteral("36") + strings.GetStringByNum(190)),
                  183);
        EXPECT_EQ(strings.numberOfText(QStringLiteral("Device is not ready")), -1);
        // Some numbers have an empty message, and every text begins with an empty one, so such
        // rows must not count as a match.
        EXPECT_EQ(strings.numberOfText(QString()), -1);
    }
}

} // namespace
} // namespace ardyn
