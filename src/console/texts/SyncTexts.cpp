// Texts of the counter synchronisation windows (TranslateSyncForm).

#include "console/texts/WindowText.h"

namespace ardyn::texts {

namespace {

constexpr auto A = TextCondition::Always;
constexpr auto C = TextProperty::Caption;

// The HeaderItems row packs the grid's column titles into one string separated by newlines. The
// leading newline leaves the first title empty, so four names make five entries; both languages
// must keep the same number of newlines or the titles shift against the columns.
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

// Indexed by stage, then by language (0 Russian, 1 English). Neighbouring stages share a text, so
// the wording stays the same while stages 0 to 2, 4 to 5 and 6 to 7 advance. Adding or removing a
// row also means changing the bound 8 in syncStageText.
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

WindowTextTable syncTexts() { return {kSync, sizeof kSync / sizeof kSync[0]}; }

QString syncStageText(int stage, int language) {
    // Both indexes are checked before the array is touched; anything outside gives an empty
    // string. Stage 4 with language 1 gives "NTP server stopping".
    if (stage < 0 || stage > 8 || language < 0 || language > 1)
        return {};
    return QString::fromUtf8(kStages[stage][language]);
}

// A list that is empty or only blanks is worded as no restriction. Unlike syncStageText, a
// language other than 1 falls back to Russian here.
QString syncAllowedServersText(const QString& servers, int language) {
    if (servers.trimmed().isEmpty())
        return language == 1 ? QStringLiteral("Any synchronising station may connect.")
                             : QStringLiteral("Подключиться может любая синхронизирующая станция.");
    return (language == 1 ? QStringLiteral("Synchronising stations allowed: ")
                          : QStringLiteral("Разрешённые синхронизирующие станции: ")) +
           servers.trimmed();
}

} // namespace ardyn::texts
