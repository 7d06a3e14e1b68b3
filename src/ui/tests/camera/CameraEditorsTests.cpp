#include "ui/camera/CameraEditors.h"
#include "ui/camera/CameraOverlays.h"
#include "ui/camera/SidebarLayoutHelpers.h"
#include "ui/tests/TestApplication.h"

#include "document/NotificationNames.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UndoManager.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/scenegraph/Node.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QToolButton>

#include <any>
#include <cmath>

namespace pivora {
namespace {

struct UndoOwner : SharedDelegate {
    std::shared_ptr<UndoManager> manager = std::make_shared<UndoManager>();
    std::shared_ptr<UndoManager> undoManager() override { return manager; }
};

struct Editor {
    std::shared_ptr<UndoOwner> document = std::make_shared<UndoOwner>();
    std::shared_ptr<Shared> shared = Shared::make();
    std::shared_ptr<Node> rig = Node::make("Rig");
    std::shared_ptr<Node> camera = Node::make("Camera");
    std::shared_ptr<CameraEditorCanvas> canvas = std::make_shared<CameraEditorCanvas>();
    std::vector<CameraControlSource> posted;
    std::vector<bool> moves;
    ObserverToken token;
    std::unique_ptr<CameraConfigEditor> editor;

    explicit Editor(bool transformOnly = false) {
        testing::ensureTestApplication();
        shared->setDelegate(document);
        rig->addChildNode(camera);
        canvas->cameraNode = [this] { return camera; };
        canvas->rigNode = [this] { return rig; };
        canvas->cameraDidMove = [this](CameraControlSource, bool isFinal) { moves.push_back(isFinal); };
        token = shared->notificationCenter()->addObserver(NotificationName::cameraSettingsChanged, [this](const Notification& n) {
            posted.push_back(std::any_cast<CameraControlSource>(n.object));
        });
        editor = std::make_unique<CameraConfigEditor>(shared, canvas, transformOnly);
    }
    PivoraState& state() { return *shared->pivoraState(); }
};

TEST(CameraConfigEditor, PoseFieldsWriteTheCanvasNodes) {
    Editor e;
    e.editor->poseField(0)->enterValue(5);  // "Pos x"
    EXPECT_EQ(e.camera->position().x, 5);
    EXPECT_EQ(e.posted, std::vector<CameraControlSource>{CameraControlSource::sidebar});
    e.editor->poseField(3)->enterValue(90);  // "Rot x"
    EXPECT_FLOAT_EQ(e.rig->eulerAngles().x, static_cast<float>(1.5707963267948966));

    // A drag reports each step as a move and posts once at its end.
    e.posted.clear();
    auto* z = e.editor->poseField(2);
    z->beginDrag();
    EXPECT_EQ(e.shared->userIsMovingCamera.get(), CameraInteraction::translatingWithDragWidget);
    z->dragBy(10);
    z->dragBy(20);
    EXPECT_TRUE(e.posted.empty());
    EXPECT_EQ(e.moves, (std::vector<bool>{false, false}));
    EXPECT_NEAR(e.camera->position().z, 2, 1e-6);
    e.editor->syncFields(VisibleCameraPose{9, 9, 9, 0, 0, 0});  // ignored while dragging
    z->endDrag();
    EXPECT_EQ(e.posted, std::vector<CameraControlSource>{CameraControlSource::sidebar});
    EXPECT_EQ(e.shared->userIsMovingCamera.get(), CameraInteraction::notInteracting);
    EXPECT_NEAR(e.editor->pose().camPosZ, 2, 1e-6);

    // The canvas's pose shows in the fields, except while a field is edited.
    e.editor->syncFields(VisibleCameraPose{1, 2, 3, 10, 20, 30});
    EXPECT_EQ(e.editor->poseField(4)->value(), 20);
    e.editor->setActivelyEditing(true);
    e.editor->syncFields(VisibleCameraPose{7, 7, 7, 7, 7, 7});
    EXPECT_EQ(e.editor->poseField(0)->value(), 1);
    e.editor->setActivelyEditing(false);

    // Copy All, then Paste All in another document's editor.
    e.editor->copyCameraTransform();
    Editor other;
    EXPECT_TRUE(other.editor->pasteCameraTransform());
    EXPECT_EQ(other.camera->position(), glm::vec3(1, 2, 3));
    EXPECT_NEAR(other.rig->eulerAngles().z, 30 * M_PI / 180, 1e-6);
    QApplication::clipboard()->setText(QStringLiteral("not transform values"));
    EXPECT_FALSE(other.editor->pasteCameraTransform());
    EXPECT_EQ(other.camera->position(), glm::vec3(1, 2, 3));
}

TEST(CameraConfigEditor, LensEditsAreUndoableAndClamped) {
    Editor e;
    auto* dslr = e.editor->dslr();
    ASSERT_TRUE(dslr);
    struct Case {
        const char* label;
        double typed;
        double stored;
        double CameraConfig::*field;
    } cases[] = {{"Contrast", 0.4, 0.4, &CameraConfig::contrast}, {"Saturation", 5, 1, &CameraConfig::saturation}};
    for (const auto& c : cases) {
        dslr->field(QString::fromUtf8(c.label))->enterValue(c.typed);
        EXPECT_EQ(e.state().values().cameraConfig.*c.field, c.stored) << c.label;
    }
    EXPECT_FALSE(dslr->field("Exposure")->isVisibleTo(dslr));
    dslr->hdrToggle()->click();
    EXPECT_TRUE(e.state().values().cameraConfig.hdr.wantsHDR);
    EXPECT_TRUE(dslr->field("Exposure")->isVisibleTo(dslr));
    dslr->field("Exposure")->enterValue(5);
    EXPECT_EQ(e.state().values().cameraConfig.hdr.exposureOffset, 3);
    dslr->field("Exposure")->enterValue(-5);
    EXPECT_EQ(e.state().values().cameraConfig.hdr.exposureOffset, -3);
    dslr->field("Perspective")->enterValue(60);
    EXPECT_EQ(e.state().values().cameraConfig.fieldOfView, 60);
    EXPECT_NEAR(e.camera->position().z, 24.45, 0.01);

    auto undo = e.state().undoManager();
    ASSERT_TRUE(undo);
    EXPECT_EQ(undo->undoActionName(), "Change Lens Settings");
    undo->undo();
    EXPECT_EQ(e.state().values().cameraConfig.fieldOfView, CameraConfig{}.fieldOfView);

    auto* blurs = e.editor->blurs();
    blurs->motionBlurToggle()->click();
    EXPECT_EQ(e.state().values().cameraConfig.motionBlurIntensity, 0.5);
    EXPECT_TRUE(blurs->motionBlurField()->isVisibleTo(blurs));
    blurs->motionBlurField()->enterValue(3);
    EXPECT_EQ(e.state().values().cameraConfig.motionBlurIntensity, 1);
    blurs->motionBlurField()->enterValue(0);
    EXPECT_FALSE(blurs->motionBlurToggle()->isChecked());

    int focused = 0;
    e.canvas->focusAtCentre = [&] { ++focused; };
    blurs->focusBlurToggle()->click();
    EXPECT_TRUE(e.state().values().cameraConfig.focus.wantsDepthOfField);
    EXPECT_EQ(focused, 1);
    struct Blur {
        double typed, fStop, shown;
    } blurCases[] = {{50, 2 * std::sqrt(0.0005), 50}, {100, 0.001, 100}, {250, 0.0005, 200}, {-10, 2, 0}};
    for (const auto& c : blurCases) {
        blurs->blurField()->enterValue(c.typed);
        EXPECT_NEAR(e.state().values().cameraConfig.focus.fStop, c.fStop, 1e-12) << c.typed;
        EXPECT_NEAR(blurs->blurField()->value(), c.shown, 1e-9) << c.typed;
    }
    // Cancelling the overlay question leaves focus blur off.
    blurs->focusBlurToggle()->click();
    e.canvas->confirmMovingOverlaysInFront = [](const std::string&) { return false; };
    blurs->focusBlurToggle()->click();
    EXPECT_FALSE(e.state().values().cameraConfig.focus.wantsDepthOfField);
}

TEST(SidebarLayoutHelpers, GroupsAndTipsRememberTheirState) {
    testing::ensureTestApplication();
    const std::string key = "test.camera.group." + std::to_string(reinterpret_cast<std::uintptr_t>(&key));
    UserDefaults::standard().removeObject(key);
    SidebarDisclosureGroup first(QStringLiteral("Blurs"), QString(), key, false);
    EXPECT_FALSE(first.isExpanded());
    EXPECT_TRUE(first.titleButton()->toolTip().isEmpty());
    first.toggle();
    SidebarDisclosureGroup second(QStringLiteral("Blurs"), QString(), key, false);
    EXPECT_TRUE(second.isExpanded());
    UserDefaults::standard().removeObject(key);

    const std::string id = "camera-test-tip";
    UserDefaults::standard().removeObject("tpvw." + id);
    TipView tip(id, QStringLiteral("A hint"));
    EXPECT_TRUE(tip.isShowing());
    tip.dismiss();
    EXPECT_TRUE(TipView::isDismissed(id));
    EXPECT_FALSE(TipView(id, QStringLiteral("A hint")).isShowing());
    EXPECT_FALSE(TipView::isDismissed("another-tip-" + id));
    UserDefaults::standard().removeObject("tpvw." + id);
}

TEST(CameraOverlays, HintsGuidesAndTheFocusRing) {
    Editor e;
    auto mover = std::make_shared<CameraMover>(e.rig, e.camera, std::weak_ptr<CameraMoverDelegate>());
    QWidget canvas;
    canvas.resize(400, 300);
    CameraControlView overlay(e.shared, mover, &canvas);
    overlay.resize(400, 300);
    EXPECT_TRUE(overlay.hintText().isEmpty());
    struct Case {
        CameraInteraction interaction;
        const char* hint;
    } cases[] = {{CameraInteraction::rotating, "Hold ⌥ to snap"},
                 {CameraInteraction::zooming, "Hold ⌥ to pan"},
                 {CameraInteraction::translatingWithDragWidget, "Hold ⇧ to lock axis"},
                 {CameraInteraction::translatingWithScrollWheel, "Release ⌥ to zoom"}};
    for (const auto& c : cases) {
        e.shared->userIsMovingCamera = c.interaction;
        EXPECT_EQ(overlay.hintText(), QString::fromUtf8(c.hint));
    }
    e.camera->setPosition({3, -2, 10});
    overlay.recentreCamera();
    EXPECT_EQ(e.camera->position(), glm::vec3(0, 0, 10));

    // The focus tool: opening it centres the ring at once; a click moves it; Escape closes it.
    auto tool = e.state().values().focusBlurTool;
    tool.isShown = true;
    e.state().setFocusBlurTool(tool);
    QWidget sceneView;
    sceneView.resize(400, 300);
    auto& focus = *new FocusOverlayView(e.shared->pivoraState(), e.canvas, 80, 8, &sceneView);
    sceneView.show();
    QApplication::processEvents();
    ASSERT_TRUE(e.state().values().focusBlurTool.currentPoint);
    EXPECT_EQ(*e.state().values().focusBlurTool.currentPoint, (std::pair{200.0, 150.0}));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(120, 40), QPointF(120, 40), Qt::LeftButton, Qt::LeftButton, {});
    QApplication::sendEvent(&focus, &press);
    EXPECT_EQ(focus.ringRect().center(), QPointF(120, 40));
    focus.blurField()->enterValue(100);
    EXPECT_EQ(e.state().values().cameraConfig.focus.fStop, 0.001);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, {});
    QApplication::sendEvent(&focus, &escape);
    EXPECT_FALSE(e.state().values().focusBlurTool.isShown);
    EXPECT_TRUE(e.state().values().focusBlurTool.currentPoint);
}

}  // namespace
}  // namespace pivora
