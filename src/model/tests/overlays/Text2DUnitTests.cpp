#include "model/overlays/Text2DUnit.h"
#include "platform/foundation/Codable.h"

#include <gtest/gtest.h>

using namespace pivora;

TEST(Text2DUnitCoding, MinimalItemReadsDefaults) {
    auto u = fromJSON<Text2DUnit>({{"start", 1}, {"duration", 2}});
    EXPECT_EQ(u.contentKind, Text2DContentKind::text);
    EXPECT_EQ(u.text, "");
    EXPECT_EQ(u.renderPlacement, Text2DRenderPlacement::inFrontOf3DDevices);
    EXPECT_EQ(u.easingName, "Default");
    EXPECT_EQ(u.fontName, "HelveticaNeue-Bold");
    EXPECT_EQ(u.fontSize, 160);
    EXPECT_EQ(u.opacityEnd, 1);
    EXPECT_EQ(u.animationSplit, Text2DAnimationSplit::word);
    EXPECT_EQ(u.imageGlassRevealRoundness, 52);
    EXPECT_NE(u, fromJSON<Text2DUnit>({{"start", 1}, {"duration", 2}}));  // fresh ids every reading
    EXPECT_THROW(fromJSON<Text2DUnit>({{"start", 1}}), DecodingError);
}

TEST(Text2DUnitCoding, LegacyDefaultsAndMigrations) {
    auto ends = fromJSON<Text2DUnit>({{"start", 0}, {"duration", 1}, {"opacity", 0.4}, {"x", 120}, {"lineHeight", 1.5}});
    EXPECT_EQ(ends.opacityEnd, 0.4);
    EXPECT_EQ(ends.xEnd, 120);
    EXPECT_EQ(ends.lineHeightEnd, 1.5);

    auto moved = fromJSON<Text2DUnit>({{"start", 0}, {"duration", 1}, {"depthOffset", 2},
                                       {"worldAnchor", {0, 0, 0}}, {"worldOrientation", {0, 0, 0, 1}}});
    EXPECT_EQ(moved.worldAnchor, (std::vector<double>{0, 0, 2}));
    EXPECT_EQ(moved.depthOffset, 0);
    EXPECT_EQ(fromJSON<Text2DUnit>(toJSON(moved)).worldAnchor, moved.worldAnchor);
    EXPECT_EQ(fromJSON<Text2DUnit>({{"start", 0}, {"duration", 1}, {"depthOffset", 2}}).depthOffset, 0);

    struct Case {
        const char* preset;
        Text2DAnimationPreset expected;
        Text2DAnimationSplit split;
    } cases[] = {{"typewriter", Text2DAnimationPreset::typewriter, Text2DAnimationSplit::character},
                 {"fade-up", Text2DAnimationPreset::fadeUp, Text2DAnimationSplit::word},
                 {"reveal", Text2DAnimationPreset::reveal, Text2DAnimationSplit::line},
                 {"sparkle", Text2DAnimationPreset::none, Text2DAnimationSplit::word}};
    for (const auto& c : cases) {
        auto u = fromJSON<Text2DUnit>({{"start", 0}, {"duration", 1}, {"animationPreset", c.preset}});
        EXPECT_EQ(u.animationPreset, c.expected) << c.preset;
        EXPECT_EQ(u.animationSplit, c.split) << c.preset;
    }
    auto refreshed = fromJSON<Text2DUnit>({{"start", 0}, {"duration", 1}, {"animationPreset", "blurIn"}, {"animationSpeed", 0.9}});
    EXPECT_EQ(refreshed.animationSpeed, 0.5);
    auto kept = fromJSON<Text2DUnit>(
        {{"start", 0}, {"duration", 1}, {"animationPreset", "blurIn"}, {"animationSplit", "word"}, {"animationSpeed", 0.9}});
    EXPECT_EQ(kept.animationSpeed, 0.9);
    EXPECT_THROW(fromJSON<Text2DUnit>({{"start", 0}, {"duration", 1}, {"contentKind", "video"}}), DecodingError);
}

TEST(Text2DUnitCoding, TimingsKeyframesAndOptionalKeys) {
    auto u = fromJSON<Text2DUnit>(
        {{"start", 0},
         {"duration", 1},
         {"propertyTimings",
          {{{"id", "a"}, {"propertyID", "positionX"}, {"start", 0}, {"duration", 1}},
           {{"id", "b"}, {"propertyID", "position.x"}, {"start", 0.5}, {"duration", 1}}}}});
    ASSERT_EQ(u.propertyTimings.size(), 1u);
    EXPECT_EQ(u.propertyTimings[0]->id, "b");
    EXPECT_EQ(u.propertyTimings[0]->propertyID, "position.x");

    nlohmann::json keyframe = toJSON(Text2DUnitKeyframe{});
    keyframe.erase("letterSpacing");
    EXPECT_THROW(fromJSON<Text2DUnit>({{"start", 0}, {"duration", 1}, {"keyframes", {keyframe}}}), DecodingError);

    Text2DUnit item;
    item.visibleWordCount = 3;
    const nlohmann::json coded = toJSON(item);
    EXPECT_FALSE(coded.contains("visibleWordCount"));
    EXPECT_FALSE(coded.contains("trackID"));
    EXPECT_FALSE(fromJSON<Text2DUnit>(coded).visibleWordCount);
    EXPECT_FALSE(fromJSON<Text2DUnit>(coded).trackID);
}

TEST(Text2DUnit, EqualityAndPresets) {
    Text2DUnit a;
    a.propertyTimings = {TimelinePropertyTiming::make("t", "opacity", 0, 1)};
    Text2DUnit b = a;
    EXPECT_EQ(a, b);  // copies share their timing objects
    b.shadowOffsetY = 3;
    EXPECT_NE(a, b);
    b = a;
    b.propertyTimings = copyPropertyTimings(a.propertyTimings);
    EXPECT_NE(a, b);

    Text2DUnit fade;
    fade.duration = 0;
    fade.applyAnimationPreset(Text2DAnimationPreset::fade);
    ASSERT_EQ(fade.keyframes.size(), 3u);
    EXPECT_EQ(fade.keyframes[2].time, 0.0001);
    EXPECT_EQ(fade.keyframes[1].time, 0.00005);
    EXPECT_EQ(fade.keyframes[0].opacity, 0);

    Text2DUnit grow;
    grow.duration = 2;
    grow.opacity = 0.3;
    grow.applyAnimationPreset(Text2DAnimationPreset::growIn);
    EXPECT_EQ(grow.keyframes[0].opacity, 0.3);
    grow.opacity = 1;
    grow.applyAnimationPreset(Text2DAnimationPreset::growIn);
    EXPECT_EQ(grow.keyframes[0].opacity, 0.5);
    grow.applyAnimationPreset(Text2DAnimationPreset::none);
    EXPECT_TRUE(grow.keyframes.empty());

    Text2DUnit slide;
    slide.animationSplit = Text2DAnimationSplit::character;
    slide.animationPreset = Text2DAnimationPreset::slide;
    EXPECT_EQ(slide.effectiveAnimationSplit(), Text2DAnimationSplit::word);
    slide.animationPreset = Text2DAnimationPreset::fadeUp;
    EXPECT_EQ(slide.effectiveAnimationSplit(), Text2DAnimationSplit::character);
    EXPECT_EQ(Text2DUnitKeyframeEdge::custom(a.id), Text2DUnitKeyframeEdge::custom(a.id));
    EXPECT_NE(Text2DUnitKeyframeEdge::custom(a.id), Text2DUnitKeyframeEdge::custom(Uuid::random()));
}
