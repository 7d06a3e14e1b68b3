// The camera tools in a real document window made by the application's start-up wiring: the format
// sidebar's Camera panel moves the canvas camera and edits the lens, the focus overlay over the
// canvas focuses on what lies under its point, and the edits come back when the file is reopened.
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QToolButton>
#include <QLineEdit>
#include <QStackedWidget>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QMouseEvent>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cmath>

#include "app/AppDelegate.h"
#include "app/ApplicationWiring.h"
#include "app/WindowController.h"
#include "app/tests/ModalDriver.h"
#include "app/tests/WindowTestSupport.h"
#include "canvas/camera/CameraRetimePreviewSession.h"
#include "canvas/view/CanvasViewController.h"
#include "canvas/view/CanvasViewHost.h"
#include "document/Document.h"
#include "document/DocumentController.h"
#include "document/Shared.h"
#include "document/tests/TestSupport.h"
#include "platform/foundation/UndoManager.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/scenegraph/Camera.h"
#include "platform/scenegraph/Node.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"
#include "state/neighbours/DocumentHelpers.h"
#include "ui/camera/CameraEditors.h"
#include "ui/camera/CameraOverlays.h"
#include "ui/camera/CanvasCameraHosting.h"
#include "ui/camera/RetimeBoundaryCanvasView.h"
#include "ui/camera/SidebarLayoutHelpers.h"
#include "timeline/Keyframe.h"
#include "timeline/TimelineTiming.h"
#include "ui/canvas/CanvasSceneView.h"
#include "ui/canvas/DocumentCanvas.h"
#include "ui/format/FormatSidebarController.h"
#include "ui/format/ScenePickerSheet.h"
#include "ui/format/DeviceSidebarEditor.h"
#include "ui/arrangement/DeviceOrchestrationView.h"
#include "canvas/layout/DeviceLayoutController.h"
#include "ui/format/SidebarControls.h"
#include "ui/editors/SelectedDeviceSidebarEditor.h"
#include "ui/shell/ShellAnalytics.h"
#include "scene/assembly/SceneCatalogue.h"
#include "scene/devices/Device.h"
#include "ui/format/SidebarDeviceList.h"
#include "ui/shell/PivoraWindow.h"
#include "ui/shell/SidebarColumn.h"

namespace pivora {
namespace {

// A new document in a real window, made by the application's start-up wiring; closed at the end.
class CameraSidebarWindow : public ::testing::Test {
protected:
    void SetUp() override {
        UserDefaults::standard().setDouble("firstLaunch", 10.0);
        UserDefaults::standard().removeObject(SidebarPanel::defaultsKey);
        installApplicationWiring();
        delegate = std::make_unique<AppDelegate>(std::vector<std::string>{"pivora"});
        delegate->openUntitledDocument();
        testing::drainMainQueue();
        document = DocumentController::shared().frontDocument();
        ASSERT_TRUE(document);
        hub = document->shared();
        state = hub->pivoraState();
        controller = std::dynamic_pointer_cast<WindowController>(hub->windowController());
        ASSERT_TRUE(controller && controller->window() && controller->documentCanvas());
        view = controller->window()->findChild<FormatSidebarController*>("formatSidebar")->sidebarView();
        ASSERT_TRUE(view);
        canvas = CanvasViewController::canvasForShared(*hub);
        ASSERT_TRUE(canvas);
        ASSERT_TRUE(testing::runUntil([&] {
            return canvas->isSceneAssembled() && view->deviceList() && view->deviceList()->rows().size() == 1;
        }));
    }
    void TearDown() override {
        while (!DocumentController::shared().documents().empty()) {
            DocumentController::shared().documents().front()->close();
            testing::drainMainQueue();
        }
        delegate.reset();
        testing::drainMainQueue();
    }
    std::unique_ptr<AppDelegate> delegate;
    std::shared_ptr<Document> document;
    std::shared_ptr<Shared> hub;
    std::shared_ptr<PivoraState> state;
    std::shared_ptr<WindowController> controller;
    FormatSidebarView* view = nullptr;
    std::shared_ptr<CanvasViewController> canvas;
};

TEST_F(CameraSidebarWindow, CameraPanelAndFocusOverlayDriveTheCanvasAndSurviveReopening) {
    UserDefaults::standard().removeObject("sb.camera.blurs");
    const auto folder = testing::freshFolder("camera-sidebar");

    // The main page has a Camera panel (the window has a canvas); opening it shows the editor.
    auto* panel = view->panel("camera");
    ASSERT_TRUE(panel);
    panel->setExpanded(true);
    testing::drainMainQueue();
    auto* editor = view->cameraEditor();
    ASSERT_TRUE(editor);

    // Typing into the pose fields moves the canvas's own camera and rig.
    editor->poseField(0)->enterValue(5);
    editor->poseField(3)->enterValue(-10);
    testing::drainMainQueue();
    EXPECT_FLOAT_EQ(canvas->cameraNode()->position().x, 5);
    EXPECT_NEAR(canvas->rigNode()->eulerAngles().x, -10 * 3.141592653589793 / 180, 1e-6);

    // The pose the canvas draws comes back into the fields.
    const VisibleCameraPose drawn{1.5, 2, 30, 0, 0, 0};
    state->values().cameraPreview->submit(drawn);
    ASSERT_TRUE(testing::runUntil([&] { return editor->poseField(0)->value() == 1.5; }));

    // Depth of field through the Blurs group reaches the canvas camera.
    editor->blursGroup()->setExpanded(true);
    editor->blurs()->focusBlurToggle()->click();
    testing::drainMainQueue();
    EXPECT_TRUE(state->values().cameraConfig.focus.wantsDepthOfField);
    ASSERT_TRUE(canvas->cameraNode()->camera());
    EXPECT_TRUE(canvas->cameraNode()->camera()->wantsDepthOfField);

    // Turning focus blur on focuses at the middle of the canvas, where the device lies.
    auto distanceTo = [&](QPointF point) {
        const auto hits = canvas->hitTest(Point{point.x(), point.y()}, CanvasCategory::focusMask);
        EXPECT_FALSE(hits.empty()) << "the new document's device lies under " << point.x() << ", " << point.y();
        const glm::vec3 eye(canvas->currentPointOfView()->presentationWorldTransform(canvas->view()->sceneTime())[3]);
        return hits.empty() ? -1.0 : double(glm::length(hits.front().worldCoordinates - eye));
    };
    auto* sceneView = controller->documentCanvas()->view();
    const QPointF centre(sceneView->width() / 2.0, sceneView->height() / 2.0);
    EXPECT_NEAR(state->values().cameraConfig.focus.focusDistance, distanceTo(centre), 1e-3);

    // "Custom" opens the focus overlay over the canvas with its ring at the centre; a click on the
    // overlay moves the point and focuses on what lies under it, as one undoable lens change.
    auto* overlays = controller->documentCanvas()->cameraOverlays();
    ASSERT_TRUE(overlays && overlays->focusOverlay() && overlays->controlView());
    EXPECT_EQ(overlays->controlView()->parentWidget(), static_cast<QWidget*>(sceneView));
    auto* focus = overlays->focusOverlay();
    EXPECT_FALSE(focus->isVisible());
    editor->blurs()->customButton()->click();
    ASSERT_TRUE(testing::runUntil([&] { return focus->isVisible() && state->values().focusBlurTool.currentPoint; }));
    EXPECT_EQ(focus->size(), sceneView->size());
    EXPECT_DOUBLE_EQ(state->values().focusBlurTool.currentPoint->first, centre.x());
    // Another point on the device, at another depth than the centre (the first one found on a
    // small grid around the centre).
    std::optional<QPointF> found;
    for (int step = 1; step <= 20 && !found; ++step)
        for (const QPointF offset : {QPointF(0, step * 8.0), QPointF(0, -step * 8.0), QPointF(-step * 8.0, 0)}) {
            const QPointF candidate = centre + offset;
            if (canvas->hitTest(Point{candidate.x(), candidate.y()}, CanvasCategory::focusMask).empty()) continue;
            if (std::abs(distanceTo(candidate) - state->values().cameraConfig.focus.focusDistance) > 1e-3) {
                found = candidate;
                break;
            }
        }
    ASSERT_TRUE(found) << "the device covers more than one depth near the centre";
    const QPointF clicked = *found;
    const double expected = distanceTo(clicked);
    QMouseEvent press(QEvent::MouseButtonPress, clicked, focus->mapToGlobal(clicked), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(focus, &press);
    ASSERT_TRUE(testing::runUntil([&] { return std::abs(state->values().cameraConfig.focus.focusDistance - expected) < 1e-3; }));
    EXPECT_EQ(state->values().focusBlurTool.currentPoint, std::make_pair(clicked.x(), clicked.y()));
    EXPECT_EQ(state->undoManager()->undoActionName(), "Change Lens Settings");

    // Escape closes the tool; the point stays.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(focus, &escape);
    testing::drainMainQueue();
    EXPECT_FALSE(state->values().focusBlurTool.isShown);
    EXPECT_FALSE(focus->isVisible());
    EXPECT_TRUE(state->values().focusBlurTool.currentPoint);

    // Save, close and reopen: the lens settings and the camera position come back.
    editor->poseField(0)->enterValue(4);
    testing::drainMainQueue();
    const double focusDistance = state->values().cameraConfig.focus.focusDistance;
    auto reopened = testing::saveCloseAndReopen(*delegate, document, folder, "Camera");
    ASSERT_TRUE(reopened);
    auto again = reopened->shared()->pivoraState();
    EXPECT_TRUE(again->values().cameraConfig.focus.wantsDepthOfField);
    EXPECT_NEAR(again->values().cameraConfig.focus.focusDistance, focusDistance, 1e-6);
    auto canvasAgain = CanvasViewController::canvasForShared(*reopened->shared());
    ASSERT_TRUE(canvasAgain);
    ASSERT_TRUE(testing::runUntil([&] { return canvasAgain->isSceneAssembled(); }));
    EXPECT_NEAR(canvasAgain->cameraNode()->position().x, 4, 1e-4);

}

TEST_F(CameraSidebarWindow, PoseFieldsShowWholeAtTheNarrowestSidebar) {
    auto* column = controller->window()->findChild<QStackedWidget*>("sidebarSplit");
    ASSERT_TRUE(column);
    column->setMaximumWidth(InspectorSidebar::minimumColumnWidth);
    controller->window()->resize(1400, 900);
    controller->window()->show();
    auto* panel = view->panel("camera");
    ASSERT_TRUE(panel);
    panel->setExpanded(true);
    testing::drainMainQueue();
    auto* editor = view->cameraEditor();
    ASSERT_TRUE(editor && editor->poseField(0));
    ASSERT_EQ(column->width(), InspectorSidebar::minimumColumnWidth);
    auto* grid = qobject_cast<InspectorGridView*>(editor->poseField(0)->parentWidget());
    ASSERT_TRUE(grid);
    // The grid takes as many columns as fit whole; the sidebar's scroll bar may leave room for two.
    EXPECT_GE(grid->columnCount(), 2) << "the pose fields do not fall to one per row";
    for (int i = 0; i < 6; ++i) {
        InspectorField* field = editor->poseField(i);
        SCOPED_TRACE(field->label()->text().toStdString());
        EXPECT_GE(field->label()->width(), field->label()->sizeHint().width()) << "the label is clipped";
        EXPECT_GE(field->spinBox()->width(), field->spinBox()->minimumWidth());
        EXPECT_LE(field->geometry().right(), field->parentWidget()->width()) << "the field runs out of its grid";
        EXPECT_GE(field->width(), field->minimumSizeHint().width());
    }
}

TEST_F(CameraSidebarWindow, RetimeBoundaryFramesShowOverTheWindowsCanvas) {
    EXPECT_EQ(retimeBoundaryTimecode(1.5, 60), "00:01:30");
    EXPECT_EQ(retimeBoundaryTimecode(61.25, 60), "01:01:15");
    EXPECT_EQ(retimeBoundaryTimecode(-2, 60), "00:00:00");

    KeyframeList keys;
    for (double turn : {0.0, 1.0}) {
        auto k = Keyframe::make();
        k->rigEulerAngles = {0, turn, 0};
        k->position = {0, 0, 30};
        k->duration.set(4);
        keys.push_back(k);
    }
    state->setKeyframes(keys);
    state->setAnimationState(PivoraState::AnimationStates::editable);
    const auto move = timelineAnimations(keys).front();

    auto session = CameraRetimePreviewSession::start(canvas);
    ASSERT_TRUE(session);
    const CameraRetimeDraft draft{move, {move.start, move.end + 2}, {0.25, 0.75, 2}};
    session->previewBoundaries(draft);
    auto* sceneView = controller->documentCanvas()->view();
    auto* frames = sceneView->findChild<ScreenVideoBoundaryCanvasView*>("retimeBoundaryView");
    ASSERT_TRUE(frames) << "the frames lie over the window's canvas";
    EXPECT_EQ(frames->geometry(), sceneView->rect());
    ASSERT_TRUE(testing::runUntil([&] { return frames->hasImage(false) && frames->hasImage(true); }));
    const CameraRetimeBoundaryRequest request{draft.original, draft.span, draft.section};
    EXPECT_EQ(frames->timecode(false), retimeBoundaryTimecode(request.startFrame().movieTime, 60));
    EXPECT_EQ(frames->timecode(true), retimeBoundaryTimecode(request.endFrame().movieTime, 60));

    session->previewBoundaries(std::nullopt);
    EXPECT_FALSE(sceneView->findChild<ScreenVideoBoundaryCanvasView*>("retimeBoundaryView"));
    EXPECT_FALSE(frames->hasImage(false));
    session->finish(true);

}

TEST_F(CameraSidebarWindow, TheScenePickerSheetAddsAndReplacesDevicesThroughTheCanvas) {
    std::vector<std::pair<std::string, nlohmann::json>> events;
    auto oldSink = ShellAnalytics::sink();
    ShellAnalytics::sink() = [&](const std::string& event, const nlohmann::json& properties) {
        events.emplace_back(event, properties);
    };
    const auto entries = sceneCatalogueEntries();
    ASSERT_GE(entries.size(), 3u);

    // "Add" opens the sheet; choosing a scene adds its device and the sheet stays open.
    view->addDeviceFromList();
    auto* sheet = view->scenePicker();
    ASSERT_TRUE(sheet && sheet->isVisible());
    EXPECT_EQ(sheet->title(), "Add Device");
    EXPECT_EQ(sheet->grid()->count(), int(entries.size()));
    sheet->searchField()->setText(QString::fromStdString(entries[1].displayName));
    EXPECT_FALSE(sheet->grid()->item(1)->isHidden());
    EXPECT_TRUE(sheet->grid()->item(0)->isHidden() ||
                QString::fromStdString(entries[0].displayName).contains(QString::fromStdString(entries[1].displayName)));
    ASSERT_TRUE(sheet->choose(entries[1].name));
    testing::drainMainQueue();
    EXPECT_EQ(state->values().shownDevices.size(), 2u);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->actionButton()->text(), "Cancel");
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().first, "multiscene_chose_device");
    EXPECT_EQ(events.back().second.value("operation", ""), "add");
    EXPECT_EQ(events.back().second.value("device_name", ""), entries[1].name);

    // A scene that cannot be loaded shows the failure and changes nothing.
    QString shownTitle;
    sheet->showError = [&](const QString& title, const QString&) { shownTitle = title; };
    EXPECT_FALSE(sheet->choose("No Such Scene"));
    EXPECT_EQ(shownTitle, QString::fromUtf8("Couldn’t add device"));
    EXPECT_EQ(state->values().shownDevices.size(), 2u);
    sheet->actionButton()->click();
    testing::drainMainQueue();
    EXPECT_FALSE(view->scenePicker());

    // Replace Device on the selected device's page opens the sheet in replace mode.
    auto added = std::dynamic_pointer_cast<Device>(state->values().shownDevices.back());
    ASSERT_TRUE(added);
    view->selectDeviceFromList(added);
    testing::drainMainQueue();
    ASSERT_TRUE(view->deviceEditor());
    view->deviceEditor()->replaceButton()->click();
    sheet = view->scenePicker();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->title(), "Replace with...");
    ASSERT_TRUE(sheet->choose(entries[2].name));
    testing::drainMainQueue();
    EXPECT_EQ(state->values().shownDevices.size(), 2u);
    for (const auto& shown : state->values().shownDevices) EXPECT_NE(shown, added) << "the replaced device is gone";
    EXPECT_EQ(events.back().second.value("operation", ""), "replace");
    sheet->close();

    ShellAnalytics::sink() = oldSink;
}

TEST_F(CameraSidebarWindow, TheLayoutRowArrangesTheWindowsDevicesWithOneUndoStepPerDrag) {
    view->panel("deviceStyle")->setExpanded(true);
    testing::drainMainQueue();
    ASSERT_TRUE(view->deviceStyleEditor());
    auto* layout = view->deviceStyleEditor()->layoutEditor();
    ASSERT_TRUE(layout) << "the window's hub has a layout controller";
    EXPECT_FALSE(layout->isEnabled()) << "one device: nothing to arrange";

    ASSERT_TRUE(view->addDevice(sceneCatalogueEntries()[1].name));
    ASSERT_TRUE(view->addDevice(sceneCatalogueEntries()[2].name));
    view->deselectDevice();
    testing::drainMainQueue();
    view->panel("deviceStyle")->setExpanded(true);
    testing::drainMainQueue();
    layout = view->deviceStyleEditor()->layoutEditor();
    ASSERT_TRUE(layout && layout->isEnabled());
    std::vector<std::shared_ptr<Node>> nodes;
    for (const auto& shown : state->values().shownDevices)
        nodes.push_back(std::dynamic_pointer_cast<Device>(shown)->deviceNode()->parent());
    ASSERT_EQ(nodes.size(), 3u);
    auto radiusOf = [&](size_t i) {
        const glm::vec3 p = nodes[i]->position();
        return std::hypot(double(p.x), double(p.z));
    };

    // The circle button arranges the devices on the stored circle (radius 10) and opens its editor.
    layout->button(LayoutOption::circle)->click();
    testing::drainMainQueue();  // each user action is its own undo group
    ASSERT_TRUE(layout->circleEditor());
    EXPECT_TRUE(layout->button(LayoutOption::circle)->isChecked());
    EXPECT_NEAR(radiusOf(0), 10, 1e-3);
    EXPECT_NEAR(nodes[1]->position().x, 10 * std::cos(2 * M_PI / 3), 1e-3);

    // Dragging "Radius" from 10 to 14 moves the devices along and leaves one undo step.
    auto undo = state->undoManager();
    ASSERT_TRUE(undo);
    auto* radius = layout->circleEditor()->fields()[0];
    radius->beginDrag();
    radius->dragBy(20);
    radius->dragBy(40);
    radius->endDrag();
    testing::drainMainQueue();
    EXPECT_NEAR(radiusOf(0), 14, 1e-3);
    EXPECT_NEAR(document->shared()->deviceLayoutController->circleSettings.get().radius, 14, 1e-9);
    undo->undo();
    EXPECT_NEAR(document->shared()->deviceLayoutController->circleSettings.get().radius, 10, 1e-9);
    EXPECT_NEAR(radiusOf(0), 10, 1e-3) << "one undo puts the whole drag back";

    // Vertical alignment closes the editor and lines the centres up.
    layout->button(LayoutOption::vertical)->click();
    EXPECT_FALSE(layout->circleEditor());
    EXPECT_TRUE(layout->button(LayoutOption::vertical)->isChecked());
    EXPECT_FALSE(layout->button(LayoutOption::circle)->isChecked());

}

}  // namespace
}  // namespace pivora
