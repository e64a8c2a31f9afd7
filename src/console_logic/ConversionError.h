#pragma once

// Integer conversion of a window's field that stops the handler when the
// text is not a number: the fields stored before it stay stored, the later
// ones are not, and the handler's caller shows the error.

#include <QString>

#include <cstdint>
#include <stdexcept>

namespace ardyn {

class AppContext;

class TConversionError : public std::runtime_error {
public:
    explicit TConversionError(QString text) : std::runtime_error("conversion"), text_(std::move(text)) {}
    // A field's text that is not a number within the field's range.
    TConversionError(QString text, QString field, std::int64_t low, std::int64_t high)
        : std::runtime_error("conversion"), text_(std::move(text)), field_(std::move(field)), low_(low), high_(high) {}
    const QString& text() const { return text_; }
    // The field's name and range (empty name: not known).
    const QString& field() const { return field_; }
    std::int64_t low() const { return low_; }
    std::int64_t high() const { return high_; }

private:
    QString text_;
    QString field_;
    std::int64_t low_ = 0, high_ = 0;
};

// Decimal (optional sign, blanks around allowed) or, with a leading "$",
// hexadecimal 32-bit text; hexadecimal values above 0x7FFFFFFF wrap as the
// 32-bit pattern they are. Raises TConversionError otherwise.
std::int32_t StrToInt(const QString& text);

// The decimal value of a field's text from low to high (within 32 bits);
// raises TConversionError naming the field and its range otherwise, so a
// number is never cut to the field's width.
std::int32_t StrToIntIn(const QString& text, const QString& field, std::int32_t low, std::int32_t high);

// Shows the conversion error as an error box (with the field's name and
// range when it has them).
void showConversionError(AppContext& ctx, const TConversionError& error);

} // namespace ardyn
