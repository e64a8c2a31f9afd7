// Texts of the burst-format windows: unique-word options
// (TranslateUWOptionsForm), the iDirect Evolution and Infinity windows
// (TranslateIdrOptions), the A-TDMA window (TranslateATdmaOptions) and the
// packet statistics window (TranslateHistogram).

#include "window_kit/texts/WindowText.h"

namespace ardyn::texts {

namespace {

// Shorthands for the row columns below. Every row in these tables uses Always, so their texts do
// not depend on the TextConditions passed in.
constexpr auto A = TextCondition::Always;
constexpr auto C = TextProperty::Caption;
constexpr auto I = TextProperty::Items;

// A macro so that three tables can share the literal. The '\n' separators are what
// setItemsKeepingIndex receives as item borders; one after the last name would add an empty ninth
// item.
#define ARDYN_CHANNELS_RU "Канал 1\nКанал 2\nКанал 3\nКанал 4\nКанал 5\nКанал 6\nКанал 7\nКанал 8"
// Must keep the number and order of the Russian names: a language change keeps the row index, so
// index 2 has to mean "Канал 3" and "Channel 3" alike.
#define ARDYN_CHANNELS_EN "Channel 1\nChannel 2\nChannel 3\nChannel 4\nChannel 5\nChannel 6\nChannel 7\nChannel 8"

// The first row names the window itself and sets its title; the others are looked up among its
// descendants. Trailing blanks, as in "Information size ", reach the label unchanged, since
// nothing on the way trims them.
const WindowText kUWOptions[] = {
    {"TfmUWOptions", C, A, "Параметры уникальных слов", "Unique words options"},
    {"lbActiveChannel", I, A, ARDYN_CHANNELS_RU, ARDYN_CHANNELS_EN},
    {"gbUW1", C, A, "Уникальное слово 1", "Unique word 1"},
    {"gbUW2", C, A, "Уникальное слово 2", "Unique word 2"},
    {"gbUW3", C, A, "Уникальное слово 3", "Unique word 3"},
    {"gbUW4", C, A, "Уникальное слово 4", "Unique word 4"},
    {"lblMask", C, A, "Маска уникального слова", "Unique word mask"},
    {"lblPackLen", C, A, "Длина пакета", "Packet length"},
    {"lblPreambleLen", C, A, "Длина преамбулы", "Preamble length"},
    {"lblCorelThresh", C, A, "Порог корелятора", "Correlator threshold"},
    {"lblSlotLen", C, A, "Длина слота", "Slot length"},
    {"lblSpd", C, A, "Относит. скорость", "Code rate"},
    {"gbSW7000Dec", C, A, "Декодер SW-7000", "SW-7000 decoder"},
    {"lblSW7000_infSize", C, A, "Размер информационной части ", "Information size "},
    {"lblSW7000_speed", C, A, "Относительная скорость", "Code rate"},
    {"lblSW7000_pilotCount", C, A, "Количество пилотов", "Pilots count"},
    {"lblSW7000_codeWordCnt", C, A, "Количество кодовых слов ", "Code words count "},
    {"gbSwMode", C, A, "Режим SkyWAN", "SkyWAN mode"},
    {"bApply", C, A, "Применить", "Apply"},
    {"bCancel", C, A, "Отмена", "Cancel"},
};

// One table for two windows. Each finds its own title row by its object name and skips the
// other's, while the remaining rows apply to whichever window has the control. A text that must
// differ between the two needs differently named objects, since no row here is conditional.
const WindowText kIdrOptions[] = {
    {"TfmIDirectParam", C, A, "Параметры TDMA-ID-Evo", "TDMA-ID-Evo parameters"},
    {"TfmIDirectInfParam", C, A, "Параметры TDMA-ID-Inf", "TDMA-ID-Inf parameters"},
    {"lbActiveChannel", I, A, ARDYN_CHANNELS_RU, ARDYN_CHANNELS_EN},
    {"gbUniqWords", C, A, "Уникальные слова", "Unique words"},
    {"gbCodeRate", C, A, "Скорость кода", "Code rate"},
    {"gbDemodulator", C, A, "Демодулятор", "Demodulator"},
    {"gbDecoder", C, A, "Декодер", "Decoder"},
    {"lblPilots", C, A, "Размер информационной части до пилот-сигнала",
     "Information part size up to pilot signal"},
    {"rgInfinityMode", C, A, "Режим", "Mode"},
    {"bForAllChannels", C, A, "Для всех каналов", "For all channels"},
    {"btnLoad", C, A, "Загрузить", "Load"},
    {"btnCancel", C, A, "Отмена", "Cancel"},
};

// Object names are unique per window, not across tables: btnLoad reads "Apply" here but "Load" in
// kIdrOptions. Passing the wrong table to a window would therefore relabel such shared names
// without any error.
const WindowText kATdmaOptions[] = {
    {"TfmATdmaOptions", C, A, "Параметры A-TDMA", "A-TDMA options"},
    {"lbActiveChannel", I, A, ARDYN_CHANNELS_RU, ARDYN_CHANNELS_EN},
    {"lblInfLen", C, A, "Информационная длина", "Information length"},
    {"lblSpeed", C, A, "Относительная скорость", "Speed"},
    {"lblPilotSize", C, A, "Размер пилотов", "Pilot size"},
    {"lblPilotPeriod", C, A, "Период повторения пилотов", "Pilot repeat period"},
    {"lblCorrelatorThreshold", C, A, "Порог коррелятора", "Correlator threshold"},
    {"lblCorPackLen", C, A, "Длина пакета коррелятора", "Correlator packet length"},
    {"btnGetCorPackLen", C, A, "Расчёт", "Calc"},
    {"btnAllChannels", C, A, "Для всех каналов", "For all channels"},
    {"btnLoad", C, A, "Применить", "Apply"},
    {"btnCancel", C, A, "Отмена", "Cancel"},
};

// The names are lookup keys compared letter for letter with the widgets' object names, so btnAppy
// or lblMatchPersent changed here alone would no longer be found and would keep the old text. The
// header row splits into three captions, for columns 0 to 2, and both languages must give the same
// number in the same order.
const WindowText kHistogram[] = {
    {"TfmHistogramm", C, A, "Статистика пакетов", "Packet statistics"},
    {"sgPacketStats", TextProperty::HeaderItems, A, "№\nДлина\nСовпадений", "№\nLength\nMatches"},
    {"lblChannel", C, A, "Канал", "Channel"},
    {"lblMinMatchCount", C, A, "Порог совпадений", "Match threshold"},
    {"lblPacketsCount", C, A, "Количество пакетов", "Packets count"},
    {"lblThreshold", C, A, "Порог коррелятора", "Correlator threshold"},
    {"lblPacketLength", C, A, "Длина пакета коррелятора", "Correlator packet length"},
    {"btnAppy", C, A, "Применить в параметрах", "Apply in options"},
    {"btnLoad", C, A, "Загрузить", "Load"},
    {"lblBest", C, A, "Лучший результат:", "Best result:"},
    {"lblMatchLen", C, A, "Длина", "Length"},
    {"lblMatchCnt", C, A, "Совпадений", "Matches"},
    {"lblMatchPersent", C, A, "%", "%"},
    {"lblRefreshTimeout", C, A, "Период обновления, мс", "Refresh timeout, ms"},
    {"lblPlotY", C, A, "Совпадений", "Matches"},
    {"lblPlotX", C, A, "Длина пакета", "Packet length"},
};

#undef ARDYN_CHANNELS_RU
#undef ARDYN_CHANNELS_EN

// Taking the array by reference lets the compiler deduce N, so the count follows the rows as they
// are added or removed: kHistogram gives 16. A plain pointer would not compile here, which rules
// out a wrong length.
template <std::size_t N> WindowTextTable table(const WindowText (&rows)[N]) {
    return {rows, N};
}

} // namespace

// The arrays are local to this file, and these four functions are the way to reach them. The
// returned struct is a small copy, but its rows pointer refers to static storage, so it stays
// valid for the whole run and must not be freed.
WindowTextTable uwOptionsTexts() { return table(kUWOptions); }
WindowTextTable idrOptionsTexts() { return table(kIdrOptions); }
WindowTextTable aTdmaOptionsTexts() { return table(kATdmaOptions); }
WindowTextTable histogramTexts() { return table(kHistogram); }

} // namespace ardyn::texts
