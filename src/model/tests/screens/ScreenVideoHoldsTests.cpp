// Holds, gaps, the video unit at a time, the edge drag, cut points and the retime gesture.
#include "model/screens/ScreenVideoCutPoint.h"
#include "model/screens/ScreenVideoHolds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace pivora {
namespace {

using Endpoint = ScreenVideoHold::Endpoint;

DeviceScreenContentUnit unit(double start, double duration, bool video = true, std::optional<bool> hold = std::nullopt,
                             std::optional<bool> follows = std::nullopt) {
    DeviceScreenContentUnit u;
    u.deviceID = "phone";
    u.content = video ? DeviceScreenContentType::video("file:///a.mp4") : DeviceScreenContentType::placeholder();
    u.start = start;
    u.duration = duration;
    u.holdVideoFrames = hold;
    u.followsMovieEnd = follows;
    return u;
}

struct Span {
    double start, end;
    Endpoint endpoint;
};

void expectHolds(const std::vector<ScreenVideoHold>& holds, const std::vector<Span>& expected) {
    ASSERT_EQ(holds.size(), expected.size());
    for (size_t i = 0; i < holds.size(); ++i) {
        EXPECT_DOUBLE_EQ(holds[i].start, expected[i].start);
        EXPECT_DOUBLE_EQ(holds[i].end, expected[i].end);
        EXPECT_EQ(holds[i].endpoint, expected[i].endpoint);
    }
}

TEST(ScreenVideoHolds, FlagsAndNeighboursDecideWhichFramesAreHeld) {
    struct Case {
        const char* what;
        std::vector<DeviceScreenContentUnit> units;
        double movie;
        std::vector<Span> holds;
    };
    const Case cases[] = {
        {"flags absent", {unit(2, 3)}, 10, {{0, 2, Endpoint::first}, {5, 10, Endpoint::last}}},
        {"holds off", {unit(2, 3, true, false)}, 10, {}},
        {"does not follow the movie end", {unit(2, 3, true, std::nullopt, false)}, 10, {{0, 2, Endpoint::first}}},
        {"forced on", {unit(2, 3, true, true, false)}, 10, {{0, 2, Endpoint::first}, {5, 10, Endpoint::last}}},
        {"left holds into the gap", {unit(0, 2), unit(4, 2)}, 6, {{2, 4, Endpoint::last}}},
        {"left stops, right holds back", {unit(0, 2, true, std::nullopt, false), unit(4, 2)}, 6, {{2, 4, Endpoint::first}}},
        {"after a still", {unit(0, 2, false), unit(4, 2)}, 6, {{2, 4, Endpoint::first}}},
        {"starts after the movie end", {unit(12, 2)}, 10, {{0, 10, Endpoint::first}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        expectHolds(screenVideoHolds(c.units, c.movie), c.holds);
    }
}

TEST(ScreenVideoHolds, LookupsAtATime) {
    const std::vector<DeviceScreenContentUnit> units = {unit(2, 3)};
    EXPECT_EQ(screenVideoHold(units, 1, 10)->endpoint, Endpoint::first);
    EXPECT_EQ(screenVideoHold(units, 10, 10)->endpoint, Endpoint::last);
    EXPECT_FALSE(screenVideoHold(units, 3, 10));
    EXPECT_FALSE(screenVideoHold(units, std::nan(""), 10));
    EXPECT_FALSE(screenVideoHold(units, 11, 10));
    // Ending exactly at the movie end: a zero-length last-frame hold there, whatever followsMovieEnd says.
    const auto atEnd = screenVideoHold({unit(2, 8, true, std::nullopt, false)}, 10, 10);
    ASSERT_TRUE(atEnd);
    EXPECT_EQ(atEnd->start, 10);
    EXPECT_EQ(atEnd->end, 10);

    const auto still = unit(0, 2, false), video = unit(4, 2, true, false);
    EXPECT_FALSE(screenVideoUnit({still, video}, 1, 10));         // a still plays
    EXPECT_EQ(screenVideoUnit({still, video}, 5, 10)->id, video.id);
    EXPECT_EQ(screenVideoUnit({still, video}, 3, 10)->id, video.id);  // no hold: the next video
    EXPECT_EQ(screenVideoUnit({still, video}, 8, 10)->id, video.id);  // the previous video

    // Candidates: the hold a unit whose holds are off would get.
    const auto candidates = screenVideoHoldCandidates({unit(2, 3, true, std::nullopt, false)}, 10);
    ASSERT_EQ(candidates.size(), 2u);
    EXPECT_TRUE(candidates[0].second);
    EXPECT_FALSE(candidates[1].second);
    EXPECT_EQ(candidates[1].first.endpoint, Endpoint::last);
}

TEST(ScreenVideoHolds, GapsArePerScreenAndCountFromZero) {
    auto a = unit(1, 1), b = unit(2, 1), c = unit(2 + 1e-10 + 1, 1);
    auto other = unit(5, 1);
    other.screenID = "display-2";
    const auto gaps = screenContentGaps({a, b, c, other});
    ASSERT_EQ(gaps.size(), 2u);
    for (const auto& g : gaps) {
        if (g.screenID) {
            EXPECT_EQ(g.rightUnitID, other.id);
            EXPECT_EQ(g.start, 0);
            EXPECT_EQ(g.end, 5);
        } else {
            EXPECT_EQ(g.rightUnitID, a.id);
            EXPECT_EQ(g.end, 1);
        }
    }
}

TEST(ScreenVideoHolds, EdgeDragStaysBetweenNeighboursAndSource) {
    const double movie = 10;
    auto left = unit(0, 2), dragged = unit(4, 2), right = unit(8, 1);
    const std::vector<DeviceScreenContentUnit> units = {right, dragged, left};
    auto find = [&](const std::vector<DeviceScreenContentUnit>& list) {
        for (const auto& u : list)
            if (u.id == dragged.id) return u;
        ADD_FAILURE() << "dragged unit missing";
        return DeviceScreenContentUnit{};
    };
    struct Case {
        const char* what;
        std::optional<double> startDelta, endDelta;
        double start, duration;
    };
    const Case cases[] = {
        {"move", 1, 1, 5, 2},
        {"move into the right neighbour", 5, 5, 6, 2},
        {"start edge to the left neighbour (source start 0 stops it first)", -3, std::nullopt, 4, 2},
        {"start edge to the minimum length", 3, std::nullopt, 5.95, 0.05},
        {"end edge into the neighbour", std::nullopt, 4, 4, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto out = retimedScreenContentUnits(units, dragged, c.startDelta, c.endDelta, movie);
        ASSERT_EQ(out.size(), 3u);
        EXPECT_EQ(out[0].id, left.id);  // ordered
        const auto moved = find(out);
        EXPECT_NEAR(moved.start, c.start, 1e-9);
        EXPECT_NEAR(moved.duration, c.duration, 1e-9);
    }
    // A timing starting at source 1 s can reach 1 s earlier, no more.
    auto timed = dragged;
    timed.videoTiming = ScreenVideoTiming::make(1, 2, {});
    const auto earlier = find(retimedScreenContentUnits({left, timed, right}, timed, -1.5, std::nullopt, movie));
    EXPECT_NEAR(earlier.start, 3, 1e-9);
    EXPECT_NEAR(earlier.videoTiming->sourceStart, 0, 1e-9);
    // The last unit's end stops at the movie end and then follows it.
    auto last = unit(4, 2);
    const auto end = retimedScreenContentUnits({left, last}, last, std::nullopt, 20, movie).back();
    EXPECT_NEAR(end.start + end.duration, 10, 1e-9);
    EXPECT_EQ(end.followsMovieEnd, std::optional<bool>(true));
    const auto shorter = retimedScreenContentUnits({left, last}, last, std::nullopt, -1, movie).back();
    EXPECT_EQ(shorter.followsMovieEnd, std::optional<bool>(false));
    // A dragged unit that is not in the list changes nothing.
    const auto without = retimedScreenContentUnits({right, left}, dragged, 1, 1, movie);
    ASSERT_EQ(without.size(), 2u);
    EXPECT_EQ(without[0], left);
    EXPECT_EQ(without[1], right);
}

TEST(ScreenVideoCutPoint, SplitPartsFormACutThatMovesContinuously) {
    auto whole = unit(0, 10);
    whole.videoTiming = ScreenVideoTiming::make(0, 8, {{0.25, 0.5, 2}});
    const auto parts = whole.split(5);
    ASSERT_TRUE(parts);
    const auto cut = ScreenVideoCutPoint::make(parts->first, parts->second);
    ASSERT_TRUE(cut);
    ASSERT_TRUE(cut->joinedTiming);
    EXPECT_NEAR(cut->joinedTiming->outputDuration(), 10, 1e-9);
    const auto moved = cut->moved(3);
    ASSERT_TRUE(moved);
    EXPECT_NEAR(moved->first.duration, 3, 1e-9);
    EXPECT_NEAR(moved->second.start, 3, 1e-9);
    EXPECT_NEAR(moved->second.start + moved->second.duration, 10, 1e-9);
    EXPECT_NEAR(moved->second.videoTiming->sourceStart, moved->first.videoTiming->sourceStart + moved->first.videoTiming->sourceDuration,
                1e-9);
    // Past the lower bound: each side keeps 0.05 s.
    EXPECT_NEAR(cut->moved(-4)->first.duration, 0.05, 1e-9);

    // Unretimed pieces with a jump in the source form a cut without a joined timing, bounded by
    // the right piece's source start.
    auto a = unit(0, 2), b = unit(2, 2);
    a.videoTiming = ScreenVideoTiming::make(0, 2, {});
    b.videoTiming = ScreenVideoTiming::make(7, 2, {});
    const auto jump = ScreenVideoCutPoint::make(a, b);
    ASSERT_TRUE(jump);
    EXPECT_FALSE(jump->joinedTiming);
    EXPECT_NEAR(jump->moved(1)->second.videoTiming->sourceStart, 6, 1e-9);

    auto other = b;
    other.content = DeviceScreenContentType::video("file:///b.mp4");
    EXPECT_FALSE(ScreenVideoCutPoint::make(a, other));
    auto apart = b;
    apart.start = 2.001;
    EXPECT_FALSE(ScreenVideoCutPoint::make(a, apart));
}

TEST(ScreenVideoRetimeGesture, ControlsMoveWallsAndSpeedsWithinLimits) {
    auto u = unit(0, 12);
    u.videoTiming = ScreenVideoTiming::make(0, 10, {{0.2, 0.4, 2}});  // source 2...4 at half speed
    ScreenVideoRetimeGesture gesture{u, {0, 100}, std::nullopt, 0};

    const auto right = gesture.dragging(RetimeControl::rightWall, 1);
    ASSERT_TRUE(right);
    EXPECT_NEAR(right->videoTiming->sections[0].upper, 0.4 + 1.0 / 20, 1e-12);
    EXPECT_NEAR(right->duration, 12.5, 1e-9);

    // A left speed handle keeps the end and moves the start...
    auto later = u;
    later.start = 2;
    const auto leftHandle = ScreenVideoRetimeGesture{later, {0, 100}, std::nullopt, 0}.dragging(RetimeControl::leftSpeedHandle, -1);
    ASSERT_TRUE(leftHandle);
    EXPECT_NEAR(leftHandle->start, 1, 1e-9);
    EXPECT_NEAR(leftHandle->start + leftHandle->duration, 14, 1e-9);
    EXPECT_NEAR(leftHandle->videoTiming->sections[0].durationScale, 2.5, 1e-12);
    // ...until the start reaches the lower bound; then the end moves.
    const auto pinned = gesture.dragging(RetimeControl::leftSpeedHandle, -1);
    ASSERT_TRUE(pinned);
    EXPECT_NEAR(pinned->start, 0, 1e-9);
    EXPECT_NEAR(pinned->duration, 13, 1e-9);

    const auto body = gesture.dragging(RetimeControl::sectionBody, 1);
    ASSERT_TRUE(body);
    EXPECT_NEAR(body->videoTiming->sections[0].lower, 0.3, 1e-12);
    EXPECT_NEAR(body->duration, 12, 1e-9);

    // Typed speeds: 50 % doubles the section; a speed the bounds forbid gives nothing.
    const auto half = gesture.settingSpeedPercent(50);
    ASSERT_TRUE(half);
    EXPECT_NEAR(half->videoTiming->sections[0].durationScale, 2, 1e-12);
    const auto quarter = gesture.settingSpeedPercent(25);
    ASSERT_TRUE(quarter);
    EXPECT_NEAR(quarter->duration, 16, 1e-9);
    ScreenVideoRetimeGesture tight{u, {0, 13}, std::nullopt, 0};
    EXPECT_FALSE(tight.settingSpeedPercent(25));
    EXPECT_FALSE(gesture.settingSpeedPercent(0));
    EXPECT_FALSE(gesture.settingSpeedPercent(-10));

    // Snapping: a wall within the tolerance of the playhead lands on it.
    const auto snapped = gesture.dragging(RetimeControl::rightWall, 1.02, 7.0, 100, 0.1);
    ASSERT_TRUE(snapped);
    EXPECT_NEAR(snapped->videoTiming->outputTime(snapped->videoTiming->sourceStart + snapped->videoTiming->sections[0].upper * 10),
                7.0, 1e-9);

    // A unit without sections gets one over the middle half of its source first.
    auto plain = unit(0, 8);
    ScreenVideoRetimeGesture first{plain, {0, 100}, std::nullopt, 0};
    const auto editable = first.editableTiming();
    ASSERT_TRUE(editable);
    ASSERT_EQ(editable->sections.size(), 1u);
    EXPECT_EQ(editable->sections[0], (ScreenVideoRetimeSection{0.25, 0.75, 1}));
    ScreenVideoRetimeGesture second{plain, {0, 100}, std::nullopt, 1};
    EXPECT_FALSE(second.editableTiming());
}

}  // namespace
}  // namespace pivora
