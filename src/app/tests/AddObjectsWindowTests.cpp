// The add-objects page on a document window made by the application's start-up: auxiliary objects
// go into the scene's props group, clicks select them, and props are added with undo and saved; a
// box stretched through its edge handle keeps its size through saving and reopening.
#include <QPushButton>

#include <QTemporaryDir>

#include "app/tests/DocumentSaving.h"
#include "app/tests/WindowTestSupport.h"
#include "canvas/gizmo/TransformGizmos.h"
#include "canvas/view/CanvasViewController.h"
#include "document/NotificationNames.h"
#include "platform/foundation/UndoManager.h"
#include "platform/scenegraph/Node.h"
#include "platform/scenegraph/Scene.h"
#include "platform/scenegraph/Shapes.h"
#include "scene/assembly/SceneAssembler.h"
#include "scene/assembly/SceneNodeGroups.h"
#include "scene/devices/Device.h"
#include "scene/props/SceneProps.h"
#include "state/PivoraState.h"
#include "ui/materials/AdjustScreenViewModel.h"
#include "ui/scene/AddObjectsView.h"
#include "ui/scene/SceneEditorHost.h"
#include "ui/scene/SceneNodeEditors.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenuBar>

namespace pivora::testing {
namespace {

using AddObjectsWindowTest = AppWindowTest;

QPushButton* button(QWidget& view, const char* name) { return view.findChild<QPushButton*>(QString::fromUtf8(name)); }

TEST_F(AddObjectsWindowTest, AuxiliaryObjectsAreAddedClonedSelectedAndDeleted) {
    auto document = newAssembledDocument();
    ASSERT_TRUE(document);
    auto canvas = canvasOf(document);
    AddObjectsView view;
    auto& model = view.model();
    button(view, "addBoxButton")->click();
    button(view, "addBoxButton")->click();
    auto props = propsNode(*canvas->currentScene());
    ASSERT_TRUE(props);
    std::vector<std::shared_ptr<Node>> boxes;
    for (const auto& child : props->childNodes())
        if (child->name() == "aux-box") boxes.push_back(child);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(model.selectedNode(), boxes[1]);
    EXPECT_EQ(button(view, "deleteNodeButton")->text(), "Delete aux-box");
    // The selected object's node editor stands under its buttons and edits that very node.
    ASSERT_TRUE(view.nodeEditor());
    EXPECT_EQ(view.nodeEditor()->selectedNode(), boxes[1]);
    EXPECT_EQ(view.nodeEditor()->nameField()->text(), "aux-box");

    // Clones are named after their source and stand one box width further along x.
    button(view, "cloneNodeButton")->click();
    auto clone = model.selectedNode();
    EXPECT_EQ(clone->name(), "aux-box clone");
    EXPECT_NEAR(clone->position().x - boxes[1]->position().x, 0.11, 1e-6);
    EXPECT_EQ(clone->geometry(), boxes[1]->geometry());
    button(view, "cloneNodeButton")->click();
    EXPECT_EQ(model.selectedNode()->name(), "aux-box clone clone");

    // A click through a device onto a sphere selects the sphere; a click on devices only clears.
    button(view, "addSphereButton")->click();
    auto sphere = model.selectedNode();
    button(view, "deselectButton")->click();
    EXPECT_FALSE(model.selectedNode());
    const auto device = shownDevicesOf(*document->shared()->pivoraState()).front();
    HitTestResult onDevice, onSphere;
    onDevice.node = device->deviceNode();
    onSphere.node = sphere;
    const auto center = document->shared()->notificationCenter();
    center->post(NotificationName::editorHitTest, HitResults{{1, 1}, {onDevice, onSphere}});
    EXPECT_EQ(model.selectedNode(), sphere);
    center->post(NotificationName::editorHitTest, std::string("no results"));
    EXPECT_EQ(model.selectedNode(), sphere);
    center->post(NotificationName::editorHitTest, HitResults{{1, 1}, {onDevice}});
    EXPECT_FALSE(model.selectedNode());

    // Cancelling the open panel changes nothing; delete takes the node out and hides the row.
    const auto count = props->childNodes().size();
    view.chooseImportFile = [] { return std::string(); };
    button(view, "importButton")->click();
    EXPECT_EQ(props->childNodes().size(), count);
    center->post(NotificationName::editorHitTest, HitResults{{1, 1}, {onSphere}});
    button(view, "deleteNodeButton")->click();
    EXPECT_FALSE(sphere->parent());
    EXPECT_FALSE(model.selectedNode());
    EXPECT_FALSE(button(view, "deleteNodeButton")->isVisibleTo(&view));
    EXPECT_FALSE(view.nodeEditor()->selectedNode()) << "the deleted node is let go of";
}

TEST_F(AddObjectsWindowTest, TheWindowMenuOpensTheModelEditorOnItsObjectsPage) {
    auto document = newAssembledDocument();
    ASSERT_TRUE(document);
    QAction* addObjects = nullptr;
    for (auto* action : windowOf(document)->window()->menuBar()->findChildren<QAction*>())
        if (action->text() == "Add Objects…") addObjects = action;
    ASSERT_TRUE(addObjects);
    addObjects->trigger();
    drainMainQueue();
    SceneEditorViewController* editor = nullptr;
    for (auto* widget : QApplication::topLevelWidgets())
        if (auto* found = qobject_cast<SceneEditorViewController*>(widget); found && found->isVisible()) editor = found;
    ASSERT_TRUE(editor);
    auto* navigation = editor->navigation();
    EXPECT_EQ(navigation->selection(), SceneEditorViewController::objectsPage);
    std::vector<std::string> rows;
    for (int i = 0; i < navigation->sidebar()->count(); ++i) rows.push_back(navigation->sidebar()->item(i)->text().toStdString());
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.front().rfind("Configure ", 0), 0u) << rows.front();
    EXPECT_EQ(rows, (std::vector<std::string>{rows.front(), "Objects", "Deploy", "Market", "Gallery", "Debug"}));

    // The page works on the front document: a box added there is edited by its node editor.
    auto* page = dynamic_cast<AddObjectsView*>(navigation->detail());
    ASSERT_TRUE(page);
    button(*page, "addBoxButton")->click();
    auto box = page->model().selectedNode();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->parent(), propsNode(*canvasOf(document)->currentScene()));
    EXPECT_EQ(page->nodeEditor()->selectedNode(), box);
    // An edit in the node editor marks the document edited (its scene keeps the object).
    int sceneChanges = 0;
    auto watch = document->shared()->notificationCenter()->addObserver(
        NotificationName::canvasChangedScene, [&](const Notification&) { ++sceneChanges; });
    page->nodeEditor()->nameField()->setText("aux-renamed");
    emit page->nodeEditor()->nameField()->textEdited("aux-renamed");
    EXPECT_EQ(box->name(), "aux-renamed");
    EXPECT_GE(sceneChanges, 1);
    document->shared()->notificationCenter()->removeObserver(watch);

    // A click on the canvas over the box (made large, in front of a phone) selects it in the page.
    auto controller = canvasOf(document);
    const auto device = shownDevicesOf(*document->shared()->pivoraState()).front();
    box->setScale({40, 40, 40});
    box->setWorldPosition(device->deviceNode()->worldPosition());
    button(*page, "deselectButton")->click();
    ASSERT_FALSE(page->model().selectedNode());
    const auto at = controller->projectPoint(box->worldPosition());
    ASSERT_TRUE(at);
    controller->handleClick({at->x, at->y}, 0);
    EXPECT_EQ(page->model().selectedNode(), box);
    editor->close();
    drainMainQueue();
}

TEST_F(AddObjectsWindowTest, PropsAreAddedUndoneAndSavedWithTheDocument) {
    auto document = newAssembledDocument();
    ASSERT_TRUE(document);
    auto state = document->shared()->pivoraState();
    AddObjectsView view;
    // Each click is its own event, so its own undo step.
    button(view, "addFloorPropButton")->click();
    drainMainQueue();
    button(view, "addBoxPropButton")->click();
    drainMainQueue();
    auto devices = shownDevicesOf(*state);
    ASSERT_EQ(devices.size(), 3u);
    EXPECT_EQ(devices[2]->metadata().propKind, ScenePropKind::box);
    EXPECT_EQ(state->values().selectedDevice, devices[2]);
    auto undo = state->undoManager();
    EXPECT_EQ(undo->undoActionName(), "Add Box");
    undo->undo();
    EXPECT_EQ(shownDevicesOf(*state).size(), 2u);

    // The floor prop survives saving and reopening.
    QTemporaryDir folder;
    const std::filesystem::path file = folder.filePath("Props.pivora").toStdString();
    ASSERT_EQ(saveDocumentAndWait(*document, file, Document::SaveOperation::saveAs), std::string());
    document->close();
    drainMainQueue();
    auto reopened = DocumentController::shared().openDocument(file.string(), true);
    ASSERT_TRUE(reopened);
    ASSERT_TRUE(runUntil([&] { return assembled(reopened); }));
    const auto back = shownDevicesOf(*reopened->shared()->pivoraState());
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[1]->metadata().propKind, ScenePropKind::floor);
}

TEST_F(AddObjectsWindowTest, AStretchedBoxKeepsItsSizeThroughSavingAndReopening) {
    auto document = newAssembledDocument();
    ASSERT_TRUE(document);
    auto state = document->shared()->pivoraState();
    AddObjectsView view;
    button(view, "addBoxPropButton")->click();
    drainMainQueue();
    auto box = shownDevicesOf(*state).back();
    ASSERT_EQ(box->metadata().propKind, ScenePropKind::box);
    auto canvas = canvasOf(document);
    auto& gizmo = *canvas->gizmo();
    ASSERT_EQ(gizmo.targetNode(), box->deviceNode()->parent()) << "the new box is selected with its gizmo";
    const auto& bounds = gizmo.overlayModel().snapshot.get().propBounds;
    ASSERT_TRUE(bounds && !bounds->midpoints.empty());
    const auto handle = bounds->midpoints.front();
    auto geometry = std::dynamic_pointer_cast<BoxGeometry>(firstVisibleBoxNode(box->deviceNode())->geometry());
    ASSERT_TRUE(geometry);
    auto size = [](const BoxGeometry& g) { return glm::dvec3(g.width(), g.height(), g.length()); };
    glm::dvec3 expected = size(*geometry);
    expected[int(handle.axis)] *= 1.05;
    // The overlay's adjustment is one whole drag of the handle.
    gizmo.overlayModel().adjustPropStretch(handle.id, handle.axis, 1.05);
    EXPECT_EQ(state->undoManager()->undoActionName(), "Resize Box");
    EXPECT_TRUE(document->isDocumentEdited());
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(size(*geometry)[i], expected[i], 1e-9);

    QTemporaryDir folder;
    auto reopened = saveCloseAndReopen(*delegate, document, folder.path().toStdString(), "Stretched");
    ASSERT_TRUE(reopened);
    ASSERT_TRUE(runUntil([&] { return assembled(reopened); }));
    const auto back = shownDevicesOf(*reopened->shared()->pivoraState()).back();
    ASSERT_EQ(back->metadata().propKind, ScenePropKind::box);
    auto reopenedBox = firstVisibleBoxNode(back->deviceNode());
    ASSERT_TRUE(reopenedBox);
    const auto reopenedSize = size(*std::dynamic_pointer_cast<BoxGeometry>(reopenedBox->geometry()));
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(reopenedSize[i], expected[i], 1e-6) << i;
}

}  // namespace
}  // namespace pivora::testing
