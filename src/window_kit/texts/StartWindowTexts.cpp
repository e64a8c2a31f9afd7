// Texts of the start window (TranslateRunUnit), the device-parameters window
// and the about window (TranslateVerInfForm).

#include "window_kit/texts/WindowText.h"

namespace ardyn::texts {

namespace {

// The title is the same in both languages but is stored twice, since each row carries both
// strings. The grid headers split into five captions for columns 0 to 4; a new column needs a
// caption at the same position in both strings.
const WindowText kRunUnit[] = {
    {"TfmRun", TextProperty::Caption, TextCondition::Always, "TDMA (DW/4CH/SW) start menu", "TDMA (DW/4CH/SW) start menu"},
    {"asgRunDevGrid", TextProperty::HeaderItems, TextCondition::Always, "Выбор\nНомер\nТип\nСер. номер\nСтатус",
     "Select\nDevice number\nBoard type\nSerial number\nStatus"},
    {"memConnectDev", TextProperty::Caption, TextCondition::Always, "Подключение к устройству...", "Connecting device..."},
    {"chbDefaultDev", TextProperty::Caption, TextCondition::Always, "Использовать это устройство по умолчанию",
     "Use selected device as default"},
    {"gbTdmaMode", TextProperty::Caption, TextCondition::Always, "Режим", "Mode"},
    {"btnConnect", TextProperty::Caption, TextCondition::Always, "Запуск устройства", "Run with selected device"},
    {"btnRescan", TextProperty::Caption, TextCondition::Always, "Поиск устройств", "Rescan devices"},
    {"btnExit", TextProperty::Caption, TextCondition::Always, "Выход", "Exit"},
};

// There is no row for the window itself, so applying this table leaves its title untouched. Every
// row captions a fixed label; the device's own values are not part of the table.
const WindowText kDevParam[] = {
    {"lblDevNum", TextProperty::Caption, TextCondition::Always, "Номер устройства в системе", "Device Number"},
    {"lblDevSerial", TextProperty::Caption, TextCondition::Always, "Серийный номер устройства", "Device Serial"},
    {"lblModuleVer", TextProperty::Caption, TextCondition::Always, "Версия модуля", "Module version"},
    {"lblDecoderVer", TextProperty::Caption, TextCondition::Always, "Версия мезонинного модуля", "Decoder version"},
    {"lblLCType", TextProperty::Caption, TextCondition::Always, "Тип L-конвертора", "L-converter type"},
    {"lblLCSerial", TextProperty::Caption, TextCondition::Always, "Серийный номер L-конвертора", "L-converter serial"},
    {"lblLCVer", TextProperty::Caption, TextCondition::Always, "Версия L-конвертора", "L-converter version"},
};

// The version is written out in both strings of lblVersion and again at the head of both histories
// below, so a new version means editing four places together.
const WindowText kVerInf[] = {
    {"TfmVerInf", TextProperty::Caption, TextCondition::Always, "О программе", "About"},
    {"lblVersion", TextProperty::Caption, TextCondition::Always, "Версия программы :  v1.39", "Version :  v1.39"},
    {"bApply", TextProperty::Caption, TextCondition::Always, "Закрыть", "Close"},
};

// Adjacent literals join into one string, so a line ends only where '\n' is written: "значения по
// " and "умолчанию.\n" come out as one line, and the blank closing the first piece keeps the words
// apart.
const char kHistoryRu[] =
    "v1.39:\n"
    "- Консоль работает под Linux; без платы запускается на собственном имитаторе платы.\n"
    "- Файлы конфигурации сохраняются атомарно: сбой или нехватка места при записи не портят файл.\n"
    "- Повреждённый файл конфигурации не останавливает запуск: выводится сообщение и загружаются значения по "
    "умолчанию.\n"
    "- Сообщения можно записывать в журнал (ARDYN_MESSAGE_LOG) и отвечать на них автоматически "
    "(ARDYN_UNATTENDED).\n"
    "\n"
    "v1.38:\n"
    "- Режим A-TDMA: гистограмма длин пакетов для подбора порога и длины пакета коррелятора.\n"
    "- Синхронизация аппаратных счётчиков нескольких станций.\n"
    "\n"
    "v1.37:\n"
    "- Режим iDirect Infinity.\n"
    "- Ограничение тактовой частоты на плате АРДИН-Е3 с широкополосным конвертором.\n";

// Holds the same eight entries in the same order as the Russian text. Nothing ties the two strings
// together, so an entry added to one has to be added to the other by hand.
const char kHistoryEn[] =
    "v1.39:\n"
    "- The console runs on Linux; without a board it starts on its own board simulator.\n"
    "- Configuration files are saved atomically: a crash or a full disk during a save leaves the file intact.\n"
    "- A damaged configuration file no longer stops the start: it is reported and the defaults are loaded.\n"
    "- Messages can be logged (ARDYN_MESSAGE_LOG) and answered automatically (ARDYN_UNATTENDED).\n"
    "\n"
    "v1.38:\n"
    "- A-TDMA mode: burst-length histogram to find the correlator threshold and packet length.\n"
    "- Alignment of the hardware counters of several stations.\n"
    "\n"
    "v1.37:\n"
    "- iDirect Infinity mode.\n"
    "- Clock limits of the ARDYN-E3 board with the wideband converter.\n";

} // namespace

// The count is taken from the array itself, 8 rows at present, so adding a row needs no change
// here.
WindowTextTable runUnitTexts() {
    return {kRunUnit, sizeof kRunUnit / sizeof kRunUnit[0]};
}

// The rows live in static storage; the returned struct may be copied and kept freely.
WindowTextTable devParamTexts() {
    return {kDevParam, sizeof kDevParam / sizeof kDevParam[0]};
}

// Covers the title, the version label and the button. The history is not a row of this table, so
// applyWindowTexts does not set it; a caller fetches it through changeHistory.
WindowTextTable verInfTexts() {
    return {kVerInf, sizeof kVerInf / sizeof kVerInf[0]};
}

// Any language other than 0 gives English, so the result is never null, whereas applyWindowTexts
// changes nothing for a language of 2. The pointer refers to static UTF-8 text: decode it as UTF-8
// and do not free it.
const char* changeHistory(int language) {
    return language == 0 ? kHistoryRu : kHistoryEn;
}

} // namespace ardyn::texts
