// The window's timeline strip, as the application's start-up builds it: dragging the seam between two
// camera moves or a speed section's wall previews the edit on the canvas (the wall also shows the
// frames at the section's edges) and commits it as one undo step; Escape withdraws it; the speed
// menu and the bar's menu edit the moves; the selected device's screen clips show as filmstrips; the
// edits survive saving and reopening.
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "app/tests/DocumentSaving.h"
#include "app/tests/WindowTestSupport.h"
#include "canvas/camera/CameraRetimePreviewSession.h"
#include "model/screens/DeviceScreenContentType.h"
#include "platform/foundation/UndoManager.h"
#include "platform/media/tests/TestVideos.h"
#include "platform/scenegraph/Node.h"
#include "state/services/StateServices.h"
#include "timeline/Keyframe.h"
#include "timeline/TimelineTiming.h"
#include "ui/camera/RetimeBoundaryCanvasView.h"
#include "ui/canvas/CanvasSceneView.h"
#include "ui/filmstrip/ScreenFilmstripWidget.h"
#include "ui/timeline/CameraTimelineStrip.h"

namespace pivora {
namespace {

namespace fs = std::filesystem;

void send(QWidget* widget, QEvent::Type type, QPointF point, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, point, widget->mapToGlobal(point), button, buttons, modifiers);
    QApplication::sendEvent(widget, &event);
}

// A left-button drag from `from` by dx points in a few steps; `beforeRelease` runs with the button held.
void drag(QWidget* widget, QPointF from, double dx, const std::function<void()>& beforeRelease = nullptr) {
    send(widget, QEvent::MouseButtonPress, from);
    for (int i = 1; i <= 4; ++i) send(widget, QEvent::MouseMove, from + QPointF(dx * i / 4, 0));
    if (beforeRelease) beforeRelease();
    send(widget, QEvent::MouseButtonRelease, from + QPointF(dx, 0));
}

class TimelineStripWindow : public testing::AppWindowTest {
protected:
    void SetUp() override {
        AppWindowTest::SetUp();
        document = newAssembledDocument();
        ASSERT_TRUE(document);
        state = document->shared()->pivoraState();
        canvas = testing::canvasOf(document);
        strip = testing::windowOf(document)->timelineStrip();
        ASSERT_TRUE(strip);
        // Two moves: the rig turns 0 → 1 radian over [0, 4], then 1 → 3 over [4, 8]; the movie lasts 10 s.
        for (double turn : {0.0, 1.0, 3.0}) {
            auto k = Keyframe::make();
            k->rigEulerAngles = {0, turn, 0};
            k->position = {0, 0, 30};
            k->duration.set(4);
            keys.push_back(k);
        }
        state->setTotalDuration(10, std::nullopt);
        state->setKeyframes(keys);
        state->setAnimationState(PivoraState::AnimationStates::editable);
        state->undoManager()->removeAllActions();
        strip->resize(1000, 160);
        testing::drainMainQueue();
    }
    std::vector<TimelineAnimation> moves() const { return timelineAnimations(state->values().keyframes); }
    double barY() const { return (strip->cameraBarTop() + strip->cameraBarBottom()) / 2 - 2; }
    double shownRigTurn() const { return canvas->rigNode()->eulerAngles().y; }

    std::shared_ptr<Document> document;
    std::shared_ptr<PivoraState> state;
    std::shared_ptr<CanvasViewController> canvas;
    CameraTimelineStrip* strip = nullptr;
    KeyframeList keys;
};

TEST_F(TimelineStripWindow, RollingTheSeamPreviewsOnTheCanvasAndCommitsOneUndoStep) {
    ASSERT_EQ(moves(), (std::vector<TimelineAnimation>{{0, 4}, {4, 8}}));
    ASSERT_EQ(strip->rollBoundaries().size(), 1u);
    state->setSceneTime(5);
    testing::drainMainQueue();
    const double turnBefore = shownRigTurn();
    const double pps = strip->pointsPerSecond();
    const QPointF seam(strip->xForTime(4), barY());

    // Escape during the drag withdraws it: nothing is stored and the camera is put back.
    send(strip, QEvent::MouseButtonPress, seam);
    send(strip, QEvent::MouseMove, seam + QPointF(pps / 2, 0));
    send(strip, QEvent::MouseMove, seam + QPointF(pps, 0));
    EXPECT_TRUE(strip->isPreviewing());
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(strip, &escape);
    EXPECT_FALSE(strip->isPreviewing());
    send(strip, QEvent::MouseButtonRelease, seam + QPointF(pps, 0));
    EXPECT_EQ(moves(), (std::vector<TimelineAnimation>{{0, 4}, {4, 8}}));
    EXPECT_FALSE(state->undoManager()->canUndo());
    EXPECT_NEAR(shownRigTurn(), turnBefore, 1e-5);

    // Rolling the seam one second right: while held, the playhead (at 5, now on the seam, which
    // belongs to the left move) shows the left move's end pose; released, both moves change length.
    drag(strip, seam, pps, [&] {
        EXPECT_TRUE(strip->isPreviewing());
        EXPECT_NEAR(shownRigTurn(), 1.0, 1e-4);
    });
    EXPECT_FALSE(strip->isPreviewing());
    const auto rolled = moves();
    ASSERT_EQ(rolled.size(), 2u);
    EXPECT_NEAR(rolled[0].end, 5, 1e-6);
    EXPECT_NEAR(rolled[1].start, 5, 1e-6);
    EXPECT_NEAR(rolled[1].end, 8, 1e-9);
    EXPECT_EQ(state->undoManager()->undoActionName(), "Roll Camera Boundary");
    testing::drainMainQueue();
    EXPECT_NEAR(strip->rollBoundaries().front().left.end, 5, 1e-6) << "the strip follows the stored moves";

    state->undoManager()->undo();
    EXPECT_EQ(moves(), (std::vector<TimelineAnimation>{{0, 4}, {4, 8}}));
    EXPECT_FALSE(state->undoManager()->canUndo()) << "one drag is one undo step";
    state->undoManager()->redo();
    EXPECT_NEAR(moves()[0].end, 5, 1e-6);
}

TEST_F(TimelineStripWindow, SectionWallDragShowsBoundaryFramesAndTheEditsSurviveReopening) {
    const TimelineAnimation first{0, 4};
    // "Retime at Playhead" at 1 s: from the playhead halfway to the move's end, at normal speed.
    {
        QMenu* menu = strip->makeMoveMenu(first, 1);
        QAction* retime = nullptr;
        for (auto* action : menu->actions())
            if (action->text() == "Retime at Playhead") retime = action;
        ASSERT_TRUE(retime && retime->isEnabled());
        retime->trigger();
        menu->close();
    }
    auto section = state->values().keyframes.front()->retimeSection;
    ASSERT_TRUE(section);
    EXPECT_NEAR(section->lower, 0.25, 1e-9);
    EXPECT_NEAR(section->upper, 0.625, 1e-9);
    testing::drainMainQueue();
    ASSERT_EQ(strip->shownRetimeMaps().size(), 1u);

    // Dragging the right wall half a second right moves where the speed change ends; the frames at
    // the section's edges lie over the canvas while it is held, and go when it is released.
    auto* sceneView = testing::documentCanvasOf(document)->view();
    const double pps = strip->pointsPerSecond();
    const QPointF wall(strip->xForTime(2.5), barY() + 6);
    drag(strip, wall, pps / 2, [&] {
        auto* frames = sceneView->findChild<ScreenVideoBoundaryCanvasView*>("retimeBoundaryView");
        ASSERT_TRUE(frames);
        EXPECT_TRUE(testing::runUntil([&] { return frames->hasImage(false) && frames->hasImage(true); }));
        EXPECT_NE(frames->timecode(false), frames->timecode(true));
    });
    EXPECT_FALSE(sceneView->findChild<ScreenVideoBoundaryCanvasView*>("retimeBoundaryView"));
    section = state->values().keyframes.front()->retimeSection;
    ASSERT_TRUE(section);
    EXPECT_NEAR(section->lower, 0.25, 1e-9);
    EXPECT_NEAR(section->upper, 0.75, 1e-6);
    EXPECT_EQ(state->undoManager()->undoActionName(), "Retime Section");
    EXPECT_EQ(moves().front(), first) << "a wall keeps the move's span at normal speed";

    // The speed menu: 50% would need time the next move holds, so it is disabled; 200% halves the
    // section's length and the move ends half a section earlier.
    testing::drainMainQueue();
    {
        QMenu* menu = strip->makeSpeedMenu(first);
        QAction* half = nullptr;
        QAction* twice = nullptr;
        QAction* remove = nullptr;
        for (auto* action : menu->actions()) {
            if (action->text() == "50%") half = action;
            if (action->text() == "200%") twice = action;
            if (action->text() == "Remove") remove = action;
        }
        ASSERT_TRUE(half && twice && remove);
        EXPECT_FALSE(half->isEnabled());
        ASSERT_TRUE(twice->isEnabled());
        twice->trigger();
        menu->close();
    }
    section = state->values().keyframes.front()->retimeSection;
    ASSERT_TRUE(section);
    EXPECT_NEAR(section->durationScale, 0.5, 1e-9);
    EXPECT_NEAR(moves().front().end, 3, 1e-6);
    EXPECT_NEAR(moves()[1].start, 4, 1e-6) << "the next move keeps its place";

    // The selected device's screen clip shows as a filmstrip in the row under the camera.
    const fs::path folder = testing::freshFolder("timelinestrip");
    const std::string movie = (folder / "clip.mp4").string();
    testing::writeTestVideo({.path = movie, .frameCount = 20, .framesPerSecond = 10, .gopSize = 10});
    ASSERT_FALSE(state->values().shownDevices.empty());
    const std::string deviceID = state->values().shownDevices.front()->id();
    ASSERT_TRUE(state->addScreenContents({DeviceScreenContentType::video("file://" + movie)}, deviceID, std::nullopt, 0, true));
    ASSERT_TRUE(testing::runUntil([&] { return strip->screenRow()->filmstrips().size() == 1; }));
    const auto* film = strip->screenRow()->filmstrips().front();
    EXPECT_NEAR(film->geometry().x(), state->screenContentUnits(deviceID, std::nullopt).front().start * strip->pointsPerSecond(), 1.5);

    // Saved and reopened, the section and the moves come back.
    const auto saved = testing::saveDocumentAndWait(*document, folder / "Strip.pivora");
    ASSERT_TRUE(saved);
    ASSERT_EQ(*saved, "");
    const auto movesBefore = moves();
    document->close();
    testing::drainMainQueue();
    auto reopened = delegate->openDocumentFile((folder / "Strip.pivora").string());
    ASSERT_TRUE(reopened);
    auto again = reopened->shared()->pivoraState();
    EXPECT_EQ(timelineAnimations(again->values().keyframes), movesBefore);
    ASSERT_TRUE(again->values().keyframes.front()->retimeSection);
    EXPECT_NEAR(again->values().keyframes.front()->retimeSection->durationScale, 0.5, 1e-9);
    auto* stripAgain = testing::windowOf(reopened)->timelineStrip();
    ASSERT_TRUE(stripAgain);
    testing::drainMainQueue();
    EXPECT_EQ(stripAgain->shownRetimeMaps().size(), 1u);
}

}  // namespace
}  // namespace pivora
