// The gizmo's pure pieces: the ring gesture's capture and limits, the dial's ticks, the overlay hit
// test's priorities, a prop's handles, the on-screen gizmo size, equal-spacing targets and the snap
// solver.
#include "canvas/gizmo/TransformGizmoOverlayGeometry.h"
#include "canvas/gizmo/TransformGizmoProps.h"
#include "canvas/gizmo/TransformGizmoRingGesture.h"
#include "canvas/gizmo/TransformGizmoSnapping.h"
#include "canvas/gizmo/TransformGizmoValues.h"
#include "platform/scenegraph/Camera.h"
#include "platform/scenegraph/Node.h"
#include "platform/scenegraph/Scene.h"
#include "platform/scenegraph/Shapes.h"
#include "scene/devices/Device.h"
#include "state/PivoraState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace pivora {
namespace {

using Capture = TransformGizmoRotationCapture;

Capture peerAt(double degrees) { return {degrees, Capture::Peer{"peer", std::nullopt}}; }

TEST(TransformGizmoRingGesture, CapturesPeersAndStepsHoldsThemAndKeepsLimits) {
    struct Case {
        const char* name;
        std::vector<Capture> peers;
        std::optional<std::pair<double, double>> limits;
        double angle;
        double expected;
        bool capturedPeer, capturedStep;
    };
    const Case cases[] = {
        {"a peer's turn on the unwrapped scale", {peerAt(10)}, std::nullopt, 368, 370, true, false},
        {"the nearest step", {}, std::nullopt, 46.5, 45, false, true},
        {"a peer next to a step removes the step", {peerAt(44)}, std::nullopt, 45, 44, true, false},
        {"a peer exactly 3° away", {peerAt(43)}, std::nullopt, 46, 43, true, false},
        {"equal distance: the peer comes first", {peerAt(48.5)}, std::nullopt, 46.75, 48.5, true, false},
        {"a step outside the limits is not taken", {}, std::pair(0.0, 130.0), 134, 130, false, false},
        {"nothing near: clamped", {}, std::pair(0.0, 120.0), 121.5, 120, false, false},
        {"free", {}, std::nullopt, 20, 20, false, false},
    };
    for (const auto& c : cases) {
        TransformGizmoRingGesture gesture;
        gesture.peers = c.peers;
        gesture.limits = c.limits;
        EXPECT_NEAR(gesture.resolve(c.angle), c.expected, 1e-9) << c.name;
        EXPECT_EQ(gesture.capture && gesture.capture->isPeer(), c.capturedPeer) << c.name;
        EXPECT_EQ(gesture.capture && !gesture.capture->isPeer(), c.capturedStep) << c.name;
    }
    // Held within 5° of a capture, released beyond, and a new capture may follow in the same step.
    TransformGizmoRingGesture gesture;
    EXPECT_EQ(gesture.resolve(46.5), 45);
    EXPECT_EQ(gesture.resolve(49.9), 45);
    EXPECT_EQ(gesture.resolve(50.1), 50.1);
    EXPECT_FALSE(gesture.capture);
}

// A ring of 97 samples on a circle of radius r around c, facing the viewer.
TransformGizmoOverlayRing circle(glm::dvec2 c, double r, TransformGizmoAxis axis = TransformGizmoAxis::z) {
    TransformGizmoOverlayRing ring{axis, {}, false};
    for (int j = 0; j <= 96; ++j) {
        const double t = 2 * std::numbers::pi * j / 96;
        ring.samples.push_back({c + r * glm::dvec2(std::cos(t), std::sin(t)), true});
    }
    return ring;
}

TEST(TransformGizmoRingGesture, FollowsThePointerAroundTheRingAcrossTheSeam) {
    TransformGizmoOverlaySnapshot snapshot;
    snapshot.isVisible = true;
    snapshot.rings = {circle({200, 200}, 64)};
    const TransformGizmoOverlayHandleID handle{TransformGizmoAxis::z, TransformGizmoTransformType::rotate, false,
                                               std::nullopt, std::nullopt};
    auto at = [](double degrees) {
        const double t = degrees * std::numbers::pi / 180;
        return glm::dvec2(200 + 64 * std::cos(t), 200 + 64 * std::sin(t));
    };
    auto gesture = TransformGizmoRingGesture::begin(snapshot, handle, std::nullopt, {}, at(170), 10, 1, true);
    ASSERT_TRUE(gesture.indicator);
    EXPECT_FALSE(gesture.edgeOnDirection) << "an open ring";
    // Past ±180° the step stays small and keeps its sign.
    for (double d = 175; d <= 200; d += 5) gesture.track(at(d));
    EXPECT_NEAR(gesture.accumulatedDegrees, 30, 1e-9);
    EXPECT_NEAR(gesture.resolve(gesture.accumulatedDegrees), 40, 1e-9);
    EXPECT_NEAR(glm::length(gesture.indicator->dialPoint(40) - at(200)), 0, 1e-6) << "the dial follows the pointer";
    // The pointer on the centre gives no phase: the angle stays.
    EXPECT_NEAR(*gesture.track({200, 200}), 30, 1e-9);

    // Fewer than 5 samples: no dial, and no rotation.
    snapshot.rings.front().samples.resize(4);
    auto flat = TransformGizmoRingGesture::begin(snapshot, handle, std::nullopt, {}, at(170), 10, 1, true);
    EXPECT_FALSE(flat.indicator);
    EXPECT_FALSE(flat.track(at(180)));
}

TEST(TransformGizmoRotationIndicator, TicksPeersAndSweep) {
    TransformGizmoRotationIndicator dial;
    dial.ring = circle({0, 0}, 50);
    dial.basisX = {50, 0};
    dial.basisY = {0, 50};
    dial.limits = std::pair(0.0, 120.0);
    EXPECT_EQ(dial.tickDegrees(), (std::vector<double>{0, 45, 90}));
    dial.limits = std::pair(10.0, 20.0);
    EXPECT_TRUE(dial.tickDegrees().empty());
    dial.limits.reset();
    dial.peers = {peerAt(44)};
    EXPECT_EQ(dial.tickDegrees().size(), 7u) << "a peer within 3° hides the 45 tick";
    dial.peers = {peerAt(41)};
    EXPECT_EQ(dial.tickDegrees().size(), 8u);
    dial.peers = {peerAt(350), peerAt(-10)};
    EXPECT_EQ(dial.peerDegrees(), (std::vector<double>{350}));
    dial.startDegrees = 0;
    dial.degrees = 370;
    const auto arc = dial.arcPoints();
    EXPECT_NEAR(glm::length(arc.back() - dial.dialPoint(10)), 0, 1e-9) << "a 370° turn shows a 10° wedge";
    dial.degrees = 0;
    EXPECT_EQ(dial.arcPoints().size(), 2u);
}

TEST(TransformGizmoOverlayGeometry, HitTestPrefersTheDiscThenArrowsOverRings) {
    TransformGizmoOverlaySnapshot snapshot;
    snapshot.isVisible = true;
    snapshot.screenMoveCenter = glm::dvec2(100, 100);
    snapshot.arrows = {{TransformGizmoAxis::x, {100, 100}, {200, 100}}};
    snapshot.rings = {circle({100, 100}, 64, TransformGizmoAxis::y)};
    using Type = TransformGizmoTransformType;
    struct Case {
        glm::dvec2 point;
        bool forPress;
        std::optional<TransformGizmoAxis> axis;
        std::optional<Type> kind;
    };
    const Case cases[] = {
        {{113, 100}, false, std::nullopt, Type::translate},  // 13 points from the disc: the move centre
        {{150, 105}, false, TransformGizmoAxis::x, Type::translate},
        {{100, 168}, false, TransformGizmoAxis::y, Type::rotate},
        {{300, 300}, true, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto hit = overlayHandle(snapshot, c.forPress, c.point);
        ASSERT_EQ(hit.has_value(), c.kind.has_value());
        if (!hit) continue;
        EXPECT_EQ(hit->axis, c.axis);
        EXPECT_EQ(hit->kind, *c.kind);
    }
    // 5 points from an arrow and 4 from a ring: the arrow (5 against 4 + 2).
    TransformGizmoOverlaySnapshot crossing;
    crossing.isVisible = true;
    crossing.arrows = {{TransformGizmoAxis::x, {0, 0}, {100, 0}}};
    crossing.rings = {circle({50, 69}, 60, TransformGizmoAxis::z)};
    EXPECT_EQ(overlayHandle(crossing, false, {50, 5})->kind, Type::translate);
    // A hidden snapshot never yields a handle.
    crossing.isVisible = false;
    EXPECT_FALSE(overlayHandle(crossing, true, {50, 5}));
}

// Prop handles: a corner, then an edge handle within 4 points, beat the move disc; within 10 the
// nearer of the two wins, a corner on a tie; the square test lets a corner 4 points off on both
// axes count.
TEST(TransformGizmoOverlayGeometry, HitTestOrdersPropCornersEdgesAndTheDisc) {
    using Type = TransformGizmoTransformType;
    using Corner = TransformGizmoPropCorner;
    const TransformGizmoPropEdge edge{Corner::lowLowLow, Corner::lowHighLow};
    auto snapshotWith = [&](glm::dvec2 corner, glm::dvec2 midpoint, glm::dvec2 disc) {
        TransformGizmoOverlaySnapshot snapshot;
        snapshot.isVisible = true;
        snapshot.screenMoveCenter = disc;
        TransformGizmoPropBounds bounds;
        bounds.corners = {{Corner::highHighHigh, corner, {}, 1}};
        TransformGizmoPropMidpoint m;
        m.id = edge;
        m.axis = TransformGizmoAxis::z;
        m.point = midpoint;
        bounds.midpoints = {m};
        snapshot.propBounds = bounds;
        return snapshot;
    };
    struct Case {
        glm::dvec2 corner, midpoint, disc;
        const char* expected;  // "corner", "edge" or "disc"
    };
    const glm::dvec2 far(500, 500);
    const Case cases[] = {
        {{3, 0}, far, {2, 0}, "corner"},    // a corner right under the pointer beats the disc
        {far, {0, 4}, {1, 0}, "edge"},      // so does an edge handle
        {{4, 4}, far, {0, 13}, "corner"},   // 5.66 points off, inside the 4-point square
        {{9, 0}, {0, 8}, far, "edge"},      // both within 10: the nearer
        {{8, 0}, {0, 8}, far, "corner"},    // a tie goes to the corner
        {{9, 0}, {0, 8}, {0, 12}, "disc"},  // the disc comes before the 10-point search
    };
    for (const auto& c : cases) {
        const auto hit = overlayHandle(snapshotWith(c.corner, c.midpoint, c.disc), true, {0, 0});
        ASSERT_TRUE(hit) << c.expected;
        const std::string what = hit->propCorner ? "corner" : hit->propEdge ? "edge" : "disc";
        EXPECT_EQ(what, c.expected) << c.corner.x << "," << c.midpoint.y << "," << c.disc.y;
        if (hit->propEdge) {
            EXPECT_EQ(*hit->propEdge, edge);
            EXPECT_EQ(hit->axis, TransformGizmoAxis::z);
            EXPECT_EQ(hit->kind, Type::scale);
        }
    }
}

// A prop on its transform node, seen by an orthographic camera straight from the front (+z).
struct PropInView {
    std::shared_ptr<PivoraState> state = PivoraState::make();
    std::shared_ptr<Scene> scene = Scene::make();
    std::shared_ptr<Node> holder = Node::make("holder");
    std::shared_ptr<Node> camera = Node::make("Camera");
    std::shared_ptr<Device> device = Device::make();

    explicit PropInView(ScenePropKind kind) {
        std::shared_ptr<Geometry> geometry;
        if (kind == ScenePropKind::box) geometry = BoxGeometry::make(2, 4, 6);
        else geometry = FloorGeometry::make();
        auto main = Node::make(geometry, "Main");
        holder->addChildNode(main);
        scene->rootNode()->addChildNode(holder);
        camera->setCamera(Camera::make());
        camera->camera()->usesOrthographicProjection = true;
        camera->camera()->orthographicScale = 5;
        camera->setPosition({0, 0, 20});
        scene->rootNode()->addChildNode(camera);
        auto metadata = DeviceMetadata::makeDefault();
        metadata.propKind = kind;
        device->publishedMetadata = metadata;
        device->attach(main, nullptr, state);
    }
    std::optional<TransformGizmoPropBounds> bounds() const {
        return transformGizmoPropBounds({device}, holder, GizmoViewport{camera, 600, 600, 0}, false);
    }
};

// Seen exactly from the front, a box keeps its four front corners (the back ones sit on them);
// the handles of edges along the view and of edges that would stretch towards the camera are
// dropped, which leaves one stretch handle per side of the face, each stretching across it.
TEST(TransformGizmoPropBounds, ABoxSeenFromTheFrontKeepsOneStretchHandlePerSide) {
    using C = TransformGizmoPropCorner;
    using A = TransformGizmoAxis;
    PropInView view(ScenePropKind::box);
    const auto bounds = view.bounds();
    ASSERT_TRUE(bounds);
    EXPECT_EQ(bounds->edges.size(), 12u);
    ASSERT_EQ(bounds->corners.size(), 4u);
    for (const auto& corner : bounds->corners) EXPECT_TRUE(int(corner.id) & 1) << "a front corner";
    struct Expected {
        TransformGizmoPropEdge edge;
        A axis;
        glm::dvec3 ray;
        double dimension;
    };
    const Expected expected[] = {
        {{C::lowLowHigh, C::lowHighHigh}, A::x, {-1, 0, 0}, 2},    // left side, front
        {{C::lowHighHigh, C::highHighHigh}, A::y, {0, 2, 0}, 4},   // top, front
        {{C::lowLowLow, C::highLowLow}, A::y, {0, -2, 0}, 4},      // bottom, behind the front edge
        {{C::highLowLow, C::highHighLow}, A::x, {1, 0, 0}, 2},     // right side, behind
    };
    ASSERT_EQ(bounds->midpoints.size(), std::size(expected));
    for (const auto& e : expected) {
        const auto found = std::find_if(bounds->midpoints.begin(), bounds->midpoints.end(),
                                        [&](const auto& m) { return m.id == e.edge; });
        ASSERT_NE(found, bounds->midpoints.end()) << e.edge.identifier();
        EXPECT_EQ(found->axis, e.axis) << e.edge.identifier();
        EXPECT_EQ(found->dimension, e.dimension);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(found->dimensionRay[i], e.ray[i], 1e-6) << e.edge.identifier();
    }
    EXPECT_LT(bounds->midpoints.front().depth, bounds->midpoints.back().depth) << "nearest first";

    // A floor shows four corners at its height 12 units apart and no stretch handles.
    PropInView floor(ScenePropKind::floor);
    floor.camera->setPosition({0, 20, 0});
    floor.camera->setEulerAngles({-1.5707963f, 0, 0});
    floor.camera->camera()->orthographicScale = 10;
    const auto floorBounds = floor.bounds();
    ASSERT_TRUE(floorBounds);
    EXPECT_EQ(floorBounds->edges.size(), 4u);
    EXPECT_EQ(floorBounds->corners.size(), 4u);
    EXPECT_TRUE(floorBounds->midpoints.empty());
}

TEST(TransformGizmoOverlayGeometry, GizmoScreenSizeGrowsWithTheView) {
    EXPECT_NEAR(GizmoViewport::gizmoScreenSize(320), 68.148, 1e-3);
    EXPECT_NEAR(GizmoViewport::gizmoScreenSize(200), 68.148, 1e-3);
    EXPECT_NEAR(GizmoViewport::gizmoScreenSize(610), 82.963, 1e-3);
    EXPECT_NEAR(GizmoViewport::gizmoScreenSize(900), 97.778, 1e-3);
    EXPECT_NEAR(GizmoViewport::gizmoScreenSize(2000), 97.778, 1e-3);
    // The lid ring keeps 152.8 points from the move disc.
    TransformGizmoOverlaySnapshot lid;
    lid.isVisible = true;
    lid.rings = {circle({100, 0}, 42, TransformGizmoAxis::x)};
    const auto placed = placeLidRing(lid, glm::dvec2(0, 0));
    const auto& s = placed.rings.front().samples;
    EXPECT_NEAR(glm::length((s[0].point + s[48].point) / 2.0), 152.8, 1e-9);
    EXPECT_TRUE(placed.rings.front().isLid);
    lid.rings = {circle({200, 0}, 42, TransformGizmoAxis::x)};
    EXPECT_EQ(placeLidRing(lid, glm::dvec2(0, 0)), lid);
}

TransformGizmoSpacing::Peer box(float lo, float hi) { return {{{lo, 0, 0}, {hi, 1, 1}}}; }

TEST(TransformGizmoSpacing, TargetsSkipBlockedPairsAndResidualsMeasureTheGap) {
    TransformGizmoSpacing spacing;
    spacing.axes = {0};
    spacing.peers = {box(0, 10), box(20, 30), box(40, 50)};
    const auto targets = spacing.targets();
    ASSERT_EQ(targets.size(), 6u) << "pairs (0, 1) and (1, 2); (0, 2) is blocked by the middle one";
    EXPECT_EQ(targets[0].first, 0u);
    EXPECT_EQ(targets[0].second, 1u);
    EXPECT_EQ(targets[3].first, 1u);

    TransformGizmoSpacing two;
    two.axes = {0};
    two.peers = {box(0, 10), box(40, 50)};
    const auto between = two.targets()[1];
    ASSERT_EQ(between.placement, TransformGizmoSpacing::Target::Placement::between);
    const TransformGizmoSpacing::Bounds nearlyEqual{{20.00005f, 0, 0}, {30.00005f, 1, 1}};
    EXPECT_LT(std::abs(two.residual(between, nearlyEqual)), 1e-4f);
    const TransformGizmoSpacing::Bounds off{{20.001f, 0, 0}, {30.001f, 1, 1}};
    EXPECT_GT(std::abs(two.residual(between, off)), 1e-4f);
    EXPECT_TRUE(two.isValid(between, nearlyEqual));
    const auto gaps = two.gaps({}, two.targets(), nearlyEqual);
    ASSERT_EQ(gaps.size(), 2u);
    EXPECT_TRUE(gaps[0].matched && gaps[1].matched);
    // Off the target: only the nearest free neighbour, unmatched.
    const auto loose = two.gaps({}, two.targets(), {{15, 0, 0}, {25, 1, 1}});
    ASSERT_EQ(loose.size(), 1u);
    EXPECT_FALSE(loose[0].matched);
    EXPECT_FLOAT_EQ(loose[0].start.x, 10);
    EXPECT_FLOAT_EQ(loose[0].end.x, 15);
    // Touching or overlapping pairs make no target.
    two.peers = {box(0, 10), box(10, 20)};
    EXPECT_TRUE(two.targets().empty());
}

// An orthographic projection whose canvas point is the world (x, y) in points: one unit, one point.
TranslationSnapState orthographicState(const std::vector<TranslationSnapTarget>& targets) {
    TranslationSnapState state;
    state.projection.orthographic = true;
    state.projection.scale = {1, 1};
    state.projection.near = -1000;
    state.projection.far = 1000;
    state.projection.worldToCamera = glm::mat4(1.0f);
    state.corners = {{-1, -1, 0}, {1, 1, 0}};
    state.canvas = {0, 0, 900, 600};
    state.targets = targets;
    return state;
}

TEST(TransformGizmoSnapSolver, SolvesLinesAndRefusesWhatCannotHold) {
    TranslationDragState drag;
    const TranslationSnapBasis plane{{1, 0, 0}, {0, 1, 0}, 2};
    auto state = orthographicState({{TranslationSnapTarget::CanvasX{450}}, {TranslationSnapTarget::CanvasY{300}},
                                    {TranslationSnapTarget::CanvasX{300}}});
    const glm::dvec3 p(446, 297, 0);
    const auto one = solveTranslationSnap({0}, drag, state, plane, p);
    ASSERT_TRUE(one);
    EXPECT_NEAR(p.x + one->x, 450, 0.1);
    const auto both = solveTranslationSnap({0, 1}, drag, state, plane, p);
    ASSERT_TRUE(both) << "the vertical and horizontal lines together";
    EXPECT_NEAR(p.y + both->y, 300, 0.1);
    EXPECT_FALSE(solveTranslationSnap({0, 2}, drag, state, plane, p)) << "two vertical lines never hold together";
    EXPECT_FALSE(solveTranslationSnap({}, drag, state, plane, p));
    const TranslationSnapBasis axis{{1, 0, 0}, {0, 0, 0}, 1};
    EXPECT_FALSE(solveTranslationSnap({0, 1}, drag, state, axis, p)) << "more targets than the drag has directions";
    EXPECT_FALSE(solveTranslationSnap({0}, drag, state, plane, {420, 297, 0})) << "more than 20 points away";

    // The update acquires within 6 points, holds until 10, and Option lets go.
    auto update = orthographicState({{TranslationSnapTarget::CanvasX{450}}});
    drag.worldDeltaPerScreenX = {1, 0, 0};
    drag.worldDeltaPerScreenY = {0, 1, 0};
    auto at = [&](double x, bool option = false) {
        return applyTranslationSnap(update, drag, false, option, {x, 100, 0});
    };
    EXPECT_NEAR(at(445).position.x, 450, 0.1);
    EXPECT_EQ(at(445).feedback.verticalGuide, 0.5);
    EXPECT_NEAR(at(441).position.x, 450, 0.1) << "held at 9 points";
    EXPECT_EQ(at(439).position.x, 439) << "let go at 11 points";
    EXPECT_EQ(at(442).position.x, 442) << "not acquired again beyond 6 points";
    EXPECT_NEAR(at(445).position.x, 450, 0.1);
    const auto suspended = at(445, true);
    EXPECT_EQ(suspended.position.x, 445);
    EXPECT_TRUE(suspended.feedback == TransformGizmoDragFeedback::empty());
    EXPECT_TRUE(update.captured.empty());
}

}  // namespace
}  // namespace pivora
