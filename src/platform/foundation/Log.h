// Console logging. `logDebug` joins its items with a space into one debug record; `ConsoleLogger`
// writes levelled records of a message and an optional value. Records go to standard error as
// "<subsystem> [<category>] <level>: <message>", one line each.
//
// A record's message is built as the system log stores it from the format "%s %s": the joined
// text (or the message) followed by one space and the value's text. Items are described as string
// interpolation would: texts unchanged, integers in decimal, floating-point numbers in their
// shortest round-trip form with ".0" for whole numbers, Booleans as "true"/"false", objects with a
// `description()` member through it, collections as "[1, 2]" and "[\"key\": 1]" (texts quoted inside
// them), absent optionals as "nil", and anything else that can be streamed through operator<<.
//
// Which levels are written is read once from PIVORA_LOG_LEVEL ("debug", "info", "error", "fault",
// or "none"); without it debug records are dropped and the others written. Safe from any thread.
#pragma once

#include <charconv>
#include <cmath>
#include <functional>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>

namespace pivora {

enum class LogLevel { debug = 0, info = 1, error = 2, fault = 3 };

// The shortest decimal text that reads back as the same double, with ".0" added to whole numbers
// ("60.0", "0.4", "1e+20"); "nan", "inf" and "-inf" for the values that have no digits.
std::string shortestDoubleText(double value);

struct LogRecord {
    std::string subsystem;
    std::string category;  // "default", or "trace" for call stacks
    LogLevel level;
    std::string message;
};

namespace detail {

template <class T>
concept HasDescription = requires(const T& t) {
    { t.description() } -> std::convertible_to<std::string>;
};
template <class T>
concept Streamable = requires(std::ostream& os, const T& t) { os << t; };

template <class T>
concept Sequence = requires(const T& t) {
    t.begin();
    t.end();
    typename T::value_type;
} && !std::is_convertible_v<T, std::string_view>;

template <class T>
concept PairLike = requires(const T& t) {
    t.first;
    t.second;
};

}  // namespace detail

template <class T>
std::string describeLogValue(const T& value);

namespace detail {
// Inside collections texts are quoted, as a collection's description shows them.
template <class T>
std::string describeElement(const T& value) {
    if constexpr (std::is_convertible_v<T, std::string_view>) return "\"" + std::string(std::string_view(value)) + "\"";
    else return describeLogValue(value);
}
}  // namespace detail

// The textual description of a value, as logging prints it.
template <class T>
std::string describeLogValue(const T& value) {
    using U = std::decay_t<T>;
    if constexpr (std::is_array_v<T> && std::is_same_v<std::remove_cv_t<std::remove_extent_t<T>>, char>) {
        return std::string(value);
    } else if constexpr (std::is_same_v<U, std::string>) {
        return value;
    } else if constexpr (std::is_same_v<U, std::string_view>) {
        return std::string(value);
    } else if constexpr (std::is_same_v<U, const char*> || std::is_same_v<U, char*>) {
        return value ? std::string(value) : std::string("nil");
    } else if constexpr (std::is_same_v<U, bool>) {
        return value ? "true" : "false";
    } else if constexpr (std::is_same_v<U, char>) {
        return std::string(1, value);
    } else if constexpr (std::is_integral_v<U>) {
        return std::to_string(value);
    } else if constexpr (std::is_floating_point_v<U>) {
        return shortestDoubleText(static_cast<double>(value));
    } else if constexpr (std::is_enum_v<U>) {
        return std::to_string(static_cast<std::underlying_type_t<U>>(value));
    } else if constexpr (detail::HasDescription<U>) {
        return std::string(value.description());
    } else if constexpr (requires { typename U::value_type; requires std::is_same_v<U, std::optional<typename U::value_type>>; }) {
        return value ? describeLogValue(*value) : std::string("nil");
    } else if constexpr (detail::Sequence<U> && detail::PairLike<typename U::value_type>) {
        std::string out = "[";
        bool first = true;
        for (const auto& [k, v] : value) {
            out += (first ? "" : ", ") + detail::describeElement(k) + ": " + detail::describeElement(v);
            first = false;
        }
        return out + (first ? ":]" : "]");
    } else if constexpr (detail::Sequence<U>) {
        std::string out = "[";
        bool first = true;
        for (const auto& item : value) {
            out += (first ? "" : ", ") + detail::describeElement(item);
            first = false;
        }
        return out + "]";
    } else if constexpr (std::is_pointer_v<U>) {
        if (!value) return "nil";
        std::ostringstream out;
        out << static_cast<const void*>(value);
        return out.str();
    } else if constexpr (detail::Streamable<U>) {
        std::ostringstream out;
        out << value;
        return out.str();
    } else {
        static_assert(sizeof(U) == 0, "describeLogValue: the type has no textual description");
    }
}

namespace ConsoleLogger {

bool isEnabled(LogLevel level);
// Writes one record with the message as given (no formatting), to the sink.
void write(LogLevel level, std::string_view category, const std::string& message);
// The subsystem every record carries: the application identifier once set, else "app.vesko.logger".
void setSubsystem(const std::string& identifier);
std::string subsystem();
// Overrides the levels read from the environment (tests, command-line flags).
void setMinimumLevel(std::optional<LogLevel> level);  // nullopt: nothing is written
// Replaces where records go (standard error by default); returns the previous sink. Empty restores
// standard error.
using Sink = std::function<void(const LogRecord&)>;
Sink setSink(Sink sink);

inline void emitRecord(LogLevel level, std::string_view message, const std::string& valueText) {
    if (!isEnabled(level)) return;
    write(level, "default", std::string(message) + " " + valueText);
}

inline void debug(std::string_view message) { emitRecord(LogLevel::debug, message, {}); }
template <class T>
void debug(std::string_view message, const T& value) {
    if (isEnabled(LogLevel::debug)) emitRecord(LogLevel::debug, message, describeLogValue(value));
}
inline void log(std::string_view message) { emitRecord(LogLevel::debug, message, {}); }
template <class T>
void log(std::string_view message, const T& value) {
    if (isEnabled(LogLevel::debug)) emitRecord(LogLevel::debug, message, describeLogValue(value));
}
inline void info(std::string_view message) { emitRecord(LogLevel::info, message, {}); }
template <class T>
void info(std::string_view message, const T& value) {
    if (isEnabled(LogLevel::info)) emitRecord(LogLevel::info, message, describeLogValue(value));
}
inline void error(std::string_view message) { emitRecord(LogLevel::error, message, {}); }
template <class T>
void error(std::string_view message, const T& value) {
    if (isEnabled(LogLevel::error)) emitRecord(LogLevel::error, message, describeLogValue(value));
}
inline void fault(std::string_view message) { emitRecord(LogLevel::fault, message, {}); }
template <class T>
void fault(std::string_view message, const T& value) {
    if (isEnabled(LogLevel::fault)) emitRecord(LogLevel::fault, message, describeLogValue(value));
}

// Writes the calling thread's call stack, one frame a line, innermost first, to category "trace".
void logCallStack();

}  // namespace ConsoleLogger

// Joins the items' descriptions with separator; writes one debug record of the joined text.
template <class... Items>
void logDebugSeparated(std::string_view separator, const Items&... items) {
    (void)separator;  // unused when there are no items
    std::string text;
    bool first = true;
    ((text += (first ? std::string() : std::string(separator)), text += describeLogValue(items), first = false), ...);
    if (!ConsoleLogger::isEnabled(LogLevel::debug)) return;
    ConsoleLogger::write(LogLevel::debug, "default", text + " ");
}

template <class... Items>
void logDebug(const Items&... items) {
    logDebugSeparated(" ", items...);
}

}  // namespace pivora
