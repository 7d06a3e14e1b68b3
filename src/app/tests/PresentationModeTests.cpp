// Presentation mode: the one scene moves from the canvas view to the presentation window and back,
// transitions of older generations do nothing, and the buttons step through the camera keyframes.
#include <QApplication>
#include <QFrame>
#include <QPushButton>
#include <QKeyEvent>
#include <gtest/gtest.h>

#include "app/tests/WindowTestSupport.h"
#include "document/Shared.h"
#include "platform/scenegraph/Node.h"
#include "platform/scenegraph/Scene.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"
#include "timeline/Keyframe.h"
#include "ui/canvas/CanvasSceneView.h"
#include "ui/canvas/PresentedSceneView.h"
#include "ui/shell/PresentationMode.h"

namespace pivora {
namespace {

using States = PivoraState::AnimationStates;

void drain() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

class FakeCanvas : public PresentationCanvas {
public:
    explicit FakeCanvas(std::shared_ptr<PivoraState> state) : state_(std::move(state)) {
        scene = Scene::make();
        camera = Node::make("camera");
        editorCamera = Node::make("editor");
        scene->rootNode()->addChildNode(camera);
        view.setScene(scene);
        view.setPointOfView(editorCamera);
    }
    PresentationSceneView* presentationSceneView() override { return &view; }
    std::shared_ptr<Node> currentPointOfView() const override { return camera; }
    std::shared_ptr<PivoraState> presentationState() const override { return state_; }
    void requestPersonalCameraPreviewFrame() override { ++previewRequests; }

    QWidget host;
    CanvasSceneView sceneWidget{&host};
    PresentedSceneView view{&sceneWidget};
    std::shared_ptr<Scene> scene;
    std::shared_ptr<Node> camera;
    std::shared_ptr<Node> editorCamera;
    int previewRequests = 0;

private:
    std::shared_ptr<PivoraState> state_;
};

class PresentationTest : public ::testing::Test {
protected:
    void SetUp() override {
        PresentationModeViewController::toolBoxHideDelayMilliseconds() = 0;
        shared = Shared::make();
        state = shared->pivoraState();
        canvas = std::make_shared<FakeCanvas>(state);
        coordinator->observe(canvas, observers);
    }
    void TearDown() override {
        observers.removeAll();
        if (auto* window = coordinator->window()) window->deleteLater();
        drain();
    }
    std::shared_ptr<Shared> shared;
    std::shared_ptr<PivoraState> state;
    std::shared_ptr<FakeCanvas> canvas;
    std::shared_ptr<PresentationModeCoordinator> coordinator = std::make_shared<PresentationModeCoordinator>();
    NotificationObserverBag observers;
};

TEST_F(PresentationTest, EnteringAndLeavingMovesTheOneSceneAndRestoresTheCanvas) {
    state->setAnimationState(States::presenting);
    ASSERT_TRUE(coordinator->rendererState);
    EXPECT_FALSE(canvas->view.scene());
    EXPECT_TRUE(canvas->view.isSceneViewHidden());
    EXPECT_FALSE(canvas->view.isPlaying());
    PresentationModeViewController* window = coordinator->window();
    ASSERT_TRUE(window);
    EXPECT_EQ(window->pivoraState, state);
    drain();
    EXPECT_EQ(window->scnView()->scene(), canvas->scene);
    EXPECT_EQ(window->scnView()->pointOfView(), canvas->camera);
    EXPECT_FALSE(window->scnView()->allowsCameraControl());
    EXPECT_TRUE(window->scnView()->autoenablesDefaultLighting());
    EXPECT_TRUE(window->isFullScreen());

    // The exit button leaves the mode through the state.
    window->exitButton()->click();
    EXPECT_EQ(state->animationState(), States::editable);
    EXPECT_FALSE(coordinator->window());
    drain();
    EXPECT_EQ(canvas->view.scene(), canvas->scene);
    EXPECT_EQ(canvas->view.pointOfView(), canvas->editorCamera);
    EXPECT_FALSE(canvas->view.isSceneViewHidden());
    EXPECT_FALSE(coordinator->rendererState);
    EXPECT_EQ(canvas->previewRequests, 2);
}

TEST_F(PresentationTest, QuickEnterAndLeaveGivesTheSceneBackWithoutShowingIt) {
    state->setAnimationState(States::presenting);
    QPointer<PresentationModeViewController> window = coordinator->window();
    state->setAnimationState(States::editable);
    drain();
    EXPECT_TRUE(!window || !window->scnView()->scene());
    EXPECT_EQ(canvas->view.scene(), canvas->scene);
    EXPECT_FALSE(coordinator->rendererState);
}

TEST_F(PresentationTest, QuickLeaveAndReenterKeepsTheStoredSceneForTheNewWindow) {
    state->setAnimationState(States::presenting);
    drain();
    state->setAnimationState(States::editable);
    state->setAnimationState(States::presenting);
    drain();
    ASSERT_TRUE(coordinator->window());
    EXPECT_EQ(coordinator->window()->scnView()->scene(), canvas->scene);
    EXPECT_FALSE(canvas->view.scene());
    EXPECT_TRUE(coordinator->rendererState);
}

TEST_F(PresentationTest, PlayWhileOffOnlyShowsTheCanvasView) {
    canvas->view.setSceneViewHidden(true);
    state->setAnimationState(States::playback);
    EXPECT_FALSE(canvas->view.isSceneViewHidden());
    EXPECT_FALSE(coordinator->window());
    EXPECT_EQ(canvas->view.scene(), canvas->scene);
}

TEST_F(PresentationTest, EntryWithoutACameraChangesNothing) {
    canvas->camera = nullptr;
    state->setAnimationState(States::presenting);
    EXPECT_FALSE(coordinator->rendererState);
    EXPECT_FALSE(coordinator->window());
    EXPECT_EQ(canvas->view.scene(), canvas->scene);
}

TEST(PresentationKeyframes, ButtonsStepThroughTheKeyframesAroundTheEnds) {
    auto shared = Shared::make();
    auto state = shared->pivoraState();
    KeyframeList keyframes;
    for (int i = 0; i < 3; ++i) keyframes.push_back(std::make_shared<Keyframe>());
    state->mutableValues().keyframes = keyframes;
    state->setAnimationState(States::presenting);
    std::vector<std::shared_ptr<Keyframe>> presented;
    NotificationObserverBag bag;
    bag.observe(state->notificationCenter(), "rs.presentingKeyframeChanged", [&](const Notification&) {
        presented.push_back(state->values().presentingKeyframe);
    });

    PresentationModeViewController forward;
    forward.pivoraState = state;
    for (int i = 0; i < 3; ++i) forward.nextButton()->click();
    EXPECT_EQ(presented, (std::vector<std::shared_ptr<Keyframe>>{keyframes[1], keyframes[2], keyframes[0]}));

    presented.clear();
    PresentationModeViewController backward;
    backward.pivoraState = state;
    backward.previousButton()->click();
    EXPECT_EQ(presented, std::vector<std::shared_ptr<Keyframe>>{keyframes[2]});

    // Without keyframes nothing is presented.
    state->mutableValues().keyframes.clear();
    backward.nextButton()->click();
    EXPECT_EQ(presented.size(), 1u);
}

TEST(PresentationToolBox, SlidesOutAndBackOnce) {
    PresentationModeViewController controller;
    controller.resize(800, 600);
    const int up = controller.toolBox()->y();
    controller.hideToolBox();
    const int down = controller.toolBox()->y();
    EXPECT_GT(down, up);
    EXPECT_FALSE(controller.toolbarIsUp);
    controller.hideToolBox();
    EXPECT_EQ(controller.toolBox()->y(), down);
    controller.mouseEntered();
    EXPECT_TRUE(controller.toolbarIsUp);
    EXPECT_EQ(controller.toolBox()->y(), up);
}


// Presentation mode on a document window made by the application's start-up: the window's canvas
// gives its assembled scene to a full-screen window that draws it, keyframe steps move the shown
// camera, and Escape gives the scene back to the canvas.
class PresentationWindowTest : public testing::AppWindowTest {};

TEST_F(PresentationWindowTest, PresentingDrawsTheCanvasSceneFullScreenAndLeavingGivesItBack) {
    PresentationModeViewController::toolBoxHideDelayMilliseconds() = 0;
    auto document = newAssembledDocument();
    ASSERT_TRUE(document);
    auto* canvas = testing::documentCanvasOf(document);
    auto controller = canvas->controller();
    auto state = document->shared()->pivoraState();
    const auto scene = controller->currentScene();
    const auto camera = controller->currentPointOfView();
    ASSERT_TRUE(scene && camera);

    state->setAnimationState(States::presenting);
    ASSERT_TRUE(testing::runUntil([&] {
        auto* window = canvas->presentationCoordinator()->window();
        return window && window->scnView()->scene() == scene;
    }));
    auto* window = canvas->presentationCoordinator()->window();
    EXPECT_EQ(window->scnView()->pointOfView(), camera);
    EXPECT_TRUE(window->windowState() & Qt::WindowFullScreen);
    EXPECT_TRUE(canvas->view()->isHidden());
    EXPECT_FALSE(canvas->view()->scene());
    // The canvas still answers with the presented scene, so edits reach what is shown.
    EXPECT_EQ(controller->currentScene(), scene);

    // The presentation view draws the device, not an empty stage.
    const QImage shot = window->scnView()->widget()->grab().toImage();
    ASSERT_FALSE(shot.isNull());
    const QColor corner = shot.pixelColor(2, 2);
    const QColor centre = shot.pixelColor(shot.width() / 2, shot.height() / 2);
    EXPECT_GT(std::abs(corner.lightness() - centre.lightness()) + std::abs(corner.hue() - centre.hue()), 20)
        << "corner " << corner.name().toStdString() << " centre " << centre.name().toStdString();

    // A keyframe step moves the camera the presentation shows.
    auto keyframe = controller->makeCameraKeyframe();
    keyframe->position += glm::dvec3(3, 0, 0);
    state->setPresentingKeyframe(keyframe);
    EXPECT_NEAR(window->scnView()->pointOfView()->position().x, keyframe->position.x, 1e-4);

    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(window, &escape);
    ASSERT_TRUE(testing::runUntil([&] { return canvas->view()->scene() == scene && !canvas->view()->isHidden(); }));
    EXPECT_EQ(state->animationState(), States::editable);
    EXPECT_EQ(canvas->view()->pointOfView(), camera);
    EXPECT_FALSE(canvas->presentationCoordinator()->window());
    EXPECT_FALSE(canvas->presentationCoordinator()->rendererState);
}

}  // namespace
}  // namespace pivora
