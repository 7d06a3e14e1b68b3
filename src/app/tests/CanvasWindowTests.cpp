// The canvas of a document window, from the application's start-up: New Document shows a device from
// the catalogue in the canvas, a drag on the canvas turns the camera and rewrites a selected camera
// keyframe, and saving and reopening brings the same device and camera back.
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolButton>
#include <gtest/gtest.h>

#include "app/AppDelegate.h"
#include "app/ApplicationWiring.h"
#include "app/WindowController.h"
#include "app/tests/ModalDriver.h"
#include "app/tests/WindowTestSupport.h"
#include "canvas/view/CanvasViewController.h"
#include "canvas/view/CanvasViewHost.h"
#include "document/Document.h"
#include "document/DocumentController.h"
#include "document/Shared.h"
#include "document/tests/TestSupport.h"
#include "platform/foundation/UndoManager.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/scenegraph/ImageData.h"
#include "platform/scenegraph/Node.h"
#include "scene/assembly/SceneAssembler.h"
#include "scene/devices/Device.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"
#include "timeline/Keyframe.h"
#include "canvas/operations/CanvasSizeOperations.h"
#include "ui/canvas/CanvasArea.h"
#include "ui/canvas/CanvasSceneView.h"
#include "ui/canvas/CanvasSizeControls.h"
#include "ui/canvas/CinemaButton.h"
#include "ui/canvas/DocumentCanvas.h"
#include "ui/export/StillExport.h"
#include "ui/shell/StartWindow.h"

namespace pivora {
namespace {

using testing::drainMainQueue;
using testing::freshFolder;
using testing::runUntil;
using testing::assembled;
using testing::canvasOf;

// Whether the canvas draws the first shown device where it projects, over the background.
void expectDeviceShows(const std::shared_ptr<CanvasViewController>& canvas, const PivoraState& state) {
    const auto devices = shownDevicesOf(state);
    ASSERT_FALSE(devices.empty());
    const Size size = canvas->view()->viewSize();
    ASSERT_FALSE(size.isEmpty());
    const auto box = devices.front()->deviceNode()->worldBoundingBox();
    const auto projected = canvas->projectPoint((box.min + box.max) * 0.5f);
    ASSERT_TRUE(projected);
    const int width = 320, height = int(320 * size.height / size.width);
    auto image = canvas->renderSnapshot(width, height, 1);
    ASSERT_TRUE(image && image->isValid());
    auto at = [&](double x, double y) {
        const int px = std::clamp(int(x * width / size.width), 0, width - 1);
        const int py = std::clamp(int(y * height / size.height), 0, height - 1);
        const uint8_t* p = &image->bytes[(size_t(py) * width + px) * 4];
        return std::array<int, 3>{p[0], p[1], p[2]};
    };
    const auto centre = at(projected->x, projected->y);
    const auto corner = at(1, 1);
    EXPECT_NE(centre, corner) << "the device covers its projection";
    EXPECT_GT(corner[0] + corner[1] + corner[2], 3 * 240) << "the white background shows around it";
}

class CanvasWindowTest : public testing::AppWindowTest {};

TEST_F(CanvasWindowTest, NewDocumentShowsADeviceAndKeepsItsCameraThroughSaveAndReopen) {
    auto document = newAssembledDocument();
    ASSERT_TRUE(document) << "a new document with its scene assembled";
    auto canvas = canvasOf(document);
    auto state = document->shared()->pivoraState();
    ASSERT_EQ(shownDevicesOf(*state).size(), 1u);
    EXPECT_FALSE(document->isDocumentEdited()) << "setting the scene up is no edit";
    auto controller = std::dynamic_pointer_cast<WindowController>(document->shared()->windowController());
    auto* view = controller->documentCanvas()->view();
    ASSERT_TRUE(view);
    EXPECT_EQ(view->objectName(), "canvas");
    EXPECT_TRUE(view->isVisible());
    expectDeviceShows(canvas, *state);
    // Stills and movies of the document are made from the canvas scene through its camera.
    const auto still = ExportServices::shared().stillScene(document->shared());
    ASSERT_TRUE(still);
    EXPECT_EQ(still->scene, canvas->currentScene());
    EXPECT_EQ(still->pointOfView, canvas->cameraNode());

    // A new document starts with the shipped camera swing. A drag across the canvas orbits the
    // camera; with no keyframe selected the swing is left alone and only the viewport camera follows.
    ASSERT_EQ(state->values().keyframes.size(), 2u);
    const auto swing = duplicateKeyframes(state->values().keyframes);
    auto send = [&](QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons held) {
        QMouseEvent event(type, at, view->mapToGlobal(at), button, held, Qt::NoModifier);
        QApplication::sendEvent(view, &event);
    };
    auto drag = [&](double dx) {
        const QPointF start(view->width() / 2.0, view->height() / 2.0);
        send(QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
        for (int step = 1; step <= 5; ++step)
            send(QEvent::MouseMove, start + QPointF(step * dx / 5, 0), Qt::NoButton, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, start + QPointF(dx, 0), Qt::LeftButton, Qt::NoButton);
        drainMainQueue();
    };
    const double rigBefore = canvas->rigNode()->eulerAngles().y;
    drag(100);
    const double rigAfter = canvas->rigNode()->eulerAngles().y;
    EXPECT_GT(std::abs(rigAfter - rigBefore), 0.1);
    ASSERT_TRUE(state->values().viewportCamera);
    EXPECT_NEAR(state->values().viewportCamera->rigEulerAngles.y, rigAfter, 1e-6);
    ASSERT_EQ(state->values().keyframes.size(), 2u);
    EXPECT_TRUE(Keyframe::isSameCameraPose(*state->values().keyframes[0], *swing[0]));
    EXPECT_FALSE(state->values().selectedDevice) << "a drag selects nothing";

    // With the first keyframe selected, the next drag rewrites it, as one undoable step.
    const auto first = state->values().keyframes[0];
    state->setSelectedKeyframes(std::vector<std::shared_ptr<Keyframe>>{first});
    drag(-60);
    const double rigEdited = canvas->rigNode()->eulerAngles().y;
    EXPECT_NEAR(first->rigEulerAngles.y, rigEdited, 1e-6);
    EXPECT_TRUE(Keyframe::isSameCameraPose(*state->values().keyframes[1], *swing[1]));
    EXPECT_EQ(document->undoManager()->undoActionName(), "Camera changes keyframes");
    state->setSelectedKeyframes(std::nullopt);

    // A click on the device selects it.
    const auto box = shownDevicesOf(*state).front()->deviceNode()->worldBoundingBox();
    const auto centre = canvas->projectPoint((box.min + box.max) * 0.5f);
    ASSERT_TRUE(centre);
    send(QEvent::MouseButtonPress, QPointF(centre->x, centre->y), Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, QPointF(centre->x, centre->y), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(state->values().selectedDevice, shownDevicesOf(*state).front());

    // Saved and reopened: the same device comes back and the canvas shows the saved camera.
    const auto file = freshFolder("canvas-window") / "Orbit.pivora";
    bool done = false;
    document->saveToURL(file.string(), Document::documentTypeName, Document::SaveOperation::saveAs,
                        [&](const std::optional<DocumentError>& error) {
                            EXPECT_FALSE(error) << (error ? error->message() : "");
                            done = true;
                        });
    ASSERT_TRUE(runUntil([&] { return done; }, 15000));
    auto extent = [](const PivoraState& s) {
        const auto b = shownDevicesOf(s).front()->deviceNode()->worldBoundingBox();
        return b.max - b.min;
    };
    const glm::vec3 savedExtent = extent(*state);
    document->close();
    drainMainQueue();

    auto reopened = delegate->openDocumentFile(file.string());
    ASSERT_TRUE(reopened);
    ASSERT_TRUE(runUntil([&] { return assembled(reopened); }));
    auto reopenedState = reopened->shared()->pivoraState();
    auto reopenedCanvas = canvasOf(reopened);
    ASSERT_EQ(shownDevicesOf(*reopenedState).size(), 1u);
    const glm::vec3 reopenedExtent = extent(*reopenedState);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(reopenedExtent[i], savedExtent[i], 1e-3) << "the same device, at its size";
    ASSERT_EQ(reopenedState->values().keyframes.size(), 2u);
    EXPECT_NEAR(reopenedState->values().keyframes.front()->rigEulerAngles.y, rigEdited, 1e-5);
    auto shown = reopenedCanvas->makeCameraKeyframeFromPresentation();
    ASSERT_TRUE(shown);
    EXPECT_NEAR(shown->rigEulerAngles.y, rigEdited, 1e-4) << "the camera players pose the saved first keyframe";
    EXPECT_FALSE(reopened->isDocumentEdited());
    expectDeviceShows(reopenedCanvas, *reopenedState);
}

// The window shows the canvas at the document's aspect with the size chooser and the CINEMA toggle
// under it; a custom size reshapes the canvas frame at once, undo puts the old shape back.
TEST_F(CanvasWindowTest, TheCanvasKeepsTheDocumentsAspectWithItsSizeControlsBelow) {
    auto document = newAssembledDocument();
    ASSERT_TRUE(document) << "a new document with its scene assembled";
    auto state = document->shared()->pivoraState();
    auto controller = std::dynamic_pointer_cast<WindowController>(document->shared()->windowController());
    auto* area = controller->documentCanvas()->area();
    ASSERT_TRUE(area);
    auto* view = controller->documentCanvas()->view();
    EXPECT_TRUE(area->isAncestorOf(view));
    EXPECT_TRUE(area->isVisible());
    auto* controls = area->sizeControls();
    ASSERT_TRUE(controls && controls->isVisible());
    EXPECT_TRUE(controls->aspectChooser()->isVisible());
    EXPECT_TRUE(controls->cinemaButton()->isVisible());
    EXPECT_EQ(controls->cinemaButton()->text(), "CINEMA");
    EXPECT_GE(controls->geometry().top(), view->mapTo(area, QPoint(0, view->height())).y()) << "the controls sit below";

    auto ratioOf = [&] { return double(view->width()) / view->height(); };
    auto expectedRatio = [&] { return aspectMultiplier(state->values().aspectRatio.get()); };
    ASSERT_TRUE(runUntil([&] { return std::abs(ratioOf() - expectedRatio()) < 0.02; }));
    EXPECT_EQ(controls->aspectChooser()->text().toStdString(), aspectChooserTitle(*state->values().aspectRatio));

    const double before = ratioOf();
    ASSERT_TRUE(chooseCustomSize(*state, std::string("1000x2000")));
    ASSERT_TRUE(runUntil([&] { return std::abs(ratioOf() - 0.5) < 0.02; }));
    EXPECT_EQ(controls->aspectChooser()->text(), "Custom...");
    document->undoManager()->undo();
    ASSERT_TRUE(runUntil([&] { return std::abs(ratioOf() - before) < 0.02; }));
    EXPECT_NE(controls->aspectChooser()->text(), "Custom...");
}

TEST_F(CanvasWindowTest, DeleteAndBackspaceOnTheCanvasTakeTheSelectedDeviceOutAsOneStep) {
    auto document = newAssembledDocument();
    ASSERT_TRUE(document) << "a new document with its scene assembled";
    auto state = document->shared()->pivoraState();
    auto* view = testing::documentCanvasOf(document)->view();
    ASSERT_TRUE(view);
    auto press = [&](Qt::Key key, Qt::KeyboardModifiers modifiers) {
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(view, &event);
        drainMainQueue();
    };
    for (Qt::Key key : {Qt::Key_Delete, Qt::Key_Backspace}) {
        ASSERT_EQ(shownDevicesOf(*state).size(), 1u);
        auto device = shownDevicesOf(*state).front();
        state->setSelectedDevice(device);
        press(key, Qt::ShiftModifier);
        EXPECT_EQ(shownDevicesOf(*state).size(), 1u) << "a modified key is not the delete key";

        const size_t steps = document->undoManager()->undoCount();
        press(key, Qt::NoModifier);
        ASSERT_TRUE(runUntil([&] { return shownDevicesOf(*state).empty(); })) << key;
        EXPECT_EQ(document->undoManager()->undoCount(), steps + 1);
        document->undoManager()->undo();
        ASSERT_TRUE(runUntil([&] { return shownDevicesOf(*state).size() == 1u; })) << "undo brings it back";
    }
    // Nothing selected and no gizmo target: the key deletes nothing.
    state->setSelectedDevice(nullptr);
    drainMainQueue();
    press(Qt::Key_Delete, Qt::NoModifier);
    EXPECT_EQ(shownDevicesOf(*state).size(), 1u);
}

}  // namespace
}  // namespace pivora
