// Fuzz target: the reader of the driver parameter file (INI document and the
// values the driver registry reads from it).

#include "app/NumberText.h"
#include "device/DriverRegistry.h"
#include "platform/IniFile.h"

#include <QString>

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ardyn;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto doc = IniDocument::parse(text, 64 * 1024);
    if (!doc)
        return 0;
    for (const auto& e : doc->entries()) {
        (void)parseDecimalInt32(QString::fromLatin1(e.value).trimmed());
        if (const auto sizes = TDriverRegistry::parseSizeList(e.value)) {
            if (sizes->size() > static_cast<std::size_t>(TDriverRegistry::kMaxBufferSizes))
                std::abort();
        }
    }
    (void)doc->find("Parameters", "CHBufferLENs");
    return 0;
}
