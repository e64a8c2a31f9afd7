#include "platform/IniFile.h"

#include <ini.h>

#include <cctype>
#include <fstream>
#include <iterator>
#include <mutex>

namespace ardyn {

namespace {

// libinih reads its options from process-wide variables. Set them once: lines
// of any length on the heap (a driver parameter line lists up to 256 sizes),
// no inline comments (legacy values may contain ';'), no continuation lines.
void configureReader() {
    static std::once_flag once;
    std::call_once(once, [] {
        ini_use_stack = false;
        ini_allow_realloc = true;
        ini_initial_alloc = 512;
        ini_max_line = 1 << 20;
        ini_allow_inline_comments = false;
        ini_allow_multiline = false;
        ini_allow_bom = true;
        ini_stop_on_first_error = false;
    });
}

int collect(void* user, const char* section, const char* name, const char* value) {
    auto* entries = static_cast<std::vector<IniDocument::Entry>*>(user);
    entries->push_back({section ? section : "", name ? name : "", value ? value : ""});
    return 1;
}

} // namespace

bool iniNameEquals(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

std::optional<IniDocument> IniDocument::parse(std::string_view text, std::size_t maxBytes) {
    if (text.size() > maxBytes)
        return std::nullopt;
    configureReader();
    // The reader stops at the first NUL; a text with an embedded NUL is not
    // an INI document.
    if (text.find('\0') != std::string_view::npos)
        return std::nullopt;
    const std::string owned(text);
    IniDocument doc;
    const int rc = ini_parse_string(owned.c_str(), &collect, &doc.entries_);
    if (rc < 0)
        return std::nullopt; // out of memory inside the reader
    doc.firstErrorLine_ = rc;
    return doc;
}

std::optional<IniDocument> IniDocument::load(const std::string& path, std::size_t maxBytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string text;
    char chunk[65536];
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
        text.append(chunk, static_cast<std::size_t>(in.gcount()));
        if (text.size() > maxBytes)
            return std::nullopt;
    }
    return parse(text, maxBytes);
}

const std::string* IniDocument::find(std::string_view section, std::string_view key) const {
    // The last occurrence wins, as with repeated keys in a profile file.
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
        if (iniNameEquals(it->section, section) && iniNameEquals(it->key, key))
            return &it->value;
    }
    return nullptr;
}

} // namespace ardyn
