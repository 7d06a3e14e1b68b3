#include "platform/foundation/UserDefaults.h"

#include "platform/foundation/Codable.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Locations.h"
#include "platform/foundation/Log.h"

#include <QFile>
#include <QLockFile>
#include <QSaveFile>

#include <cstdlib>

namespace pivora {

using nlohmann::json;

struct UserDefaults::State {
    mutable std::mutex mutex;
    json values = json::object();
    json registered = json::object();
    std::shared_ptr<detail::SubscriberList<std::string>> changes = std::make_shared<detail::SubscriberList<std::string>>();
};

namespace {

QString qpath(const std::filesystem::path& p) { return QString::fromStdString(p.string()); }

// The stored domain; a missing file is an empty domain. A file that does not hold a JSON object (an
// interrupted copy by hand, say) is reported and read as empty rather than stopping the application.
json readDomain(const std::filesystem::path& path) {
    QFile file(qpath(path));
    if (!file.exists()) return json::object();
    if (!file.open(QIODevice::ReadOnly)) {
        ConsoleLogger::error("defaults: could not open", path.string());
        return json::object();
    }
    const QByteArray bytes = file.readAll();
    json value = json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (value.is_discarded() || !value.is_object()) {
        ConsoleLogger::error("defaults: not a settings file, read as empty:", path.string());
        return json::object();
    }
    return value;
}

std::vector<std::string> changedKeys(const json& before, const json& after) {
    std::vector<std::string> keys;
    for (auto it = before.begin(); it != before.end(); ++it)
        if (!after.contains(it.key()) || after[it.key()] != it.value()) keys.push_back(it.key());
    for (auto it = after.begin(); it != after.end(); ++it)
        if (!before.contains(it.key())) keys.push_back(it.key());
    return keys;
}

}  // namespace

UserDefaults& UserDefaults::standard() {
    static UserDefaults* defaults = new UserDefaults(Locations::userDefaultsFile("defaults"), 0);
    return *defaults;
}

UserDefaults::UserDefaults(const std::string& suiteName) : UserDefaults(Locations::userDefaultsFile(suiteName), 0) {}

UserDefaults::UserDefaults(std::filesystem::path file, int) : path_(std::move(file)), state_(std::make_unique<State>()) {
    load();
}

std::unique_ptr<UserDefaults> UserDefaults::atPath(const std::filesystem::path& file) {
    return std::unique_ptr<UserDefaults>(new UserDefaults(file, 0));
}

UserDefaults::~UserDefaults() = default;

void UserDefaults::load() {
    json values = readDomain(path_);
    std::lock_guard lock(state_->mutex);
    state_->values = std::move(values);
}

void UserDefaults::reload() {
    json fresh = readDomain(path_);
    std::vector<std::string> keys;
    {
        std::lock_guard lock(state_->mutex);
        keys = changedKeys(state_->values, fresh);
        state_->values = std::move(fresh);
    }
    notifyChanged(keys);
}

std::optional<json> UserDefaults::object(const std::string& key) const {
    std::lock_guard lock(state_->mutex);
    if (auto it = state_->values.find(key); it != state_->values.end()) return *it;
    if (auto it = state_->registered.find(key); it != state_->registered.end()) return *it;
    return std::nullopt;
}

bool UserDefaults::contains(const std::string& key) const { return object(key).has_value(); }

bool UserDefaults::boolForKey(const std::string& key) const {
    auto v = object(key);
    if (!v) return false;
    if (v->is_boolean()) return v->get<bool>();
    if (v->is_number()) return v->get<double>() != 0;
    if (v->is_string()) {
        const std::string s = v->get<std::string>();
        return s == "true" || s == "YES" || s == "yes" || s == "TRUE" || (!s.empty() && std::atoll(s.c_str()) != 0);
    }
    return false;
}

int64_t UserDefaults::integerForKey(const std::string& key) const {
    auto v = object(key);
    if (!v) return 0;
    if (v->is_boolean()) return v->get<bool>() ? 1 : 0;
    if (v->is_number_integer()) return v->get<int64_t>();
    if (v->is_number_float()) return static_cast<int64_t>(v->get<double>());
    if (v->is_string()) return std::atoll(v->get<std::string>().c_str());
    return 0;
}

double UserDefaults::doubleForKey(const std::string& key) const {
    auto v = object(key);
    if (!v) return 0;
    if (v->is_boolean()) return v->get<bool>() ? 1 : 0;
    if (v->is_number()) return v->get<double>();
    if (v->is_string()) return std::atof(v->get<std::string>().c_str());
    return 0;
}

std::optional<std::string> UserDefaults::stringForKey(const std::string& key) const {
    auto v = object(key);
    if (!v) return std::nullopt;
    if (v->is_string()) return v->get<std::string>();
    if (v->is_number_integer()) return std::to_string(v->get<int64_t>());
    if (v->is_number_float()) return describeLogValue(v->get<double>());
    return std::nullopt;
}

std::optional<std::vector<std::string>> UserDefaults::stringArrayForKey(const std::string& key) const {
    auto v = object(key);
    if (!v || !v->is_array()) return std::nullopt;
    std::vector<std::string> out;
    for (const auto& item : *v) {
        if (!item.is_string()) return std::nullopt;
        out.push_back(item.get<std::string>());
    }
    return out;
}

std::optional<std::vector<uint8_t>> UserDefaults::dataForKey(const std::string& key) const {
    auto v = object(key);
    if (!v || !v->is_string()) return std::nullopt;
    return base64Decode(v->get<std::string>());
}

std::optional<Date> UserDefaults::dateForKey(const std::string& key) const {
    auto v = object(key);
    if (!v || !v->is_number()) return std::nullopt;
    return Date{v->get<double>()};
}

void UserDefaults::setBool(const std::string& key, bool value) { setObject(key, json(value)); }
void UserDefaults::setInteger(const std::string& key, int64_t value) { setObject(key, json(value)); }
void UserDefaults::setDouble(const std::string& key, double value) { setObject(key, json(value)); }
void UserDefaults::setString(const std::string& key, const std::string& value) { setObject(key, json(value)); }
void UserDefaults::setStringArray(const std::string& key, const std::vector<std::string>& value) {
    setObject(key, json(value));
}
void UserDefaults::setData(const std::string& key, const std::vector<uint8_t>& value) {
    setObject(key, json(base64Encode(value)));
}
void UserDefaults::setDate(const std::string& key, const Date& value) {
    setObject(key, json(value.timeIntervalSinceReferenceDate));
}

void UserDefaults::setObject(const std::string& key, const json& value) {
    if (value.is_null()) write(key, nullptr);
    else write(key, &value);
}

void UserDefaults::removeObject(const std::string& key) { write(key, nullptr); }

void UserDefaults::registerDefaults(const json& defaults) {
    if (!defaults.is_object()) throw Error("Registered defaults must be a dictionary of keys and values.");
    std::lock_guard lock(state_->mutex);
    for (auto it = defaults.begin(); it != defaults.end(); ++it) state_->registered[it.key()] = it.value();
}

json UserDefaults::dictionaryRepresentation() const {
    std::lock_guard lock(state_->mutex);
    json out = state_->registered;
    for (auto it = state_->values.begin(); it != state_->values.end(); ++it) out[it.key()] = it.value();
    return out;
}

void UserDefaults::removePersistentDomain() { write({}, nullptr); }

// Saves one change: under the lock file, re-read what is on disk (another process may have written
// since we loaded), apply the change, and replace the file atomically. The in-memory domain becomes
// what was saved, so values other writers stored are kept and seen.
void UserDefaults::write(const std::string& key, const json* value) {
    const bool wholeDomain = key.empty() && !value;
    std::vector<std::string> keys;
    {
        std::lock_guard lock(state_->mutex);
        std::error_code ec;
        std::filesystem::create_directories(path_.parent_path(), ec);
        QLockFile fileLock(qpath(path_) + ".lock");
        fileLock.setStaleLockTime(10000);
        if (!fileLock.tryLock(10000))
            throw Error("The settings file " + path_.string() +
                        " is locked by another program. Quit other copies of the application and try again.");

        json disk = wholeDomain ? json::object() : readDomain(path_);
        if (!wholeDomain) {
            if (value) disk[key] = *value;
            else disk.erase(key);
        }

        QSaveFile out(qpath(path_));
        const std::string text = disk.dump(2);
        if (!out.open(QIODevice::WriteOnly) ||
            out.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size()) ||
            !out.commit())
            throw Error("The settings could not be saved to " + path_.string() + " (" +
                        out.errorString().toStdString() + "). Check that the folder is writable.");

        keys = changedKeys(state_->values, disk);
        state_->values = std::move(disk);
    }
    notifyChanged(keys);
}

void UserDefaults::notifyChanged(const std::vector<std::string>& keys) {
    for (const auto& key : keys) state_->changes->send(key);
}

AnyCancellable UserDefaults::observe(const std::string& key,
                                     std::function<void(const std::optional<json>&)> observer) {
    return state_->changes->add([this, key, observer = std::move(observer)](const std::string& changed) {
        if (changed == key) observer(object(key));
    });
}

AnyCancellable UserDefaults::observeAll(std::function<void(const std::string&)> observer) {
    return state_->changes->add(std::move(observer));
}

}  // namespace pivora
