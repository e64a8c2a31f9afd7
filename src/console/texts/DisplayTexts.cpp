// Texts of the signal displays: the spectrum window (TranslateSpectrForm).

#include "console/texts/WindowText.h"

namespace ardyn::texts {

namespace {

// Short aliases keep each table row on one line.
constexpr auto A = TextCondition::Always;
constexpr auto C = TextProperty::Caption;
constexpr auto H = TextProperty::Hint;

// Rows are keyed by object name and property together, so one control may appear twice: bRefresh
// has a hint row and a caption row. The Russian text comes first, the English second; swapping
// them in a row would show that control in the wrong language. A renamed control needs the same
// name here.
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
};

// Same layout as kSpectr. The row with the form's own name carries the window title.
const WindowText kVectDiag[] = {
    {"TfmVectDiag", C, A, "Векторная диаграмма", "I/Q constellation"},
    {"cbQamGrid", C, A, "КАМ 16 сетка", "16 QAM grid"},
    {"chbPackMode", C, A, "Пакетный режим", "Packet mode"},
    {"lblPackLen", C, A, "Длина пакета", "Packet length"},
};

} // namespace

// The row count comes from the array size, four here, so added rows are picked up without touching
// this line. The division works only while kVectDiag is a true array, not a pointer.
WindowTextTable vectDiagTexts() { return {kVectDiag, sizeof kVectDiag / sizeof kVectDiag[0]}; }

// kSpectr has static storage, so the table handed out stays valid for the whole run.
WindowTextTable spectrTexts() { return {kSpectr, sizeof kSpectr / sizeof kSpectr[0]}; }

} // namespace ardyn::texts
