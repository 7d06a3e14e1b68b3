#include "app/SoftwareUpdater.h"

#include <nlohmann/json.hpp>

#include "document/CrashTrail.h"
#include "platform/foundation/Codable.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"

namespace pivora {

namespace {

constexpr const char* kCategory = "app.updater";
constexpr size_t kMaximumAttributeLength = 120;

// Breadcrumb texts are cut so that an odd version string cannot swell the crash context.
nlohmann::json sanitized(const nlohmann::json& attributes) {
    nlohmann::json result = nlohmann::json::object();
    for (const auto& [key, value] : attributes.items()) {
        if (value.is_string() && value.get_ref<const std::string&>().size() > kMaximumAttributeLength) {
            result[key] = value.get<std::string>().substr(0, kMaximumAttributeLength);
        } else {
            result[key] = value;
        }
    }
    return result;
}

void breadcrumb(const std::string& message, const nlohmann::json& attributes = nlohmann::json::object()) {
    CrashTrail::step(kCategory, message, sanitized(attributes));
}

}  // namespace

// ---- ReleaseChannel ----------------------------------------------------------------------------

std::string releaseChannelID(ReleaseChannel) { return "beta"; }

const std::set<ReleaseChannel>& allReleaseChannels() {
    static const std::set<ReleaseChannel> all{ReleaseChannel::beta};
    return all;
}

void encodeValue(Encoder& encoder, const ReleaseChannel& channel) { encodeEnumCase(encoder, releaseChannelID(channel)); }

ReleaseChannel decodeValue(const Decoder& decoder, CodingTag<ReleaseChannel>) {
    const KeyedDecoder container = decoder.keyed();
    // Only the known case counts; whatever else a newer version wrote beside it is ignored.
    if (!container.contains("beta")) throw enumCaseCountError(decoder);
    (void)container.nestedKeyed("beta");
    return ReleaseChannel::beta;
}

// ---- UpdaterHelper -----------------------------------------------------------------------------

UpdaterHelper::UpdaterHelper(SoftwareUpdater* updater, UserDefaults& defaults) : updater_(updater), defaults_(defaults) {
    analytics = [](const std::string& event, const nlohmann::json& properties) {
        logDebug("analytics:", event, properties.dump());
    };
    if (!updater_) return;
    lastCheck = updater_->lastUpdateCheckDate.get();
    breadcrumb("updater.listening_for_last_check");
    updater_->lastUpdateCheckDate
        .sink([this](const std::optional<Date>& date) {
            if (date) logDebug("updater: New date", date->unixSeconds());
            else logDebug("updater: New date");
            lastCheck = date;
        })
        .store(bin_);
}

UpdaterHelper::~UpdaterHelper() = default;

std::set<std::string> UpdaterHelper::allowedChannels() {
    std::set<std::string> channels;
    if (auto stored = defaults_.stringArrayForKey(releaseChannelsKey)) channels.insert(stored->begin(), stored->end());
    breadcrumb("updater.allowed_channels", {{"channelCount", channels.size()}});
    return channels;
}

bool UpdaterHelper::mayPerformUpdateCheck() {
    logDebug("updater: may check");
    breadcrumb("updater.may_perform_check");
    lastCheck = updater_ ? updater_->lastUpdateCheckDate.get() : std::optional<Date>(Date::now());
    return true;
}

void UpdaterHelper::didNotFindUpdate() {
    logDebug("updater: no updates found");
    breadcrumb("updater.no_update_found");
}

nlohmann::json UpdaterHelper::breadcrumbAttributes(const UpdateItem& item) {
    return {{"foundVersion", item.versionString},
            {"displayVersion", item.displayVersionString},
            {"channel", item.channel.value_or("none")},
            {"isDelta", item.isDelta},
            {"isCritical", item.isCritical}};
}

nlohmann::json UpdaterHelper::analyticsProperties(const UpdateItem& item) const {
    nlohmann::json properties = nlohmann::json::object();
    properties["found_version"] = item.versionString;
    if (item.channel) properties["channel"] = *item.channel;
    if (!currentVersion.empty()) properties["current_version"] = currentVersion;
    properties["is_major"] = item.isMajorUpgrade;
    properties["found_display_version"] = item.displayVersionString;
    properties["is_critical"] = item.isCritical;
    properties["phased_rollout"] = item.phasedRolloutInterval.value_or(0.0);
    properties["is_delta"] = item.isDelta;
    return properties;
}

void UpdaterHelper::didFindValidUpdate(const UpdateItem& item) {
    breadcrumb("updater.found_update", breadcrumbAttributes(item));
    if (analytics) analytics("updater_found_update", analyticsProperties(item));
}

std::string UpdaterHelper::choiceName(UpdateUserChoice choice) {
    switch (choice) {
    case UpdateUserChoice::skip: return "skip";
    case UpdateUserChoice::install: return "install";
    case UpdateUserChoice::dismiss: return "dismiss";
    case UpdateUserChoice::other: break;
    }
    return "unknown";
}

void UpdaterHelper::userDidMakeChoice(UpdateUserChoice choice, const UpdateItem& item) {
    const std::string name = choiceName(choice);
    nlohmann::json attributes = {{"choice", name}};
    attributes.update(breadcrumbAttributes(item));
    breadcrumb("updater.user_choice", attributes);
    nlohmann::json properties = {{"choice", name}};
    properties.update(analyticsProperties(item));
    if (analytics) analytics("updater_user_choice", properties);
}

// ---- SoftwareUpdater ---------------------------------------------------------------------------

void SoftwareUpdater::checkForUpdates() { throw Error(notAvailableMessage); }

}  // namespace pivora
