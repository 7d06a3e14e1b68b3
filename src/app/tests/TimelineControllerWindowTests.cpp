// The window's timeline controller as the application installs it: play and pause from the menu and
// the space bar, the strip's playhead while playing, device tracks that follow added and deleted
// devices, and a document that saves and reopens with it.
#include "app/tests/WindowTestSupport.h"

#include "canvas/view/CanvasViewHost.h"
#include "scene/devices/Device.h"
#include "scene/devices/DeviceDelegate.h"
#include "timeline/Keyframe.h"
#include "timeline/TimelineState.h"
#include "ui/shell/PivoraWindow.h"
#include "ui/timeline/CameraTimelineStrip.h"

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

QAction* windowAction(WindowController& window, const QString& name) {
    for (auto* action : window.window()->findChildren<QAction*>())
        if (action->objectName() == name) return action;
    return nullptr;
}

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
    // The document's first camera move is on the timeline.
    EXPECT_FALSE(timeline->animations.get().empty());
    EXPECT_DOUBLE_EQ(timeline->totalDuration.get(), state->totalDuration());

    QAction* playPause = windowAction(*window, "playPause");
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

        for (auto* menu : window->window()->menuBar()->findChildren<QMenu*>())
            if (menu->title() == "Timeline") emit menu->aboutToShow();
        EXPECT_TRUE(playPause->isEnabled());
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

}  // namespace
}  // namespace pivora
