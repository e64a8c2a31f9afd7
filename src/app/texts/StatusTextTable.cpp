// Network delivery statuses and modes, and the stages of a counter
// synchronisation run.

#include "app/texts/CatalogueEntry.h"

namespace ardyn::texts {

// Code, Russian text, English text. Connecting (4) comes after Connected (3), so the codes give no
// order of progress.
const CatalogueEntry kNetworkStatuses[] = {
    {0, "Выключено", "Disabled"},
    {1, "Отключен", "Disconnected"},
    {2, "Запущен", "Started"},
    {3, "Подключен", "Connected"},
    {4, "Подключение", "Connecting"},
    {5, "Ошибка", "Error"},
};
// Counted from the array, so an added row needs no change here.
const std::size_t kNetworkStatusRows = sizeof kNetworkStatuses / sizeof kNetworkStatuses[0];

// Codes start at 1, so a code is not its row's index: UDP is 3 at index 2.
const CatalogueEntry kNetworkModes[] = {
    {1, "TCP сервер", "TCP server"},
    {2, "TCP клиент", "TCP client"},
    {3, "UDP", "UDP"},
};
const std::size_t kNetworkModeRows = sizeof kNetworkModes / sizeof kNetworkModes[0];

// Neighbouring codes share a text (0 to 2, 4 and 5, 6 and 7), so a text does not lead back to one
// code.
const CatalogueEntry kSyncStages[] = {
    {0, "Запуск NTP сервера", "NTP server running"},
    {1, "Запуск NTP сервера", "NTP server running"},
    {2, "Запуск NTP сервера", "NTP server running"},
    {3, "Синхронизация времени", "Time synchronization"},
    {4, "Завершение NTP сервера", "NTP server stopping"},
    {5, "Завершение NTP сервера", "NTP server stopping"},
    {6, "Синхронизация счетчиков", "Synchronizing counters"},
    {7, "Синхронизация счетчиков", "Synchronizing counters"},
    {8, "Синхронизация выполнена", "Synchronization complete"},
};
const std::size_t kSyncStageRows = sizeof kSyncStages / sizeof kSyncStages[0];

} // namespace ardyn::texts
