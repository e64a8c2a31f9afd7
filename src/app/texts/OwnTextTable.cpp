// The console's own texts beyond the numbered messages: what this console
// says about its files, its launch and its status reads. %1, %2 are filled
// in by the caller.

#include "app/texts/CatalogueEntry.h"

#include "app/StringsClass.h"

namespace ardyn::texts {

// Takes a row's number from the enumerator's name, so rows keep their meaning when enumerators are
// added or moved, and a misspelt name does not compile. The cast is needed because a scoped enum
// does not convert to int by itself: DamagedFileKept becomes 0, LaunchConfigMissing 1. The macro
// serves this table only and is undefined right after it.
#define ARDYN_OWN(id) static_cast<int>(TOwnText::id)

// TStringsClass::ownText finds a row by its number and not by its position, so rows may stand in
// any order; the first of two rows with one number wins. The compiler does not check that an
// enumerator has a row: ownText returns an empty text for one without. Both languages of a row
// need the same placeholders with the same meaning, because the caller fills in whichever text it
// receives: DurationHoursMinutes has hours as %1 and minutes as %2 in both. Keep the strings
// UTF-8, as pick decodes them that way.
const CatalogueEntry kOwnTexts[] = {
    {ARDYN_OWN(DamagedFileKept),
     "Файл %1 не удалось прочитать. Он сохранён как %2, на его месте записан новый файл.",
     "The file %1 could not be read. It was kept as %2 and a new file was written in its place."},
    {ARDYN_OWN(LaunchConfigMissing),
     "Файл конфигурации, указанный при запуске, не найден: %1. Загружены значения по умолчанию.",
     "The configuration file named at launch was not found: %1. The defaults are loaded."},
    {ARDYN_OWN(NoBoardWithSerial),
     "Устройство с серийным номером %1 не найдено.",
     "No board with serial number %1 was found."},
    {ARDYN_OWN(NoBoardOfTypeAndIndex),
     "Устройство %1 с номером %2 не найдено.",
     "No board %1 with index %2 was found."},
    {ARDYN_OWN(StatusReadFails),
     "Ошибка %1",
     "Error %1"},
    {ARDYN_OWN(HelpMissing),
     "Файл справки не найден: %1",
     "The help file is missing: %1"},
    {ARDYN_OWN(HelpNotOpened),
     "Не удалось открыть файл справки %1: %2",
     "The help file %1 could not be opened: %2"},
    {ARDYN_OWN(ValueAboveFieldRange),
     "Значение не сохранено.",
     "The value is not stored."},
    {ARDYN_OWN(DiskTooFullToStart),
     "На диске свободно только %1 МБ: запись в файл не начата.",
     "Only %1 MB are free on the disk: the file recording was not started."},
    {ARDYN_OWN(DiskFullStopped),
     "Диск почти заполнен (свободно %1 МБ): запись остановлена. Файл содержит все записанные буферы.",
     "The disk is almost full (%1 MB free): the recording was stopped. The file holds every buffer recorded."},
    {ARDYN_OWN(DelayedWriteNoMemory),
     "Не удалось выделить %1 МБ памяти для отложенной записи: запись не начата.",
     "%1 MB of memory could not be had for the delayed write: the recording was not started."},
    {ARDYN_OWN(RecordFileFailed),
     "Запись в файл %1 прервана: %2. Файл содержит все буферы, записанные до этого.",
     "Writing to %1 failed: %2. The recording was stopped; the file holds every buffer written before."},
    {ARDYN_OWN(LostBuffers),
     "потеряно %1",
     "%1 lost"},
    {ARDYN_OWN(DiskTimeLeft),
     "Места на диске хватит примерно на %1",
     "Room on the disk for about %1 at this rate"},
    {ARDYN_OWN(SavingDelayedWrite),
     "Сохранение отложенной записи в %1",
     "Saving the delayed write to %1"},
    {ARDYN_OWN(NotAnInteger),
     "«%1» — недопустимое целое значение.",
     "'%1' is not a valid integer value."},
    {ARDYN_OWN(IDirRowsLeftOut),
     "Таблица iDirect: %1 строк не поместились в список канала %2 (не более 22 уникальных слов по 8 скоростей)",
     "iDirect table: %1 rows did not fit the list of channel %2 (at most 22 unique words of 8 code rates)"},
    {ARDYN_OWN(PacketLengthNotCalculated),
     "Длина пакета не рассчитана (ошибка библиотеки %1); прежнее значение сохранено.",
     "The packet length was not calculated (library status %1); the previous value is kept."},
    {ARDYN_OWN(NotAFloat),
     "«%1» — недопустимое вещественное значение.",
     "'%1' is not a valid floating point value."},
    {ARDYN_OWN(PictureNotWritten),
     "Не удалось записать рисунок %1.",
     "The picture %1 could not be written."},
    {ARDYN_OWN(PictureSaved),
     "Рисунок сохранён: %1",
     "Picture saved: %1"},
    {ARDYN_OWN(DelayedWriteNoRoom),
     "Для отложенной записи нужно %1 МБ, а на диске свободно только %2 МБ: запись не начата.",
     "The delayed write needs %1 MB but only %2 MB are free on the disk: the recording was not started."},
    {ARDYN_OWN(NoChannelChecked),
     "Не отмечен ни один канал для записи: отметьте записываемые каналы в списке каналов.",
     "No channel is checked for recording: check the channels to record in the channel list."},
    {ARDYN_OWN(RecordingFilesExist),
     "Эти файлы записи уже существуют:\n%1\nЗаменить их?",
     "These recording files exist already:\n%1\nReplace them?"},
    {ARDYN_OWN(ExitWhileRecording),
     "Идёт запись. Остановить её и выйти?",
     "A recording is running. Stop it and exit?"},
    {ARDYN_OWN(DurationMinutes),
     "%1 мин",
     "%1 min"},
    {ARDYN_OWN(DurationHoursMinutes),
     "%1 ч %2 мин",
     "%1 h %2 min"},
};

#undef ARDYN_OWN

// Follows the table by itself when rows are added or removed. It has to be computed beside the
// array, since other files see only a declaration without a bound. Both are constant-initialised,
// so a lookup made while other static objects are being constructed already finds the rows and
// their count.
const std::size_t kOwnTextRows = sizeof kOwnTexts / sizeof kOwnTexts[0];

} // namespace ardyn::texts
