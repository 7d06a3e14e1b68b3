// The updater's delegate: allowed channels, checks, found updates and the user's choices, and the
// coded form of release channels.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/SoftwareUpdater.h"
#include "document/CrashTrail.h"
#include "platform/foundation/Codable.h"
#include "platform/foundation/UserDefaults.h"

namespace pivora {
namespace {

struct Recorder {
    Recorder() {
        CrashTrail::sink() = [this](CrashTrailLevel, const std::string& category, const std::string& message,
                                    const nlohmann::json& attributes) {
            if (category == "app.updater") steps.emplace_back(message, attributes);
        };
    }
    ~Recorder() { CrashTrail::sink() = nullptr; }
    std::vector<std::pair<std::string, nlohmann::json>> steps;
    std::vector<std::pair<std::string, nlohmann::json>> events;
    void listen(UpdaterHelper& helper) {
        helper.analytics = [this](const std::string& event, const nlohmann::json& properties) {
            events.emplace_back(event, properties);
        };
    }
};

UpdateItem item(std::optional<std::string> channel, std::optional<double> rollout) {
    UpdateItem update;
    update.versionString = "120";
    update.displayVersionString = "1.2";
    update.channel = std::move(channel);
    update.isDelta = true;
    update.isMajorUpgrade = false;
    update.isCritical = true;
    update.phasedRolloutInterval = rollout;
    return update;
}

TEST(ReleaseChannel, DecodesTheKeyedCaseAndRejectsOthers) {
    EXPECT_EQ(toJSON(ReleaseChannel::beta), nlohmann::json::parse(R"({"beta":{}})"));
    EXPECT_EQ(fromJSON<ReleaseChannel>(nlohmann::json::parse(R"({"beta":{}})")), ReleaseChannel::beta);
    EXPECT_EQ(fromJSON<ReleaseChannel>(nlohmann::json::parse(R"({"beta":{"x":1},"later":{}})")), ReleaseChannel::beta);
    try {
        fromJSON<ReleaseChannel>(nlohmann::json::object());
        ADD_FAILURE() << "an empty container decoded";
    } catch (const DecodingError& error) {
        EXPECT_EQ(error.debugDescription(), "Invalid number of keys found, expected one.");
    }
    EXPECT_THROW(fromJSON<ReleaseChannel>(nlohmann::json::parse(R"({"beta":3})")), DecodingError);
    EXPECT_EQ(allReleaseChannels(), std::set<ReleaseChannel>{ReleaseChannel::beta});
    EXPECT_EQ(releaseChannelID(ReleaseChannel::beta), "beta");
}

TEST(UpdaterHelper, AllowedChannelsFollowTheStoredChoice) {
    Recorder recorder;
    auto defaults = UserDefaults::atPath(std::filesystem::temp_directory_path() / "pivora-updater-channels.json");
    defaults->removeObject(UpdaterHelper::releaseChannelsKey);
    UpdaterHelper helper(nullptr, *defaults);
    EXPECT_TRUE(helper.allowedChannels().empty());
    defaults->setStringArray(UpdaterHelper::releaseChannelsKey, {"beta"});
    EXPECT_EQ(helper.allowedChannels(), std::set<std::string>{"beta"});
    ASSERT_EQ(recorder.steps.size(), 2u);
    EXPECT_EQ(recorder.steps[0], (std::pair<std::string, nlohmann::json>{"updater.allowed_channels", {{"channelCount", 0}}}));
    EXPECT_EQ(recorder.steps[1].second, (nlohmann::json{{"channelCount", 1}}));
}

TEST(UpdaterHelper, LastCheckStaysAbsentWithoutAnUpdaterUntilACheckIsAllowed) {
    Recorder recorder;
    auto defaults = UserDefaults::atPath(std::filesystem::temp_directory_path() / "pivora-updater-check.json");
    UpdaterHelper early(nullptr, *defaults);
    EXPECT_FALSE(early.lastCheck.get());
    EXPECT_TRUE(early.mayPerformUpdateCheck());
    EXPECT_TRUE(early.lastCheck.get());
    EXPECT_EQ(recorder.steps.back().first, "updater.may_perform_check");

    // With the application's updater it follows the updater's date.
    SoftwareUpdater updater;
    UpdaterHelper listening(&updater, *defaults);
    EXPECT_FALSE(listening.lastCheck.get());
    updater.lastUpdateCheckDate = Date::fromUnixSeconds(1000);
    ASSERT_TRUE(listening.lastCheck.get());
    EXPECT_EQ(listening.lastCheck.get()->unixSeconds(), 1000);
}

TEST(UpdaterHelper, FoundUpdatesAndChoicesAreRecorded) {
    Recorder recorder;
    auto defaults = UserDefaults::atPath(std::filesystem::temp_directory_path() / "pivora-updater-events.json");
    UpdaterHelper helper(nullptr, *defaults);
    helper.currentVersion = "1.1";
    recorder.listen(helper);

    helper.didFindValidUpdate(item(std::nullopt, std::nullopt));
    ASSERT_EQ(recorder.steps.size(), 1u);
    EXPECT_EQ(recorder.steps[0].first, "updater.found_update");
    EXPECT_EQ(recorder.steps[0].second, (nlohmann::json{{"foundVersion", "120"}, {"displayVersion", "1.2"}, {"channel", "none"},
                                                        {"isDelta", true}, {"isCritical", true}}));
    ASSERT_EQ(recorder.events.size(), 1u);
    EXPECT_EQ(recorder.events[0].first, "updater_found_update");
    EXPECT_EQ(recorder.events[0].second,
              (nlohmann::json{{"found_version", "120"}, {"current_version", "1.1"}, {"is_major", false},
                              {"found_display_version", "1.2"}, {"is_critical", true}, {"phased_rollout", 0.0}, {"is_delta", true}}));

    struct Case {
        UpdateUserChoice choice;
        const char* name;
    };
    for (const Case c : {Case{UpdateUserChoice::skip, "skip"}, Case{UpdateUserChoice::install, "install"},
                         Case{UpdateUserChoice::dismiss, "dismiss"}, Case{UpdateUserChoice::other, "unknown"}}) {
        helper.userDidMakeChoice(c.choice, item("beta", 3600));
        EXPECT_EQ(recorder.steps.back().first, "updater.user_choice");
        EXPECT_EQ(recorder.steps.back().second["choice"], c.name);
        EXPECT_EQ(recorder.steps.back().second["channel"], "beta");
        EXPECT_EQ(recorder.events.back().first, "updater_user_choice");
        EXPECT_EQ(recorder.events.back().second["choice"], c.name);
        EXPECT_EQ(recorder.events.back().second["channel"], "beta");
        EXPECT_EQ(recorder.events.back().second["phased_rollout"], 3600.0);
    }

    // Over-long texts are cut in the breadcrumb.
    UpdateItem longItem = item(std::string(300, 'c'), std::nullopt);
    helper.didFindValidUpdate(longItem);
    EXPECT_EQ(recorder.steps.back().second["channel"].get<std::string>().size(), 120u);
    helper.didNotFindUpdate();
    EXPECT_EQ(recorder.steps.back().first, "updater.no_update_found");
}

}  // namespace
}  // namespace pivora
