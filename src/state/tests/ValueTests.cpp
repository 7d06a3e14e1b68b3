#include <cmath>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "model/overlays/Text2DUnit.h"
#include "platform/foundation/Error.h"
#include "state/ShadowAppearance.h"
#include "state/StateOrderings.h"

namespace pivora::test {

Text2DUnit overlay(double start, double duration, std::optional<Uuid> track = std::nullopt) {
    Text2DUnit unit;
    unit.id = Uuid::random();
    unit.start = start;
    unit.duration = duration;
    unit.trackID = track;
    return unit;
}

TEST(OverlayMoveRange, KeepsMovedItemsInsideTheMovieAndClearOfTheirTrack) {
    const Uuid otherTrack = Uuid::random();
    auto moved = overlay(2, 1);
    struct Case {
        std::vector<Text2DUnit> others;
        std::optional<std::pair<double, double>> expected;
    };
    const Case cases[] = {
        {{}, std::make_pair(-2.0, 7.0)},
        {{overlay(0, 1), overlay(5, 1)}, std::make_pair(-1.0, 2.0)},
        {{overlay(0, 1, otherTrack), overlay(5, 1, otherTrack)}, std::make_pair(-2.0, 7.0)},
        {{overlay(2.5, 1.5)}, std::make_pair(-2.0, 7.0)},  // an overlapping item constrains nothing
    };
    for (const auto& c : cases) {
        auto units = c.others;
        units.push_back(moved);
        EXPECT_EQ(overlayMoveRange(units, {moved.id}, 10), c.expected);
    }
    EXPECT_FALSE(overlayMoveRange({moved}, {Uuid::random()}, 10));
    auto tooLong = overlay(0, 12);
    EXPECT_FALSE(overlayMoveRange({tooLong}, {tooLong.id}, 10));
    auto first = overlay(1, 1), second = overlay(6, 2), between = overlay(3, 1);
    EXPECT_EQ(overlayMoveRange({first, second}, {first.id, second.id}, 10), std::make_pair(-1.0, 2.0));
    EXPECT_EQ(overlayMoveRange({first, second, between}, {first.id, second.id}, 10), std::make_pair(-1.0, 1.0));
}

TEST(OverlayText, WordsAndEasedProgress) {
    EXPECT_EQ(text2DWords("  one\ttwo\nthree  "), (std::vector<std::string>{"one", "two", "three"}));
    EXPECT_TRUE(text2DWords(" \t\n").empty());
    EXPECT_EQ(easedProgress("Linear", 0.5, 1, 0), 0);
    EXPECT_EQ(easedProgress("Linear", 1, 1, 0), 1);
    EXPECT_DOUBLE_EQ(easedProgress("Linear", 2, 1, 2), 0.5);
    EXPECT_DOUBLE_EQ(easedProgress("no such easing", 2, 1, 2), 0.5);
}

TEST(ShadowValues, SelectCustomFollowsUntouchedDefaultsAndKeepsUserValues) {
    ShadowAppearance a;
    a.selectCustom(RealShadowSettings::Placement::bottom);
    EXPECT_EQ(a.mode, ShadowAppearance::Mode::custom);
    EXPECT_EQ(a.customSettings, RealShadowSettings::placementDefaults(RealShadowSettings::Placement::bottom));
    EXPECT_EQ(a.usesPlacementDefaults, true);
    a.selectCustom(RealShadowSettings::Placement::behind);
    EXPECT_EQ(a.customSettings, RealShadowSettings::placementDefaults(RealShadowSettings::Placement::behind));

    auto changed = a.customSettings;
    changed.opacity = 0.9;
    a.setCustomSettings(changed);
    EXPECT_EQ(a.usesPlacementDefaults, false);
    a.selectCustom(RealShadowSettings::Placement::bottom);
    EXPECT_EQ(a.customSettings.opacity, 0.9);
    EXPECT_EQ(a.customSettings.placement, RealShadowSettings::Placement::bottom);

    ShadowAppearance composition;
    auto faded = composition.customSettings;
    faded.fadeDistance = 2;
    composition.setCustomSettings(faded);
    composition.applyCompositionDefaults();
    EXPECT_EQ(composition.customSettings.fadeDistance, 2);
    EXPECT_EQ(composition.usesPlacementDefaults, false);
    EXPECT_EQ(composition.mode, ShadowAppearance::Mode::custom);
}

TEST(ShadowValues, CodedFormsReadDefaultsAndRefuseBadValues) {
    auto read = nlohmann::json::parse(R"({"mode":"custom","customSettings":{}})").get<ShadowAppearance>();
    EXPECT_FALSE(read.bakedName);
    EXPECT_FALSE(read.usesPlacementDefaults);
    EXPECT_EQ(read.customSettings, RealShadowSettings{});
    EXPECT_EQ(read.customSettings.opacity, 0.6);
    EXPECT_EQ(read.customSettings.horizontalAngle, 15);

    ShadowAppearance original;
    original.bakedName = "Soft";
    nlohmann::json written = original;
    EXPECT_EQ(written.get<ShadowAppearance>(), original);

    for (const char* bad : {R"({"customSettings":{}})", R"({"mode":"Custom","customSettings":{}})",
                            R"({"mode":"baked","customSettings":{"placement":"left"}})"})
        EXPECT_THROW(nlohmann::json::parse(bad).get<ShadowAppearance>(), Error) << bad;
    RealShadowSettings nan;
    nan.opacity = NAN;
    EXPECT_THROW(nlohmann::json j = nan, Error);
    EXPECT_THROW(nlohmann::json::parse(R"({"rearZ":1})").get<ShadowPlaneAnchors>(), Error);
}

TEST(ShadowValues, PresetsUniquedByFirstID) {
    std::vector<CustomShadowPreset> presets{{"A", "first", {}}, {"B", "b", {}}, {"A", "second", {}}};
    auto unique = CustomShadowPreset::uniquedByID(presets);
    ASSERT_EQ(unique.size(), 2u);
    EXPECT_EQ(unique[0].name, "first");
    EXPECT_EQ(unique[1].id, "B");
}

}  // namespace pivora::test
