/*
 * Builds one JSON line per call and appends it to the trace file. The TraceLine constructor opens
 * the object, the arg and hex calls add members in call order, and finish adds the status and
 * closes it; TraceWriter::write then appends the text under a mutex. configure must run first, as
 * writing is off until it has found a path.
 */
#include "Trace.h"

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace ardyn::sim {

std::string jsonEscape(const std::string& text) {
    std::string out;
    for (const unsigned char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out;
}

TraceLine::TraceLine(const char* lib, const char* fn, const std::uint8_t* dev) {
    // The brace stays open until finish, and lib and fn are inserted unescaped, so they must be
    // plain names.
    text_ = "{\"lib\":\"" + std::string(lib) + "\",\"fn\":\"" + fn + "\"";
    if (dev)
        arg("dev", static_cast<std::int64_t>(*dev));
}

void TraceLine::key(const char* name) {
    text_ += ",\"";
    text_ += name;
    text_ += "\":";
}

TraceLine& TraceLine::arg(const char* name, std::int64_t value) {
    key(name);
    text_ += std::to_string(value);
    return *this;
}

TraceLine& TraceLine::arg(const char* name, double value) {
    key(name);
    // JSON has no notation for infinity or NaN.
    if (!std::isfinite(value)) {
        text_ += "null";
        return *this;
    }
    char buf[64];
    // Seventeen significant digits let a double be read back exactly.
    std::snprintf(buf, sizeof buf, "%.17g", value);
    text_ += buf;
    return *this;
}

TraceLine& TraceLine::arg(const char* name, const char* text) {
    key(name);
    text_ += text ? "\"" + jsonEscape(text) + "\"" : "null";
    return *this;
}

TraceLine& TraceLine::hex(const char* name, const void* data, std::size_t size) {
    key(name);
    if (!data) {
        text_ += "null";
        return *this;
    }
    static const char digits[] = "0123456789abcdef";
    text_ += '"';
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) {
        text_ += digits[bytes[i] >> 4];
        text_ += digits[bytes[i] & 15];
    }
    text_ += '"';
    return *this;
}

// Call it once, as the last step, since it closes the object in text_ itself.
std::string TraceLine::finish(std::int64_t status) {
    key("ret");
    text_ += std::to_string(status);
    text_ += "}\n";
    return text_;
}

void TraceWriter::configure() {
    std::lock_guard lock(mutex_);
    const char* path = std::getenv("ARDYN_SIM_TRACE");
    path_ = path ? path : "";
    // An empty variable turns tracing off just as an unset one does.
    enabled_ = !path_.empty();
}

void TraceWriter::write(const std::string& line) {
    std::lock_guard lock(mutex_);
    if (!enabled_)
        return;
    // Opened for each line so that a test may move or truncate the file between calls.
    const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    // The line goes out in one append; a failed write is ignored so that tracing does not change a
    // call's result.
    [[maybe_unused]] const ssize_t n = ::write(fd, line.data(), line.size());
    ::close(fd);
}

} // namespace ardyn::sim
