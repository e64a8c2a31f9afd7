/*
 * Edits, converts and loads the iDirect formats of the channel records. A window works on copies
 * taken by evolutionFormatsOf or infinityFormatsOf, and followUW keeps the text and I/Q forms of a
 * unique word in step through the decoder library. The apply functions write the copies back, set
 * the sub-mode and hand over to loadIdrParameters.
 */
#include "burst/IDirectFormat.h"

#include "app/AppContext.h"
#include "app/NumberText.h"
#include "burst/BurstLoading.h"
#include "burst/IDirectTable.h"
#include "device/ArdynHWClass.h"
#include "device/DecoderLibrary.h"

#include <cstddef>
#include <cstring>

namespace ardyn {

namespace {

// The decoder block is copied as raw bytes starting at payloadLength, so that field must stay its
// first and the block must stay contiguous.
constexpr std::size_t kEvoDecOffset = offsetof(TIDirParam, payloadLength);
constexpr std::size_t kEvoDecBytes = 4 * TIDirParam::kEvoDecBlockWords;

} // namespace

// The position in this list is the stored infinityMode, so reordering the entries would change
// what existing records mean.
QStringList infinityModes() {
    return {QStringLiteral("32,21x32,21"), QStringLiteral("32,21x32,26"), QStringLiteral("32,26x32,26"),
            QStringLiteral("64,57x64,57")};
}

void copyEvolution(TIDirParam& to, const TIDirParam& from) {
    std::memcpy(static_cast<void*>(&to), &from, TIDirParam::kEvoDemBlockSize);
    std::memcpy(reinterpret_cast<std::uint8_t*>(&to) + kEvoDecOffset,
                reinterpret_cast<const std::uint8_t*>(&from) + kEvoDecOffset, kEvoDecBytes);
    to.calkUW = from.calkUW;
}

void setUWText(TIDirParam& p, const QString& text) {
    const QByteArray bytes = text.left(kIDirUWTextMax).toLatin1();
    // Cleared first, so that a shorter text leaves no characters of the previous one behind.
    std::memset(p.uw, 0, sizeof p.uw);
    std::memcpy(p.uw, bytes.constData(), static_cast<std::size_t>(bytes.size()));
    p.uwLength = static_cast<std::int32_t>(bytes.size());
}

std::optional<std::uint32_t> hexWord(const QString& text) {
    const auto v = parseHex64(text);
    // A larger value is refused rather than cut: 1FFFFFFFF does not become FFFFFFFF.
    if (!v || *v > 0xFFFFFFFFull)
        return std::nullopt;
    return static_cast<std::uint32_t>(*v);
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> uwWordsOfText(const DecoderLibrary& library,
                                                                    const QString& text, std::int32_t preambleLength,
                                                                    std::uint8_t modulation) {
    // The library converts inside a record block, so a scratch record takes the input and the
    // caller's record stays untouched.
    TIDirParam scratch{};
    scratch.preambleLength = preambleLength;
    setUWText(scratch, QString(text).remove(QLatin1Char(' ')));
    // Must follow setUWText, which has just stored the text's real length; the conversion is given
    // the full 128 instead.
    scratch.uwLength = kIDirUWTextMax;
    if (library.convertIdirUW(1, scratch.evoDemBlock(), modulation) != 0)
        return std::nullopt;
    // The unary plus yields plain values, so the pair's constructor binds no reference to the
    // record's fields.
    return std::pair{+scratch.uwI, +scratch.uwQ};
}

QString uwTextOfWords(const DecoderLibrary& library, std::uint32_t i, std::uint32_t q, std::int32_t preambleLength,
                      std::uint8_t modulation) {
    TIDirParam scratch{};
    scratch.preambleLength = preambleLength;
    scratch.uwI = i;
    scratch.uwQ = q;
    // The first argument selects the direction, 0 for words to text and 1 for text to words; a
    // nonzero result is treated as failure.
    if (library.convertIdirUW(0, scratch.evoDemBlock(), modulation) != 0)
        return {};
    return storedUWText(scratch);
}

bool followUW(const DecoderLibrary& library, TIDirParam& p, std::uint8_t modulation) {
    if (p.calkUW == 0)
        return false;
    if (p.useIQUW == 0) {
        const QString text = storedUWText(p);
        // Returns true with the old I/Q words kept: the result tells that the switch is on, not
        // that a conversion succeeded.
        if (!isValidUWText(text))
            return true;
        const auto words = uwWordsOfText(library, text, p.preambleLength, modulation);
        p.uwI = words ? words->first : 0;
        p.uwQ = words ? words->second : 0;
    } else {
        // A failed conversion gives an empty text here, which clears the stored characters and
        // sets the length to 0.
        setUWText(p, uwTextOfWords(library, p.uwI, p.uwQ, p.preambleLength, modulation));
    }
    return true;
}

QString invalidUWMessage(const AppContext& ctx, int channel) {
    const TStringsClass& s = ctx.Strings;
    return s.GetStringByNum(169) + QStringLiteral(" ") + QString::number(channel + 1) + QStringLiteral(": ") +
           s.GetStringByNum(189);
}

TEvolutionFormats evolutionFormatsOf(const TArdynHWClass& hw) {
    TEvolutionFormats formats{};
    for (std::size_t ch = 0; ch < formats.size(); ++ch)
        copyEvolution(formats[ch], hw.ChannelParam[ch].iDir);
    return formats;
}

TInfinityFormats infinityFormatsOf(const TArdynHWClass& hw) {
    TInfinityFormats formats{};
    for (std::size_t ch = 0; ch < formats.size(); ++ch)
        formats[ch] = {hw.ChannelParam[ch].iDir.infinityMode, hw.ChannelParam[ch].iDir.infinityCorrelatorThreshold};
    return formats;
}

void applyEvolutionFormats(AppContext& ctx, TArdynHWClass& hw, TDECClass& decoder, const TEvolutionFormats& formats) {
    // All eight records are overwritten, so a caller changing one channel should start from
    // evolutionFormatsOf.
    for (std::size_t ch = 0; ch < formats.size(); ++ch)
        copyEvolution(hw.ChannelParam[ch].iDir, formats[ch]);
    // Set before the load, which compares it with the decoder's sub-mode to decide how much to set
    // up again.
    ctx.dev.CurrentIDirMode = idirEvo;
    loadIdrParameters(ctx, hw, decoder);
}

void applyInfinityFormats(AppContext& ctx, TArdynHWClass& hw, TDECClass& decoder, const TInfinityFormats& formats) {
    // Channels 5 to 8 are stored as well, so entries left at their defaults would put zeros in
    // those records.
    for (std::size_t ch = 0; ch < formats.size(); ++ch) {
        hw.ChannelParam[ch].iDir.infinityMode = formats[ch].mode;
        hw.ChannelParam[ch].iDir.infinityCorrelatorThreshold = formats[ch].threshold;
    }
    ctx.dev.CurrentIDirMode = idirInfin;
    loadIdrParameters(ctx, hw, decoder);
}

} // namespace ardyn
