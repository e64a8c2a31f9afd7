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
    const QString& text() const { return text_; }

private:
    QString text_;
};

// Decimal (optional sign, blanks around allowed) or, with a leading "$",
// hexadecimal 32-bit text; hexadecimal values above 0x7FFFFFFF wrap as the
// 32-bit pattern they are. Raises TConversionError otherwise.
std::int32_t StrToInt(const QString& text);

// Shows the conversion error as an error box.
void showConversionError(AppContext& ctx, const TConversionError& error);

} // namespace ardyn
