#include "timeline/camera/CameraTrackControls.h"

#include <gtest/gtest.h>

#include <limits>

namespace pivora {
namespace {

const CameraRollBoundary seam{{0, 4}, {4, 10}, std::nullopt, std::nullopt};

TEST(CameraRollHandleDrag, FrozenSeamSnapsAndCancels) {
    CameraRollHandleDrag drag;
    std::vector<std::optional<CameraRollDraft>> drafts;
    std::optional<double> guide;
    double playhead = 7;
    drag.playPosition = [&] { return playhead; };
    drag.setSnapGuideTime = [&](std::optional<double> t) { guide = t; };
    drag.changed = [&](std::optional<CameraRollDraft> d) { drafts.push_back(d); };
    const std::vector<TimelineSnapEdge> edges{{5, TimelineAnimation{4, 10}}, {6, std::nullopt}, {4, std::nullopt}};

    drag.step(seam, 0, 10, edges, false);  // no zoom: nothing
    EXPECT_TRUE(drafts.empty());
    struct Case {
        double translation;  // points at 10 points per second
        bool option;
        double time;
        std::optional<double> guide;
    } cases[] = {
        {10, false, 5, std::nullopt},      // 5 s: the right move's own edge never attracts
        {19, false, 6, 6.0},               // 5.9 s snaps to the free edge at 6
        {19, true, 5.9, std::nullopt},     // Option: no snapping
        {29, false, 7, 7.0},               // the playhead attracts
        {-100, false, 0.0002, std::nullopt},
        {1000, false, 9.9998, std::nullopt},
    };
    for (const auto& c : cases) {
        drag.step(seam, 10, c.translation, edges, c.option);
        ASSERT_TRUE(drafts.back()) << c.translation;
        EXPECT_NEAR(drafts.back()->time, c.time, 1e-9) << c.translation;
        EXPECT_EQ(guide, c.guide) << c.translation;
    }
    // The zoom of the first step holds for the whole drag.
    drag.step(seam, 100, 10, edges, true);
    EXPECT_NEAR(drafts.back()->time, 5, 1e-9);
    const auto final = drag.end(19, edges, false);
    ASSERT_TRUE(final);
    EXPECT_NEAR(final->time, 6, 1e-9);
    EXPECT_FALSE(guide);

    drag.step(seam, 10, 10, edges, false);
    drag.cancel();
    EXPECT_FALSE(drafts.back());
    const size_t count = drafts.size();
    drag.step(seam, 10, 20, edges, false);
    EXPECT_EQ(drafts.size(), count);
    EXPECT_FALSE(drag.end(20, edges, false));

    EXPECT_EQ(CameraRollHandleDrag::hitWidth(seam, 100), 8);
    EXPECT_NEAR(CameraRollHandleDrag::hitWidth(seam, 3), 4, 1e-12);
    EXPECT_EQ(CameraRollHandleDrag::hitWidth(seam, 0), 0);
}

TEST(RetimeSectionControls, GeometryTextAndPresets) {
    const CameraRetimeMap map{{0, 15}, {0.25, 0.75, 2}};
    const auto layout = RetimeSectionLayout::make(map, 10);
    EXPECT_NEAR(layout.left, 25, 1e-9);
    EXPECT_NEAR(layout.right, 125, 1e-9);
    EXPECT_EQ(layout.speed, 0.5);
    EXPECT_EQ(RetimeSectionLayout::handleX(0, 200), 12);
    EXPECT_EQ(RetimeSectionLayout::handleX(199, 200), 188);
    EXPECT_EQ(RetimeSectionLayout::handleX(5, 20), 10);

    struct Text {
        double speed;
        const char* text;
    } texts[] = {{1, "100%"}, {0.5, "50%"}, {2, "200%"}, {0.001, "0.1%"}, {0.0005, "0.05%"}};
    for (const auto& t : texts) EXPECT_EQ(retimeSpeedText(t.speed), t.text);

    const CameraRetimeGesture roomy{map, {0, std::numeric_limits<double>::infinity()}};
    const auto normal = cameraRetimePreset(roomy, 100);
    ASSERT_TRUE(normal);
    EXPECT_NEAR(normal->section.durationScale, 1, 1e-10);
    EXPECT_NEAR(normal->span.end, 10, 1e-9);
    // No room after the move: slowing down is out of reach.
    const CameraRetimeGesture tight{map, {0, 15}};
    EXPECT_FALSE(cameraRetimePreset(tight, 0.1));
    EXPECT_TRUE(cameraRetimePreset(tight, 200));
    EXPECT_FALSE(cameraRetimePreset(tight, 0));
}

TEST(RetimeSectionControls, DragsStartFromTheStoredSection) {
    const CameraRetimeMap map{{0, 15}, {0.25, 0.75, 2}};
    RetimeSectionDrag drag;
    int begun = 0;
    std::vector<CameraRetimeDraft> live, final;
    std::vector<bool> previews;
    int cancelled = 0;
    drag.beginDrag = [&] {
        ++begun;
        return CameraRetimeGesture{map, {0, 20}};
    };
    drag.changed = [&](const CameraRetimeDraft& d, RetimeControl) { live.push_back(d); };
    drag.ended = [&](const CameraRetimeDraft& d) { final.push_back(d); };
    drag.cancelled = [&] { ++cancelled; };
    drag.previewBoundaries = [&](std::optional<CameraRetimeDraft> d) { previews.push_back(d.has_value()); };

    drag.step(RetimeControl::sectionBody, 10, 10);  // 1 s
    drag.step(RetimeControl::sectionBody, 20, 10);  // 2 s in total, not 3
    EXPECT_EQ(begun, 1);
    EXPECT_NEAR(live.back().section.lower, 0.45, 1e-12);
    drag.step(RetimeControl::rightSpeedHandle, 10, 10);
    EXPECT_EQ(previews, (std::vector<bool>{true, true, false}));
    drag.end(RetimeControl::sectionBody, 20);
    ASSERT_EQ(final.size(), 1u);
    EXPECT_NEAR(final[0].section.lower, 0.45, 1e-12);

    drag.step(RetimeControl::leftWall, 10, 10);
    drag.cancel();
    EXPECT_EQ(cancelled, 1);
    drag.step(RetimeControl::leftWall, 30, 10);
    drag.end(RetimeControl::leftWall, 30);
    EXPECT_EQ(final.size(), 1u);
}

TEST(RetimeCursorArbiter, DraggedRegionsWinThenPriority) {
    RetimeCursorArbiter arbiter;
    int wall = 0, handle = 0, body = 0;
    EXPECT_FALSE(arbiter.cursor());
    arbiter.claim(&body, {"openHand", false, 0});
    arbiter.claim(&wall, {"resizeLeftRight", false, 0});
    EXPECT_EQ(arbiter.cursor(), "resizeLeftRight");  // the latest among equals
    arbiter.claim(&handle, {"roll", false, 1});
    EXPECT_EQ(arbiter.cursor(), "roll");
    arbiter.claim(&body, {"closedHand", true, 0});
    EXPECT_EQ(arbiter.cursor(), "closedHand");
    arbiter.release(&body);
    EXPECT_EQ(arbiter.cursor(), "roll");
}

}  // namespace
}  // namespace pivora
