#include "model/screens/ContentsTransformer.h"
#include "model/screens/DeviceScreenLayout.h"

#include <glm/vec4.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

using namespace pivora;

namespace {

struct UV {
    double u, v;
};

UV apply(const glm::mat4& m, double u, double v) {
    const glm::vec4 r = m * glm::vec4(float(u), float(v), 0, 1);
    return {r.x, r.y};
}

ScreenVideoPresentation scroll() { return ScreenVideoPresentation::clamped(ScreenVideoPresentation::Mode::scroll, 1, 0, 0); }
ScreenVideoPresentation window(double scale, double ox = 0, double oy = 0) {
    return ScreenVideoPresentation::clamped(ScreenVideoPresentation::Mode::window, scale, ox, oy);
}

DeviceScreenLayout layout(Size screen, Size content, int64_t turns, bool scrolls, bool fitsVideo, bool fillsImage,
                          std::optional<ScreenVideoPresentation> presentation = std::nullopt) {
    return {screen, content, turns, scrolls, fitsVideo, fillsImage, presentation};
}

}  // namespace

// Each row: a layout, a scroll, the expected range and where two texture corners land.
TEST(DeviceScreenLayout, ScrollRangeAndTransformFollowContentScreenTurnsAndKind) {
    struct Case {
        std::string name;
        DeviceScreenLayout layout;
        double scroll;
        double maximumScroll;
        double visible;
        UV origin;  // where (0, 0) lands
        UV corner;  // where (1, 1) lands
    };
    const double tall = 2532.0 / 7000.0;        // r of a 1170 × 7000 screenshot on a 1170 × 2532 screen
    const double wide = (16.0 / 9) / (9.0 / 16);  // r of a landscape video on a portrait screen
    const Case cases[] = {
        {"tall screenshot scrolls, scroll clamped", layout({1170, 2532}, {1170, 7000}, 0, true, false, false), 0.9,
         1 - tall, tall, {0, 1 - tall}, {1, 1}},
        {"short screenshot does not scroll", layout({1170, 2532}, {1170, 2000}, 0, true, false, false), 0.5, 0, 1,
         {0, 0}, {1, 1}},
        {"tall screenshot on a screen that does not scroll", layout({1170, 2532}, {1170, 7000}, 0, false, false, false),
         0.5, 0, 1, {0, 0}, {1, 1}},
        {"landscape video fitted on a portrait screen", layout({1080, 1920}, {1920, 1080}, 0, false, true, false), 0, 0,
         wide, {0, (1 - wide) / 2}, {1, (1 + wide) / 2}},
        {"landscape video with a quarter turn fills", layout({1080, 1920}, {1920, 1080}, 1, false, true, false), 0, 0, 1,
         {0, 1}, {1, 0}},
        {"five quarter turns are one", layout({1080, 1920}, {1920, 1080}, 5, false, true, false), 0, 0, 1, {0, 1},
         {1, 0}},
        {"four quarter turns are none", layout({1080, 1920}, {1080, 1920}, 4, false, true, false), 0, 0, 1, {0, 0},
         {1, 1}},
        {"two quarter turns flip both ways", layout({1080, 1920}, {1080, 1920}, 2, false, true, false), 0, 0, 1, {1, 1},
         {0, 0}},
        {"three quarter turns", layout({1920, 1080}, {1080, 1920}, 3, false, true, false), 0, 0, 1, {1, 0}, {0, 1}},
        {"tall video in scroll presentation scrolls", layout({9, 19.5}, {9, 39}, 0, true, true, false, scroll()), 0.3,
         0.5, 0.5, {0, 0.3}, {1, 0.8}},
        {"tall video in scroll presentation, scroll clamped", layout({9, 19.5}, {9, 39}, 0, true, true, false, scroll()),
         0.9, 0.5, 0.5, {0, 0.5}, {1, 1}},
        {"video in a window twice its size", layout({1080, 1920}, {1080, 1920}, 0, true, true, false, window(2)), 0, 0,
         0.5, {0.25, 0.25}, {0.75, 0.75}},
        {"video in a window moved right", layout({1080, 1920}, {1080, 1920}, 0, false, true, false, window(1, 0.5, 0)), 0,
         0, 1, {-0.5, 0}, {0.5, 1}},
        {"wide image filled on a browser screen", layout({1000, 1000}, {2000, 1000}, 0, false, false, true), 0, 0, 1,
         {0.25, 0}, {0.75, 1}},
        {"tall image filled scrolls", layout({1000, 1000}, {1000, 4000}, 0, false, false, true), 0.5, 0.75, 0.25,
         {0, 0.5}, {1, 0.75}},
        {"zero content height is neutral", layout({1170, 2532}, {1170, 0}, 0, true, false, false), 0.5, 0, 1, {0, 0},
         {1, 1}},
        {"zero content height on a fitted video is neutral", layout({1170, 2532}, {1170, 0}, 0, true, true, false), 0, 0,
         1, {0, 0}, {1, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(c.layout.maximumScroll(), c.maximumScroll, 1e-6);
        EXPECT_NEAR(c.layout.visibleHeightFraction(), c.visible, 1e-6);
        const glm::mat4 m = c.layout.contentsTransform(std::nullopt, c.scroll);
        const UV o = apply(m, 0, 0), k = apply(m, 1, 1);
        EXPECT_NEAR(o.u, c.origin.u, 1e-5);
        EXPECT_NEAR(o.v, c.origin.v, 1e-5);
        EXPECT_NEAR(k.u, c.corner.u, 1e-5);
        EXPECT_NEAR(k.v, c.corner.v, 1e-5);
    }
}

TEST(DeviceScreenLayout, FittedLandscapeVideoShowsInTheMiddleThirdOfAPortraitScreen) {
    const auto l = layout({1080, 1920}, {1920, 1080}, 0, false, true, false);
    const auto [fx, fy] = l.fitScales();
    EXPECT_DOUBLE_EQ(fx, 1);
    EXPECT_NEAR(fy, 3.1605, 1e-4);
    // Screen v of about 0.342 reaches texture v 0, about 0.658 reaches 1.
    const glm::mat4 m = l.contentsTransform(std::nullopt, 0);
    EXPECT_NEAR(apply(m, 0, 0.3418).v, 0, 1e-3);
    EXPECT_NEAR(apply(m, 0, 0.6582).v, 1, 1e-3);
}

TEST(DeviceScreenLayout, SamplingRectangleMapsTheUnitSquareIntoIt) {
    const auto l = layout({1080, 1920}, {1080, 1920}, 0, false, true, false);
    const glm::mat4 m = l.contentsTransform(Rect(0.25, 0.5, 0.5, 0.25), 0);
    const UV o = apply(m, 0, 0), k = apply(m, 1, 1);
    EXPECT_NEAR(o.u, 0.25, 1e-6);
    EXPECT_NEAR(o.v, 0.5, 1e-6);
    EXPECT_NEAR(k.u, 0.75, 1e-6);
    EXPECT_NEAR(k.v, 0.75, 1e-6);
}

TEST(ContentsTransformer, OverridesComposeInOrderWithoutALayout) {
    ContentsTransformer fresh;
    EXPECT_EQ(fresh.contentsTransform(), glm::mat4(1.0f));
    EXPECT_EQ(fresh.summary(), "ct: rot: -1.0, scalex: -1.0, scaleY: -1.0, offsetY: -1.0, offsetX: -1.0");

    struct Case {
        std::string name;
        ContentsTransformer transformer;
        UV from, to;
    };
    ContentsTransformer scaleAndShift;
    scaleAndShift.scaleX = 0.5;
    scaleAndShift.offsetX = 0.25;
    ContentsTransformer multiDevice;  // one device among several, scaled 0.8 about the centre
    multiDevice.setScaleX(0.8).setScaleY(0.8).setOffsetX(0.1).setOffsetY(0.1);
    ContentsTransformer quarter;
    quarter.rotation(90);
    ContentsTransformer sampled;
    sampled.samplingRect = Rect(0.25, 0, 0.5, 1);
    ContentsTransformer based;
    based.baseTranslateY = 0.2;
    based.offsetY = 0.1;
    ContentsTransformer ordered;  // scale, then shift, then the turn, then the rectangle
    ordered.setScaleX(0.5).setOffsetX(0.25).rotation(90);
    ordered.samplingRect = Rect(0.25, 0, 0.5, 1);
    const Case cases[] = {
        {"scale then shift", scaleAndShift, {1, 1}, {0.75, 1}},
        {"scaled about the centre", multiDevice, {1, 1}, {0.9, 0.9}},
        {"scaled about the centre, origin", multiDevice, {0, 0}, {0.1, 0.1}},
        {"rotation by 90 degrees", quarter, {1, 0}, {0, 1}},
        {"sampling rectangle alone", sampled, {1, 0.5}, {0.75, 0.5}},
        {"base translation adds to the offset", based, {0, 0}, {0, 0.3}},
        {"scale, shift, turn, then the rectangle", ordered, {1, 0}, {0.25, 0.75}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const UV r = apply(c.transformer.contentsTransform(), c.from.u, c.from.v);
        EXPECT_NEAR(r.u, c.to.u, 1e-6);
        EXPECT_NEAR(r.v, c.to.v, 1e-6);
    }
}

TEST(ContentsTransformer, LayoutWinsOverOverridesButScrollsByOffsetY) {
    ContentsTransformer t;
    t.videoLayout = layout({1080, 1920}, {1080, 1920}, 0, false, true, false);
    t.explicitLayout = layout({1170, 2532}, {1170, 7000}, 0, true, false, false);
    t.scaleX = 0.5;  // ignored while a layout is present
    t.offsetY = 0.3;
    const double tall = 2532.0 / 7000.0;
    UV r = apply(t.contentsTransform(), 1, 0);
    EXPECT_NEAR(r.u, 1, 1e-6);
    EXPECT_NEAR(r.v, 0.3, 1e-6);
    t.offsetY = 5;  // clamped to the explicit layout's range
    r = apply(t.contentsTransform(), 0, 1);
    EXPECT_NEAR(r.v, 1, 1e-5);
    EXPECT_NEAR(apply(t.contentsTransform(), 0, 0).v, 1 - tall, 1e-5);

    // The sampling rectangle goes through the layout; the turn does not apply beside a layout.
    ContentsTransformer sampledVideo;
    sampledVideo.videoLayout = layout({1080, 1920}, {1080, 1920}, 0, false, true, false);
    sampledVideo.samplingRect = Rect(0.25, 0.5, 0.5, 0.25);
    sampledVideo.rotation(90);
    const UV corner = apply(sampledVideo.contentsTransform(), 1, 1);
    EXPECT_NEAR(corner.u, 0.75, 1e-6);
    EXPECT_NEAR(corner.v, 0.75, 1e-6);
}

TEST(ContentsTransformer, SettersKeepValuesWhenGivenNoneAndResetKeepsOffsetX) {
    ContentsTransformer t;
    t.setScaleX(0.5).setScaleX(std::nullopt).setOffsetX(0.25).rotation(0);
    EXPECT_EQ(t.scaleX, 0.5);
    t.setScaleY(2).setOffsetY(0.1).setBaseTranslateY(0.3);
    EXPECT_EQ(t.summary(), "ct: rot: 0.0, scalex: 0.5, scaleY: 2.0, offsetY: 0.1, offsetX: 0.25");
    t.resetOverrides();
    EXPECT_FALSE(t.rotationDegrees || t.scaleX || t.scaleY || t.offsetY || t.baseTranslateY);
    EXPECT_EQ(t.offsetX, 0.25);
    EXPECT_NEAR(apply(t.contentsTransform(), 0, 0).u, 0.25, 1e-6);
}
