// Saved desktops: their coded form (every key required, other keys ignored, a real UUID) and the
// next free "Custom N" name.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "model/screens/DesktopNamedPreset.h"

namespace pivora {
namespace {

TEST(DesktopNamedPreset, CodedFormRoundTripsAndRequiresEveryKey) {
    DesktopNamedPreset preset{*Uuid::fromString("6F9619FF-8B86-D011-B42D-00C04FC964FF"), "Studio", {}};
    preset.settings.applyPreset(DesktopScreenPreset::browserDark);
    const nlohmann::json coded = preset;
    EXPECT_EQ(coded.at("id"), preset.id.uuidString());
    EXPECT_EQ(coded.begin().key(), "id");
    EXPECT_EQ(coded.get<DesktopNamedPreset>(), preset);

    auto extra = coded;
    extra["colour"] = "blue";
    EXPECT_EQ(extra.get<DesktopNamedPreset>(), preset) << "other keys are ignored";
    for (const char* key : {"id", "name", "settings"}) {
        auto missing = coded;
        missing.erase(key);
        EXPECT_ANY_THROW(missing.get<DesktopNamedPreset>()) << key;
    }
    auto badID = coded;
    badID["id"] = "preset-1";
    EXPECT_ANY_THROW(badID.get<DesktopNamedPreset>());
}

TEST(DesktopNamedPreset, NextCustomNameSkipsTakenNamesWhateverTheirCase) {
    auto named = [](std::vector<std::string> names) {
        std::vector<DesktopNamedPreset> presets;
        for (auto& name : names) presets.push_back({Uuid::random(), name, {}});
        return presets;
    };
    EXPECT_EQ(DesktopNamedPreset::nextCustomName({}), "Custom 1");
    EXPECT_EQ(DesktopNamedPreset::nextCustomName(named({"Custom 1", "CUSTOM 2"})), "Custom 3");
    EXPECT_EQ(DesktopNamedPreset::nextCustomName(named({"custom 2", "Studio"})), "Custom 1");
}

}  // namespace
}  // namespace pivora
