/*
 * Turns field text into a 32-bit integer or throws, and words the thrown error for the user in the
 * session's language.
 */
#include "console/ConversionError.h"

#include "app/AppContext.h"
#include "app/NumberText.h"

namespace ardyn {

std::int32_t StrToInt(const QString& text) {
    const QString t = text.trimmed();
    if (t.startsWith(u'$')) {
        const auto hex = parseHex64(t.mid(1));
        // "$FFFFFFFF" passes and becomes -1; "$100000000" is too wide and drops to the throw
        // below.
        if (hex && *hex <= 0xFFFFFFFFull)
            return static_cast<std::int32_t>(static_cast<std::uint32_t>(*hex));
    } else if (const auto value = parseDecimalInt32(t)) {
        return *value;
    }
    // Carries the text untrimmed, so the message quotes exactly what was in the field.
    throw TConversionError(text);
}

void showConversionError(AppContext& ctx, const TConversionError& error) {
    showError(ctx.messages(), ctx.Strings.ownText(TOwnText::NotAnInteger).arg(error.text()));
}

} // namespace ardyn
