#include "timeline/TimelineRecords.h"
#include "timeline/TimelineSpans.h"
#include "timeline/TimelineTiming.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace pivora;

namespace {
using E = TimelineAnimationEdgeSelection;
using A = TimelineAnimation;

KeyframeRef kf(double duration, double x = 0, bool starts = false) {
    auto k = std::make_shared<Keyframe>();
    k->duration = duration;
    k->position.x = x;
    k->startsTimelineAnimationUnit = starts;
    return k;
}
// Durations rounded to 1e-9 so that sums like 4 - 1 - 0.3 compare with 2.7.
std::vector<double> durations(const KeyframeList& list) {
    std::vector<double> out;
    for (const auto& k : list) out.push_back(std::round(k->duration.get() * 1e9) / 1e9);
    return out;
}
}  // namespace

TEST(NearestAnimationEdge, FollowsTheContainmentMidpointAndNeighbourRules) {
    const std::vector<A> two{{0, 2}, {2, 4}};
    const std::vector<A> gap{{0, 1}, {3, 5}};
    struct Case {
        std::vector<A> animations;
        double t;
        std::vector<E> expected;
    } cases[] = {
        {{}, 1, {}},
        {two, 1, {{{0, 2}, true, true}}},
        {two, 2, {{{0, 2}, false, true}, {{2, 4}, true, false}}},
        {two, 0, {{{0, 2}, true, false}}},
        // Equal distance: the earlier animation wins; past its midpoint its end edge pairs with the next start.
        {gap, 2, {{{0, 1}, false, true}, {{3, 5}, true, false}}},
        {gap, 0, {{{0, 1}, true, false}}},
        {gap, 3, {{{0, 1}, false, true}, {{3, 5}, true, false}}},
        {gap, 9, {{{3, 5}, false, true}}},
    };
    for (const auto& c : cases) EXPECT_EQ(nearestAnimationEdgeSelection(c.animations, c.t), c.expected) << c.t;
    EXPECT_EQ(animationEdgeSelectionWithNeighbour(true, true, two, {0, 2}),
              (std::vector<E>{{{0, 2}, true, true}, {{2, 4}, true, false}}));
}

TEST(TimelineSpans, RemapAndIdentity) {
    const std::vector<E> sel{{{1.0, 2.0}, false, true}};
    EXPECT_EQ(remapAnimationEdgeSelections(sel, {{0, 1}, {1, 2}}, {{0, 1.5}, {1.5, 3}}),
              (std::vector<E>{{{1.5, 3}, false, true}}));
    EXPECT_TRUE(remapAnimationEdgeSelections(sel, {{0, 1}, {1, 2}}, {{0, 1.5}}).empty());
    EXPECT_TRUE(remapAnimationEdgeSelections({{{1.0, 2.00001}, true, false}}, {{0, 1}, {1, 2}}, {{0, 1}, {1, 2}}).empty());
    EXPECT_EQ((A{0.0, 1}).id(), (A{-0.0, 1}).id());
}

TEST(TimelineSpans, Text2DEdgesAtTheTime) {
    Text2DUnit item;
    item.start = 2;
    item.duration = 4;
    Text2DUnitKeyframe k0, k1, k4, late;
    k0.time = 0;
    k1.time = 1;
    k4.time = 4;
    item.keyframes = {k4, k1, k0};
    const auto edges = allEdgeSelections(item);
    ASSERT_EQ(edges.size(), 3u);
    EXPECT_TRUE(edges[0].start && !edges[0].end);
    EXPECT_EQ(edges[1].customKeyframeID, k1.id);
    EXPECT_TRUE(edges[2].end);
    EXPECT_EQ(text2DEdgeSelection(item, 3.00005, 1e-4)->customKeyframeID, k1.id);
    EXPECT_FALSE(text2DEdgeSelection(item, 3.5, 1e-4));
    EXPECT_TRUE(text2DEdgeSelection(item, 6, 1e-4)->end);
    EXPECT_TRUE(text2DEdgeSelection(item, 2, 1e-4)->start);  // the start handle stands for a keyframe there
    EXPECT_EQ(text2DWholeUnitEdgeSelections({item}, {item.id}, 3.5, 1e-4).size(), 3u);
    for (double t : {3.0, 2.0, 7.0}) EXPECT_TRUE(text2DWholeUnitEdgeSelections({item}, {item.id}, t, 1e-4).empty()) << t;
    late.time = 10;  // clamped to the end: never an inner edge
    item.keyframes = {k0, late};
    EXPECT_FALSE(text2DEdgeSelection(item, 5.9, 1e-4));
    item.keyframes = {k1};
    EXPECT_EQ(allEdgeSelections(item).size(), 1u);
}

TEST(SuperSampleCategory, StoredChoiceOrMemoryDefault) {
    const std::uint64_t GiB = 1ull << 30;
    struct Case {
        std::int64_t stored;
        std::uint64_t memory;
        SuperSampleCategory expected;
    } cases[] = {{0, 16 * GiB, SuperSampleCategory::low}, {0, 8 * GiB, SuperSampleCategory::off},
                 {0, 9 * GiB, SuperSampleCategory::low},  {5, 16 * GiB, SuperSampleCategory::low},
                 {-1, 8 * GiB, SuperSampleCategory::off}, {1, 64 * GiB, SuperSampleCategory::off},
                 {4, 1 * GiB, SuperSampleCategory::high}};
    for (const auto& c : cases) EXPECT_EQ(superSampleCategory(c.stored, c.memory), c.expected) << c.stored;
    EXPECT_FALSE(superSampleCategoryFromRawValue(0));
    EXPECT_EQ(title(SuperSampleCategory::medium), "Medium");
}

TEST(TimelineTiming, MovementFlagsAndSpansOfKeyframesAndTransformUnits) {
    struct Item {
        double duration;
        double x;
        bool starts;
    };
    struct Case {
        const char* name;
        std::vector<Item> items;
        std::vector<bool> flags;
        std::vector<A> spans;
    };
    const Case cases[] = {
        {"empty", {}, {}, {}},
        {"one item", {{2, 0, true}}, {}, {}},
        {"all differ", {{2, 0, false}, {3, 1, false}, {1, 2, false}}, {true, true}, {{0, 2}, {2, 5}}},
        {"first pair same", {{2, 0, false}, {3, 0, false}, {1, 2, false}}, {false, true}, {{2, 5}}},
        {"pair after a marked movement holds",
         {{1, 0, true}, {1, 1, false}, {1, 2, false}, {1, 3, false}},
         {true, false, true},
         {{0, 1}, {2, 3}}},
        {"marked pieces meet at a zero-length boundary",
         {{2, 0, true}, {0, 1, false}, {3, 1, true}, {1, 2, false}},
         {true, false, true},
         {{0, 2}, {2, 5}}},
        {"marked pieces without a boundary: the second is a hold",
         {{2, 0, true}, {3, 1, true}, {1, 2, false}},
         {true, false},
         {{0, 2}}},
        {"marked next item never starts a movement", {{1, 0, false}, {1, 1, true}, {1, 1, false}}, {false, true}, {{1, 2}}},
        {"zero duration gives an empty span", {{0, 0, false}, {4, 1, false}}, {true}, {{0, 0}}},
    };
    for (const auto& c : cases) {
        KeyframeList keyframes;
        TransformUnitList units;
        for (const auto& item : c.items) {
            keyframes.push_back(kf(item.duration, item.x, item.starts));
            auto unit = DeviceTransformAnimationUnit::make();
            unit->duration = item.duration;
            unit->position.x = item.x;
            unit->startsTimelineAnimationUnit = item.starts;
            units.push_back(unit);
        }
        EXPECT_EQ(segmentFlags(keyframes), c.flags) << c.name;
        EXPECT_EQ(segmentFlags(units), c.flags) << c.name;
        EXPECT_EQ(timelineAnimations(keyframes), c.spans) << c.name;
        EXPECT_EQ(timelineAnimations(units), c.spans) << c.name;
    }
}

TEST(TimelineTiming, SegmentsSpansAndTimeOutside) {
    auto a = kf(1, 0), b = kf(2, 0), c = kf(1, 5);
    EXPECT_EQ(timelineAnimations(KeyframeList{a, b, c}), (std::vector<A>{{1, 3}}));  // a to b holds
    a->startsTimelineAnimationUnit = true;
    // The marked movement a to b is followed by a hold, although b and c differ.
    EXPECT_EQ(timelineAnimations(KeyframeList{a, b, c}), (std::vector<A>{{0, 1}}));
    a->startsTimelineAnimationUnit = false;
    c->startsTimelineAnimationUnit = true;  // a mark on the later entry makes a hold
    EXPECT_EQ(timelineAnimations(KeyframeList{a, b, c}), (std::vector<A>{}));
    EXPECT_EQ(positionedKeyframes({a, b, c})[2].position, 3);
    EXPECT_EQ(timeOutsideAnimations({{1, 2}, {0, 1}}, 0.5), 2);
    EXPECT_EQ(timeOutsideAnimations({{0, 1}}, 1), 1);
}

TEST(TimelineTiming, CameraSpansFollowTheirTimings) {
    auto h = kf(1, 0), s = kf(1, 0, true), e = kf(1, 3);
    s->propertyTimings = {TimelinePropertyTiming::make("X", "positionX", 1.25, 0.5)};
    EXPECT_EQ(cameraAnimationEntries({h, s, e}), (std::vector<A>{{1.25, 1.75}}));
    s->usesStoredCameraSpan = true;
    EXPECT_EQ(cameraAnimationEntries({h, s, e}), (std::vector<A>{{1, 2}}));
    s->usesStoredCameraSpan = false;
    s->propertyTimings = {TimelinePropertyTiming::make("B", "focus.blur", 1.2, 0.6)};
    EXPECT_EQ(cameraAnimationEntries({h, s, e}), (std::vector<A>{{1, 2}}));
}

TEST(PropertyTimingMigration, AddsTimingsForChangingChannelsOnly) {
    auto a = kf(1), b = kf(1);
    a->position = {0, 0, 5};
    b->position = {0, 1, 5};
    KeyframeList list{a, b};
    const auto spans = timelineAnimations(list);
    ASSERT_TRUE(keyframesNeedPropertyTimingMigration(spans, cameraAnimatableProperties(), list));
    rebuildCameraPropertyTimings(spans, cameraAnimatableProperties(), list);
    ASSERT_EQ(a->propertyTimings.size(), 1u);
    EXPECT_EQ(a->propertyTimings[0]->propertyID, "position.y");
    EXPECT_EQ(a->propertyTimings[0]->start, 0);
    EXPECT_EQ(a->propertyTimings[0]->duration, 1);
    EXPECT_FALSE(keyframesNeedPropertyTimingMigration(spans, cameraAnimatableProperties(), list));

    // An existing x timing fixes the sub-span; its legacy id is normalised.
    b->position.x = 2;
    a->propertyTimings = {TimelinePropertyTiming::make("X", "positionX", 0.2, 0.4)};
    rebuildCameraPropertyTimings(spans, cameraAnimatableProperties(), list);
    ASSERT_EQ(a->propertyTimings.size(), 2u);
    EXPECT_EQ(a->propertyTimings[0]->propertyID, "position.x");
    EXPECT_NEAR(a->propertyTimings[1]->start, 0.2, 1e-12);
    EXPECT_NEAR(a->propertyTimings[1]->duration, 0.4, 1e-12);

    // Only the eulerAngles (not the rig's) differ: nothing to migrate.
    auto c = kf(1), d = kf(1);
    d->eulerAngles.y = 1;
    EXPECT_FALSE(keyframesNeedPropertyTimingMigration(timelineAnimations(KeyframeList{c, d}), cameraAnimatableProperties(), {c, d}));

    // Transform units get a scale timing.
    auto u = std::make_shared<DeviceTransformAnimationUnit>(), v = std::make_shared<DeviceTransformAnimationUnit>();
    v->scale = 2;
    TransformUnitList units{u, v};
    rebuildTransformPropertyTimings(timelineAnimations(units), transformAnimatableProperties(), units);
    ASSERT_EQ(u->propertyTimings.size(), 1u);
    EXPECT_EQ(u->propertyTimings[0]->propertyID, "scale");
}

TEST(PropertyTimingMigration, LegacyKeyframesGetBoundaries) {
    auto k0 = kf(1, 0), k1 = kf(1, 1), k2 = kf(1, 2);
    const auto out = convertLegacyKeyframes({k0, k1, k2});
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[0], k0);
    EXPECT_EQ(out[1]->duration.get(), 0);
    EXPECT_TRUE(Keyframe::isSameCameraPose(*out[1], *k1));
    EXPECT_EQ(out[2], k1);
    EXPECT_EQ(convertLegacyKeyframes({k0}).size(), 2u);
}

TEST(RetimeAnimation, ClampsToTheNeighbouringHolds) {
    struct Case {
        std::optional<double> ts, te;
        std::vector<double> expected;  // durations of h, a, z
    } cases[] = {{-0.5, {}, {0.5, 2.5, 1}}, {-2, {}, {0, 3, 1}},     {3, {}, {3, 0, 1}},
                 {{}, 2, {1, 3, 0}},        {{}, -3, {1, 0, 3}},     {0.5, 0.5, {1.5, 2, 0.5}}};
    for (const auto& c : cases) {
        auto h = kf(1, 0), a = kf(2, 0, true), z = kf(1, 4);
        auto out = retimeCameraAnimation(c.ts, c.te, {h, a, z}, std::nullopt, 1, 3);
        ASSERT_TRUE(out);
        EXPECT_EQ(durations(*out), c.expected);
    }
    auto a = kf(3, 0, true), z = kf(1, 4);
    auto out = retimeCameraAnimation(0.4, std::nullopt, {a, z}, std::nullopt, 0, 3);
    ASSERT_TRUE(out);
    EXPECT_EQ(durations(*out), (std::vector<double>{0.4, 2.6, 1}));
    EXPECT_FALSE(retimeCameraAnimation(0, 0, {a, z}, std::nullopt, 0.4, 3));
    auto a2 = kf(3, 0, true), z2 = kf(1, 4);
    out = retimeCameraAnimation(std::nullopt, 10, {a2, z2}, 6.0, 0, 3);
    ASSERT_TRUE(out);
    EXPECT_EQ(durations(*out), (std::vector<double>{6, 0}));
}

TEST(RetimePropertyUnit, MovesTheTimingAndThenTheAnimation) {
    auto h = kf(1, 0), s = kf(2, 0, true), e = kf(1, 3);
    e->position.y = 1;
    s->propertyTimings = {TimelinePropertyTiming::make("X", "positionX", 1, 2), TimelinePropertyTiming::make("Y", "position.y", 1, 2)};
    KeyframeList list{h, s, e};
    auto out = retimeCameraPropertyUnit({"X", "position.x", {1, 3}}, 0.5, std::nullopt, list, std::nullopt);
    ASSERT_TRUE(out);
    EXPECT_EQ(durations(*out), (std::vector<double>{1, 2, 1}));  // y still spans 1 to 3
    EXPECT_EQ(s->propertyTimings[0]->propertyID, "position.x");
    EXPECT_EQ(s->propertyTimings[0]->start, 1.5);
    out = retimeCameraPropertyUnit({"Y", "position.y", {1, 3}}, 0.5, std::nullopt, list, std::nullopt);
    ASSERT_TRUE(out);
    EXPECT_EQ(durations(*out), (std::vector<double>{1.5, 1.5, 1}));
    EXPECT_FALSE(retimeCameraPropertyUnit({"gone", "scale", {9, 9}}, 0.5, std::nullopt, list, std::nullopt));
}

TEST(InsertAnimation, SplitsTheHoldItLandsIn) {
    auto k0 = kf(4, 0), k1 = kf(1, 0);
    auto fallback = [] { return kf(5); };
    auto r = insertCameraAnimation({k0, k1}, 1.0, fallback);
    EXPECT_EQ(durations(r.entries), (std::vector<double>{1.0, 0.3, 2.7, 1}));
    EXPECT_TRUE(r.entries[1]->startsTimelineAnimationUnit);
    EXPECT_EQ(r.firstIndex, 1u);
    EXPECT_EQ(r.lastIndex, 1);

    auto m0 = kf(1, 0), m1 = kf(1, 0, true), m2 = kf(2, 3);
    m2->propertyTimings = {TimelinePropertyTiming::make("T", "position.x", 3, 1)};
    r = insertCameraAnimation({m0, m1, m2}, 1.5, fallback);  // inside (1, 2): moves to 2
    EXPECT_EQ(durations(r.entries), (std::vector<double>{1, 1, 0, 0.3, 1.7}));
    EXPECT_EQ(m2->propertyTimings[0]->start, 3);  // m2 did not move

    r = insertCameraAnimation({}, 0, fallback);
    ASSERT_EQ(r.entries.size(), 2u);
    EXPECT_TRUE(r.entries[0]->startsTimelineAnimationUnit);
    EXPECT_NEAR(r.entries[1]->duration.get(), 4.7, 1e-12);
}

#include "platform/scenegraph/Node.h"
#include "timeline/TransformAxis.h"

TEST(TransformAxis, EqualByNodeIdentityAndColour) {
    auto axis = std::make_shared<Node>(), rotate = std::make_shared<Node>();
    const Color red = Color::srgb(1, 0, 0);
    const TransformAxis a{axis, red, rotate, nullptr, nullptr};
    EXPECT_EQ(a, (TransformAxis{axis, red, rotate, nullptr, nullptr}));
    EXPECT_NE(a, (TransformAxis{axis, red, nullptr, nullptr, nullptr}));
    EXPECT_NE(a, (TransformAxis{std::make_shared<Node>(), red, rotate, nullptr, nullptr}));
    EXPECT_EQ((TransformAxis{nullptr, red, nullptr, nullptr, nullptr}), (TransformAxis{nullptr, red, nullptr, nullptr, nullptr}));
    EXPECT_NE((TransformAxis{nullptr, red, nullptr, nullptr, nullptr}), (TransformAxis{nullptr, Color::srgb(0, 1, 0), nullptr, nullptr, nullptr}));
}

TEST(PropertyTimingMigration, TimingsOfOtherPropertiesGiveWayToNewChannels) {
    auto a = kf(1), b = kf(1);
    a->propertyTimings = {TimelinePropertyTiming::make("B", "focus.blur", 0.2, 0.2)};
    KeyframeList list{a, b};
    rebuildCameraPropertyTimings(timelineAnimations(list), cameraAnimatableProperties(), list);
    ASSERT_EQ(a->propertyTimings.size(), 1u);  // nothing moves: the blur timing stays
    a->startsTimelineAnimationUnit = true;
    b->position.z = 1;
    rebuildCameraPropertyTimings(timelineAnimations(list), cameraAnimatableProperties(), list);
    ASSERT_EQ(a->propertyTimings.size(), 1u);
    EXPECT_EQ(a->propertyTimings[0]->propertyID, "position.z");
    EXPECT_EQ(a->propertyTimings[0]->start, 0);
    EXPECT_EQ(a->propertyTimings[0]->duration, 1);
}

TEST(InsertAnimation, PresetLengthensTheListAndMovesLaterTimings) {
    auto k0 = kf(4, 0), k1 = kf(1, 0);
    k1->propertyTimings = {TimelinePropertyTiming::make("T", "position.x", 4, 1)};
    KeyframeList preset{kf(1, 7), kf(0.5, 8), kf(2, 9)};
    auto r = insertCameraPreset({k0, k1}, preset, 2.0, [] { return kf(5); });
    EXPECT_EQ(durations(r.entries), (std::vector<double>{2, 1, 0.5, 2, 1}));
    EXPECT_EQ(r.entries[0]->position.x, 7);  // the before entry takes the preset's first pose
    EXPECT_EQ(r.entries[3]->position.x, 9);  // the hold after it takes the last pose
    EXPECT_EQ(r.firstIndex, 1u);
    EXPECT_EQ(r.lastIndex, 2);
    EXPECT_EQ(k1->propertyTimings[0]->start, 5.5);  // k1 moved from 4 to 5.5
}
