// Fuzz target: the reader of the driver parameter file (INI document and the
// values the driver registry reads from it).

#include "app/NumberText.h"
#include "device/DriverRegistry.h"
#include "platform/IniFile.h"

#include <QString>

#include <cstdint>
#include <cstdlib>
#include <string_view>

// Parses the input once, tries the value readers on the entries, then puts two counts through the
// registry's buffer arithmetic. An abort marks a result outside the registry's limits; text that
// does not parse ends the run early.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ardyn;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto doc = IniDocument::parse(text, 64 * 1024);
    if (!doc)
        return 0;
    // Both readers get each value whatever its key, so they also meet text meant for other
    // parameters.
    for (const auto& e : doc->entries()) {
        (void)parseDecimalInt32(QString::fromLatin1(e.value).trimmed());
        if (const auto sizes = TDriverRegistry::parseSizeList(e.value)) {
            if (sizes->size() > static_cast<std::size_t>(TDriverRegistry::kMaxBufferSizes))
                std::abort();
        }
    }
    (void)doc->find("Parameters", "CHBufferLENs");
    // The counts as the board opening and the controller use them.
    const auto number = [&](const char* key) -> std::int32_t {
        // A missing key and a value that is not a number both give 0, so the checks below still
        // run.
        const auto* e = doc->find("Parameters", key);
        const auto n = e ? parseDecimalInt32(QString::fromStdString(*e).trimmed()) : std::nullopt;
        return n.value_or(0);
    };
    const std::int32_t channels = number("CHCount");
    const std::int32_t buffers = number("BuffersPerCH");
    // The counts go in unclamped, negative or huge; -1 is the only negative result accepted.
    const std::int64_t described = TDriverRegistry::describedBuffers(channels, buffers, TDriverRegistry::kMaxBufferSizes);
    if (described < -1 || described > TDriverRegistry::kMaxBufferSizes)
        std::abort();
    const std::int32_t checked = TDriverRegistry::buffersToCheck(buffers);
    if (checked < 0 || checked > TDriverRegistry::kMaxBufferSizes)
        std::abort();
    return 0;
}
