/*
 * Filters keystrokes and checks typed numbers before a window uses them, showing a message box
 * when input is rejected. The key filters and textPasses share the same character helpers, so
 * typed and pasted text follow one rule, except that control codes pass only as keystrokes. The
 * range checks parse the text first, then test the upper and the lower limit, and return a
 * replacement on failure. That replacement can equal a valid entry, so a caller detects a failure
 * by comparing warnings() before and after the call.
 */
#include "console_logic/CheckClass.h"

#include "app/AppContext.h"
#include "app/NumberText.h"

namespace ardyn {

namespace {

bool isControlKey(char16_t k) {
    return k == TCheckClass::kCtrlC || k == TCheckClass::kBackspace || k == TCheckClass::kEnter ||
           k == TCheckClass::kCtrlV || k == TCheckClass::kCtrlZ;
}

bool isDigitOrPoint(char16_t k) {
    return (k >= u'0' && k <= u'9') || k == u'.';
}

bool isHexLetter(char16_t k) {
    return (k >= u'A' && k <= u'F') || (k >= u'a' && k <= u'f');
}

} // namespace

// Only the characters are judged, not the form of the number: "1.2.3" and an empty text both pass
// here.
bool TCheckClass::textPasses(const QString& text, bool hex) {
    for (const QChar c : text) {
        if (!isDigitOrPoint(c.unicode()) && !(hex && isHexLetter(c.unicode())))
            return false;
    }
    return true;
}

bool TCheckClass::CheckInt(QChar& Key) {
    const char16_t k = Key.unicode();
    if (isControlKey(k) || isDigitOrPoint(k))
        return true;
    // A refused key does not raise the warning count, so it cannot be mistaken for a failed range
    // check.
    Key = QChar(0);
    showInformation(ctx_.messages(), ctx_.Strings.GetStringByNum(10));
    return false;
}

bool TCheckClass::CheckHex(QChar& Key) {
    const char16_t k = Key.unicode();
    if (isControlKey(k) || isDigitOrPoint(k) || isHexLetter(k))
        return true;
    Key = QChar(0);
    showInformation(ctx_.messages(), ctx_.Strings.GetStringByNum(173));
    return false;
}

bool TCheckClass::CheckRangeEmpty(const QString& Field) {
    if (!Field.isEmpty())
        return true;
    ++warnings_;
    showWarning(ctx_.messages(), ctx_.Strings.GetStringByNum(71));
    return false;
}

QString TCheckClass::replacedText(bool limitTaken) const {
    // Refusal is tested before limitTaken because nothing is replaced then, and either replacement
    // text would be untrue.
    if (RefuseReplacements)
        return ctx_.Strings.ownText(TOwnText::ValueAboveFieldRange);
    return limitTaken ? ctx_.Strings.ownText(TOwnText::LimitTaken) : ctx_.Strings.GetStringByNum(174);
}

void TCheckClass::WarnInvalidValue() {
    ++warnings_;
    showWarning(ctx_.messages(), ctx_.Strings.GetStringByNum(75));
}

void TCheckClass::WarnAboveRefused(const QString& limitText) {
    ++warnings_;
    showWarning(ctx_.messages(), ctx_.Strings.GetStringByNum(72) + limitText + QStringLiteral("). ") +
                                     ctx_.Strings.ownText(TOwnText::ValueAboveFieldRange));
}

void TCheckClass::warnAbove(const QString& limitText, bool limitTaken) {
    ++warnings_;
    showWarning(ctx_.messages(),
                ctx_.Strings.GetStringByNum(72) + limitText + QStringLiteral("). ") + replacedText(limitTaken));
}

void TCheckClass::warnBelow(const QString& limitText, bool limitTaken) {
    ++warnings_;
    showWarning(ctx_.messages(),
                ctx_.Strings.GetStringByNum(74) + limitText + QStringLiteral("). ") + replacedText(limitTaken));
}

void TCheckClass::warnUnreadable() {
    ++warnings_;
    showWarning(ctx_.messages(), ctx_.Strings.GetStringByNum(75) + QStringLiteral(". ") + replacedText());
}

// Default is returned even while RefuseReplacements is set. The flag changes only the wording of
// the warning, so the caller has to notice the raised count and store nothing.
std::int32_t TCheckClass::CheckRangeInt(bool, const QString& Field, std::int32_t Default,
                                        std::int32_t LowLimit, std::int32_t HighLimit) {
    const auto value = parseDecimalInt32(Field);
    if (!value) {
        warnUnreadable();
        return Default;
    }
    if (*value > HighLimit) {
        warnAbove(QString::number(HighLimit));
        return Default;
    }
    if (*value < LowLimit) {
        warnBelow(QString::number(LowLimit));
        return Default;
    }
    return *value;
}

std::uint32_t TCheckClass::CheckRangeHex(bool, const QString& Field, const QString& Default,
                                         const QString& LowLimit, const QString& HighLimit) {
    // A Default that is not readable hexadecimal counts as 0.
    const std::uint32_t fallback = static_cast<std::uint32_t>(parseHex64(Default).value_or(0));
    const auto value = parseHex64(Field);
    if (!value) {
        warnUnreadable();
        return fallback;
    }
    const auto high = parseHex64(HighLimit);
    const auto low = parseHex64(LowLimit);
    // A limit that cannot be parsed is not applied. The comparison runs in 64 bits before the
    // result is narrowed: with a limit of FFFF, the entry 100000001 is rejected rather than cut to
    // 1.
    if (high && *value > *high) {
        warnAbove(QStringLiteral("0x") + HighLimit);
        return fallback;
    }
    if (low && *value < *low) {
        warnBelow(QStringLiteral("0x") + LowLimit);
        return fallback;
    }
    return static_cast<std::uint32_t>(*value);
}

double TCheckClass::CheckRangeDouble(bool, const QString& Field, double Default, double LowLimit,
                                     double HighLimit) {
    const auto value = parseDecimalDouble(Field);
    if (!value) {
        warnUnreadable();
        return Default;
    }
    // With limits 1 to 50, "60" gives 50 and "0.5" gives 1; Default is used only for unreadable
    // text. Passing true makes the warning name the limit as the replacement.
    if (*value > HighLimit) {
        warnAbove(shortestDecimal(HighLimit), true);
        return HighLimit;
    }
    if (*value < LowLimit) {
        warnBelow(shortestDecimal(LowLimit), true);
        return LowLimit;
    }
    return *value;
}

} // namespace ardyn
