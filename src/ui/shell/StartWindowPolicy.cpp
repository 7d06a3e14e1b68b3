#include "ui/shell/StartWindowPolicy.h"

#include <algorithm>
#include <cmath>
#include <fstream>

#include <nlohmann/json.hpp>
#include <sys/stat.h>

#include "platform/foundation/Date.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Locations.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Uuid.h"
#include "ui/shell/ShellAnalytics.h"

namespace pivora {

namespace fs = std::filesystem;

bool StartWindowPolicy::launchAsksAboutUntitledDocument(const std::vector<std::string>& handedURLs,
                                                        size_t openDocumentCount) {
    return handedURLs.empty() && openDocumentCount == 0;
}

bool StartWindowPolicy::performFirstLaunchBookkeeping(UserDefaults& defaults, double nowUnixSeconds) {
    const double firstLaunch = defaults.doubleForKey("firstLaunch");
    // Anything but zero counts as set, a NaN included: the bookkeeping must never run twice.
    if (firstLaunch != 0 || std::isnan(firstLaunch)) return false;
    defaults.setBool("templateLibraryApplicationSupportMigrationCompleted", true);
    defaults.setDouble("firstLaunch", nowUnixSeconds);
    ShellAnalytics::track("First launch");
    defaults.setBool("filawaaeai", true);
    defaults.setBool("filawaafnein", true);
    defaults.setBool("filawaacast", true);
    return true;
}

bool StartWindowPolicy::shouldAskForEmail(const UserDefaults& defaults) {
    return defaults.boolForKey("filawaaeai") && !defaults.stringForKey("emgvn");
}

StartWindowPolicy::FirstWindow StartWindowPolicy::windowInsteadOfUntitledDocument(
    const std::vector<std::string>& arguments, UserDefaults& defaults, double nowUnixSeconds) {
    // The agent set-up launch shows its consent window and nothing else.
    if (std::find(arguments.begin(), arguments.end(), "--show-agent-setup") != arguments.end()) return FirstWindow::none;
    logDebug("lc: doc: should open untitled?");
    performFirstLaunchBookkeeping(defaults, nowUnixSeconds);
    return shouldAskForEmail(defaults) ? FirstWindow::emailAsker : FirstWindow::startWindow;
}

// ---- EmailOutbox -------------------------------------------------------------------------------

EmailOutbox::EmailOutbox(fs::path file, Sender sender) : file_(std::move(file)), sender_(std::move(sender)) {
    if (!sender_) sender_ = [](const nlohmann::json&) { throw Error(notAvailableMessage); };
}

fs::path EmailOutbox::defaultFile() { return Locations::applicationSupportDirectory() / "Outbox" / "email.json"; }

std::string EmailOutbox::trimmed(const std::string& text) {
    const auto isSpace = [](unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
    size_t begin = 0, end = text.size();
    while (begin < end && isSpace(static_cast<unsigned char>(text[begin]))) ++begin;
    while (end > begin && isSpace(static_cast<unsigned char>(text[end - 1]))) --end;
    return text.substr(begin, end - begin);
}

bool EmailOutbox::isValidAddress(const std::string& address) {
    if (address.empty() || address.size() > 254) return false;
    for (unsigned char c : address) {
        if (c <= 0x20 || c == 0x7f) return false;
    }
    const auto at = address.find('@');
    if (at == std::string::npos || at == 0 || address.find('@', at + 1) != std::string::npos) return false;
    const std::string domain = address.substr(at + 1);
    const auto dot = domain.find('.');
    return dot != std::string::npos && dot > 0 && domain.back() != '.';
}

std::vector<nlohmann::json> EmailOutbox::load() const {
    std::ifstream in(file_);
    if (!in) return {};
    try {
        const auto json = nlohmann::json::parse(in);
        if (json.is_array()) return json.get<std::vector<nlohmann::json>>();
    } catch (const std::exception& error) {
        logDebug("outbox: unreadable queue", std::string(error.what()));
    }
    return {};
}

void EmailOutbox::store(const std::vector<nlohmann::json>& items) const {
    std::error_code error;
    fs::create_directories(file_.parent_path(), error);
    fs::permissions(file_.parent_path(), fs::perms::owner_all, error);
    const fs::path temporary = file_.string() + ".tmp";
    {
        // The queue holds a personal address: only its owner may read it.
        std::ofstream out(temporary, std::ios::trunc);
        ::chmod(temporary.c_str(), S_IRUSR | S_IWUSR);
        out << nlohmann::json(items).dump();
        if (!out) throw Error("The e-mail outbox could not be written. Check that your data folder is writable.");
    }
    fs::rename(temporary, file_, error);
    if (error) throw Error("The e-mail outbox could not be written. Check that your data folder is writable.");
}

void EmailOutbox::enqueue(const std::string& address) {
    const std::string clean = trimmed(address);
    if (!isValidAddress(clean)) throw Error("That doesn't look like an e-mail address. Check it and try again.");
    auto items = load();
    items.push_back({{"id", Uuid::random().uuidString()}, {"email", clean}, {"created", Date::now().unixSeconds()}});
    store(items);
}

size_t EmailOutbox::pendingCount() const { return load().size(); }

void EmailOutbox::flush() {
    auto items = load();
    std::vector<nlohmann::json> remaining;
    std::string firstFailure;
    for (const auto& item : items) {
        try {
            sender_(item);
        } catch (const std::exception& error) {
            if (firstFailure.empty()) firstFailure = error.what();
            remaining.push_back(item);
        }
    }
    if (remaining.size() != items.size()) store(remaining);
    if (!firstFailure.empty()) throw Error(firstFailure);
}

}  // namespace pivora
