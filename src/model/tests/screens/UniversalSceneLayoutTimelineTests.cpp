// What is on a universal screen over time, and the timeline order of units.
#include "model/screens/UniversalSceneLayoutTimeline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace pivora {
namespace {

using Endpoint = ScreenVideoHold::Endpoint;
using Resolution = UniversalSceneLayoutTimeline::Resolution;

DeviceScreenContentUnit unit(const char* id, double start, double duration, bool video = false) {
    DeviceScreenContentUnit u;
    u.id = *Uuid::fromString(id);
    u.deviceID = "phone";
    u.content = video ? DeviceScreenContentType::video("file:///a.mp4") : DeviceScreenContentType::placeholder();
    u.start = start;
    u.duration = duration;
    return u;
}

const char* const A = "00000000-0000-0000-0000-00000000000A";
const char* const B = "00000000-0000-0000-0000-00000000000B";
Uuid id(const char* text) { return *Uuid::fromString(text); }

TEST(UniversalSceneLayoutTimeline, ResolvesThePlayingUnitTheEndAndHolds) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        std::vector<DeviceScreenContentUnit> units;
        double duration, time;
        std::optional<Resolution> expected;
    };
    const Case cases[] = {
        {"no units", {}, 5, 1, std::nullopt},
        {"overlap: the later one plays", {unit(A, 0, 2), unit(B, 1, 2)}, 5, 1.5, Resolution{id(B), std::nullopt}},
        {"the very end shows the last frame", {unit(A, 2, 3)}, 5, 5, Resolution{id(A), Endpoint::last}},
        {"not the end: no last frame", {unit(A, 2, 3)}, 6, 5, std::nullopt},
        {"ending within a tick of the end", {unit(A, 0, 4.9999995)}, 5, 5, Resolution{id(A), Endpoint::last}},
        {"ending short of it", {unit(A, 0, 4.99999)}, 5, 5, std::nullopt},
        // It plays from its start; it is never its last frame at the end.
        {"starting at the end", {unit(A, 5, 1)}, 5, 5, Resolution{id(A), std::nullopt}},
        {"negative time", {unit(A, 0, 2, true)}, 5, -0.5, std::nullopt},
        {"infinity", {unit(A, 0, 2, true)}, 5, inf, std::nullopt},
        {"a video holds its last frame after it", {unit(A, 0, 2, true)}, 5, 3, Resolution{id(A), Endpoint::last}},
        {"and its first before it", {unit(A, 1, 2, true)}, 5, 0.5, Resolution{id(A), Endpoint::first}},
        {"held up to the very end", {unit(A, 0, 2, true)}, 5, 5, Resolution{id(A), Endpoint::last}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto timeline = UniversalSceneLayoutTimeline::build(c.units, {}, c.duration);
        EXPECT_EQ(timeline.segments.size(), c.units.size());
        EXPECT_EQ(timeline.resolution(c.time), c.expected);
    }
}

TEST(UniversalSceneLayoutTimeline, EqualStartsAreOrderedByIDTextAndTheLaterOnePlays) {
    // Built in the "wrong" order: the sort puts A first.
    const auto timeline = UniversalSceneLayoutTimeline::build({unit(B, 1, 2), unit(A, 1, 3)}, {}, 10);
    ASSERT_EQ(timeline.segments.size(), 2u);
    EXPECT_EQ(timeline.segments[0].id, id(A));
    EXPECT_EQ(timeline.segments[1].end, 3);
    EXPECT_EQ(timeline.resolution(2)->id, id(B));
    // A start that is not a number never goes first; stable for equal units.
    auto nan = unit(A, std::nan(""), 1);
    EXPECT_FALSE(timelineOrder(nan, unit(B, 0, 1)));
    EXPECT_FALSE(timelineOrder(unit(B, 0, 1), unit(B, 0, 1)));
}

TEST(UniversalSceneLayoutTimeline, SourceSizesSkipUnusableOnesAndCarryOverGaps) {
    const double inf = std::numeric_limits<double>::infinity();
    for (const Size bad : {Size{0, 100}, Size{100, -1}, Size{inf, 100}, Size{std::nan(""), 100}}) {
        const auto timeline = UniversalSceneLayoutTimeline::build({unit(A, 0, 2)}, {{id(A), bad}}, 5);
        EXPECT_FALSE(timeline.segments[0].sourceSize) << bad.width << " x " << bad.height;
    }
    // A sized (1 s to 2 s), then a gap, then B without a size (3 s to 4 s).
    const auto timeline =
        UniversalSceneLayoutTimeline::build({unit(A, 1, 1), unit(B, 3, 1)}, {{id(A), Size{1080, 1920}}}, 6);
    EXPECT_FALSE(timeline.sourceSize(0.5)) << "before the first unit";
    EXPECT_EQ(timeline.sourceSize(1.5), (Size{1080, 1920}));
    EXPECT_EQ(timeline.sourceSize(2.5), (Size{1080, 1920})) << "in the gap";
    EXPECT_EQ(timeline.sourceSize(3.5), (Size{1080, 1920})) << "B has none";
    EXPECT_EQ(timeline.sourceSize(10), (Size{1080, 1920})) << "after the end";
    EXPECT_FALSE(UniversalSceneLayoutTimeline::build({}, {}, 5).sourceSize(1));
}

}  // namespace
}  // namespace pivora
