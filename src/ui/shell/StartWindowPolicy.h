// What Pivora shows when nothing else asks for a window, and the bookkeeping of a machine's first
// launch. The application never opens an empty untitled document by itself: when the launch brought
// no file or URL, or the application is reopened without a window, it shows the start window, or,
// for a new user whose e-mail address is still missing, the e-mail request. `EmailOutbox` keeps what
// the e-mail request has to send until a sender takes it; on this system there is none, so a flush
// reports that honestly and the address stays queued on disk (owner-readable only).
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace pivora {

class UserDefaults;

struct StartWindowPolicy {
    enum class FirstWindow { none, emailAsker, startWindow };

    // Whether a launch asks about an untitled document at all: only when it was handed no file or
    // URL and no document is open.
    static bool launchAsksAboutUntitledDocument(const std::vector<std::string>& handedURLs, size_t openDocumentCount);
    // The window shown instead of an untitled document (runs the first-launch bookkeeping first).
    static FirstWindow windowInsteadOfUntitledDocument(const std::vector<std::string>& arguments,
                                                       UserDefaults& defaults, double nowUnixSeconds);
    // Only the first call on a machine does anything; true when it ran.
    static bool performFirstLaunchBookkeeping(UserDefaults& defaults, double nowUnixSeconds);
    // A new user (first-launch marker set) who has not given an address yet.
    static bool shouldAskForEmail(const UserDefaults& defaults);
};

class EmailOutbox {
public:
    // Sends one queued item; throws pivora::Error with a whole sentence when it cannot.
    using Sender = std::function<void(const nlohmann::json& item)>;
    static constexpr const char* notAvailableMessage =
        "Sending is not available on this system. Your address stays queued on this computer.";

    explicit EmailOutbox(std::filesystem::path file, Sender sender = {});
    // The outbox file in the application's data folder.
    static std::filesystem::path defaultFile();

    // Trimmed address with one "@", a dotted domain and no spaces or control characters.
    static bool isValidAddress(const std::string& address);
    static std::string trimmed(const std::string& text);

    // Queues the address; throws Error when it is not a valid address or cannot be stored.
    void enqueue(const std::string& address);
    size_t pendingCount() const;
    // Sends every queued item in order and drops each one that was sent; throws Error with the
    // first failure's sentence when anything stays queued.
    void flush();

private:
    std::vector<nlohmann::json> load() const;
    void store(const std::vector<nlohmann::json>& items) const;

    std::filesystem::path file_;
    Sender sender_;
};

}  // namespace pivora
