/*
 * Turns field text into integers, raising an error that carries enough detail for the message box
 * shown later.
 */
#include "console_logic/ConversionError.h"

#include "app/AppContext.h"
#include "app/NumberText.h"

namespace ardyn {

std::int32_t StrToInt(const QString& text) {
    const QString t = text.trimmed();
    if (t.startsWith(u'$')) {
        const auto hex = parseHex64(t.mid(1));
        // A larger value falls through to the throw below. "$FFFFFFFF" fits and becomes -1.
        if (hex && *hex <= 0xFFFFFFFFull)
            return static_cast<std::int32_t>(static_cast<std::uint32_t>(*hex));
    } else if (const auto value = parseDecimalInt32(t)) {
        return *value;
    }
    throw TConversionError(text);
}

std::int32_t StrToIntIn(const QString& text, const QString& field, std::int32_t low, std::int32_t high) {
    std::int32_t value = 0;
    try {
        // The "$" form is accepted here too, so "$10" is checked against the range as 16.
        value = StrToInt(text);
    } catch (const TConversionError&) {
        // Raised again because the inner error knows neither the field nor its range.
        throw TConversionError(text.trimmed(), field, low, high);
    }
    if (value < low || value > high)
        throw TConversionError(text.trimmed(), field, low, high);
    return value;
}

void showConversionError(AppContext& ctx, const TConversionError& error) {
    // An empty field name marks an error raised by StrToInt alone.
    if (!error.field().isEmpty()) {
        showError(ctx.messages(), ctx.Strings.ownText(TOwnText::FieldOutOfRange)
                                      .arg(error.field(), error.text())
                                      .arg(error.low())
                                      .arg(error.high()));
        return;
    }
    showError(ctx.messages(), ctx.Strings.ownText(TOwnText::NotAnInteger).arg(error.text()));
}

} // namespace ardyn
