// The transform gizmo from the application's start-up: in a new document's window a click selects
// the device and shows the gizmo over the canvas, a drag on its arrow moves the device, and saving
// and reopening brings the device back where the drag left it.
#include <QApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <gtest/gtest.h>

#include "app/AppDelegate.h"
#include "app/ApplicationWiring.h"
#include "app/WindowController.h"
#include "app/tests/DocumentSaving.h"
#include "app/tests/ModalDriver.h"
#include "app/tests/WindowTestSupport.h"
#include "canvas/gizmo/TransformGizmos.h"
#include "canvas/view/CanvasViewController.h"
#include "document/Document.h"
#include "document/DocumentController.h"
#include "document/Shared.h"
#include "document/tests/TestSupport.h"
#include "platform/foundation/UndoManager.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/scenegraph/Node.h"
#include "scene/assembly/SceneAssembler.h"
#include "scene/devices/Device.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"
#include "ui/canvas/CanvasSceneView.h"
#include "ui/canvas/DocumentCanvas.h"
#include "ui/canvas/TransformGizmoOverlayView.h"
#include "ui/shell/StartWindow.h"

namespace pivora {
namespace {

using testing::drainMainQueue;
using testing::freshFolder;
using testing::runUntil;
using testing::assembled;
using testing::documentCanvasOf;

class GizmoWindowTest : public testing::AppWindowTest {};

TEST_F(GizmoWindowTest, ADeviceMovedByItsArrowKeepsItsPlaceThroughSaveAndReopen) {
    auto document = newAssembledDocument();
    ASSERT_TRUE(document) << "a new document with its scene assembled";
    auto* canvas = documentCanvasOf(document);
    auto* view = canvas->view();
    auto state = document->shared()->pivoraState();
    auto device = shownDevicesOf(*state).front();
    auto holder = device->deviceNode()->parent();
    auto send = [&](QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons held) {
        QMouseEvent event(type, at, view->mapToGlobal(at), button, held, Qt::NoModifier);
        QApplication::sendEvent(view, &event);
    };

    // The window's canvas carries the overlay, bound to the canvas's gizmo.
    auto* overlay = view->findChild<TransformGizmoOverlayView*>("transformGizmoOverlay");
    ASSERT_TRUE(overlay);
    EXPECT_EQ(overlay->geometry(), view->rect());

    // A click on the device selects it and the gizmo hangs on its transform node.
    const auto box = device->deviceNode()->worldBoundingBox();
    const auto centre = canvas->controller()->projectPoint((box.min + box.max) * 0.5f);
    ASSERT_TRUE(centre);
    send(QEvent::MouseButtonPress, QPointF(centre->x, centre->y), Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, QPointF(centre->x, centre->y), Qt::LeftButton, Qt::NoButton);
    ASSERT_EQ(state->values().selectedDevice, device);
    auto& gizmo = *canvas->controller()->gizmo();
    ASSERT_EQ(gizmo.targetNode(), holder);
    const auto& snapshot = gizmo.overlayModel().snapshot.get();
    ASSERT_TRUE(snapshot.isVisible);
    const TransformGizmoOverlayArrow* arrow = nullptr;
    for (const auto& a : snapshot.arrows)
        if (a.axis == TransformGizmoAxis::y) arrow = &a;
    ASSERT_TRUE(arrow);

    // Dragging the y arrow moves the device along y only, as one "Move Device" step.
    const glm::vec3 before = holder->worldPosition();
    const glm::dvec2 grab = (arrow->start + arrow->end) / 2.0;
    const glm::dvec2 along = glm::normalize(arrow->end - arrow->start);
    send(QEvent::MouseButtonPress, QPointF(grab.x, grab.y), Qt::LeftButton, Qt::LeftButton);
    for (int step = 1; step <= 5; ++step) {
        const glm::dvec2 at = grab + along * (12.0 * step);
        send(QEvent::MouseMove, QPointF(at.x, at.y), Qt::NoButton, Qt::LeftButton);
    }
    const glm::dvec2 end = grab + along * 60.0;
    send(QEvent::MouseButtonRelease, QPointF(end.x, end.y), Qt::LeftButton, Qt::NoButton);
    drainMainQueue();
    const glm::vec3 moved = holder->worldPosition();
    EXPECT_GT(std::abs(moved.y - before.y), 0.5f);
    EXPECT_NEAR(moved.x, before.x, 1e-4);
    EXPECT_NEAR(moved.z, before.z, 1e-4);
    EXPECT_EQ(document->undoManager()->undoActionName(), "Move Device");
    EXPECT_TRUE(document->isDocumentEdited());

    const auto file = freshFolder("gizmo-window") / "Moved.pivora";
    const auto saved = testing::saveDocumentAndWait(*document, file, Document::SaveOperation::saveAs);
    ASSERT_TRUE(saved);
    ASSERT_EQ(*saved, "");
    document->close();
    drainMainQueue();

    auto reopened = delegate->openDocumentFile(file.string());
    ASSERT_TRUE(reopened);
    ASSERT_TRUE(runUntil([&] { return assembled(reopened); }));
    auto reopenedState = reopened->shared()->pivoraState();
    ASSERT_EQ(shownDevicesOf(*reopenedState).size(), 1u);
    const glm::vec3 place = shownDevicesOf(*reopenedState).front()->deviceNode()->parent()->worldPosition();
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(place[i], moved[i], 1e-3) << "the device where the drag left it";
    EXPECT_TRUE(reopenedState->values().devicesHaveBeenUserTransformed);
}

}  // namespace
}  // namespace pivora
