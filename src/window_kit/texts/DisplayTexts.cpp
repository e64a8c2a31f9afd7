// Texts of the signal displays: the spectrum (TranslateSpectrForm), panorama
// (TranslatePanForm) and vector diagram (TranslateVectDiagForm) windows.

#include "window_kit/texts/WindowText.h"

namespace ardyn::texts {

namespace {

// Every row of the three display tables is unconditional, so applyWindowTexts can be called on
// them with its default conditions.
constexpr auto A = TextCondition::Always;
constexpr auto C = TextProperty::Caption;
constexpr auto H = TextProperty::Hint;

// bRefresh, bbMaxVN and others appear twice, once for the caption and once for the hint; the
// property keeps the rows apart, so their distance in the table does not matter. The tsSpectrum
// and tsClockAnalysis captions land on tabs when those widgets are pages of a QTabWidget,
// otherwise they become window titles. The plot has a Hint row only, as a Caption on a plain
// widget would go the same way. The chbPeakHold hint quotes the caption of bRefresh, so renaming
// that button means changing the hint in both languages too.
const WindowText kSpectr[] = {
    {"TfmSpectr", C, A, "Спектр", "Spectrum"},
    {"bRefresh", H, A, "Вернуть график в исходное состояние", "Return the plot to its initial view"},
    {"lblUsred", C, A, "Усреднение", "Averaging"},
    {"lblHarm", C, A, "Гармоника", "Harmonic"},
    {"lblSizeFFT", C, A, "Кол-во точек", "Points"},
    {"lblRef", C, A, "Опора, дБ", "Reference, dB"},
    {"tsSpectrum", C, A, "Спектр", "Spectrum"},
    {"tsClockAnalysis", C, A, "Анализ тактовой", "Clock analysis"},
    {"bRefresh", C, A, "Сброс", "Reset"},
    {"sbSpectrPan", C, A, "Сдвиг", "Pan"},
    {"sbSpectrZoom", C, A, "Масштаб", "Zoom"},
    {"sbSpectrMouseArea", C, A, "Область", "Area"},
    {"sbCursors", C, A, "Маркеры", "Markers"},
    {"sbClkAPan", C, A, "Сдвиг", "Pan"},
    {"sbClkAZoom", C, A, "Масштаб", "Zoom"},
    {"sbClkAMouseArea", C, A, "Область", "Area"},
    {"sbClkACursors", C, A, "Маркер", "Marker"},
    {"bbMaxVN", C, A, "Несущая", "Carrier"},
    {"bbMaxTI", C, A, "Тактовая", "Clock"},
    {"BitBtn1", C, A, "Тактовая", "Clock"},
    {"bbMaxVN", H, A, "Определение точного значения несущей частоты.", "Find the exact carrier frequency."},
    {"bbMaxTI", H, A, "Определение точного значения тактовой частоты.", "Find the exact clock frequency."},
    {"BitBtn1", H, A, "Определение точного значения тактовой частоты.", "Find the exact clock frequency."},
    {"pmCarrMarker", C, A, "Маркер несущей", "Carrier marker"},
    {"pmClockMarker", C, A, "Маркер тактовой", "Clock marker"},
    {"bSavePicture", C, A, "Сохранить рисунок", "Save picture"},
    {"chbWaterfall", C, A, "Водопад", "Waterfall"},
    {"chbPeakHold", C, A, "Пики", "Peak hold"},
    {"chbPeakHold", H, A, "Удерживать наибольший уровень каждой точки (сбрасывает «Сброс»)",
     "Hold each point's highest level (Reset clears it)"},
    {"iXYPlotSpectr", H, A, "Колесо мыши: масштаб частоты у курсора, с Ctrl: уровня. Двойной щелчок: несущая канала сюда.",
     "Mouse wheel: zoom frequency at the cursor, with Ctrl the level. Double click: tune the channel's carrier there."},
};

// cbSpeed has its items replaced while the index is kept, so both languages must list the speeds
// in the same order: index 1 is "Средняя" and "Medium". Some names recur from kSpectr with other
// texts, such as pmClockMarker, "One marker" here and "Clock marker" there, so rows cannot be
// merged by name. The leading blanks of lblViewBand are passed on as they stand. Here too the
// chbPeakHold hint quotes the bRefresh caption.
const WindowText kPan[] = {
    {"TfmPanorama", C, A, "Панорама", "Panorama"},
    {"bRefresh", C, A, "Сброс", "Reset"},
    {"bRefresh", H, A, "Вернуть график в исходное состояние", "Return the plot to its initial view"},
    {"lblUsred", C, A, "Усреднение", "Averaging"},
    {"lblSpeed", C, A, "Скорость", "Speed"},
    {"cbSpeed", TextProperty::Items, A, "Низкая\nСредняя\nВысокая", "Low\nMedium\nHigh"},
    {"lblOpora", C, A, "Опора, дБ", "Reference, dB"},
    {"btnMarkiAdj", C, A, "К пику", "To peak"},
    {"btnMarkiAdj", H, A, "Отпущенный маркер переходит к наибольшему пику рядом", "A released marker moves to the highest peak near it"},
    {"bSavePicture", C, A, "Сохранить рисунок", "Save picture"},
    {"tbHard", C, A, "Грубо", "Coarse"},
    {"sbHardPan", C, A, "Сдвиг", "Pan"},
    {"sbHardZoom", C, A, "Масштаб", "Zoom"},
    {"sbHardMouseArea", C, A, "Область", "Area"},
    {"sbHardCursors", C, A, "Маркеры", "Markers"},
    {"bSetting", C, A, "Установить", "Set"},
    {"bSetting", H, A, "Установка несущей и тактовой частоты.", "Set the carrier and clock frequency."},
    {"lblViewBand", C, A, "  Полоса обзора, мГц", "  View band, MHz"},
    {"pmClockMarker", C, A, "Один маркер", "One marker"},
    {"pmCarrMarker", C, A, "Два маркера", "Two markers"},
    {"pmAutoMarker", C, A, "Авто маркер", "Auto marker"},
    {"chbWaterfall", C, A, "Водопад", "Waterfall"},
    {"chbPeakHold", C, A, "Пики", "Peak hold"},
    {"chbPeakHold", H, A, "Удерживать наибольший уровень каждой точки (сбрасывает «Сброс»)",
     "Hold each point's highest level (Reset clears it)"},
    {"iXYPlotHard", H, A, "Колесо мыши: масштаб частоты у курсора, с Ctrl: уровня. Двойной щелчок: несущая текущего канала сюда.",
     "Mouse wheel: zoom frequency at the cursor, with Ctrl the level. Double click: tune the current channel's carrier there."},
};

// Without Hint rows, applying this table leaves any tool tips as they are. The property, not the
// name's prefix, decides how a row is handled: cbQamGrid gets a Caption, whereas cbSpeed in kPan
// gets Items.
const WindowText kVectDiag[] = {
    {"TfmVectDiag", C, A, "Векторная диаграмма", "I/Q constellation"},
    {"cbQamGrid", C, A, "КАМ 16 сетка", "16 QAM grid"},
    {"chbPackMode", C, A, "Пакетный режим", "Packet mode"},
    {"lblPackLen", C, A, "Длина пакета", "Packet length"},
    {"chbBurstList", C, A, "Список пакетов", "Burst list"},
    {"bSavePicture", C, A, "Сохранить рисунок", "Save picture"},
};

} // namespace

// The row count is the array's size divided by the size of one row, 6 here. This works because
// kVectDiag is a true array in this scope; through a pointer the division would give a meaningless
// number.
WindowTextTable vectDiagTexts() { return {kVectDiag, sizeof kVectDiag / sizeof kVectDiag[0]}; }

// The braces fill WindowTextTable in member order, rows and then count.
WindowTextTable panTexts() { return {kPan, sizeof kPan / sizeof kPan[0]}; }

// The caller gets a view of static rows, valid for the whole run, with nothing to release.
WindowTextTable spectrTexts() { return {kSpectr, sizeof kSpectr / sizeof kSpectr[0]}; }

} // namespace ardyn::texts
