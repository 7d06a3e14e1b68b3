// The window's timeline controller as the application installs it: play and pause from the menu and
// the space bar, the strip's playhead while playing, device tracks that follow added and deleted
// devices, and a document that saves and reopens with it.
#include "app/tests/WindowTestSupport.h"

#include "canvas/view/CanvasViewHost.h"
#include "scene/devices/Device.h"
#include "scene/devices/DeviceDelegate.h"
#include "timeline/Keyframe.h"
#include "platform/foundation/UndoManager.h"
#include "timeline/TimelineState.h"
#include "timeline/TimelineTiming.h"
#include "ui/shell/PivoraWindow.h"
#include "ui/timeline/CameraTimelineStrip.h"
#include "ui/timeline/NewTimelineController.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>

#include <unistd.h>

namespace pivora {
namespace {

using AnimationStates = PivoraState::AnimationStates;

class TimelineControllerWindow : public testing::AppWindowTest {};

// Lets the event loop (and the canvas's frames) run for a while.
void runFor(int milliseconds) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        testing::drainMainQueue();
    }
}

std::vector<std::string> trackIDs(const TimelineState& timeline) {
    std::vector<std::string> ids;
    for (const auto& track : timeline.deviceTracks.get()) ids.push_back(track.id);
    return ids;
}

std::vector<std::string> shownIDs(const PivoraState& state) {
    std::vector<std::string> ids;
    for (const auto& device : state.values().shownDevices) ids.push_back(device->id());
    return ids;
}

TEST_F(TimelineControllerWindow, PlayPauseAndTheSpaceBarPlayTheMovieAndTheStripPlayheadFollows) {
    auto document = newAssembledDocument();
    ASSERT_TRUE(document);
    auto* window = testing::windowOf(document);
    ASSERT_TRUE(window);
    ASSERT_TRUE(window->timelineController());
    TimelineState* timeline = window->timelineController()->timelineState();
    ASSERT_TRUE(timeline);
    auto state = document->shared()->pivoraState();
    auto* strip = window->timelineStrip();
    ASSERT_TRUE(strip);
    // The document's first camera move is on the timeline, and connecting the timeline edits nothing.
    EXPECT_FALSE(timeline->animations.get().empty());
    testing::drainMainQueue();
    EXPECT_FALSE(document->isDocumentEdited());
    EXPECT_DOUBLE_EQ(timeline->totalDuration.get(), state->totalDuration());

    QAction* playPause = testing::validatedMenuItem(window, "playPause");
    ASSERT_TRUE(playPause);
    window->window()->activateWindow();
    QApplication::setActiveWindow(window->window());
    testing::drainMainQueue();

    struct Toggle {
        const char* how;
        std::function<void()> press;
    };
    const Toggle toggles[] = {
        {"menu", [&] { playPause->trigger(); }},
        {"space",
         [&] {
             QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier);
             EXPECT_TRUE(window->window()->performKeyEquivalent(space));
         }},
    };
    for (const auto& toggle : toggles) {
        SCOPED_TRACE(toggle.how);
        // Start from the beginning, paused.
        ASSERT_EQ(state->animationState(), AnimationStates::editable);
        timeline->movePlayhead(0, false, false);
        testing::drainMainQueue();
        ASSERT_DOUBLE_EQ(state->sceneTime(), 0);

        ASSERT_TRUE(testing::validatedMenuItem(window, "playPause")->isEnabled());
        toggle.press();
        EXPECT_EQ(state->animationState(), AnimationStates::playback);
        EXPECT_TRUE(timeline->isPlaying.get());
        EXPECT_TRUE(state->values().animSubState.sceneShouldPlay);
        // The canvas advances the scene time and the strip's playhead moves with it.
        ASSERT_TRUE(testing::runUntil([&] { return state->sceneTime() > 0.2 && strip->playheadTime() > 0.2; }))
            << "scene time " << state->sceneTime() << ", strip " << strip->playheadTime();
        EXPECT_NEAR(timeline->playPosition(), state->sceneTime(), 0.1);

        toggle.press();
        EXPECT_EQ(state->animationState(), AnimationStates::editable);
        EXPECT_FALSE(timeline->isPlaying.get());
        testing::drainMainQueue();
        const double stoppedAt = state->sceneTime();
        const double stripStoppedAt = strip->playheadTime();
        runFor(400);
        EXPECT_DOUBLE_EQ(state->sceneTime(), stoppedAt);
        EXPECT_DOUBLE_EQ(strip->playheadTime(), stripStoppedAt);
        EXPECT_GT(stoppedAt, 0);
    }
}

TEST_F(TimelineControllerWindow, ARulerClickMovesThePlayheadThroughTheTimeline) {
    auto document = newAssembledDocument();
    ASSERT_TRUE(document);
    auto* window = testing::windowOf(document);
    ASSERT_TRUE(window && window->timelineController());
    TimelineState* timeline = window->timelineController()->timelineState();
    auto state = document->shared()->pivoraState();
    auto* strip = window->timelineStrip();
    strip->resize(800, 200);
    const double x = strip->xForTime(state->totalDuration() / 2);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(x, CameraTimelineStrip::rulerHeight / 2), QPointF(),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(x, CameraTimelineStrip::rulerHeight / 2), QPointF(),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(strip, &press);
    QCoreApplication::sendEvent(strip, &release);
    testing::drainMainQueue();
    EXPECT_NEAR(timeline->playPosition(), state->totalDuration() / 2, 0.05);
    EXPECT_NEAR(state->sceneTime(), timeline->playPosition(), 1e-9);
    EXPECT_EQ(state->animationState(), AnimationStates::editable);
    auto canvas = testing::canvasOf(document);
    ASSERT_TRUE(canvas && canvas->view());
    EXPECT_NEAR(canvas->view()->sceneTime(), timeline->playPosition(), 1e-9);
}

TEST_F(TimelineControllerWindow, DeviceTracksFollowAddedAndDeletedDevicesAndSurviveReopening) {
    auto document = newAssembledDocument();
    ASSERT_TRUE(document);
    auto* window = testing::windowOf(document);
    ASSERT_TRUE(window && window->timelineController());
    TimelineState* timeline = window->timelineController()->timelineState();
    auto state = document->shared()->pivoraState();
    auto canvas = testing::canvasOf(document);
    ASSERT_TRUE(canvas);
    EXPECT_EQ(trackIDs(*timeline), shownIDs(*state));
    ASSERT_EQ(state->values().shownDevices.size(), 1u);

    canvas->deviceDelegate()->addDeviceScene("laptop");
    ASSERT_TRUE(testing::runUntil([&] { return state->values().shownDevices.size() == 2; }));
    ASSERT_TRUE(testing::runUntil([&] { return timeline->deviceTracks.get().size() == 2; }));
    EXPECT_EQ(trackIDs(*timeline), shownIDs(*state));
    const auto laptopTrack = timeline->deviceTrack(state->values().shownDevices.back()->id());
    ASSERT_TRUE(laptopTrack);
    EXPECT_FALSE(laptopTrack->displayName.empty());

    // Selecting a device gives the timeline its track; Select All then selects its movements.
    auto first = std::dynamic_pointer_cast<Device>(state->values().shownDevices.front());
    ASSERT_TRUE(first);
    state->setSelectedDevice(first);
    ASSERT_TRUE(testing::runUntil([&] {
        return timeline->selectedDeviceTrack.get() && timeline->selectedDeviceTrack.get()->id == first->id();
    }));
    first->deleteFromMultiScene("menu");
    ASSERT_TRUE(testing::runUntil([&] { return state->values().shownDevices.size() == 1; }));
    ASSERT_TRUE(testing::runUntil([&] { return timeline->deviceTracks.get().size() == 1; }));
    EXPECT_EQ(trackIDs(*timeline), shownIDs(*state));
    EXPECT_FALSE(timeline->selectedDeviceTrack.get());

    // Select All with no device selected selects every camera move, in the document as well.
    window->timelineController()->selectAll();
    EXPECT_EQ(timeline->animationSelections.get().size(), timeline->animations.get().size());
    EXPECT_EQ(state->values().selectedAnimationKeyframes.size(), timeline->animations.get().size());

    const auto folder = std::filesystem::temp_directory_path() / ("pivora-timeline-ctl-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const auto keptID = state->values().shownDevices.front()->id();
    auto reopened = testing::saveCloseAndReopen(*delegate, document, folder, "Timeline");
    ASSERT_TRUE(reopened);
    ASSERT_TRUE(testing::runUntil([&] { return testing::assembled(reopened); }));
    auto* reopenedWindow = testing::windowOf(reopened);
    ASSERT_TRUE(reopenedWindow && reopenedWindow->timelineController());
    TimelineState* reopenedTimeline = reopenedWindow->timelineController()->timelineState();
    auto reopenedState = reopened->shared()->pivoraState();
    ASSERT_TRUE(testing::runUntil([&] { return reopenedTimeline->deviceTracks.get().size() == 1; }));
    EXPECT_EQ(trackIDs(*reopenedTimeline), shownIDs(*reopenedState));
    EXPECT_EQ(reopenedTimeline->deviceTracks.get().front().id, keptID);
    // The reopened window plays too.
    reopenedTimeline->startPlayback();
    EXPECT_EQ(reopenedState->animationState(), AnimationStates::playback);
    ASSERT_TRUE(testing::runUntil([&] { return reopenedState->sceneTime() > 0.1; }));
    reopenedTimeline->enterEditMode();
    EXPECT_EQ(reopenedState->animationState(), AnimationStates::editable);
    std::filesystem::remove_all(folder);
}

// Three keyframes: the rig turns 0 → 1 over [0, 2], then 1 → 3 over [2, 4]; the movie lasts 6 s.
KeyframeList twoMoves() {
    KeyframeList keys;
    for (double turn : {0.0, 1.0, 3.0}) {
        auto k = Keyframe::make();
        k->rigEulerAngles = {0, turn, 0};
        k->position = {0, 0, 30};
        k->duration.set(2);
        keys.push_back(k);
    }
    return keys;
}

TEST_F(TimelineControllerWindow, DeleteAddKeyframeAndSplitEditTheDocumentAsOneUndoStepEach) {
    auto document = newAssembledDocument();
    ASSERT_TRUE(document);
    auto* window = testing::windowOf(document);
    ASSERT_TRUE(window && window->timelineController());
    auto* controller = window->timelineController();
    TimelineState* timeline = controller->timelineState();
    auto state = document->shared()->pivoraState();
    auto undo = state->undoManager();
    window->window()->activateWindow();
    QApplication::setActiveWindow(window->window());
    auto moves = [&] { return timelineAnimations(state->values().keyframes); };
    using Moves = std::vector<TimelineAnimation>;
    auto reset = [&] {
        state->setTotalDuration(6, std::nullopt);
        state->setKeyframes(twoMoves());
        undo->removeAllActions();
        testing::drainMainQueue();
    };

    // A selected camera move goes with Delete; the stretch holds the pose it arrived at, and the
    // move after it keeps its time.
    reset();
    ASSERT_EQ(timeline->animations.get(), (Moves{{0, 2}, {2, 4}}));
    timeline->handleCameraAnimationClick(0, 2, false);
    testing::drainMainQueue();
    EXPECT_EQ(state->values().selectedAnimationKeyframes.size(), 1u);
    QAction* remove = testing::validatedMenuItem(window, "delete");
    ASSERT_TRUE(remove && remove->isEnabled());
    remove->trigger();
    testing::drainMainQueue();
    EXPECT_EQ(moves(), (Moves{{2, 4}}));
    ASSERT_EQ(state->values().keyframes.size(), 3u);
    EXPECT_DOUBLE_EQ(state->values().keyframes.front()->rigEulerAngles.y, 1);
    EXPECT_DOUBLE_EQ(state->values().keyframes.front()->duration.get(), 2);
    EXPECT_TRUE(timeline->animationSelections.get().empty());
    EXPECT_EQ(undo->undoActionName(), "Delete animation");
    undo->undo();
    testing::drainMainQueue();
    EXPECT_EQ(moves(), (Moves{{0, 2}, {2, 4}}));

    // Select All then Delete takes every move; with fewer than two keyframes left the camera
    // starts again from one keyframe made from the canvas's view.
    controller->selectAll();
    ASSERT_EQ(timeline->animationSelections.get().size(), 2u);
    testing::validatedMenuItem(window, "delete")->trigger();
    ASSERT_TRUE(testing::runUntil([&] { return state->values().keyframes.size() == 1; }));
    EXPECT_TRUE(moves().empty());
    undo->undo();
    testing::drainMainQueue();
    EXPECT_EQ(moves(), (Moves{{0, 2}, {2, 4}}));

    // Add Keyframe at the playhead splits the move under it; undo puts the keyframes and the
    // scene time back. Outside every move it changes nothing.
    reset();
    timeline->movePlayhead(1, false, false);
    testing::drainMainQueue();
    ASSERT_DOUBLE_EQ(state->sceneTime(), 1);
    QAction* addKeyframe = testing::validatedMenuItem(window, "addKeyframe");
    ASSERT_TRUE(addKeyframe && addKeyframe->isEnabled());
    addKeyframe->trigger();
    testing::drainMainQueue();
    EXPECT_EQ(moves(), (Moves{{0, 1}, {1, 2}, {2, 4}}));
    EXPECT_EQ(undo->undoActionName(), "Add Animation");
    timeline->movePlayhead(3, false, false);
    testing::drainMainQueue();
    undo->undo();
    testing::drainMainQueue();
    EXPECT_EQ(moves(), (Moves{{0, 2}, {2, 4}}));
    EXPECT_DOUBLE_EQ(state->sceneTime(), 1);
    timeline->movePlayhead(5, false, false);
    testing::drainMainQueue();
    testing::validatedMenuItem(window, "addKeyframe")->trigger();
    EXPECT_EQ(moves(), (Moves{{0, 2}, {2, 4}}));

    // Ctrl+B splits the selected move at the playhead.
    reset();
    timeline->handleCameraAnimationClick(2, 4, false);
    timeline->movePlayhead(3, false, false);
    testing::drainMainQueue();
    QKeyEvent split(QEvent::KeyPress, Qt::Key_B, Qt::ControlModifier);
    EXPECT_TRUE(window->window()->performKeyEquivalent(split));
    EXPECT_EQ(moves(), (Moves{{0, 2}, {2, 3}, {3, 4}}));
    EXPECT_EQ(undo->undoActionName(), "Split Camera Animation");

    // A selected audio clip goes with Delete, the overlay stays; then the selected overlay goes.
    Text2DUnit item;
    AudioUnit clip;
    clip.duration = 1;
    state->setText2DUnits({item});
    state->setAudioUnits({clip});
    state->setSelectedAudioUnitIDs({clip.id});
    testing::drainMainQueue();
    controller->deleteSelection();
    EXPECT_TRUE(state->values().audioUnits.empty());
    EXPECT_EQ(state->values().text2DUnits.size(), 1u);
    EXPECT_EQ(undo->undoActionName(), "Delete Audio");
    state->setSelectedText2DUnitIDs({item.id});
    testing::drainMainQueue();
    controller->deleteSelection();
    EXPECT_TRUE(state->values().text2DUnits.empty());
    EXPECT_EQ(undo->undoActionName(), "Delete 2D Item");
    undo->undo();
    EXPECT_EQ(state->values().text2DUnits.size(), 1u);
    EXPECT_EQ(state->values().selectedText2DUnitIDs, (std::set<Uuid>{item.id}));
}

TEST(DeleteSelectedAnimations, RunsHoldTheirPoseAndLaterMovesKeepTheirTimes) {
    // Four keyframes: turns 0, 1, 3, 6, two seconds apart: moves [0,2], [2,4], [4,6].
    auto keys = [] {
        KeyframeList list;
        for (double turn : {0.0, 1.0, 3.0, 6.0}) {
            auto k = Keyframe::make();
            k->rigEulerAngles = {0, turn, 0};
            k->duration.set(2);
            list.push_back(k);
        }
        return list;
    };
    using Moves = std::vector<TimelineAnimation>;
    struct Case {
        const char* name;
        Moves removed;
        Moves left;
        std::vector<double> turns;
    };
    const Case cases[] = {
        {"first", {{0, 2}}, {{2, 4}, {4, 6}}, {1, 1, 3, 6}},
        {"middle: hold, then a cut", {{2, 4}}, {{0, 2}, {4, 4}, {4, 6}}, {0, 1, 1, 3, 6}},
        {"last", {{4, 6}}, {{0, 2}, {2, 4}}, {0, 1, 3}},
        {"two touching from the start", {{0, 2}, {2, 4}}, {{4, 6}}, {3, 3, 6}},
        {"everything", {{0, 2}, {2, 4}, {4, 6}}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = deleteSelectedAnimations<Keyframe>(
            keys(), c.removed, [](const Keyframe& source) { return Keyframe::duplicate(source); });
        EXPECT_EQ(timelineAnimations(result), c.left);
        std::vector<double> turns;
        for (const auto& k : result) turns.push_back(k->rigEulerAngles.y);
        EXPECT_EQ(turns, c.turns);
        // Whatever stays after the removed runs keeps its time.
        if (!result.empty() && c.turns.back() == 6) {
            double end = 0;
            for (std::size_t i = 0; i + 1 < result.size(); ++i) end += result[i]->duration.get();
            EXPECT_DOUBLE_EQ(end, 6);
        }
    }
}

}  // namespace
}  // namespace pivora
