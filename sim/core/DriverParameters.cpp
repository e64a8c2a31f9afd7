/*
 * Turns driver parameter text into DMA counts and one buffer size per descriptor. Both entry
 * points obtain an IniDocument, from a text or from a path, and hand it to the same routine;
 * without a document they return the struct's defaults. The counts are settled first because their
 * product fixes the length of the size list, which is then overwritten item by item.
 */
#include "DriverParameters.h"

#include "platform/IniFile.h"

#include <charconv>
#include <optional>

namespace ardyn::sim {

namespace {

// A decimal number written as the whole value (surrounding blanks allowed).
template <typename T> std::optional<T> number(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    T value{};
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The number must reach the end of the text, so "16k" is refused rather than read as 16.
    if (ec != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

DriverParameters fromDocument(const IniDocument& doc) {
    DriverParameters p;
    const auto count = [&](const char* key) -> std::optional<int> {
        const std::string* v = doc.find("Parameters", key);
        return v ? number<int>(*v) : std::nullopt;
    };
    const auto channels = count("CHCount");
    const auto perChannel = count("BuffersPerCH");
    // Each factor is checked before the product is formed, so no value of the
    // file can overflow it.
    const int c = channels.value_or(p.channels);
    const int n = perChannel.value_or(p.perChannel);
    // The counts are taken or refused as a pair: 32 channels of 16 buffers make 512, so both stay
    // at 16 and 4.
    if (c >= 1 && c <= kMaxDmaBuffers && n >= 1 && n <= kMaxDmaBuffers && c * n <= kMaxDmaBuffers) {
        p.channels = c;
        p.perChannel = n;
    }
    p.sizes.assign(static_cast<std::size_t>(p.channels * p.perChannel), 1u << 20);
    if (const std::string* list = doc.find("Parameters", "CHBufferLENs")) {
        std::string_view rest = *list;
        // An item's place in the list is its descriptor index, and a bad or empty item still uses
        // up its place: "4096,,8192" sets entries 0 and 2 and leaves entry 1 at 1 MiB. Items
        // beyond the last descriptor are ignored.
        for (std::size_t i = 0; i < p.sizes.size() && !rest.empty(); ++i) {
            const std::size_t comma = rest.find(',');
            const auto size = number<std::uint32_t>(rest.substr(0, comma));
            if (size && *size > 0 && *size <= kMaxDmaBufferBytes)
                p.sizes[i] = *size;
            rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        }
    }
    return p;
}

} // namespace

DriverParameters parseDriverParameters(std::string_view text) {
    const auto doc = IniDocument::parse(text, 64 * 1024);
    return doc ? fromDocument(*doc) : DriverParameters{};
}

DriverParameters readDriverParameters(const std::string& path) {
    const auto doc = IniDocument::load(path, 64 * 1024);
    return doc ? fromDocument(*doc) : DriverParameters{};
}

} // namespace ardyn::sim
