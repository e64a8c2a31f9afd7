#pragma once

// Input checks shared by the windows: key filters for numeric and
// hexadecimal fields and range checks that warn and fall back to a default
// or the crossed limit. Numbers are read with "." as decimal separator,
// whatever the system locale; limits appear in the warnings in their
// shortest decimal form.

#include <QChar>
#include <QString>

#include <cstdint>

namespace ardyn {

class AppContext;

class TCheckClass {
public:
    // Whether every character of a text passes the field's key check
    // (digits and point, and the hexadecimal letters for a hex field): what
    // a paste or a drop may put into a field.
    static bool textPasses(const QString& text, bool hex);
    explicit TCheckClass(AppContext& ctx) : ctx_(ctx) {}

    // Key codes the filters let through besides digits and ".".
    static constexpr char16_t kCtrlC = 3, kBackspace = 8, kEnter = 13, kCtrlV = 22, kCtrlZ = 26;

    // Numeric key filter: Ctrl+C, Backspace, Enter, Ctrl+V, Ctrl+Z, "0".."9"
    // and "." pass. Any other key is swallowed (Key := 0) with message 10 as
    // an information box; result false.
    bool CheckInt(QChar& Key);
    // As CheckInt, plus "A".."F" and "a".."f"; a refused key shows message 173.
    bool CheckHex(QChar& Key);

    // False, with warning 71, when the field is empty.
    bool CheckRangeEmpty(const QString& Field);

    // The field as a decimal integer. Above HighLimit: warning 72 with the
    // limit, result Default; below LowLimit: warning 74, Default; not a
    // number: warning 75, Default.
    std::int32_t CheckRangeInt(bool isRead, const QString& Field, std::int32_t Default,
                               std::int32_t LowLimit, std::int32_t HighLimit);

    // The field and the limits are hexadecimal texts (64-bit); the same
    // warnings with "0x" before the limit; Default on any of them.
    std::uint32_t CheckRangeHex(bool isRead, const QString& Field, const QString& Default,
                                const QString& LowLimit, const QString& HighLimit);

    // The field as a number with "." as separator. Above: warning 72, result
    // HighLimit; below: warning 74, result LowLimit; not a number: warning 75,
    // result Default.
    double CheckRangeDouble(bool isRead, const QString& Field, double Default, double LowLimit,
                            double HighLimit);

    // While set (requests of the control socket), a value out of range or
    // unreadable is refused instead of replaced: its warning says that the
    // value is not stored, and the caller stores nothing.
    bool RefuseReplacements = false;
    // Warnings given so far: a caller compares the count around a check.
    int warnings() const { return warnings_; }

    // Warning 75 alone: a value that cannot be read and is not replaced
    // (the field's text is kept and nothing is stored).
    void WarnInvalidValue();
    // Warning 72 with the limit, saying that the value is not stored (the
    // field's text is kept and nothing is replaced).
    void WarnAboveRefused(const QString& limitText);

private:
    // limitTaken: the field takes the crossed limit (else the default).
    void warnAbove(const QString& limitText, bool limitTaken = false);
    void warnBelow(const QString& limitText, bool limitTaken = false);
    void warnUnreadable();
    // Message 174 (the default replaces the value), that the crossed limit
    // does, or that it is not stored while replacements are refused.
    QString replacedText(bool limitTaken = false) const;

    AppContext& ctx_;
    int warnings_ = 0;
};

} // namespace ardyn
