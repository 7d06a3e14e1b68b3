#include "timeline/evaluation/CameraMotionCurves.h"

#include "platform/scenegraph/Node.h"
#include "timeline/Easing.h"

#include <gtest/gtest.h>

namespace pivora {
namespace {

KeyframeRef keyframe(double x, double duration, const char* easing = "Linear") {
    auto k = Keyframe::make();
    k->position = {x, 0, 0};
    k->duration = duration;
    k->easing = Easing::named(easing);
    k->startsTimelineAnimationUnit = true;
    return k;
}

std::optional<CameraScalarCurve> xCurve(const KeyframeList& keyframes, double duration) {
    return CameraScalarCurve::make(keyframes, "position.x", duration, [](const Keyframe& k) { return k.position.x; },
                                   [](const Keyframe& k) { return k.isJumpcut.get(); });
}

TEST(CameraRetimeMap, SourceProgressRunsNormallyOutsideTheSection) {
    const CameraRetimeMap map{{0, 15}, {0.25, 0.75, 2}};
    struct Case {
        double time, progress;
    } cases[] = {{2.5, 0.25}, {7.5, 0.5}, {12.5, 0.75}, {15, 1}, {20, 1}, {-1, 0}, {std::nan(""), 0}};
    for (const auto& c : cases) EXPECT_NEAR(map.sourceProgress(c.time), c.progress, 1e-12) << c.time;
    const CameraRetimeMap even{{2, 6}, {0.3, 0.6, 1}};
    EXPECT_NEAR(even.sourceProgress(3), 0.25, 1e-12);
}

TEST(CameraMoviePlan, RenderTimesMapThroughTheFirstMapHoldingThem) {
    CameraMoviePlan plan;
    plan.maps = {{{0, 15}, {0.25, 0.75, 2}}, {{15, 20}, {0, 0.5, 0.5}}};
    EXPECT_NEAR(plan.sourceTime(7.5), 7.5, 1e-12);     // progress 0.5 of a 15 s span
    EXPECT_NEAR(plan.sourceTime(5), 5.625, 1e-12);     // inside the slowed section: 0.375
    EXPECT_NEAR(plan.sourceTime(15), 15, 1e-12);       // a shared end belongs to the earlier map
    EXPECT_NEAR(plan.sourceTime(17.5), 18.125, 1e-12); // past a sped-up first half: 0.625
    EXPECT_EQ(plan.sourceTime(25), 25);              // outside every map: unchanged
}

TEST(CameraRetimeMaps, OnlyNonEmptyMovesWhoseStartKeyframeIsRetimed) {
    // Back-to-back moves, as the timeline keeps them: a zero-length boundary between the two.
    auto a = keyframe(0, 2), boundary = keyframe(1, 0), b = keyframe(1, 3), c = keyframe(2, 0);
    boundary->startsTimelineAnimationUnit = false;
    b->retimeSection = CameraRetimeSection{0.2, 0.4, 2};
    auto maps = cameraRetimeMaps({a, boundary, b, c});
    ASSERT_EQ(maps.size(), 1u);
    EXPECT_EQ(maps[0].span, (TimelineAnimation{2, 5}));
    EXPECT_EQ(maps[0].section, *b->retimeSection);
    // The same section on a move that lasts nothing gives no map.
    b->duration = 0;
    EXPECT_TRUE(cameraRetimeMaps({a, boundary, b, c}).empty());
    EXPECT_TRUE(cameraRetimeMaps({}).empty());
}

TEST(CameraMotionCurves, OneKeyframeHoldsItsPoseOnEveryChannel) {
    auto k = keyframe(3, 2);
    k->rigEulerAngles = {0.1, 0.2, 0.3};
    k->eulerAngles = {0.4, 0.5, 0.6};
    auto curves = CameraMotionCurves::make({k}, 5);
    ASSERT_EQ(curves.channels.size(), 9u);
    const char* names[] = {"campovplayer-x",  "campovplayer-y",      "campovplayer-z",
                           "rignodeeulers-x", "rignodeeulers-y",     "rignodeeulers-z",
                           "campoveulerplayer-x", "campoveulerplayer-y", "campoveulerplayer-z"};
    for (size_t i = 0; i < 9; ++i) {
        EXPECT_EQ(curves.channels[i].playerName, names[i]);
        EXPECT_EQ(curves.channels[i].curve.points.size(), 2u);
        EXPECT_EQ(curves.channels[i].curve.points[1].time, 5);  // the horizon
    }
    EXPECT_EQ(curves.channels[4].curve.value(3), 0.2);
    EXPECT_TRUE(CameraMotionCurves::make({}, 5).channels.empty());

    auto camera = Node::make("Camera"), rig = Node::make("Rig");
    camera->setPosition({9, 9, 9});
    curves.apply(1, *camera, *rig);
    EXPECT_EQ(camera->position(), glm::vec3(3, 0, 0));
    EXPECT_NEAR(rig->eulerAngles().z, 0.3, 1e-6);
    EXPECT_NEAR(camera->eulerAngles().y, 0.5, 1e-6);
}

TEST(CameraScalarCurve, MovesHoldsCutsAndJumps) {
    // Unchanged pair (0 -> 0) adds nothing; a linear 2 s move; a jump cut of 2 s; a zero-length cut.
    auto a = keyframe(0, 1), b = keyframe(0, 2), c = keyframe(4, 2), d = keyframe(8, 0), e = keyframe(-1, 0);
    c->isJumpcut = true;
    auto curve = xCurve({a, b, c, d, e}, 10);
    ASSERT_TRUE(curve);
    struct Case {
        double time, value;
    } cases[] = {{-5, 0}, {0.5, 0}, {1, 0}, {2, 2}, {3, 4}, {4.999, 4}, {5, 8}, {9, -1}, {50, -1}};
    for (const auto& c : cases) EXPECT_NEAR(curve->value(c.time), c.value, 1e-9) << c.time;
    // The jump holds: its point is a hold from 3 to 5.
    bool hasHold = false;
    for (const auto& p : curve->points) hasHold |= p.interpolationFromPrevious == CameraScalarCurve::Interpolation::hold;
    EXPECT_TRUE(hasHold);
    EXPECT_EQ(curve->points.back().time, 10);
    EXPECT_FALSE(xCurve({}, 10));
}

TEST(CameraScalarCurve, PropertyTimingsAfterAGapHoldUntilJustBeforeTheirStart) {
    struct Case {
        double gap, holdBefore;
    } cases[] = {{1, 0.0001}, {0.00005, 0.000025}};
    for (const auto& c : cases) {
        // The first move ends at 1; the second's timing starts c.gap later.
        auto a = keyframe(0, 1), b = keyframe(1, 3), k = keyframe(2, 0);
        b->propertyTimings = {TimelinePropertyTiming::make("t", "position.x", 1 + c.gap, 1)};
        auto curve = xCurve({a, b, k}, 0);
        ASSERT_TRUE(curve);
        const double start = 1 + c.gap;
        bool found = false;
        for (size_t i = 0; i + 1 < curve->points.size(); ++i)
            if (std::abs(curve->points[i + 1].time - start) < 1e-12) {
                EXPECT_NEAR(curve->points[i].time, start - c.holdBefore, 1e-12) << c.gap;
                EXPECT_EQ(curve->points[i].value, 1) << c.gap;
                found = true;
            }
        EXPECT_TRUE(found) << c.gap;
        EXPECT_NEAR(curve->value(start + 0.5), 1.5, 1e-9);
    }
}

TEST(CameraScalarCurve, OwnControlPointsWinOverTheTimingFunction) {
    CameraScalarCurve curve;
    curve.points.push_back({0, 0, std::nullopt, std::nullopt, CameraScalarCurve::Interpolation::eased});
    curve.points.push_back({1, 1, TimingFunction::linear(), std::vector<double>{0.9, 0.0, 1.0, 0.1},
                            CameraScalarCurve::Interpolation::eased});
    const double slow = curve.value(0.5);
    EXPECT_LT(slow, 0.05);  // the steep ease-in of the control points, not the linear timing
    curve.points[1].controlPointsFromPrevious = std::vector<double>{0.9, 0.0, 1.0};  // wrong length
    EXPECT_NEAR(curve.value(0.5), 0.5, 1e-9);
    // A non-monotonic x (control point beyond the segment) still finds a parameter on the curve.
    curve.points[1].controlPointsFromPrevious = std::vector<double>{1.5, 0.0, -0.5, 1.0};
    const double v = curve.value(0.5);
    EXPECT_TRUE(std::isfinite(v));
}

}  // namespace
}  // namespace pivora
