// Texts of the library error codes, as the library error report shows them.

#include "app/texts/CatalogueEntry.h"

namespace ardyn::texts {

// TStringsClass::getLibErrorStr scans these rows for an exact code and takes the first match, so
// the order does not change the result, but a second row with the same code would never be shown.
// Ascending order, from -180 to -101, makes duplicates easy to spot. A code without a row, such as
// -140, gives an empty text. Different codes may share a text: -121 and -120 both read "Internal
// error", so the text alone does not identify the code. Strings must stay UTF-8, since they are
// decoded with QString::fromUtf8.
const CatalogueEntry kLibraryErrors[] = {
    {-180, "Прочие ошибки устройства",
     "Other device error"},
    {-165, "Ошибка считывания серийного номера",
     "Serial number read error"},
    {-163, "Тип мезонинного модуля не поддерживается или неправильно определен",
     "Mezzanine type is undefined or unsupported"},
    {-161, "Ошибка загрузки ПЛИС (fpgaLoad() вернула не 0)",
     "FPGA load error"},
    {-152, "Исключение при выполнении _devoutp/_devinp",
     "_devoutp/_devinp exception"},
    {-151, "Ошибка при выполнении _devoutp/_devinp",
     "_devoutp/_devinp error"},
    {-144, "Необработанное исключение при вызове функции библиотеки ardynx.dll",
     "Unhandled libardyn exception"},
    {-143, "Необработанная ошибка библиотеки ardynx.dll",
     "Unhandled libardyn error"},
    {-142, "Некоторые функции библиотеки АРДИН не были загружены",
     "Some functions of libardyn is not loaded"},
    {-141, "Для данного типа устройства и среды запуска библиотека АРДИН не определена",
     "For this device type libardyn not defined"},
    {-133, "Устройство данного типа не поддерживается",
     "This device type is not supported"},
    {-132, "Не найдено поддерживаемых устройств АРДИН",
     "Supported devices not found"},
    {-131, "Устройство уже подключено, попытка подключения к занятому устройству",
     "Device already connected"},
    {-122, "Нет захвата PLL декодера (PLl не сбросилась)",
     "PLL DEC no locked or not resetted"},
    {-121, "Внутренняя ошибка",
     "Internal error"},
    {-120, "Внутренняя ошибка",
     "Internal error"},
    {-117, "Не удалось открыть файл",
     "Open file error"},
    {-114, "Плис декодера не загружена, сначала нужно выполнить loadDecFpga()",
     "FPGA DEC not loaded"},
    {-113, "Неправильные параметры, или параметры вне диапазона допустимых значений",
     "Invalid parameters, or parameters out of range"},
    {-112, "На данной аппаратной конфигурации режим не поддерживается или еще не реализован",
     "Unsupported mode"},
    {-101, "Объекты, необходимые для работы не созданы, не проведена инициализация",
     "Objects required for work have not been created, initialization has not been performed"},
};

// The count is taken here because the header declares the array without a bound, and sizeof needs
// the complete type.
const std::size_t kLibraryErrorRows = sizeof kLibraryErrors / sizeof kLibraryErrors[0];

} // namespace ardyn::texts
