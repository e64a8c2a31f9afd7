/*
 * Holds the texts of the A-TDMA format lists, the range check of the pilot period, and the copying
 * of the channels' formats between the board record and an array. A caller takes the array, edits
 * it and hands it back whole. The order of a list matters, as the record keeps positions: "3/4" is
 * speed 2.
 */
#include "burst/ATdmaFormat.h"

#include "app/AppContext.h"
#include "app/NumberText.h"
#include "burst/BurstLoading.h"
#include "device/ArdynHWClass.h"

namespace ardyn {

QStringList aTdmaInfLengths() {
    return {QStringLiteral("100"), QStringLiteral("170"), QStringLiteral("438")};
}

QStringList aTdmaCodeRates() {
    return {QStringLiteral("1/2"), QStringLiteral("2/3"), QStringLiteral("3/4"), QStringLiteral("4/5"),
            QStringLiteral("6/7")};
}

QStringList aTdmaPilotSizes() {
    return {QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4")};
}

QString aTdmaPilotPeriodRefusal(const AppContext& ctx, const QString& field, const QString& text) {
    const auto period = parseDecimalInt32(text.trimmed());
    // Both ends pass: 0 and 255 are accepted, -1 and 256 are refused.
    if (!period || (*period >= 0 && *period <= kATdmaPilotPeriodMax))
        return {};
    return ctx.Strings.ownText(TOwnText::FieldOutOfRange).arg(field, text.trimmed()).arg(0).arg(kATdmaPilotPeriodMax);
}

TATdmaFormats aTdmaFormatsOf(const TArdynHWClass& hw) {
    TATdmaFormats formats{};
    for (std::size_t ch = 0; ch < formats.size(); ++ch)
        formats[ch] = hw.ChannelParam[ch].ATdma;
    return formats;
}

void storeATdmaFormats(TArdynHWClass& hw, const TATdmaFormats& formats) {
    for (std::size_t ch = 0; ch < formats.size(); ++ch)
        hw.ChannelParam[ch].ATdma = formats[ch];
}

void applyATdmaFormats(AppContext& ctx, TArdynHWClass& hw, TDECClass& decoder, const TATdmaFormats& formats) {
    // Stored first, because loadAtdmaParameters gets the formats only through hw.
    storeATdmaFormats(hw, formats);
    loadAtdmaParameters(ctx, hw, decoder);
}

} // namespace ardyn
