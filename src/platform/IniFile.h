#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ardyn {

// A parsed INI document. Sections and keys keep their spelling; look-ups
// ignore ASCII case, as the Windows profile functions did. Values are the raw
// bytes between "=" and the end of the line (trimmed); callers decode them.
class IniDocument {
public:
    struct Entry {
        std::string section;
        std::string key;
        std::string value;
    };

    // Parses text. Lines that are not "key=value", "[section]", blank or a
    // comment are skipped, as the Windows profile reader skips them; the
    // first such line is remembered. Returns std::nullopt only when the text
    // is longer than maxBytes or holds a NUL byte.
    static std::optional<IniDocument> parse(std::string_view text,
                                            std::size_t maxBytes = kDefaultMaxBytes);
    // Reads and parses a file; std::nullopt when it cannot be read or parsed.
    static std::optional<IniDocument> load(const std::string& path,
                                           std::size_t maxBytes = kDefaultMaxBytes);

    const std::string* find(std::string_view section, std::string_view key) const;
    const std::vector<Entry>& entries() const { return entries_; }
    // 1-based number of the first line that was skipped as malformed; 0 if none.
    int firstErrorLine() const { return firstErrorLine_; }

    static constexpr std::size_t kDefaultMaxBytes = 4 * 1024 * 1024;

private:
    std::vector<Entry> entries_;
    int firstErrorLine_ = 0;
};

// Case-insensitive ASCII comparison used for section and key names.
bool iniNameEquals(std::string_view a, std::string_view b);

} // namespace ardyn
