#include "model/units/SpanRules.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace pivora;

namespace {
DeviceLidRotationUnit lid(double start, double duration, double from = 0, double to = 1, std::string easing = "Linear") {
    DeviceLidRotationUnit u;
    u.deviceID = std::string(1, 'd');  // not a literal: GCC 12 misreads the inlined copy (-Wrestrict)
    u.start = start;
    u.duration = duration;
    u.startRotation = from;
    u.endRotation = to;
    u.easingName = std::move(easing);
    return u;
}

std::optional<double> lidValue(const std::vector<DeviceLidRotationUnit>& units, double t) {
    return governingSpanValue(
        sortedSpanUnits(units), t, [](const DeviceLidRotationUnit& u, double at) { return u.rotation(at); },
        [](const DeviceLidRotationUnit& u) { return u.startRotation; },
        [](const DeviceLidRotationUnit& u) { return u.endRotation; });
}
}  // namespace

TEST(SpanRules, CanonicalOrderBreaksEqualStartsByIdText) {
    auto a = lid(1, 1), b = lid(1, 1), c = lid(0, 1);
    a.id = *Uuid::fromString("BBBBBBBB-0000-0000-0000-000000000000");
    b.id = *Uuid::fromString("AAAAAAAA-0000-0000-0000-000000000000");
    for (auto order : {std::vector{a, b, c}, std::vector{b, c, a}}) {
        auto sorted = sortedSpanUnits(order);
        EXPECT_EQ(sorted[0].id, c.id);
        EXPECT_EQ(sorted[1].id, b.id);
        EXPECT_EQ(sorted[2].id, a.id);
    }
}

TEST(SpanRules, GoverningRuleAcrossUnits) {
    const std::vector units{lid(1, 2, 0, 1), lid(5, 1, 1, 2)};
    EXPECT_EQ(lidValue(units, 0), 0.0);   // before the first: its exact start value
    EXPECT_EQ(lidValue(units, 4), 1.0);   // in the gap: the ended unit's exact end value
    EXPECT_EQ(lidValue(units, 3), 1.0);   // the end is exclusive
    EXPECT_EQ(lidValue(units, 7), 2.0);
    EXPECT_NEAR(*lidValue(units, 5), 1.0, 1e-6);
    EXPECT_NE(*lidValue(units, 5), 1.0);  // eased at progress 0: close, not exact
    EXPECT_FALSE(lidValue({}, 1).has_value());

    // Among ended units the later one in order wins even when an earlier one ends later.
    EXPECT_EQ(lidValue({lid(0, 10, 0, 5), lid(2, 1, 0, 7)}, 11), 7.0);
    // Overlap: the later unit in order governs.
    EXPECT_NEAR(*lidValue({lid(0, 10, 0, 0), lid(2, 4, 3, 3)}, 3), 3.0, 1e-9);
    // A unit of zero length: start value before it, end value from its start on.
    EXPECT_EQ(lidValue({lid(2, 0, 4, 9)}, 1), 4.0);
    EXPECT_EQ(lidValue({lid(2, 0, 4, 9)}, 2), 9.0);
    auto jump = lid(1, 2);
    jump.isJumpcut = true;
    EXPECT_EQ(lidValue({jump}, 2.9999), 0.0);
    EXPECT_EQ(lidValue({jump}, 3), 1.0);
}

TEST(SpanRules, AddPlacementAndCuts) {
    struct Case {
        double t, total, requested;
        std::optional<double> start, duration;
    } cases[] = {
        {2, 10, 3, 2, 2.5},          // limited by the next start at 4.5
        {10, 10, 3, 9.95, 0.05},     // at the end: backed off
        {10, 0.03, 3, 0, 0.03},      // a timeline shorter than the back-off
        {4.49995, 10, 3, {}, {}},    // the next unit starts 0.00005 s later: no room
        {std::nan(""), 10, 0.5, 0, 0.5},
        {-3, 10, 0.5, 0, 0.5},
    };
    const std::vector units{lid(1, 3), lid(4.5, 1.5)};
    for (const auto& c : cases) {
        auto room = spanAddRoom(units, spanAddStart(c.t, c.total), c.total, c.requested);
        ASSERT_EQ(room.has_value(), c.start.has_value()) << c.t;
        if (!room) continue;
        EXPECT_NEAR(room->start, *c.start, 1e-12) << c.t;
        EXPECT_NEAR(room->duration, *c.duration, 1e-12) << c.t;
    }

    auto cutUnits = units;
    auto cut = cutSpanUnitsAt(cutUnits, 2);
    EXPECT_EQ(cut.size(), 1u);
    EXPECT_EQ(cutUnits[0].duration, 1);
    EXPECT_EQ(cutUnits[1].duration, 1.5);  // starts after 2: untouched

    auto shortCut = std::vector{lid(1, 3)};
    removeShortCutUnits(shortCut, cutSpanUnitsAt(shortCut, 1.00005));
    EXPECT_TRUE(shortCut.empty());
    auto atStart = std::vector{lid(1, 3)};
    EXPECT_TRUE(cutSpanUnitsAt(atStart, 1).empty());  // an add at a unit's start overlaps it
}

TEST(SpanRules, RetimeBetweenNeighbours) {
    // Unit [2, 3] between neighbours ending at 1 and starting at 5.
    struct Case {
        std::optional<double> startDelta, endDelta;
        std::optional<double> start, duration;
    } cases[] = {
        {0.5, 0.5, 2.5, 1},          // move
        {5, 5, 4, 1},                // move stops at the next unit
        {-5, -5, 1, 1},              // and at the previous one
        {0.5, 0.2, 2.5, 0.5},        // not a move: only the start edge moves
        {2, {}, 2.95, 0.05},         // start edge keeps 0.05 s
        {-5, {}, 1, 2},              // start edge stops at the previous end
        {{}, 5, 2, 3},               // end edge stops at the next start
        {{}, -5, 2, 0.05},           // and keeps 0.05 s
        {{}, {}, 2, 1},              // no deltas: unchanged
    };
    for (const auto& c : cases) {
        auto r = retimeSpan(2, 1, 1, 5, c.startDelta, c.endDelta);
        ASSERT_TRUE(r.has_value());
        EXPECT_NEAR(r->start, *c.start, 1e-12);
        EXPECT_NEAR(r->duration, *c.duration, 1e-12);
    }
    // Overlapping a neighbour so that no move fits: refused.
    EXPECT_FALSE(retimeSpan(2, 1, 2.5, 2.8, 1, 1).has_value());
    EXPECT_FALSE(retimeSpan(2, 1, 2.96, 5, 0.1, {}).has_value());
    EXPECT_FALSE(retimeSpan(2, 1, 0, 2.01, {}, 0.1).has_value());
}

TEST(SpanRules, GroupShiftRange) {
    auto a = lid(2, 1), b = lid(5, 1), before = lid(0, 1), after = lid(7, 1);
    auto range = selectedLidRotationSpan({before, a, b, after}, {a.id, b.id}, 10);
    ASSERT_TRUE(range);
    EXPECT_EQ(*range, (SpanShiftRange{-1, 1}));
    auto overlapping = lid(2.5, 1.5);
    EXPECT_EQ(selectedLidRotationSpan({before, a, overlapping, b, after}, {a.id, b.id}, 10), range);
    EXPECT_FALSE(selectedLidRotationSpan({a, b}, {}, 10));
    // Limits that cross give no range.
    EXPECT_FALSE(selectedLidRotationSpan({lid(1, 1), a}, {a.id}, 2.5));

    // Across screens: each screen limits only its own units.
    DeviceScreenScrollUnit p, pBefore, s, sAfter;
    p.start = 2, p.duration = 1;
    pBefore.start = 0, pBefore.duration = 1;
    s.start = 5, s.duration = 1;
    sAfter.start = 6.5, sAfter.duration = 1.5;
    auto combined = selectedScreenScrollSpan(std::vector<std::vector<DeviceScreenScrollUnit>>{{pBefore, p}, {s, sAfter}},
                                             {p.id, s.id}, 10);
    ASSERT_TRUE(combined);
    EXPECT_DOUBLE_EQ(combined->first, -1);
    EXPECT_DOUBLE_EQ(combined->second, 0.5);
}

TEST(SpanRules, ScreenContentShiftRangeSpansTheScreensOfADevice) {
    auto clip = [](double start, double duration) {
        DeviceScreenContentUnit u;
        u.start = start;
        u.duration = duration;
        return u;
    };
    // Main screen: the selected clip sits between two others; an overlapping unselected clip
    // limits nothing. Second screen: the selected clip has room up to the timeline's end.
    auto before = clip(0, 2), selected = clip(3, 1), overlapping = clip(3.5, 2), after = clip(6, 1);
    auto other = clip(1, 2), unrelated = clip(0, 0.5);
    const std::set<Uuid> ids{selected.id, other.id};
    auto one = selectedScreenContentSpan(std::vector<DeviceScreenContentUnit>{after, overlapping, selected, before},
                                         ids, 10);
    ASSERT_TRUE(one);
    EXPECT_EQ(*one, (SpanShiftRange{-1, 2}));
    const std::vector<std::vector<DeviceScreenContentUnit>> tracks{{before, selected, overlapping, after},
                                                                   {unrelated, other},
                                                                   {clip(9, 1)}};  // nothing selected: no say
    auto both = selectedScreenContentSpan(tracks, ids, 10);
    ASSERT_TRUE(both);
    EXPECT_EQ(*both, (SpanShiftRange{-0.5, 2}));
    EXPECT_FALSE(selectedScreenContentSpan(tracks, {Uuid::random()}, 10));
    // Limits that cross (the selected clip already runs past the timeline's end) give none.
    auto late = clip(0, 1);
    EXPECT_FALSE(selectedScreenContentSpan(std::vector<std::vector<DeviceScreenContentUnit>>{{late}}, {late.id}, 0.5));
}

TEST(SpanRules, LegacyKeyframeSpans) {
    const double nan = std::nan("");
    struct Case {
        std::vector<double> durations;
        std::vector<std::optional<double>> values;
        std::vector<LegacyScalarKeyframeSpan> expected;
    } cases[] = {
        {{2, 3, 1}, {0.0, 1.2, 1.2}, {{0, 2, 0, 1.2}}},
        {{0.00005, 3}, {0.0, 1.0}, {}},
        {{2, 3}, {0.0, std::nullopt}, {}},
        {{2}, {1.0}, {}},
    };
    for (const auto& c : cases) {
        std::vector<double> positions;
        double running = 0;
        for (double d : c.durations) positions.push_back(running), running += d;
        EXPECT_EQ(legacyScalarKeyframeSpans(positions, c.durations, c.values), c.expected);
    }
    EXPECT_EQ(legacyScalarKeyframeSpans({0, 1}, {1, 1}, {nan, nan}).size(), 1u);  // NaN always differs
}

TEST(SpanRules, FocusBlurTimingsRescaleWithTheirUnit) {
    TimelinePropertyTimings timings{TimelinePropertyTiming::make("b", "blurAmount", 3, 1, std::vector<double>{0, 0, 1, 1})};
    auto moved = rescaleFocusBlurTimings(timings, 2, 4, 4, 2);  // [2, 6] -> [4, 6]
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_EQ(moved[0]->propertyID, "focus.blur");
    EXPECT_DOUBLE_EQ(moved[0]->start, 4.5);
    EXPECT_DOUBLE_EQ(moved[0]->duration, 0.5);
    EXPECT_FALSE(moved[0]->easingControlPoints);
    EXPECT_EQ(rescaleFocusBlurTimings(timings, 2, 0.00005, 4, 2), timings);  // too short: kept
}

TEST(SpanRules, NearestEdgesForAValueEdit) {
    auto a = lid(0, 2), b = lid(3, 2);
    struct Case {
        double t;
        std::vector<std::tuple<Uuid, bool, bool>> expected;
    } cases[] = {
        {1, {{a.id, true, true}}},                       // inside: both edges
        {2.4, {{a.id, false, true}, {b.id, true, false}}},  // past a's middle: its end and b's start
        {2.9, {{a.id, false, true}, {b.id, true, false}}},  // b nearest, before its middle
        {6, {{b.id, false, true}}},
    };
    for (const auto& c : cases) {
        auto edges = nearestSpanEdges(std::vector{a, b}, c.t);
        ASSERT_EQ(edges.size(), c.expected.size()) << c.t;
        for (size_t i = 0; i < edges.size(); ++i) {
            EXPECT_EQ(edges[i].unitID, std::get<0>(c.expected[i])) << c.t;
            EXPECT_EQ(edges[i].start, std::get<1>(c.expected[i])) << c.t;
            EXPECT_EQ(edges[i].end, std::get<2>(c.expected[i])) << c.t;
        }
    }
    EXPECT_TRUE(nearestSpanEdges(std::vector<DeviceLidRotationUnit>{}, 1).empty());
}
