#pragma once

// The call trace: with ARDYN_SIM_TRACE=<file>, every library call appends one
// JSON line with the library, the operation, each argument by name, the hex
// bytes of every record passed in ("rec") or filled ("out"), and the status:
// {"lib":"quarn","fn":"setPLL","dev":0,"ch":1,"rec":"0a0001200001","ret":0}

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

namespace ardyn::sim {

class TraceLine {
public:
    // dev, when given, is recorded right after the operation's name.
    TraceLine(const char* lib, const char* fn, const std::uint8_t* dev = nullptr);
    TraceLine& arg(const char* name, std::int64_t value);
    TraceLine& arg(const char* name, double value);
    TraceLine& arg(const char* name, const char* text);
    TraceLine& hex(const char* name, const void* data, std::size_t size);
    std::string finish(std::int64_t status);

private:
    void key(const char* name);
    std::string text_;
};

class TraceWriter {
public:
    // Opens the file named by ARDYN_SIM_TRACE (nothing when unset).
    void configure();
    bool enabled() const { return enabled_; }
    void write(const std::string& line);

private:
    std::mutex mutex_;
    bool enabled_ = false;
    std::string path_;
};

std::string jsonEscape(const std::string& text);

} // namespace ardyn::sim
