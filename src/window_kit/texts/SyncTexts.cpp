// Texts of the counter synchronisation windows (TranslateSyncForm) and the
// options window (TranslateOptionsForm).

#include "window_kit/texts/WindowText.h"

namespace ardyn::texts {

namespace {

// The rows of both tables below are unconditional, so the conditions passed to applyWindowTexts
// have no effect on them.
constexpr auto A = TextCondition::Always;
constexpr auto C = TextProperty::Caption;

// Serves both the synchronisation window and its progress window, told apart by their full object
// names; the title row that does not fit is skipped. The grid's header string begins with '\n' so
// that column 0 gets an empty caption and "IP address" falls on column 1; without it every caption
// would move one column to the left.
const WindowText kSync[] = {
    {"TfmSyncHWCounters", C, A, "Синхронизация", "Synchronization"},
    {"tsServer", C, A, "Сервер", "Server"},
    {"tsClient", C, A, "Клиент", "Client"},
    {"btnConnect", C, A, "Подключить", "Connect"},
    {"AdvStringGrid1", TextProperty::HeaderItems, A, "\nIP адрес\nПорт\nСтатус сети\nВремя синхронизации",
     "\nIP address\nPort\nNetwork status\nSyncronization time"},
    {"btnSyncAll", C, A, "Синхронизировать все", "Syncronize all"},
    {"btnConnectAll", C, A, "Подключить все", "Connect all"},
    {"btnDisconnectAll", C, A, "Отключить все", "Disconnect all"},
    {"gbSyncCounter", C, A, "Счетчик синхронизации", "Sync counter"},
    {"chbSyncCounter", C, A, "Включен", "Enabled"},
    {"gbSyncClient", C, A, "Сетевые параметры", "Network parameters"},
    {"chbClientEnable", C, A, "Включен", "Enabled"},
    {"lblClientPort", C, A, "Порт", "Port"},
    {"lblClientNWStatus", C, A, "Статус", "Status"},
    {"TfmSyncHWCountersProgress", C, A, "Синхронизация", "Synchronization"},
};

// Shorthands needed by kOptions only; kSync above has captions and a single header row.
constexpr auto H = TextProperty::Hint;
constexpr auto I = TextProperty::Items;

// The order of the cbDemMode items carries meaning: the index survives a language change, so 0, 1
// and 2 must stand for L-converter, IF-140 and IF-70 in both strings. edBindAddress and
// edAllowedHosts have Hint rows only, which leaves what the operator typed into them alone. The
// edAllowedHosts hint says that an empty field admits any receiver, and allowedReceiversText words
// the empty case the same way, so the two should change together.
const WindowText kOptions[] = {
    {"TfmOptions", C, A, "Настройки", "Options"},
    {"tbFace", C, A, "Вид", "Appearance"},
    {"lblColorBox1", C, A, "Фон графиков сигнала", "Background color"},
    {"lblColorBox2", C, A, "Цвет отображения сигнала", "Signal color"},
    {"lblLang", C, A, "Язык интерфейса", "Language"},
    {"tbDem", C, A, "Демодулятор", "Demodulator"},
    {"lblMaxARU2", C, A, "Ограничение макс. усиления АРУ2", "Max. amplification restriction of AGC2"},
    {"lblDemMode", C, A, "Режим работы", "Operating conditions"},
    {"cbDemMode", I, A, "L-конвертер\nПЧ-140\nПЧ-70", "L-converter\nIF-140\nIF-70"},
    {"tbHW", C, A, "Плата", "Board"},
    {"lblDemTemp", C, A, "Температура ПЛИС DEM", "EPLD \"DEM\" temperature"},
    {"lblDecTemp", C, A, "Температура ПЛИС DEC", "EPLD \"DEC\" temperature"},
    {"tbOther", C, A, "Разное", "Other"},
    {"lblSNRKind", C, A, "Способ отображения ОСШ", "SNR appearance"},
    {"chbDefaultDev", C, A, "Запуск с устройством по-умолчанию", "Run with default device"},
    {"chbShowClkWarnings", C, A, "Показывать предупреждения об ограничнии тактовой", "Show clock limitation warnings"},
    {"gbNetwork", C, A, "Сеть", "Network"},
    {"rbServer", C, A, "Сервер", "Server"},
    {"rbClient", C, A, "Клиент", "Client"},
    {"lblBasePort", C, A, "Базовый порт", "Base port"},
    {"lblConnectionTimeout", C, A, "Таймаут подключения, с", "Connection timeout, s"},
    {"lblBindAddress", C, A, "Адрес сервера", "Server address"},
    {"lblAllowedHosts", C, A, "Разрешённые получатели", "Allowed receivers"},
    {"gbFleet", C, A, "Группа станций (NATS)", "Fleet (NATS)"},
    {"lblFleetServers", C, A, "Серверы", "Servers"},
    {"lblFleetStation", C, A, "Имя станции", "Station name"},
    {"lblFleetCredentials", C, A, "Файл учётных данных", "Credentials file"},
    {"lblFleetNKey", C, A, "Открытый ключ NKey", "NKey public key"},
    {"edBindAddress", H, A, "Адрес, на котором сервер ждёт получателей (0.0.0.0: все адреса станции)",
     "The address the server waits for receivers on (0.0.0.0: every address of the station)"},
    {"edAllowedHosts", H, A, "Адреса получателей через пробел или запятую; пусто: любой",
     "Receivers' addresses separated by blanks or commas; empty: any"},
    {"tbRegs", C, A, "Регистры", "Registers"},
    {"gbWriteReg", C, A, "Запись в регистр", "Write to register"},
    {"lblWriteAdr", C, A, "Адрес(HEX)", "Address(HEX)"},
    {"lblWriteVal", C, A, "Значение(HEX)", "Value(HEX)"},
    {"bWriteReg", C, A, "Запись", "Write"},
    {"gbReadReg", C, A, "Чтение из регистра", "Read from register"},
    {"lblReadAdr", C, A, "Адрес(HEX)", "Address(HEX)"},
    {"cbTimerReg", C, A, "Таймер", "Timer"},
    {"gbDwDt", C, A, "Время запаздывания сигналов", "Signal delay"},
    {"lblDwDtChNum", C, A, "Канал", "Channel"},
    {"lblDwDtUnit", C, A, "мс", "ms"},
    {"btnSetDwDt", C, A, "Установить", "Set"},
    {"btnSetDwDtAll", C, A, "Установить  для всех каналов", "Set for all channels"},
    {"tbPath", C, A, "Пути", "Paths"},
    {"lblPath", C, A, "Путь к программе просмотра сигнала :", "Signal viewing application path"},
    {"lblPath2", C, A, "Путь к программе просмотра битового потока :", "Bit stream viewing application path"},
    {"BitBtn2", C, A, "Применить", "Apply"},
    {"BitBtn3", C, A, "Отмена", "Cancel"},
    {"BitBtn2", H, A, "Применить настройки и закрыть окно", "Apply the settings and close the window"},
};

// Indexed as [stage][language], with Russian in column 0 and English in column 1. Neighbouring
// stages may share a text (0 to 2, 4 and 5, 6 and 7), so the shown line can stay the same while
// the stage number advances. The repeated rows must stay, or later stages would pick the wrong
// text.
const char* const kStages[][2] = {
    {"Запуск NTP сервера", "NTP server running"},
    {"Запуск NTP сервера", "NTP server running"},
    {"Запуск NTP сервера", "NTP server running"},
    {"Синхронизация времени", "Time synchronization"},
    {"Завершение NTP сервера", "NTP server stopping"},
    {"Завершение NTP сервера", "NTP server stopping"},
    {"Синхронизация счетчиков", "Synchronizing counters"},
    {"Синхронизация счетчиков", "Synchronizing counters"},
    {"Синхронизация выполнена", "Synchronization complete"},
};

} // namespace

// The count follows the array, so rows can be added to kOptions without touching this line.
WindowTextTable optionsTexts() { return {kOptions, sizeof kOptions / sizeof kOptions[0]}; }

WindowTextTable syncTexts() { return {kSync, sizeof kSync / sizeof kSync[0]}; }

// Unlike the other text functions here, an unknown language gives an empty string rather than
// falling back to Russian.
QString syncStageText(int stage, int language) {
    // These bounds mirror the 9 by 2 shape of kStages and keep the index below inside it. A tenth
    // stage needs both a new row and a higher limit here; with the row alone, stage 9 would still
    // come out empty.
    if (stage < 0 || stage > 8 || language < 0 || language > 1)
        return {};
    // Stage 3 with language 1 gives "Time synchronization", stage 8 with language 0 gives
    // "Синхронизация выполнена".
    return QString::fromUtf8(kStages[stage][language]);
}

// The detail is appended exactly as given, so the caller must supply it in the right language; an
// empty one leaves just the prefix. Any language other than 1 gives Russian, the opposite of
// windowText, where any value other than 0 gives English.
QString syncFailureText(const QString& what, int language) {
    // The parentheses are needed: + binds tighter than ?:, so without them the detail would be
    // added to the Russian prefix only.
    return (language == 1 ? QStringLiteral("Failed: ") : QStringLiteral("Не выполнено: ")) + what;
}

QString syncFinishedWithErrorsText(int language) {
    return language == 1 ? QStringLiteral("Synchronization finished with errors")
                         : QStringLiteral("Синхронизация завершена с ошибками");
}

// Only words the setting for display and decides nothing about who may connect. The list is not
// parsed, so its separators appear as they were typed.
QString allowedReceiversText(const QString& hosts, int language) {
    // A list of blanks alone counts as empty, so the operator reads the "any" sentence instead of
    // a prefix with nothing after it.
    if (hosts.trimmed().isEmpty())
        return language == 1 ? QStringLiteral("Any receiving host may connect to the server.")
                             : QStringLiteral("К серверу может подключиться любой получатель.");
    // Outer blanks go, inner ones stay: " hostA, hostB " becomes "Receiving hosts allowed: hostA,
    // hostB".
    return (language == 1 ? QStringLiteral("Receiving hosts allowed: ") : QStringLiteral("Разрешённые получатели: ")) +
           hosts.trimmed();
}

// Follows the same pattern as allowedReceiversText, but for the stations that may synchronise this
// one, including the fallback to Russian for any language other than 1.
QString syncAllowedServersText(const QString& servers, int language) {
    if (servers.trimmed().isEmpty())
        return language == 1 ? QStringLiteral("Any synchronising station may connect.")
                             : QStringLiteral("Подключиться может любая синхронизирующая станция.");
    // Here too the parentheses make the station list follow the prefix in both languages.
    return (language == 1 ? QStringLiteral("Synchronising stations allowed: ")
                          : QStringLiteral("Разрешённые синхронизирующие станции: ")) +
           servers.trimmed();
}

} // namespace ardyn::texts
