// The screen-video timing: mapping output time to source time and back, the last-frame rule, the
// editing algebra (trim, join, section edits) and fitting a unit's timing to its duration.
#include "model/screens/DeviceScreenContentUnit.h"
#include "model/screens/ScreenVideoTiming.h"
#include "platform/foundation/Codable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace pivora {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

ScreenVideoTiming timing(double start, double duration, std::vector<ScreenVideoRetimeSection> sections = {}) {
    auto t = ScreenVideoTiming::make(start, duration, std::move(sections));
    EXPECT_TRUE(t.has_value());
    return t.value_or(ScreenVideoTiming{});
}

DeviceScreenContentUnit videoUnit(double start, double duration, std::optional<ScreenVideoTiming> t = std::nullopt) {
    DeviceScreenContentUnit u;
    u.deviceID = "phone";
    u.content = DeviceScreenContentType::video("file:///clip.mp4");
    u.start = start;
    u.duration = duration;
    u.videoTiming = std::move(t);
    return u;
}

TEST(ScreenVideoTiming, SectionsMapOutputToSourceAndBack) {
    // 10...20 s of source, its 12...14 s stretch at half speed.
    const auto t = timing(10, 10, {{0.2, 0.4, 2}});
    const auto pieces = t.segments();
    ASSERT_EQ(pieces.size(), 3u);
    const double expected[3][4] = {{10, 2, 0, 2}, {12, 2, 2, 4}, {14, 6, 6, 6}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(pieces[i].sourceStart, expected[i][0], 1e-12);
        EXPECT_NEAR(pieces[i].sourceDuration, expected[i][1], 1e-12);
        EXPECT_NEAR(pieces[i].outputStart, expected[i][2], 1e-12);
        EXPECT_NEAR(pieces[i].outputDuration, expected[i][3], 1e-12);
    }
    EXPECT_NEAR(t.outputDuration(), 12, 1e-12);

    struct Case {
        double output, source, rate;
        bool outside;
    };
    const Case cases[] = {
        {0, 10, 1, false}, {1, 11, 1, false},  {3, 12.5, 0.5, false}, {6, 14, 1, false},
        {11, 19, 1, false}, {-1, 10, 0, true}, {nan, 10, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        const auto p = t.sourceTime(c.output, 0, 100);
        EXPECT_NEAR(p.sourceTime, c.source, 1e-9);
        EXPECT_DOUBLE_EQ(p.rate, c.rate);
        EXPECT_EQ(p.outside, c.outside);
        if (!c.outside) {
            EXPECT_NEAR(t.outputTime(c.source), c.output, 1e-9);
        }
    }
    EXPECT_EQ(t.contentSourceTime(t.outputDuration()), 20);
    EXPECT_EQ(t.contentSourceTime(-5), 10);
    EXPECT_EQ(t.extendedSourceTime(-2), 8);
    EXPECT_NEAR(t.extendedSourceTime(t.outputDuration() + 3), 23, 1e-9);

    // Pieces within a source range keep their place on the output axis.
    const auto clipped = t.segments(13, 15);
    ASSERT_EQ(clipped.size(), 2u);
    EXPECT_NEAR(clipped[0].outputStart, 4, 1e-12);
    EXPECT_NEAR(clipped[0].outputDuration, 2, 1e-12);
    EXPECT_NEAR(clipped[1].outputStart, 6, 1e-12);
    EXPECT_NEAR(clipped[1].outputDuration, 1, 1e-12);
}

TEST(ScreenVideoTiming, TheLastFrameIsOneTickBeforeTheEndAndNeverBelowTheBound) {
    EXPECT_DOUBLE_EQ(ScreenVideoTiming::lastFrameTime(2.0, 0), 2.0 - 1.0 / 600000);
    EXPECT_EQ(ScreenVideoTiming::lastFrameTime(2.0, 1.9999999), 1.9999999);
    EXPECT_EQ(ScreenVideoTiming::lastFrameTime(inf, 3), std::numeric_limits<double>::max());
    EXPECT_EQ(ScreenVideoTiming::lastFrameTime(nan, 3), 3);

    // At the output end: outside, rate 0, the last frame of min(upper bound, source end).
    const auto t = timing(1, 4);
    const auto atEnd = t.sourceTime(4, 1, 10);
    EXPECT_TRUE(atEnd.outside);
    EXPECT_EQ(atEnd.rate, 0);
    EXPECT_DOUBLE_EQ(atEnd.sourceTime, 5 - 1.0 / 600000);
    const auto shortMedia = t.sourceTime(3.5, 1, 3);
    EXPECT_TRUE(shortMedia.outside);
    EXPECT_DOUBLE_EQ(shortMedia.sourceTime, 3 - 1.0 / 600000);
    EXPECT_EQ(t.sourceTime(1, nan, 3).sourceTime, 0);
    EXPECT_EQ(t.sourceTime(1, 2, 2).sourceTime, 2);
}

TEST(ScreenVideoTiming, TrimmingKeepsOrExtendsTheSourceInterval) {
    const auto t = timing(10, 10, {{0.2, 0.4, 2}});
    // The whole output reproduces the timing.
    auto whole = t.trimmed(0, t.outputDuration());
    ASSERT_TRUE(whole);
    EXPECT_NEAR(whole->sourceStart, 10, 1e-9);
    EXPECT_NEAR(whole->sourceDuration, 10, 1e-9);
    ASSERT_EQ(whole->sections.size(), 1u);
    EXPECT_NEAR(whole->sections[0].lower, 0.2, 1e-9);
    // A range straddling the section cuts it and keeps its speed.
    auto middle = t.trimmed(4, 8);
    ASSERT_TRUE(middle);
    EXPECT_NEAR(middle->sourceStart, 13, 1e-9);
    EXPECT_NEAR(middle->sourceDuration, 3, 1e-9);
    ASSERT_EQ(middle->sections.size(), 1u);
    EXPECT_NEAR(middle->sections[0].upper, 1.0 / 3, 1e-9);
    EXPECT_NEAR(middle->outputDuration(), 4, 1e-9);
    // Before 0 the source runs back at rate 1, never before source time 0; past the end it runs on.
    auto early = timing(3, 2).trimmed(-5, 2);
    ASSERT_TRUE(early);
    EXPECT_EQ(early->sourceStart, 0);
    EXPECT_NEAR(early->sourceDuration, 5, 1e-12);
    auto late = timing(3, 2).trimmed(0, 4);
    ASSERT_TRUE(late);
    EXPECT_NEAR(late->sourceDuration, 4, 1e-12);
    // A whole-interval section trims by its own speed.
    auto slow = timing(2, 4, {{0, 1, 2}}).trimmed(2, 6);
    ASSERT_TRUE(slow);
    EXPECT_NEAR(slow->sourceStart, 3, 1e-12);
    EXPECT_NEAR(slow->sourceDuration, 2, 1e-12);
    EXPECT_EQ(slow->sections.size(), 1u);
    for (auto [a, b] : {std::pair{2.0, 2.0}, {3.0, 1.0}, {nan, 1.0}, {0.0, inf}}) EXPECT_FALSE(t.trimmed(a, b));
}

TEST(ScreenVideoTiming, JoiningNeedsContinuityAndMergesEqualSeams) {
    const auto left = timing(0, 2, {{0, 1, 2}});
    const auto right = timing(2, 2, {{0, 1, 2}});
    auto merged = left.joined(right);
    ASSERT_TRUE(merged);
    EXPECT_EQ(merged->sourceDuration, 4);
    ASSERT_EQ(merged->sections.size(), 1u);
    EXPECT_EQ(merged->sections[0], (ScreenVideoRetimeSection{0, 1, 2}));
    auto touching = left.joined(timing(2, 2, {{0, 1, 3}}));
    ASSERT_TRUE(touching);
    ASSERT_EQ(touching->sections.size(), 2u);
    EXPECT_EQ(touching->sections[0].upper, touching->sections[1].lower);
    EXPECT_FALSE(left.joined(timing(2.1, 2)));
}

TEST(ScreenVideoTiming, SectionEditsAreCheckedAgainstTheirNeighbours) {
    const auto t = timing(0, 10, {{0.1, 0.3, 2}, {0.5, 0.7, 0.5}});
    EXPECT_FALSE(t.replacingSection(0, {0.1, 0.6, 2}));  // would overlap the next
    auto ok = t.replacingSection(1, {0.3, 0.9, 0.5});    // touching is fine
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->sections[1].upper, 0.9);
    EXPECT_FALSE(t.replacingSection(2, {0, 1, 1}));
    EXPECT_FALSE(t.removingSection(-1));
    auto removed = t.removingSection(0);
    ASSERT_TRUE(removed);
    EXPECT_EQ(removed->sections.size(), 1u);
    EXPECT_FALSE(ScreenVideoRetimeSection::make(0.5, 0.5, 1));
    EXPECT_FALSE(ScreenVideoRetimeSection::make(0, 1, 0));
}

TEST(ScreenVideoTiming, CodedFormReadsLegacyKeysAndRejectsBadValues) {
    struct Case {
        const char* json;
        bool decodes;
        size_t sections;
    };
    const Case cases[] = {
        {R"({"sourceDuration":4})", true, 0},
        {R"({"sourceDuration":4,"section":{"lower":0.1,"upper":0.2,"durationScale":2}})", true, 1},
        {R"({"sourceDuration":4,"sections":[],"section":{"lower":0.1,"upper":0.2,"durationScale":2}})", true, 0},
        {R"({"sourceDuration":4,"sections":[{"lower":0,"upper":0.5,"durationScale":1},{"lower":0.5,"upper":1,"durationScale":2}]})", true, 2},
        {R"({"sourceDuration":4,"sections":[{"lower":0,"upper":0.6,"durationScale":1},{"lower":0.5,"upper":1,"durationScale":2}]})", false, 0},
        {R"({"sourceStart":-1,"sourceDuration":4})", false, 0},
        {R"({"sourceDuration":0})", false, 0},
        {R"({"sourceDuration":4,"sections":[{"lower":0,"upper":0.5,"durationScale":0}]})", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        if (!c.decodes) {
            EXPECT_THROW(decodeJSON<ScreenVideoTiming>(c.json), DecodingError);
            continue;
        }
        const auto t = decodeJSON<ScreenVideoTiming>(c.json);
        EXPECT_EQ(t.sections.size(), c.sections);
        const auto written = toJSON(t);
        EXPECT_TRUE(written.contains("sections"));
        EXPECT_FALSE(written.contains("section"));
        EXPECT_EQ(fromJSON<ScreenVideoTiming>(written), t);
    }
}

TEST(ScreenVideoTiming, UnitsFitTheirTimingToTheirDuration) {
    EXPECT_EQ(videoUnit(0, 0).resolvedVideoTiming().sourceDuration, 1.0 / 600000);
    EXPECT_EQ(videoUnit(0, nan).resolvedVideoTiming().sourceDuration, 1.0 / 600000);
    const auto plain = videoUnit(1, 3).resolvedVideoTiming();
    EXPECT_EQ(plain.sourceStart, 0);
    EXPECT_EQ(plain.sourceDuration, 3);
    // Longer than the timing: the source runs on at rate 1 from where the timing started.
    const auto longer = videoUnit(0, 6, timing(5, 2, {{0.5, 1, 2}})).resolvedVideoTiming();
    EXPECT_EQ(longer.sourceStart, 5);
    EXPECT_NEAR(longer.outputDuration(), 6, 1e-12);

    const auto unit = videoUnit(0, 3, timing(5, 2, {{0.5, 1, 2}}));
    const auto shorter = unit.withDuration(2);
    ASSERT_TRUE(shorter.videoTiming);
    EXPECT_EQ(shorter.duration, shorter.videoTiming->outputDuration());
    EXPECT_NEAR(shorter.duration, 2, 1e-12);
    const auto dropped = unit.withDuration(-1);
    EXPECT_FALSE(dropped.videoTiming);
    EXPECT_EQ(dropped.duration, -1);
}

TEST(ScreenVideoTiming, SplittingGivesTwoPartsThatPlayWhatTheUnitDid) {
    auto unit = videoUnit(2, 10, timing(0, 8, {{0.25, 0.5, 2}}));  // source 2...4 plays over 2 s...6 s of output
    auto parts = unit.split(5);
    ASSERT_TRUE(parts);
    const auto& [head, tail] = *parts;
    EXPECT_EQ(head.id, unit.id);
    EXPECT_NE(tail.id, unit.id);
    EXPECT_EQ(head.followsMovieEnd, std::optional<bool>(false));
    EXPECT_NEAR(head.duration, 3, 1e-12);
    EXPECT_EQ(tail.start, 5);
    EXPECT_NEAR(tail.duration, 7, 1e-12);
    // Source time at each movie time is unchanged by the split.
    for (double t : {2.5, 4.0, 4.99, 5.0, 6.5, 11.5}) {
        SCOPED_TRACE(t);
        const auto& part = t < 5 ? head : tail;
        EXPECT_NEAR(part.videoTiming->contentSourceTime(t - part.start), unit.videoTiming->contentSourceTime(t - 2), 1e-9);
    }
    for (double t : {2.0, 12.0, nan, 20.0}) EXPECT_FALSE(unit.split(t));
    DeviceScreenContentUnit still = unit;
    still.content = DeviceScreenContentType::placeholder();
    EXPECT_FALSE(still.split(5));
}

}  // namespace
}  // namespace pivora
