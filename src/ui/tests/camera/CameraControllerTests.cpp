#include "ui/camera/CameraViewInput.h"
#include "ui/tests/TestApplication.h"

#include "document/NotificationNames.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/gpu/SceneView.h"
#include "platform/scenegraph/Camera.h"
#include "platform/scenegraph/Node.h"
#include "platform/scenegraph/Scene.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QWheelEvent>

#include <any>
#include <cmath>

namespace pivora {
namespace {

// A canvas-like rig on an offscreen scene view: the camera 10 units in front of the rig's origin.
struct Rig {
    std::shared_ptr<Scene> scene = Scene::make();
    std::shared_ptr<Node> rig = Node::make("Rig");
    std::shared_ptr<Node> camera = Node::make("Camera");
    std::shared_ptr<Shared> shared = Shared::make();
    std::shared_ptr<SharedCameraMoverDelegate> delegate = std::make_shared<SharedCameraMoverDelegate>(shared);
    std::unique_ptr<SceneView> view;
    CameraViewInput* input = nullptr;
    std::vector<CameraControlSource> posted;
    int moves = 0;
    ObserverToken token;

    Rig() {
        testing::ensureTestApplication();
        camera->setCamera(Camera::make());
        camera->camera()->fieldOfView = 60;
        camera->setPosition({0, 0, 10});
        rig->addChildNode(camera);
        scene->rootNode()->addChildNode(rig);
        view = std::make_unique<SceneView>();
        view->resize(400, 300);
        view->setScene(scene);
        view->setPointOfView(camera);
        input = new CameraViewInput(view.get(), std::make_shared<CameraMover>(rig, camera, delegate));
        delegate->onCameraMove = [this](auto) { ++moves; };
        token = shared->notificationCenter()->addObserver(NotificationName::cameraSettingsChanged, [this](const Notification& n) {
            posted.push_back(std::any_cast<CameraControlSource>(n.object));
        });
    }

    bool mouse(QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::KeyboardModifiers modifiers = {}) {
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
        QMouseEvent event(type, at, view->mapToGlobal(at.toPoint()), type == QEvent::MouseMove ? Qt::NoButton : button,
                          held, modifiers);
        QApplication::sendEvent(view.get(), &event);
        return event.isAccepted();
    }
    void drag(QPointF from, QPointF to, Qt::MouseButton button, Qt::KeyboardModifiers modifiers = {}) {
        mouse(QEvent::MouseButtonPress, from, button, modifiers);
        mouse(QEvent::MouseMove, (from + to) / 2, button, modifiers);
        mouse(QEvent::MouseMove, to, button, modifiers);
        mouse(QEvent::MouseButtonRelease, to, button, modifiers);
    }
    void wheel(QPointF at, int angle, Qt::KeyboardModifiers modifiers = {}) {
        QWheelEvent event(at, view->mapToGlobal(at.toPoint()), QPoint(), QPoint(0, angle), Qt::NoButton, modifiers,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(view.get(), &event);
    }
};

float orbitRadians(double points, double viewportHeight) {
    return static_cast<float>(-points * 180 / viewportHeight) * 3.1415925f / 180.0f;
}

TEST(CameraControllers, MouseDragsOrbitPanAndDollyTheOffscreenView) {
    struct Case {
        Qt::MouseButton button;
        Qt::KeyboardModifiers modifiers;
    } orbits[] = {{Qt::LeftButton, {}}, {Qt::MiddleButton, {}}, {Qt::LeftButton, Qt::AltModifier}};
    for (const auto& c : orbits) {
        Rig r;
        r.drag({100, 100}, {160, 130}, c.button, c.modifiers);
        // Two steps of (30, 15) points: 18° and 9° each.
        EXPECT_NEAR(r.rig->eulerAngles().y, 2 * orbitRadians(30, 300), 1e-6);
        if (c.modifiers & Qt::AltModifier) {
            EXPECT_EQ(r.rig->eulerAngles().x, 0);  // the tilt stays snapped to level near 0
        } else {
            EXPECT_NEAR(r.rig->eulerAngles().x, 2 * orbitRadians(15, 300), 1e-6);
        }
        EXPECT_EQ(r.camera->position(), glm::vec3(0, 0, 10));  // an orbit never moves the camera node
        EXPECT_EQ(r.posted, std::vector<CameraControlSource>{CameraControlSource::orbit});
        EXPECT_EQ(r.shared->userIsMovingCamera.get(), CameraInteraction::notInteracting);
        EXPECT_GE(r.moves, 2);
    }

    // Shift adds pan: the scene under the pointer follows it at the rig's origin.
    for (auto button : {Qt::LeftButton, Qt::MiddleButton}) {
        Rig r;
        r.drag({100, 100}, {130, 160}, button, Qt::ShiftModifier);
        const double unitsPerPoint = 2 * 10 * std::tan(M_PI / 6) / 300;
        EXPECT_NEAR(r.camera->position().x, -30 * unitsPerPoint, 1e-5);
        EXPECT_NEAR(r.camera->position().y, 60 * unitsPerPoint, 1e-5);
        EXPECT_NEAR(r.camera->position().z, 10, 1e-6);
        EXPECT_EQ(r.rig->eulerAngles(), glm::vec3(0));
        EXPECT_EQ(r.posted, std::vector<CameraControlSource>{CameraControlSource::dragWidget});
    }

    // The wheel dollies along the ray under the pointer: straight in at the centre, sideways off it.
    {
        Rig r;
        r.wheel({200, 150}, 120);
        EXPECT_NEAR(r.camera->position().z, 9, 1e-5);
        EXPECT_NEAR(r.camera->position().x, 0, 1e-6);
        EXPECT_EQ(r.shared->userIsMovingCamera.get(), CameraInteraction::zooming);
        r.input->mover().endWheelGesture();
        EXPECT_EQ(r.posted, std::vector<CameraControlSource>{CameraControlSource::scrollWheelZoom});
        r.wheel({400, 150}, 120);  // the right edge: the ray leans right
        EXPECT_GT(r.camera->position().x, 0);
        EXPECT_LT(r.camera->position().z, 9);
        r.wheel({200, 150}, -240);  // back out
        EXPECT_GT(r.camera->position().z, 9);
    }
    // Right-drag flies forward along the view.
    {
        Rig r;
        r.drag({200, 200}, {200, 170}, Qt::RightButton);
        // Two steps of 15 points, each scaled by the distance left: 10 → 9 → 8.1.
        EXPECT_NEAR(r.camera->position().z, 8.1, 1e-4);
    }
}

// X11 and Wayland deliver a vertical wheel turned with Alt held as a sideways one; the canvas reads
// it back as vertical there (Alt-wheel pans up and down), and as it comes elsewhere.
TEST(CameraControllers, AltWheelIsReadAsTheWheelTheUserTurned) {
    testing::ensureTestApplication();
    const QWheelEvent altWheel(QPointF(10, 10), QPointF(10, 10), QPoint(0, 0), QPoint(120, 0), Qt::NoButton,
                               Qt::AltModifier, Qt::NoScrollPhase, false);
    const QWheelEvent plainSideways(QPointF(10, 10), QPointF(10, 10), QPoint(0, 0), QPoint(120, 0), Qt::NoButton,
                                    Qt::NoModifier, Qt::NoScrollPhase, false);
    struct Case {
        const QWheelEvent* event;
        const char* platform;
        double steps, stepsX;
    } cases[] = {
        {&altWheel, "xcb", 1, 0},
        {&altWheel, "wayland-egl", 1, 0},
        {&altWheel, "offscreen", 0, 1},
        {&plainSideways, "xcb", 0, 1},
    };
    for (const auto& c : cases) {
        CameraPointerInput input;
        CameraViewInput::readWheel(*c.event, input, QString::fromLatin1(c.platform));
        EXPECT_EQ(input.wheelSteps, c.steps) << c.platform;
        EXPECT_EQ(input.wheelStepsX, c.stepsX) << c.platform;
    }
}

TEST(CameraControllers, EventsOutsideAGesturePassThrough) {
    Rig r;
    // A release without a press, and a plain move, are not the camera's.
    EXPECT_FALSE(r.input->mover().handle({CameraPointerInput::Kind::release, {5, 5}, CameraPointerInput::left}, {400, 300}));
    EXPECT_FALSE(r.input->mover().handle({CameraPointerInput::Kind::move, {6, 6}}, {400, 300}));
    EXPECT_TRUE(r.posted.empty());
    // A cancelled pan that never began ends nothing.
    r.input->mover().rotation().handlePan(GestureState::cancelled, {1, 1}, {}, {400, 300});
    EXPECT_TRUE(r.posted.empty());
    r.input->setEnabled(false);
    r.drag({100, 100}, {160, 130}, Qt::LeftButton);
    EXPECT_EQ(r.rig->eulerAngles(), glm::vec3(0));
}

TEST(CameraControllers, AltSnapsOrbitAnglesToLevel) {
    Rig r;
    auto& rotation = r.input->mover().rotation();
    int pulses = 0;
    struct Pulses : CameraMoverDelegate {
        int* count;
        void cameraInteractionDidBegin(CameraInteraction) override {}
        void cameraInteractionDidEnd(CameraControlSource) override {}
        void cameraDidMove(std::optional<CameraControlSource>) override {}
        void performAlignmentFeedback() override { ++*count; }
    };
    auto pulseDelegate = std::make_shared<Pulses>();
    pulseDelegate->count = &pulses;
    rotation.moverDelegate = pulseDelegate;

    rotation.optionHeld = false;
    r.rig->setEulerAngles({0, 0.1f, 0});
    rotation.rotateBy(10, 0);
    EXPECT_NEAR(r.rig->eulerAngles().y, 0.1 + 0.174532, 1e-5);
    EXPECT_EQ(rotation.snap.graceDistance, 0);

    rotation.optionHeld = true;
    r.rig->setEulerAngles({0, 0.1f, 0});
    // From 0.1 a -10° step lands within the band: snapped to exactly 0 with one pulse.
    rotation.rotateBy(-10, 0);
    EXPECT_EQ(r.rig->eulerAngles().y, 0);
    EXPECT_EQ(pulses, 1);
    EXPECT_NEAR(rotation.snap.graceDistance, 0.1745, 1e-3);
    rotation.rotateBy(-1, 0);
    EXPECT_EQ(r.rig->eulerAngles().y, 0);
    EXPECT_NEAR(rotation.snap.graceDistance, 0.1920, 1e-3);
    rotation.rotateBy(-1, 0);
    EXPECT_NEAR(r.rig->eulerAngles().y, -0.01745, 1e-4);
    EXPECT_FALSE(rotation.snap.snapped);
    EXPECT_EQ(pulses, 1);

    r.rig->setEulerAngles({0, 0.5f, 0});
    rotation.rotateBy(5, 0);
    EXPECT_EQ(rotation.snap.graceDistance, 0);
    EXPECT_NEAR(r.rig->eulerAngles().y, 0.5 + 0.0872665, 1e-5);

    // The rig never moves and the camera node never turns through their controllers.
    rotation.translateInCameraSpace(1, 2, 3);
    rotation.dollyBy(1, {0, 0}, {400, 300});
    EXPECT_EQ(r.rig->position(), glm::vec3(0));
    r.input->mover().position().rotateBy(30, 30);
    EXPECT_EQ(r.camera->eulerAngles(), glm::vec3(0));
}

TEST(CameraControllers, OneTableMapsEveryGesture) {
    using In = CameraPointerInput;
    using K = In::Kind;
    struct Case {
        K trigger;
        unsigned buttons, modifiers;
        std::optional<CameraGesture> gesture;
    } cases[] = {
        {K::press, In::left, In::noModifier, CameraGesture::orbit},
        {K::press, In::middle, In::noModifier, CameraGesture::orbit},
        {K::press, In::left, In::alt, CameraGesture::orbit},
        {K::press, In::middle, In::shift, CameraGesture::pan},
        {K::press, In::left, In::shift | In::alt, CameraGesture::pan},
        {K::press, In::right, In::noModifier, CameraGesture::fly},
        {K::press, In::left, In::control, CameraGesture::fly},
        {K::wheel, In::noButton, In::noModifier, CameraGesture::dolly},
        {K::wheel, In::noButton, In::alt, CameraGesture::pan},
        {K::press, In::right, In::shift, std::nullopt},
        {K::wheel, In::noButton, In::control, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto row = cameraGestureFor(c.trigger, c.buttons, c.modifiers);
        ASSERT_EQ(row.has_value(), c.gesture.has_value()) << c.buttons << " " << c.modifiers;
        if (row) {
            EXPECT_EQ(row->gesture, *c.gesture);
        }
    }
}

}  // namespace
}  // namespace pivora
