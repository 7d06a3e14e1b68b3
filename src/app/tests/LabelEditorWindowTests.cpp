// 3D labels edited as a user does in a document window made by the application's start-up wiring:
// the device page's "3D labels" section makes the device's store through the canvas on the first
// click, the editor's text becomes extruded text on the canvas, a click on that label on the canvas
// asks the sidebar for its editor again, and the label is saved and reopened.
#include <QPlainTextEdit>

#include <gtest/gtest.h>

#include "app/tests/WindowTestSupport.h"
#include "platform/scenegraph/Node.h"
#include "platform/scenegraph/Shapes.h"
#include "scene/devices/Device.h"
#include "scene/labels/SceneLabelStore.h"
#include "ui/editors/SelectedDeviceSidebarEditor.h"
#include "ui/format/FormatSidebarController.h"
#include "ui/format/SidebarDeviceList.h"
#include "ui/labels/LabelEditorControls.h"
#include "ui/labels/SceneLabelEditors.h"
#include "ui/shell/PivoraWindow.h"

namespace pivora {
namespace {


std::shared_ptr<Device> firstDevice(const PivoraState& state) {
    return state.values().shownDevices.empty() ? nullptr
                                               : std::dynamic_pointer_cast<Device>(state.values().shownDevices.front());
}

class LabelEditorWindowTest : public testing::AppWindowTest {};

TEST_F(LabelEditorWindowTest, ALabelTypedInTheSidebarShowsOnTheCanvasAndIsSavedAndReopened) {
    UserDefaults::standard().removeObject("deviceSidebarExpandedSections");
    const auto folder = testing::freshFolder("label-editor-window");
    auto document = newAssembledDocument();
    ASSERT_TRUE(document);
    auto* window = testing::windowOf(document);
    auto* sidebar = window->window()->findChild<FormatSidebarController*>("formatSidebar");
    ASSERT_TRUE(sidebar && sidebar->sidebarView());
    auto* view = sidebar->sidebarView();
    ASSERT_TRUE(testing::runUntil([&] { return view->deviceList() && view->deviceList()->rows().size() == 1; }));
    view->deviceList()->rows().front()->selectButton()->click();
    testing::drainMainQueue();
    auto state = document->shared()->pivoraState();
    auto device = firstDevice(*state);
    ASSERT_TRUE(device);
    EXPECT_FALSE(state->labelStore(device->id())) << "a new device has no labels yet";

    auto* labels = view->deviceEditor()->section("labels");
    ASSERT_TRUE(labels);
    labels->setExpanded(true);
    testing::drainMainQueue();
    auto* panel = labels->findChild<LabelEditorView*>();
    ASSERT_TRUE(panel);
    EXPECT_FALSE(panel->settingsEnabled());

    // The first click makes the store through the canvas and opens the editor beside the button.
    auto* top = panel->picker()->button("sceneLabelTop");
    top->click();
    ASSERT_TRUE(testing::runUntil([&] { return top->editorPopoverSession() != nullptr; }));
    auto store = std::dynamic_pointer_cast<SceneLabelStore>(state->labelStore(device->id()));
    ASSERT_TRUE(store);
    EXPECT_TRUE(testing::runUntil([&] { return panel->settingsEnabled(); }));
    auto* editor = qobject_cast<SceneLabelEditorViewController*>(top->editorPopoverSession()->content());
    ASSERT_TRUE(editor);
    editor->textEditor()->setPlainText("Pivora");
    testing::drainMainQueue();

    auto container = device->labelContainerNode();
    ASSERT_TRUE(container);
    auto node = container->childNode("sceneLabelTop", false);
    ASSERT_TRUE(node);
    auto text = std::dynamic_pointer_cast<TextGeometry>(node->geometry());
    ASSERT_TRUE(text);
    EXPECT_EQ(text->string(), "Pivora");
    EXPECT_TRUE(top->hasText());
    top->editorPopoverSession()->performClose();
    ASSERT_TRUE(testing::runUntil([&] { return top->editorPopoverSession() == nullptr; }));

    // The canvas asks for the editor of a clicked label; the sidebar's button answers it.
    document->shared()->sceneLabelEditorRequest.set(SceneLabelEditorRequest{Uuid::random(), device->id(), "sceneLabelTop"});
    ASSERT_TRUE(testing::runUntil([&] { return top->editorPopoverSession() != nullptr; }));
    EXPECT_FALSE(document->shared()->sceneLabelEditorRequest.get());
    top->editorPopoverSession()->performClose();
    testing::drainMainQueue();

    const std::string deviceID = device->id();
    auto reopened = testing::saveCloseAndReopen(*delegate, document, folder, "Labels");
    ASSERT_TRUE(reopened);
    ASSERT_TRUE(testing::runUntil([&] { return testing::assembled(reopened); }));
    auto again = std::dynamic_pointer_cast<SceneLabelStore>(reopened->shared()->pivoraState()->labelStore(deviceID));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->label("sceneLabelTop")->text.string, "Pivora");
}

}  // namespace
}  // namespace pivora
