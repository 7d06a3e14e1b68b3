#include "model/overlays/Text2DEvaluation.h"

#include <gtest/gtest.h>

#include <cmath>

namespace pivora {
namespace {

Text2DUnit spanning(double start, double duration) {
    Text2DUnit u;
    u.text = "One two three";
    u.start = start;
    u.duration = duration;
    u.easingName = "Linear";
    return u;
}

TEST(Text2DEvaluation, StartAndEndValuesKeyframesAndTimingsAtATime) {
    auto u = spanning(2, 4);
    u.opacity = 0;
    u.opacityEnd = 1;
    u.x = -100;
    u.xEnd = 100;
    // Before the start progress is 0, after the end 1; no extrapolation.
    struct Case {
        double time, opacity, x;
    } cases[] = {{0, 0, -100}, {2, 0, -100}, {3, 0.25, -50}, {6, 1, 100}, {9, 1, 100}};
    for (const auto& c : cases) {
        const auto v = animatedPropertyValues(u, c.time);
        EXPECT_NEAR(v.opacity, c.opacity, 1e-9) << c.time;
        EXPECT_NEAR(v.x, c.x, 1e-9) << c.time;
        EXPECT_EQ(v.opacityEnd, 1) << "end fields keep their stored values";
    }
    // A name the easing table does not hold evaluates linearly; a known curve does not.
    u.easingName = "No Such Curve";
    EXPECT_NEAR(animatedPropertyValues(u, 3).opacity, 0.25, 1e-9);
    u.easingName = "In Out";
    EXPECT_LT(animatedPropertyValues(u, 3).opacity, 0.2);
    // Duration 0: the end values whatever the time, and no preset effect.
    auto instant = spanning(1, 0);
    instant.opacity = 0.2;
    instant.opacityEnd = 0.8;
    instant.animationPreset = Text2DAnimationPreset::fade;
    EXPECT_DOUBLE_EQ(animatedPropertyValues(instant, -5).opacity, 0.8);

    // Keyframes: held before the first and after the last; a time on an interior keyframe ends its
    // segment; two keyframes at one time use a segment of 0.0001 s.
    auto k = spanning(0, 2);
    Text2DUnitKeyframe a, b, c;
    a.time = 0.5;
    a.scale = 1;
    b.time = 1;
    b.scale = 3;
    c.time = 1.5;
    c.scale = 0;
    k.keyframes = {c, a, b};
    EXPECT_DOUBLE_EQ(interpolatedKeyframe(k, 0.1).scale, 1);
    EXPECT_DOUBLE_EQ(interpolatedKeyframe(k, 0.75).scale, 2);
    EXPECT_DOUBLE_EQ(interpolatedKeyframe(k, 1).scale, 3);
    EXPECT_DOUBLE_EQ(interpolatedKeyframe(k, 1.25).scale, 1.5);
    EXPECT_DOUBLE_EQ(interpolatedKeyframe(k, 1.9).scale, 0);

    // A property timing stretches its window onto the span; a very short one is a step.
    auto t = spanning(0, 10);
    t.x = 0;
    t.xEnd = 10;
    t.propertyTimings = {TimelinePropertyTiming::make("px", "positionX", 4, 2),
                         TimelinePropertyTiming::make("op", "opacity", 5, 0.00001)};
    t.opacity = 0;
    t.opacityEnd = 1;
    EXPECT_DOUBLE_EQ(animatedPropertyValues(t, 3).x, 0);
    EXPECT_DOUBLE_EQ(animatedPropertyValues(t, 5).x, 5);
    EXPECT_DOUBLE_EQ(animatedPropertyValues(t, 7).x, 10);
    EXPECT_DOUBLE_EQ(animatedPropertyValues(t, 4.9).opacity, 0);
    EXPECT_DOUBLE_EQ(animatedPropertyValues(t, 5).opacity, 1);
}

TEST(Text2DEvaluation, WholeItemPresetsAndTheWordsTheyShow) {
    auto fade = spanning(0, 2);
    fade.animationPreset = Text2DAnimationPreset::fade;
    fade.animationInDuration = 0;
    fade.animationOutDuration = 0;
    EXPECT_DOUBLE_EQ(animatedPropertyValues(fade, 1.99).opacity, 1) << "full until the last instant";
    EXPECT_DOUBLE_EQ(animatedPropertyValues(fade, 2).opacity, 0);
    fade.animationInDuration = 0.5;
    EXPECT_DOUBLE_EQ(animatedPropertyValues(fade, 0.25).opacity, 0.5);

    // Word to word on three words: k = 4, counts 1...5, shown as at most three words.
    auto words = spanning(0, 4);
    words.animationPreset = Text2DAnimationPreset::wordToWord;
    EXPECT_EQ(displayedText(animatedPropertyValues(words, 0)), "One");
    EXPECT_EQ(displayedText(animatedPropertyValues(words, 1)), "One two");
    EXPECT_EQ(displayedText(animatedPropertyValues(words, 4)), "One two three");
    auto spaced = words;
    spaced.text = "One\n  two three";
    EXPECT_EQ(displayedText(animatedPropertyValues(spaced, 1)), "One two") << "kept words joined by one space";
    auto empty = words;
    empty.text = "";
    EXPECT_EQ(displayedText(animatedPropertyValues(empty, 1)), "");

    auto soft = spanning(0, 2);
    soft.animationPreset = Text2DAnimationPreset::softIn;
    soft.animationDelay = 0;
    soft.letterSpacing = soft.letterSpacingEnd = 4;
    EXPECT_NEAR(animatedPropertyValues(soft, 0).letterSpacing, 12, 0.01) << "starts three times as wide";
    EXPECT_NEAR(animatedPropertyValues(soft, 0).opacity, 0, 0.001);
    EXPECT_NEAR(animatedPropertyValues(soft, 1.9).letterSpacing, 4, 1e-6);
}

TEST(Text2DEvaluation, MeasuredSpacingsPhasesAndGlassRevealProgress) {
    auto u = spanning(0, 1);
    u.letterSpacing = 2;
    u.letterSpacingEnd = 6;
    EXPECT_EQ(measuredLetterSpacings(u), (std::vector<double>{2, 6}));
    u.animationPreset = Text2DAnimationPreset::softIn;
    EXPECT_EQ(measuredLetterSpacings(u), (std::vector<double>{2, 6, 6, 18}));
    auto k = spanning(0, 1);
    Text2DUnitKeyframe a, b, c;
    a.time = 0;
    a.letterSpacing = 4;
    b.time = 0.5;
    b.letterSpacing = 4;
    c.time = 1;
    c.letterSpacing = 0;
    k.keyframes = {a, b, c};
    EXPECT_EQ(measuredLetterSpacings(k), (std::vector<double>{4, 4, 0}));

    auto fading = spanning(1, 2);
    fading.opacity = 0;
    fading.opacityEnd = 1;
    EXPECT_EQ(opacityPhase(fading, 2), Text2DOpacityPhase::entering);
    EXPECT_EQ(opacityPhase(fading, 3), Text2DOpacityPhase::steady) << "steady at exactly the end";
    EXPECT_EQ(opacityPhase(fading, 0.5), Text2DOpacityPhase::steady);
    std::swap(fading.opacity, fading.opacityEnd);
    EXPECT_EQ(opacityPhase(fading, 2), Text2DOpacityPhase::exiting);

    auto image = spanning(2, 3);
    image.contentKind = Text2DContentKind::image;
    image.imageGlassRevealEnabled = true;
    struct Case {
        double revealDuration, itemDuration, time;
        std::optional<double> progress;
    } cases[] = {{1, 3, 1, 0.0},          {1, 3, 2.5, 0.5},      {1, 3, 3, std::nullopt},
                 {0.05, 3, 2.05, 0.5},    {8, 20, 4.5, 0.5},     {std::nan(""), 3, 2.7, 0.5},
                 {1, 0.5, 2 + (0.5 - 1.0 / 24) / 2, 0.5}};
    for (const auto& c : cases) {
        image.imageGlassRevealDuration = c.revealDuration;
        image.duration = c.itemDuration;
        const auto p = glassRevealProgress(image, c.time);
        ASSERT_EQ(p.has_value(), c.progress.has_value()) << c.revealDuration << " at " << c.time;
        if (p) {
            EXPECT_NEAR(*p, *c.progress, 1e-9) << c.revealDuration << " at " << c.time;
        }
    }
    image.imageGlassRevealEnabled = false;
    EXPECT_FALSE(glassRevealProgress(image, 2.1));
}

TEST(Text2DEvaluation, ShownItemsStackByTrackStartAndId) {
    auto main1 = spanning(2, 2);
    auto main0 = spanning(1, 5);
    auto own = spanning(0, 6);
    own.trackID = Uuid::random();
    auto blank = spanning(0, 6);
    blank.text = "";
    auto noImage = spanning(0, 6);
    noImage.contentKind = Text2DContentKind::image;
    const auto shown = text2DItemsShownAt({own, main1, blank, noImage, main0}, 2, 10);
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].id, main0.id);
    EXPECT_EQ(shown[1].id, main1.id);
    EXPECT_EQ(shown[2].id, own.id) << "own tracks above the main track";
    EXPECT_TRUE(isShownAt(main1, 3.9999, 10));
    EXPECT_FALSE(isShownAt(main1, 4, 10));
    EXPECT_TRUE(isShownAt(main1, 4, 4)) << "the last frame of a timeline that ends with it";

    auto text3D = spanning(0, 1);
    text3D.rendersIn3D = true;
    auto video3D = text3D;
    video3D.contentKind = Text2DContentKind::image;
    video3D.overlayVideo = EmbeddedOverlayVideo{};
    EXPECT_TRUE(isRenderedIn3D(text3D));
    EXPECT_FALSE(isRenderedIn3D(video3D));
}

TEST(Text2DAnimation, SlicePlansFitTheSpanAndVisualsRestAfterEntering) {
    auto u = spanning(0, 10);
    u.applyAnimationPreset(Text2DAnimationPreset::fadeUp);
    u.animationSplit = Text2DAnimationSplit::word;
    u.animationSpeed = 0.5;
    u.animationStagger = 0.5;
    const auto plan = animationTiming(u, 4, std::nullopt);
    EXPECT_NEAR(plan.entranceDuration, 0.6, 1e-12);
    EXPECT_NEAR(plan.entranceOffsets[3], 0.18, 1e-12);
    EXPECT_NEAR(plan.entranceSpan, 0.78, 1e-12);
    EXPECT_NEAR(plan.exitDuration, 0.51, 1e-12);
    EXPECT_NEAR(plan.exitSpan, 0.663, 1e-12);
    u.animationSpeed = 1;
    EXPECT_NEAR(animationTiming(u, 4, std::nullopt).entranceDuration, 0.6 / 2.5, 1e-12);
    u.animationSpeed = 0.5;
    u.animationStagger = 0;
    EXPECT_EQ(animationTiming(u, 4, std::nullopt).entranceOffsets[3], 0);
    u.animationStagger = 0.5;
    const auto fitted = plan.fitted(1);
    EXPECT_NEAR(fitted.entranceSpan + fitted.exitSpan, 1, 1e-12);
    // A last-word delay moves that slice and the ones after it.
    u.animationLastWordDelay = 0.5;
    const auto delayed = animationTiming(u, 4, 2);
    EXPECT_NEAR(delayed.entranceOffsets[1], 0.06, 1e-12);
    EXPECT_NEAR(delayed.entranceOffsets[2], 0.62, 1e-12);
    u.animationLastWordDelay = 0;

    // Before the delay every slice is at its entrance start: invisible, 0.4 font sizes below.
    u.animationDelay = 0.2;
    const auto before = animationVisual(u, 0, 4, std::nullopt, 0.1);
    EXPECT_EQ(before.opacity, 0);
    EXPECT_DOUBLE_EQ(before.y, 0.4 * u.fontSize);
    EXPECT_EQ(before.opacityPhase, Text2DOpacityPhase::entering);
    EXPECT_TRUE(animationVisual(u, 3, 4, std::nullopt, 5).sameMotion(Text2DAnimationVisual::identity()));
    EXPECT_EQ(animationVisual(u, 0, 4, std::nullopt, 9.99).opacityPhase, Text2DOpacityPhase::exiting);
    u.animationExit = Text2DAnimationExit::none;
    EXPECT_TRUE(animationVisual(u, 0, 4, std::nullopt, 9.99).sameMotion(Text2DAnimationVisual::identity()));

    // The typewriter's last character leaves first; random speeds stay inside the stagger range.
    auto typed = spanning(0, 10);
    typed.applyAnimationPreset(Text2DAnimationPreset::typewriter);
    typed.animationRandomTypingSpeed = true;
    const auto typing = animationTiming(typed, 6, std::nullopt);
    EXPECT_GT(typing.exitOffsets[0], typing.exitOffsets[5]);
    const double last = 5 * 0.045 / (1 + 3 * (typed.animationSpeed - 0.5));
    for (double o : typing.entranceOffsets) {
        EXPECT_GE(o, 0);
        EXPECT_LE(o, last + 1e-12);
    }
    EXPECT_EQ(typing.entranceOffsets, animationTiming(typed, 6, std::nullopt).entranceOffsets);

    auto blur = spanning(0, 1);
    blur.applyAnimationPreset(Text2DAnimationPreset::blurIn);
    blur.animationIntensity = 0.5;
    EXPECT_DOUBLE_EQ(animationBlurMargin(blur), 13);
    blur.animationIntensity = 9;
    EXPECT_DOUBLE_EQ(animationBlurMargin(blur), 76);
    EXPECT_EQ(animationBlurMargin(spanning(0, 1)), 0);
    auto image = spanning(0, 1);
    image.contentKind = Text2DContentKind::image;
    EXPECT_EQ(animationVisual(image, 0, 1, std::nullopt, 0.1), Text2DAnimationVisual::identity());
}

}  // namespace
}  // namespace pivora
