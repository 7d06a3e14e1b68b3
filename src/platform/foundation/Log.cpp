#include "platform/foundation/Log.h"

#include <execinfo.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace pivora {

std::string shortestDoubleText(double value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, ec == std::errc() ? end : buffer);
    // Whole numbers keep a fractional part ("2.0") so that they read as floating-point values.
    if (text.find_first_of(".e") == std::string::npos) text += ".0";
    return text;
}

namespace ConsoleLogger {

namespace {

constexpr int kNone = 100;

struct LoggerState {
    std::mutex mutex;
    std::string subsystem = "app.vesko.logger";
    Sink sink;
    std::atomic<int> minimum{static_cast<int>(LogLevel::info)};

    LoggerState() {
        if (const char* env = std::getenv("PIVORA_LOG_LEVEL")) {
            const std::string v = env;
            if (v == "debug") minimum = static_cast<int>(LogLevel::debug);
            else if (v == "info") minimum = static_cast<int>(LogLevel::info);
            else if (v == "error") minimum = static_cast<int>(LogLevel::error);
            else if (v == "fault") minimum = static_cast<int>(LogLevel::fault);
            else if (v == "none") minimum = kNone;
        }
    }
};

LoggerState& state() {
    static LoggerState s;
    return s;
}

const char* levelName(LogLevel level) {
    switch (level) {
    case LogLevel::debug: return "debug";
    case LogLevel::info: return "info";
    case LogLevel::error: return "error";
    case LogLevel::fault: return "fault";
    }
    return "debug";
}

}  // namespace

bool isEnabled(LogLevel level) { return static_cast<int>(level) >= state().minimum.load(); }

void write(LogLevel level, std::string_view category, const std::string& message) {
    auto& s = state();
    LogRecord record;
    Sink sink;
    {
        std::lock_guard lock(s.mutex);
        record = LogRecord{s.subsystem, std::string(category), level, message};
        sink = s.sink;
    }
    if (sink) {
        sink(record);
        return;
    }
    const std::string line =
        record.subsystem + " [" + record.category + "] " + levelName(level) + ": " + record.message + "\n";
    // One write per record keeps lines from different threads whole.
    std::lock_guard lock(s.mutex);
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

void setSubsystem(const std::string& identifier) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.subsystem = identifier.empty() ? std::string("app.vesko.logger") : identifier;
}

std::string subsystem() {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    return s.subsystem;
}

void setMinimumLevel(std::optional<LogLevel> level) {
    state().minimum = level ? static_cast<int>(*level) : kNone;
}

Sink setSink(Sink sink) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    Sink previous = std::move(s.sink);
    s.sink = std::move(sink);
    return previous;
}

void logCallStack() {
    if (!isEnabled(LogLevel::debug)) return;
    void* frames[128];
    const int count = backtrace(frames, 128);
    char** symbols = backtrace_symbols(frames, count);
    std::string text;
    for (int i = 0; i < count; ++i) {
        if (i) text += '\n';
        text += symbols ? symbols[i] : "?";
    }
    std::free(symbols);
    write(LogLevel::debug, "trace", text);
}

}  // namespace ConsoleLogger

}  // namespace pivora
