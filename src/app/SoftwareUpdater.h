// Software updates. Pivora on this system is updated by the system's package manager, so the updater
// that ships answers every check with "not available on this system"; the launch sequence, the menu
// and the preferences still go through it, so that a real updater can plug in where one exists.
//
// `SoftwareUpdater` is the updater controller: made not started by the application delegate, started
// with background checks after launch. `UpdaterHelper` is its delegate: it answers which optional
// release channels the user joined ("releaseChannels" in the user defaults), lets every check run,
// keeps the date of the last check for the preferences, and records each update event in the crash
// trail and, for found updates and the user's choice, in analytics. One of each lives for the run.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "platform/foundation/CodableFwd.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Published.h"

namespace pivora {

class UserDefaults;

// The optional release channels a user may join besides the default one.
enum class ReleaseChannel { beta };
std::string releaseChannelID(ReleaseChannel channel);
const std::set<ReleaseChannel>& allReleaseChannels();
// Keyed enum form: beta codes as {"beta": {}}; extra keys beside "beta" are ignored.
void encodeValue(Encoder& encoder, const ReleaseChannel& channel);
ReleaseChannel decodeValue(const Decoder& decoder, CodingTag<ReleaseChannel>);

// What an updater reports of an update it found.
struct UpdateItem {
    std::string versionString;
    std::string displayVersionString;
    std::optional<std::string> channel;  // none: the default channel
    bool isDelta = false;
    bool isCritical = false;
    bool isMajorUpgrade = false;
    std::optional<double> phasedRolloutInterval;
};

// What the user chose for a found update; `other` stands for any value an updater may add later.
enum class UpdateUserChoice { skip, install, dismiss, other };

class SoftwareUpdater;

class UpdaterHelper : public ObservableObject {
public:
    static constexpr const char* releaseChannelsKey = "releaseChannels";
    using AnalyticsSink = std::function<void(const std::string& event, const nlohmann::json& properties)>;

    // Listens to the updater's last-check date when one is given (the application delegate's).
    explicit UpdaterHelper(SoftwareUpdater* updater, UserDefaults& defaults);
    ~UpdaterHelper() override;

    Published<std::optional<Date>> lastCheck{this, std::nullopt};

    // The framework's requests.
    std::set<std::string> allowedChannels();
    bool mayPerformUpdateCheck();
    void didNotFindUpdate();
    void didFindValidUpdate(const UpdateItem& item);
    void userDidMakeChoice(UpdateUserChoice choice, const UpdateItem& item);

    // The running version, as the analytics properties carry it; empty: unknown.
    std::string currentVersion;
    // Where update analytics go; by default the log.
    AnalyticsSink analytics;

    static std::string choiceName(UpdateUserChoice choice);
    static nlohmann::json breadcrumbAttributes(const UpdateItem& item);
    nlohmann::json analyticsProperties(const UpdateItem& item) const;

private:
    SoftwareUpdater* updater_;
    UserDefaults& defaults_;
    CancellableSet bin_;
};

class SoftwareUpdater {
public:
    static constexpr const char* notAvailableMessage = "Software updates are not available on this system.";

    virtual ~SoftwareUpdater() = default;

    // Starts the updater and its background checks (twenty seconds after launch).
    virtual void startUpdater() { started_ = true; }
    bool isStarted() const { return started_; }
    // Whether the user may ask for a check now: the menu item's state. No check can ever succeed
    // here, so the item stays enabled and answers with the sentence below.
    virtual bool canCheckForUpdates() const { return true; }
    virtual bool automaticallyChecksForUpdates() const { return false; }
    // A check the user asked for: throws Error with the sentence to show when it cannot run.
    virtual void checkForUpdates();
    // A background check: nothing to report on this system.
    virtual void checkForUpdatesInBackground() {}

    // When the updater last checked; none here, as no check ever runs.
    Published<std::optional<Date>> lastUpdateCheckDate{std::nullopt};

private:
    bool started_ = false;
};

}  // namespace pivora
