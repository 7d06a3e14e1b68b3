#include "timeline/evaluation/AnimationPresets.h"
#include "timeline/evaluation/ScalarAnimationPoints.h"

#include "model/camera/CameraConfig.h"
#include "model/units/SpanUnits.h"
#include "timeline/DeviceTransformAnimationUnit.h"
#include "timeline/Keyframe.h"

#include <gtest/gtest.h>

#include <set>

namespace pivora {
namespace {

using Points = TimelineScalarAnimationPoints;

struct Expected {
    double time;
    double value;
    bool curved;  // carries a non-linear curve from the previous point
};

void expectPoints(const Points& actual, const std::vector<Expected>& expected, const char* what) {
    SCOPED_TRACE(what);
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(actual[i].time, expected[i].time, 1e-9);
        EXPECT_NEAR(actual[i].value, expected[i].value, 1e-9);
        const bool curved = actual[i].timingFromPrevious && !actual[i].timingFromPrevious->isLinear();
        EXPECT_EQ(curved, expected[i].curved);
    }
}

KeyframeRef keyframe(double x, double duration) {
    auto k = Keyframe::make();
    k->position.x = x;
    k->duration = duration;
    return k;
}

double x(const Keyframe& k) { return k.position.x; }

TEST(ScalarAnimationPoints, CameraKeyframesFollowTheirOwnSpanOrAPropertyTiming) {
    struct Case {
        const char* name;
        double x1;
        std::optional<std::string> timingID;
        std::optional<std::vector<double>> controlPoints;
        double timingStart;
        std::vector<Expected> expected;
    };
    const Case cases[] = {
        {"own span", 1, std::nullopt, std::nullopt, 0, {{0, 0, false}, {4, 1, true}}},
        {"timing", 1, "position.x", std::nullopt, 1, {{0, 0, false}, {0.9999, 0, false}, {1, 0, false}, {3, 1, true}, {4, 1, false}}},
        {"legacy timing", 1, "positionX", std::nullopt, 1, {{0, 0, false}, {0.9999, 0, false}, {1, 0, false}, {3, 1, true}, {4, 1, false}}},
        {"change of exactly 1e-4 is none", 1e-4, std::nullopt, std::nullopt, 0, {{0, 0, false}, {4, 0, false}}},
        {"timing after the horizon", 1, "position.x", std::nullopt, 7, {{0, 0, false}, {4, 0, false}}},
        {"unchanged with own curve still animates", 0, "position.x", std::vector<double>{0, 0, 1, 1}, 1,
         {{0, 0, false}, {0.9999, 0, false}, {1, 0, false}, {3, 0, false}, {4, 0, false}}},
    };
    for (const auto& c : cases) {
        auto a = keyframe(0, 4), b = keyframe(c.x1, 0);
        if (c.timingID) a->propertyTimings.push_back(TimelinePropertyTiming::make("t", *c.timingID, c.timingStart, 2, c.controlPoints));
        auto points = scalarAnimationPoints({a, b}, TimelineAnimatableProperty::positionX, x, 4);
        ASSERT_TRUE(points) << c.name;
        expectPoints(*points, c.expected, c.name);
    }
}

TEST(ScalarAnimationPoints, OneItemGivesAConstantToTheHorizonAndNoItemsNothing) {
    auto points = scalarAnimationPoints({keyframe(3, 2)}, TimelineAnimatableProperty::positionX, x, 10);
    ASSERT_TRUE(points);
    expectPoints(*points, {{0, 3, false}, {10, 3, false}}, "one");
    EXPECT_FALSE(scalarAnimationPoints(std::vector<KeyframeRef>{}, TimelineAnimatableProperty::positionX, x, 10));
}

TEST(ScalarAnimationPoints, OwnControlPointsShapeTheIntervalAndJumpCutUnitsHold) {
    auto a = keyframe(0, 4), b = keyframe(1, 0);
    a->propertyTimings.push_back(TimelinePropertyTiming::make("t", "position.x", 0, 4, std::vector<double>{0.9, 0, 1, 0.1}));
    auto points = scalarAnimationPoints({a, b}, TimelineAnimatableProperty::positionX, x, 4);
    ASSERT_TRUE(points);
    ASSERT_EQ(points->size(), 2u);
    EXPECT_NEAR(points->back().timingFromPrevious->c1x, 0.9, 1e-6);

    auto u1 = DeviceTransformAnimationUnit::make(), u2 = DeviceTransformAnimationUnit::make();
    u1->duration = 2;
    u1->isJumpcut = true;
    u1->position.y = 1;
    u2->duration = 0;
    u2->position.y = 5;
    auto unitPoints = scalarAnimationPoints({u1, u2}, TimelineAnimatableProperty::positionY,
                                            [](const DeviceTransformAnimationUnit& u) { return u.position.y; }, 2);
    ASSERT_TRUE(unitPoints);
    auto animation = makeScalarKeyframeAnimation("position.y", *unitPoints, 2);
    ASSERT_TRUE(animation);
    // A jump cut is a step: the start value holds exactly over the whole interval, however close to
    // its end, and the end value arrives at the end.
    struct Case {
        double fraction;
        double expected;
    };
    for (const Case& c : {Case{0, 1}, Case{0.5, 1}, Case{0.9, 1}, Case{0.99, 1}, Case{0.999999, 1}, Case{1, 5}}) {
        EXPECT_EQ(std::get<double>(*animation->valueAtFraction(c.fraction)), c.expected) << c.fraction;
    }
}

TEST(ScalarAnimationPoints, JumpCutStepsSurviveStoredControlPointsAndTheTimelineSolver) {
    const TimingFunction jump = jumpCutTimingFunction();
    EXPECT_TRUE(jump.step);
    EXPECT_EQ(TimingFunction::fromControlPoints(10, 0, 1, 0), jump);
    EXPECT_FALSE(TimingFunction::fromControlPoints(0.42, 0, 1, 1).step);
    EXPECT_EQ(timingFunctionFromControlPoints({10, 0, 1, 0}), jump);
    for (double progress : {0.0, 0.5, 0.99, 0.999999}) {
        EXPECT_EQ(jump.value(progress), 0) << progress;
        EXPECT_EQ(timingFunctionValue(progress, jump), 0) << progress;
    }
    EXPECT_EQ(jump.value(1), 1);
    EXPECT_EQ(timingFunctionValue(1, jump), 1);
}

ScalarSpan span(double start, double duration, double from, double to, const char* easing = "Default", bool jump = false) {
    return {start, duration, from, to, spanCurve(easing, jump)};
}

TEST(SpanUnitPoints, GapsOverlapsAndTinySpans) {
    struct Case {
        const char* name;
        std::vector<ScalarSpan> spans;
        double total;
        std::vector<Expected> expected;
    };
    const Case cases[] = {
        {"one span", {span(2, 1, 0, 1.5)}, 5, {{0, 0, false}, {2, 0, false}, {3, 1.5, true}, {5, 1.5, false}}},
        {"tiny span", {span(0, 0.00005, 0.2, 0.7)}, 0, {{0, 0.2, false}, {0.00005, 0.7, true}, {0.0001, 0.7, false}}},
        {"overlap adds only its end", {span(1, 3, 0, 1), span(2, 3, 0.5, 2, "Linear")}, 5,
         {{0, 0, false}, {1, 0, false}, {4, 1, true}, {5, 2, false}}},
        {"contained span adds nothing", {span(1, 3, 0, 1), span(2, 1, 0.5, 2)}, 5,
         {{0, 0, false}, {1, 0, false}, {4, 1, true}, {5, 1, false}}},
        {"gap moves linearly", {span(1, 2, 0, 1), span(5, 1, 0.5, 0)}, 6,
         {{0, 0, false}, {1, 0, false}, {3, 1, true}, {5, 0.5, false}, {6, 0, true}}},
        {"ends after the timeline", {span(0, 8, 0, 1)}, 5, {{0, 0, false}, {8, 1, true}}},
    };
    for (const auto& c : cases) {
        const double d = spanAnimationDuration(c.spans, c.total);
        expectPoints(spanUnitPoints(c.spans, d), c.expected, c.name);
    }
    // "Linear" stays linear when it is the span curve.
    auto linear = spanUnitPoints({span(0, 1, 0, 1, "Linear")}, 1);
    EXPECT_TRUE(linear.back().timingFromPrevious->isLinear());
}

TEST(SpanUnitPoints, PlayerValuesMidCurveHoldsAndJumpCuts) {
    const std::vector<ScalarSpan> spans{span(2, 1, 0, 1.5)};
    const double d = spanAnimationDuration(spans, 5);
    auto animation = makeScalarKeyframeAnimation("eulerAngles.x", spanUnitPoints(spans, d), d);
    ASSERT_TRUE(animation);
    EXPECT_EQ(animation->keyTimes, (std::vector<double>{0, 0.4, 0.6, 1}));
    auto at = [&](double t) { return std::get<double>(*animation->valueAtFraction(t / d)); };
    EXPECT_DOUBLE_EQ(at(1), 0);                                                 // hold before
    EXPECT_NEAR(at(2.5), 1.5 * TimingFunction::defaultCurve().value(0.5), 1e-9);  // mid-curve
    EXPECT_DOUBLE_EQ(at(4.5), 1.5);                                             // hold after

    const std::vector<ScalarSpan> jump{span(2, 1, 0, 1.5, "Default", true)};
    auto cut = makeScalarKeyframeAnimation("eulerAngles.x", spanUnitPoints(jump, 5), 5);
    EXPECT_DOUBLE_EQ(std::get<double>(*cut->valueAtFraction(2.0 / 5)), 0);
    EXPECT_DOUBLE_EQ(std::get<double>(*cut->valueAtFraction(2.5 / 5)), 0);
    EXPECT_DOUBLE_EQ(std::get<double>(*cut->valueAtFraction(2.99 / 5)), 0);
    EXPECT_DOUBLE_EQ(std::get<double>(*cut->valueAtFraction(3.0 / 5)), 1.5);
    EXPECT_EQ(spanCurve("no such easing", false), TimingFunction::defaultCurve());
}

FocusBlurUnit focusUnit(double start, double duration) {
    FocusBlurUnit u;
    u.start = start;
    u.duration = duration;
    u.startFocusDistance = 2;
    u.endFocusDistance = 4;
    u.startBlurAmount = 0;
    u.endBlurAmount = 100;
    return u;
}

TEST(FocusBlurPoints, DistanceAndSampledFStop) {
    const std::vector<FocusBlurUnit> units{focusUnit(1, 2)};
    const double horizon = focusBlurHorizon(units, 5);
    EXPECT_DOUBLE_EQ(horizon, 5);
    expectPoints(focusDistancePoints(units, horizon, 9),
                 {{0, 2, false}, {0.9999, 2, false}, {1, 2, false}, {3, 4, true}, {5, 4, false}}, "distance");

    const auto f = fStopPoints(units, 16, horizon, 2);
    ASSERT_EQ(f.size(), 3u + 16u + 1u);
    EXPECT_NEAR(f[0].value, 2, 1e-12);
    EXPECT_NEAR(f[3].time, 1.125, 1e-12);
    EXPECT_NEAR(f[18].time, 3, 1e-12);
    // The 12-step eased fraction at progress 1 is just short of 1, so the f-stop is just above 0.001.
    EXPECT_NEAR(f[18].value, 0.001, 1e-6);
    EXPECT_NEAR(f[19].time, 5, 1e-12);
    EXPECT_NEAR(f[19].value, 0.001, 1e-6);

    auto jump = focusUnit(1, 2);
    jump.isJumpcut = true;
    const auto j = fStopPoints({jump}, 16, horizon, 2);
    ASSERT_EQ(j.size(), 5u);
    EXPECT_EQ(j[3].timingFromPrevious, jumpCutTimingFunction());

    EXPECT_NEAR(fStopFromFocusBlurPercent(250), 0.0005, 1e-12);
    EXPECT_NEAR(fStopFromFocusBlurPercent(-10), 2, 1e-12);
}

TEST(FocusBlurPoints, UnitsFollowStartOrderAndSpansPastTheHorizonAddNothing) {
    auto late = focusUnit(4, 1);
    late.startFocusDistance = 7;
    late.endFocusDistance = 8;
    auto early = focusUnit(0, 1);
    const auto sorted = sortedFocusBlurUnitsForPlayers({late, early});
    EXPECT_DOUBLE_EQ(sorted.front().start, 0);
    const auto points = focusDistancePoints(sorted, 5, 1);
    EXPECT_DOUBLE_EQ(points.back().value, 8);

    // A horizon cut short of a unit (as the f-stop's own horizon never is) drops its span.
    auto beyond = focusUnit(6, 1);
    const auto held = focusDistancePoints({early, beyond}, 5, 1);
    EXPECT_DOUBLE_EQ(held.back().value, 4);
}

TEST(VectorKeyTrack, HoldingKeysSitAtAccumulatedTimes) {
    VectorKeyTrack track("position");
    track.append({1, 0, 0}, 0, TimingFunction::linear());
    track.append({1, 0, 0}, 2, TimingFunction::linear());
    track.append({5, 0, 0}, 2, TimingFunction::easeIn());
    auto animation = track.makeAnimation();
    EXPECT_EQ(animation->keyTimes, (std::vector<double>{0, 1, 1}));
    EXPECT_DOUBLE_EQ(animation->duration, 2);
    EXPECT_TRUE(animation->usesSceneTimeBase);
    EXPECT_FALSE(animation->removedOnCompletion);

    VectorKeyTrack single("position");
    single.append({1, 2, 3}, 0, TimingFunction::linear());
    EXPECT_DOUBLE_EQ(single.makeAnimation()->duration, 1e-4);
}

TEST(AnimationPresetStore, LoadsTheBuiltInListOnce) {
    AnimationPresetStore store;
    store.loadPresets();
    const auto first = store.presets.get();
    store.loadPresets();
    ASSERT_EQ(store.presets.get().size(), 11u);
    for (size_t i = 0; i < first.size(); ++i) EXPECT_EQ(store.presets.get()[i].id, first[i].id);
    EXPECT_EQ(first[0].baseName, "01-topturn");
    EXPECT_EQ(first[0].friendlyName, "Rotate upper screen");
    EXPECT_EQ(first[1].friendlyName, "Preset animation");
    EXPECT_EQ(first[6].baseName, "08-slide-in");
    EXPECT_EQ(first[10].baseName, "12-slide-in");

    AnimationPresetStore other;
    other.loadPresets();
    EXPECT_EQ(other.presets.get()[3].baseName, first[3].baseName);
    EXPECT_NE(other.presets.get()[3].id, first[3].id);
    EXPECT_FALSE(first[0].movieFileURL("/nonexistent-preset-resources"));
}

}  // namespace
}  // namespace pivora
