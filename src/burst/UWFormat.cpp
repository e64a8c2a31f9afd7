/*
 * Copies the unique-word part of the channel records out for editing and back in, then starts the
 * load that fits the burst mode. uwFormatsOf and applyUWFormats are the two ends of that path;
 * both go channel by channel through uwFormatOf and storeUWFormat, which must cover the same three
 * fields or an edit would be lost. The lists give the choices by index, so reordering one changes
 * what a stored index means.
 */
#include "burst/UWFormat.h"

#include "app/AppContext.h"
#include "burst/BurstLoading.h"
#include "device/ArdynHWClass.h"

namespace ardyn {

QStringList uwCodeRates() {
    return {QStringLiteral("1/2"), QStringLiteral("3/4")};
}

QStringList sw7000InfSizes() {
    // In the decoder's order (3352 before 3288).
    static const char* const kSizes[] = {"168",  "552",  "808",  "1832", "1960", "2008", "2200", "2344",
                                         "2392", "2456", "2472", "2528", "2600", "2728", "2744", "2856",
                                         "2896", "2984", "3056", "3096", "3112", "3128", "3224", "3248",
                                         "3352", "3288", "3368", "3496", "3624", "3880"};
    QStringList sizes;
    for (const char* s : kSizes)
        sizes << QString::fromLatin1(s);
    return sizes;
}

QStringList sw7000CodeRates() {
    return {QStringLiteral("1/3"), QStringLiteral("1/2"), QStringLiteral("2/3"), QStringLiteral("3/4"),
            QStringLiteral("4/5"), QStringLiteral("5/6"), QStringLiteral("6/7")};
}

TUWFormat uwFormatOf(const TChannelParam& p) {
    return {p.UWord, p.Speed, p.SW7000};
}

void storeUWFormat(TChannelParam& p, const TUWFormat& f) {
    p.UWord = f.uword;
    p.Speed = f.speed;
    p.SW7000 = f.sw7000;
}

TUWFormats uwFormatsOf(const TArdynHWClass& hw) {
    TUWFormats formats{};
    for (std::size_t ch = 0; ch < formats.size(); ++ch)
        formats[ch] = uwFormatOf(hw.ChannelParam[ch]);
    return formats;
}

void applyUWFormats(AppContext& ctx, TArdynHWClass& hw, TDECClass& decoder, const TUWFormats& formats, TSWMode swMode,
                    const std::function<void()>& setupDecTab) {
    for (std::size_t ch = 0; ch < formats.size(); ++ch)
        storeUWFormat(hw.ChannelParam[ch], formats[ch]);
    // Records and sub-mode are in place before the branch, because neither loader is handed
    // formats or swMode as an argument.
    ctx.dev.CurrentSWMode = swMode;
    if (ctx.dev.CurrentTdmaMode == tmDirectWay)
        LoadTiaParam(hw); // gathered for no board operation
    else
        loadMCHSWFormats(ctx, hw, decoder, setupDecTab);
}

} // namespace ardyn
