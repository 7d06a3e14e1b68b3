#include "timeline/camera/CameraRetimeEditing.h"
#include "timeline/camera/CameraRolling.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace pivora {
namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();

// A keyframe at camera x position `x` lasting `duration`; `starts` marks the start of a move.
KeyframeRef key(double x, double duration, bool starts = false) {
    auto k = Keyframe::make();
    k->position = {x, 0, 0};
    k->duration = duration;
    k->easing = Easing::named("Linear");
    k->startsTimelineAnimationUnit = starts;
    return k;
}

std::vector<double> durations(const KeyframeList& list) {
    std::vector<double> out;
    for (const auto& k : list) out.push_back(k->duration.get());
    return out;
}

void expectDurations(const KeyframeList& list, const std::vector<double>& expected) {
    const auto got = durations(list);
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], expected[i], 1e-9) << i;
}

TEST(CameraRetimeMap, TimeMapsMatchHandComputedValues) {
    struct Case {
        TimelineAnimation span;
        CameraRetimeSection section;
        double time, progress;
    } cases[] = {
        // A section touching the move's start: T = 1.5, the first half plays at half speed.
        {{0, 15}, {0, 0.5, 2}, 5, 0.25},
        {{0, 15}, {0, 0.5, 2}, 10, 0.5},
        {{0, 15}, {0, 0.5, 2}, 12.5, 0.75},
        // A section touching the move's end at double speed: T = 0.75.
        {{0, 10}, {0.5, 1, 0.5}, 5, 0.375},
        {{0, 10}, {0.5, 1, 0.5}, 7.5, 0.625},
        {{0, 10}, {0.5, 1, 0.5}, 10, 1},
        // The section covers the whole move: linear whatever the scale.
        {{2, 12}, {0, 1, 1e-6}, 7, 0.5},
        {{2, 12}, {0, 1, 3}, 4.5, 0.25},
        // A speed near zero: the section lasts nearly the whole output span.
        {{0, 10}, {0.4, 0.6, 1e6}, 5, 0.5},
        {{0, 10}, {0.4, 0.6, 1e6}, 10 * 0.4 / 200000.8, 0.4},
        // Outside the span the ends hold.
        {{0, 10}, {0.4, 0.6, 1e6}, -3, 0},
        {{0, 10}, {0.4, 0.6, 1e6}, 11, 1},
    };
    for (const auto& c : cases)
        EXPECT_NEAR((CameraRetimeMap{c.span, c.section}.sourceProgress(c.time)), c.progress, 1e-9)
            << c.span.start << "..." << c.span.end << " at " << c.time;

    // Two retimed moves touching at 15: the shared instant belongs to the first, which ends there.
    CameraMoviePlan plan;
    plan.maps = {{{0, 15}, {0.25, 0.75, 2}}, {{15, 25}, {0, 0.5, 0.5}}};
    EXPECT_NEAR(plan.sourceTime(15), 15, 1e-12);
    EXPECT_NEAR(plan.sourceTime(15 + 2.5), 18.75, 1e-9);  // T = 0.75: u = 0.1875, progress 0.375
}

TEST(CameraRetimeGesture, DraftsClampLikeTheTrack) {
    // A 15 s move from 0 whose middle half plays at half speed: its source duration is 10 s.
    const CameraRetimeGesture gesture{{{0, 15}, {0.25, 0.75, 2}}, {0, 20}};
    struct Case {
        RetimeControl control;
        double translation;
        CameraRetimeSection section;
        TimelineAnimation span;
    } cases[] = {
        {RetimeControl::leftWall, 100, {0.749, 0.75, 2}, {0, 10.01}},
        {RetimeControl::leftWall, -100, {0, 0.75, 2}, {0, 17.5}},
        {RetimeControl::rightWall, 100, {0.25, 1, 2}, {0, 17.5}},
        {RetimeControl::rightWall, -100, {0.25, 0.251, 2}, {0, 10.01}},
        {RetimeControl::rightSpeedHandle, 100, {0.25, 0.75, 3}, {0, 20}},
        {RetimeControl::rightSpeedHandle, -100, {0.25, 0.75, 0.00004}, {0, 5.0002}},
        {RetimeControl::leftSpeedHandle, 2.5, {0.25, 0.75, 1.5}, {2.5, 15}},
        {RetimeControl::leftSpeedHandle, -10, {0.25, 0.75, 3}, {0, 20}},
        {RetimeControl::sectionBody, 100, {0.5, 1, 2}, {0, 15}},
        {RetimeControl::sectionBody, -1, {0.15, 0.65, 2}, {0, 15}},
        {RetimeControl::sectionBody, std::nan(""), {0.25, 0.75, 2}, {0, 15}},
    };
    for (const auto& c : cases) {
        const auto draft = gesture.draft(c.control, c.translation);
        SCOPED_TRACE(static_cast<int>(c.control));
        SCOPED_TRACE(c.translation);
        EXPECT_EQ(draft.original, gesture.map.span);
        EXPECT_NEAR(draft.section.lower, c.section.lower, 1e-12);
        EXPECT_NEAR(draft.section.upper, c.section.upper, 1e-12);
        EXPECT_NEAR(draft.section.durationScale, c.section.durationScale, 1e-12);
        EXPECT_NEAR(draft.span.start, c.span.start, 1e-9);
        EXPECT_NEAR(draft.span.end, c.span.end, 1e-9);
    }
    // Tighter bounds stop the left wall where the lengthened move reaches them.
    const CameraRetimeGesture tight{gesture.map, {0, 16}};
    EXPECT_NEAR(tight.draft(RetimeControl::leftWall, -100).section.lower, 0.15, 1e-12);
    // Without a next move the speed handle never stops.
    const CameraRetimeGesture open{gesture.map, {0, infinity}};
    EXPECT_NEAR(open.draft(RetimeControl::rightSpeedHandle, 1e6).section.durationScale, 200002, 1e-6);
}

TEST(CameraRetimeSection, PlayheadProposalsAndEdgeDrags) {
    const TimelineAnimation move{0, 10};
    const auto proposed = proposedCameraRetimeSection(4, move);
    ASSERT_TRUE(proposed);
    EXPECT_NEAR(proposed->lower, 0.4, 1e-12);
    EXPECT_NEAR(proposed->upper, 0.7, 1e-12);
    EXPECT_EQ(proposed->durationScale, 1);
    EXPECT_FALSE(proposedCameraRetimeSection(9.99, move));
    EXPECT_FALSE(proposedCameraRetimeSection(-1, move));
    EXPECT_FALSE(proposedCameraRetimeSection(std::nan(""), move));

    const CameraRetimeUnit unit{CameraRetimeMap{{2, 5}, {0.25, 0.75, 2}}, TimeRange{1, 8}};
    EXPECT_EQ(unit.draft(-5, 10)->span, (TimelineAnimation{1, 8}));
    EXPECT_EQ(unit.draft(std::nullopt, 1)->span, (TimelineAnimation{2, 6}));
    EXPECT_EQ(unit.draft(std::nullopt, 1)->section, unit.map->section);
    EXPECT_FALSE(unit.draft(4, std::nullopt));
    EXPECT_FALSE((CameraRetimeUnit{std::nullopt, TimeRange{1, 8}}.draft(1, 1)));
}

TEST(CameraRetimeCommit, HoldsGiveAndTakeTheTime) {
    // A hold of 2 s, then a move 2...5 from x 0 to x 1.
    auto list = [] { return KeyframeList{key(0, 2), key(0, 3, true), key(1, 0)}; };
    const auto units = makeCameraRetimeUnits(list());
    ASSERT_EQ(units.count({2, 5}), 1u);
    EXPECT_EQ(units.at({2, 5}).bounds, (TimeRange{0, infinity}));
    EXPECT_FALSE(units.at({2, 5}).map);

    const CameraRetimeSection section{0.25, 0.75, 1};
    auto earlier = applyCameraRetimeDraft({{2, 5}, {1, 5}, section}, list(), false, 5);
    ASSERT_TRUE(earlier);
    expectDurations(*earlier, {1, 4, 0});
    EXPECT_EQ((*earlier)[1]->retimeSection, section);
    auto later = applyCameraRetimeDraft({{2, 5}, {3, 5}, section}, list(), false, 5);
    ASSERT_TRUE(later);
    expectDurations(*later, {3, 2, 0});

    // A move at the very start gets a new hold before it.
    auto first = applyCameraRetimeDraft({{0, 3}, {0.5, 3}, section}, {key(0, 3, true), key(1, 0)}, false, 3);
    ASSERT_TRUE(first);
    expectDurations(*first, {0.5, 2.5, 0});
    EXPECT_EQ((*first)[0]->position, glm::dvec3(0));

    // Shortening a move that the next move follows at once keeps the next move in place: moves that
    // follow each other by their poses get a new hold, marked pieces give time to their boundary.
    const KeyframeList chains[] = {{key(0, 3), key(1, 2), key(2, 0)},
                                   {key(0, 3, true), key(1, 0), key(1, 2, true), key(2, 0)}};
    for (const auto& chained : chains) {
        SCOPED_TRACE(chained.size());
        auto shorter = applyCameraRetimeDraft({{0, 3}, {0, 2}, section}, chained, false, 5);
        ASSERT_TRUE(shorter);
        expectDurations(*shorter, {2, 1, 2, 0});
        EXPECT_EQ((*shorter)[1]->position, glm::dvec3(1, 0, 0));
        EXPECT_EQ(cameraAnimationEntries(*shorter), (std::vector<TimelineAnimation>{{0, 2}, {3, 5}}));
        // Adding a section in place marks the move; the move after it stays a move, at the same seam.
        auto inPlace = applyCameraRetimeDraft({{0, 3}, {0, 3}, section}, chained, false, 5);
        ASSERT_TRUE(inPlace);
        EXPECT_EQ(cameraAnimationEntries(*inPlace), (std::vector<TimelineAnimation>{{0, 3}, {3, 5}}));
        EXPECT_EQ(makeCameraRollBoundaries(*inPlace).size(), 1u);
        EXPECT_TRUE(makeCameraRetimeUnits(*inPlace).at({0, 3}).bounds) << "and it can be retimed again";
    }

    // Lengthening the last move past the document's end pads the list first.
    auto longer = applyCameraRetimeDraft({{0, 3}, {0, 6}, section}, {key(0, 3, true), key(1, 0)}, false, 3);
    ASSERT_TRUE(longer);
    expectDurations(*longer, {6, 0});

    // Removing a (0.25, 0.75) section at scale 2 from a 15 s move returns it to its 10 s.
    auto retimed = KeyframeList{key(0, 15, true), key(1, 0)};
    retimed[0]->retimeSection = CameraRetimeSection{0.25, 0.75, 2};
    const auto map = makeCameraRetimeUnits(retimed).at({0, 15}).map;
    ASSERT_TRUE(map);
    auto removed = applyCameraRetimeDraft({{0, 15}, {0, 10}, map->section}, retimed, true, 15);
    ASSERT_TRUE(removed);
    expectDurations(*removed, {10, 5});
    EXPECT_FALSE((*removed)[0]->retimeSection);
    // The given list is never touched.
    EXPECT_EQ(retimed[0]->duration.get(), 15);
}

TEST(CameraRetimeCommit, RefusesWhatDoesNotFit) {
    // A hold with a property timing after the move: nothing may run over it.
    auto held = KeyframeList{key(0, 3, true), key(1, 2), key(1, 0)};
    held[1]->propertyTimings.push_back(TimelinePropertyTiming::make("t", "position.x", 3, 1));
    EXPECT_FALSE(cameraRetimeBounds(held, 0, 3));
    EXPECT_FALSE(applyCameraRetimeDraft({{0, 3}, {0, 4}, {0.25, 0.75, 1}}, held, false, 5));

    // Starting before the end of the previous move.
    const KeyframeList two{key(0, 2, true), key(1, 1), key(1, 3, true), key(2, 0)};
    EXPECT_EQ(cameraRetimeBounds(two, 3, 6), (TimeRange{2, infinity}));
    EXPECT_FALSE(applyCameraRetimeDraft({{3, 6}, {1.5, 6}, {0.25, 0.75, 1}}, two, false, 6));
    EXPECT_TRUE(applyCameraRetimeDraft({{3, 6}, {2, 6}, {0.25, 0.75, 1}}, two, false, 6));

    // A jump cut has no speed to change; a span that matches no move has no index.
    auto cut = KeyframeList{key(0, 3, true), key(1, 0)};
    cut[0]->isJumpcut = true;
    EXPECT_FALSE(cameraMoveIndexMatchingInterval(cut, 0, 3));
    EXPECT_FALSE(cameraMoveIndexMatchingInterval(two, 0, 2.5));
    // Too short a result.
    EXPECT_FALSE(applyCameraRetimeDraft({{3, 6}, {3, 3.00005}, {0.25, 0.75, 1}}, two, false, 6));
}

TEST(CameraRollBoundary, SeamsClampAndCommit) {
    auto touching = [] {
        // Two marked moves meeting at a zero-length boundary, as a split leaves them.
        KeyframeList list{key(0, 4, true), key(1, 0), key(1, 6, true), key(2, 0)};
        list[2]->propertyTimings.push_back(TimelinePropertyTiming::make("t", "position.x", 5, 2));
        list[2]->usesStoredCameraSpan = true;  // the track shows 4...10, not the timing's extent
        list[0]->retimeSection = CameraRetimeSection{0.1, 0.5, 2};
        list[2]->retimeSection = CameraRetimeSection{0.2, 0.9, 0.5};
        return list;
    };
    const auto boundaries = makeCameraRollBoundaries(touching());
    ASSERT_EQ(boundaries.size(), 1u);
    const auto& seam = boundaries[0];
    EXPECT_EQ(seam.left, (TimelineAnimation{0, 4}));
    EXPECT_EQ(seam.id(), (TimelineAnimation{4, 10}));
    struct Case {
        double proposed, time;
    } cases[] = {{-3, 0.0002}, {12, 9.9998}, {6, 6}};
    for (const auto& c : cases) EXPECT_NEAR(seam.draft(c.proposed)->time, c.time, 1e-12) << c.proposed;
    EXPECT_FALSE(seam.draft(std::nan("")));

    const auto rolled = applyCameraRollDraft(*seam.draft(6), touching());
    ASSERT_TRUE(rolled);
    expectDurations(*rolled, {6, 0, 4, 0});
    const auto& timing = (*rolled)[2]->propertyTimings.at(0);
    EXPECT_NEAR(timing->start, 6 + 4.0 / 6, 1e-9);
    EXPECT_NEAR(timing->start + timing->duration, 8, 1e-9);
    EXPECT_EQ((*rolled)[0]->retimeSection, (CameraRetimeSection{0.1, 0.5, 2}));
    EXPECT_EQ((*rolled)[2]->retimeSection, (CameraRetimeSection{0.2, 0.9, 0.5}));
    EXPECT_TRUE((*rolled)[0]->usesStoredCameraSpan);
    // The commit does not clamp, and a seam that has gone gives nothing.
    EXPECT_FALSE(applyCameraRollDraft({seam, 12}, touching()));
    EXPECT_FALSE(applyCameraRollDraft(*seam.draft(6), *rolled));

    // A gap, a held keyframe between the moves, or a zero-length jump cut between them: no seam.
    EXPECT_TRUE(makeCameraRollBoundaries({key(0, 4, true), key(1, 1), key(1, 5, true), key(2, 0)}).empty());
    auto jump = KeyframeList{key(0, 4, true), key(1, 0), key(1, 6, true), key(2, 0)};
    EXPECT_EQ(makeCameraRollBoundaries(jump).size(), 1u);
    jump[1]->isJumpcut = true;
    EXPECT_TRUE(makeCameraRollBoundaries(jump).empty());
    // A property timing reaching past its move's end: no seam on either side.
    auto reaching = touching();
    reaching[0]->propertyTimings.push_back(TimelinePropertyTiming::make("u", "position.y", 0, 4.1));
    reaching[0]->usesStoredCameraSpan = true;
    EXPECT_TRUE(makeCameraRollBoundaries(reaching).empty());
}

TEST(TimelineSpeedSection, PiecesSitAroundThePlayhead) {
    struct Case {
        TimelineSpeedSection kind;
        double start, end, time;
        std::optional<TimeRange> bounds;
    } cases[] = {
        {TimelineSpeedSection::fast, 0, 9, 4.5, TimeRange{3, 6}},
        {TimelineSpeedSection::slow, 0, 9, 0.1, TimeRange{0.0002, 3.0002}},
        {TimelineSpeedSection::fast, 0, 9, 9, TimeRange{5.9998, 8.9998}},
        {TimelineSpeedSection::slow, 0, 0.0009, 0.0004, TimeRange{0.00025, 0.00055}},
        {TimelineSpeedSection::fast, 0, 0.0009, 0.0004, std::nullopt},
        {TimelineSpeedSection::fast, 0, infinity, 1, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto bounds = proposedBounds(c.kind, c.start, c.end, c.time);
        ASSERT_EQ(bounds.has_value(), c.bounds.has_value()) << c.end << " " << c.time;
        if (!bounds) continue;
        EXPECT_NEAR(bounds->lower, c.bounds->lower, 1e-9);
        EXPECT_NEAR(bounds->upper, c.bounds->upper, 1e-9);
    }
    EXPECT_EQ(durationFactor(TimelineSpeedSection::fast), 0.5);
    EXPECT_EQ(durationFactor(TimelineSpeedSection::slow), 2.0);
}

}  // namespace
}  // namespace pivora
