// Typed user settings kept in a JSON file under the XDG config folder, so that values survive a
// restart. `standard()` is the application's own domain; other domains (suites) live beside it.
//
// Reads come from memory. Every write saves at once: under a lock file, the current file is read
// again, this object's changes are applied to it, and the result replaces the file atomically, so
// two writers (threads or processes) never corrupt the file and neither loses the other's keys.
// Registered defaults are never saved; they answer for keys the domain does not hold.
//
// Values are JSON: numbers, strings, booleans, arrays and objects. Bytes are stored as base64
// text and dates as seconds since 2001-01-01. A failed save throws pivora::Error.
#pragma once

#include "platform/foundation/Date.h"
#include "platform/foundation/Published.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace pivora {

class UserDefaults {
public:
    // The application's domain, "defaults.json" in the config folder, loaded on first use.
    static UserDefaults& standard();
    // A named domain ("<suite>.json" in the config folder).
    explicit UserDefaults(const std::string& suiteName);
    // A domain stored in the given file.
    static std::unique_ptr<UserDefaults> atPath(const std::filesystem::path& file);
    ~UserDefaults();
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    const std::filesystem::path& filePath() const { return path_; }

    // The stored value, else the registered default, else nullopt.
    std::optional<nlohmann::json> object(const std::string& key) const;
    bool contains(const std::string& key) const;

    // Absent or unconvertible values read as false, 0, 0.0; texts "true"/"YES"/"1" read as true and
    // numeric texts as numbers.
    bool boolForKey(const std::string& key) const;
    int64_t integerForKey(const std::string& key) const;
    double doubleForKey(const std::string& key) const;
    std::optional<std::string> stringForKey(const std::string& key) const;
    std::optional<std::vector<std::string>> stringArrayForKey(const std::string& key) const;
    std::optional<std::vector<uint8_t>> dataForKey(const std::string& key) const;
    std::optional<Date> dateForKey(const std::string& key) const;

    void setBool(const std::string& key, bool value);
    void setInteger(const std::string& key, int64_t value);
    void setDouble(const std::string& key, double value);
    void setString(const std::string& key, const std::string& value);
    void setStringArray(const std::string& key, const std::vector<std::string>& value);
    void setData(const std::string& key, const std::vector<uint8_t>& value);
    void setDate(const std::string& key, const Date& value);
    // Stores any JSON value; null removes the key.
    void setObject(const std::string& key, const nlohmann::json& value);
    void removeObject(const std::string& key);

    // Defaults answered for keys the domain does not hold; kept in memory only.
    void registerDefaults(const nlohmann::json& defaults);
    // Removes every stored key of the domain (registered defaults stay).
    void removePersistentDomain();
    // Stored keys merged over the registered defaults.
    nlohmann::json dictionaryRepresentation() const;

    // Reads the file again (changes made by other processes become visible); observers of keys that
    // changed are told.
    void reload();

    // Calls observer on the writing thread after the value under key changed, with the new value
    // (nullopt when removed).
    [[nodiscard]] AnyCancellable observe(const std::string& key,
                                         std::function<void(const std::optional<nlohmann::json>&)> observer);
    // Calls observer after any key changed, with the key.
    [[nodiscard]] AnyCancellable observeAll(std::function<void(const std::string&)> observer);

private:
    explicit UserDefaults(std::filesystem::path file, int);
    void load();
    void write(const std::string& key, const nlohmann::json* value);
    void notifyChanged(const std::vector<std::string>& keys);

    std::filesystem::path path_;
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace pivora
