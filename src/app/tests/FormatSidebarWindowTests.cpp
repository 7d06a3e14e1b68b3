// The format sidebar in a real document window made by the application's start-up wiring: edits made
// through it reach the document, are saved and come back when the file is reopened.
#include <QApplication>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <functional>

#include "app/AppDelegate.h"
#include "app/ApplicationWiring.h"
#include "app/WindowController.h"
#include "app/tests/ModalDriver.h"
#include "app/tests/WindowTestSupport.h"
#include "document/Document.h"
#include "document/DocumentController.h"
#include "document/tests/TestSupport.h"
#include "platform/foundation/UndoManager.h"
#include "platform/foundation/UserDefaults.h"
#include "scene/devices/Device.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"
#include "ui/camera/SidebarLayoutHelpers.h"
#include "ui/format/EnvironmentSidebarEditor.h"
#include "ui/format/FormatSidebarController.h"
#include "ui/format/SidebarControls.h"
#include "ui/format/SidebarDeviceList.h"
#include "ui/lighting/BackgroundSidebarEditor.h"
#include "ui/editors/SelectedDeviceEditor.h"
#include "ui/editors/SelectedDeviceSidebarEditor.h"
#include "ui/shell/PivoraWindow.h"

namespace pivora {
namespace {


std::shared_ptr<Device> firstDevice(const PivoraState& state) {
    return state.values().shownDevices.empty() ? nullptr
                                               : std::dynamic_pointer_cast<Device>(state.values().shownDevices.front());
}

TEST(FormatSidebarWindow, EditsMadeInTheWindowsSidebarAreSavedAndReopened) {
    UserDefaults::standard().setDouble("firstLaunch", 10.0);
    UserDefaults::standard().removeObject(SidebarPanel::defaultsKey);
    UserDefaults::standard().removeObject("deviceSidebarExpandedSections");
    const auto folder = testing::freshFolder("format-sidebar");
    installApplicationWiring();
    auto delegate = std::make_unique<AppDelegate>(std::vector<std::string>{"pivora"});
    delegate->openUntitledDocument();
    testing::drainMainQueue();
    auto document = DocumentController::shared().frontDocument();
    ASSERT_TRUE(document);
    auto controller = std::dynamic_pointer_cast<WindowController>(document->shared()->windowController());
    ASSERT_TRUE(controller && controller->window());
    auto* sidebar = controller->window()->findChild<FormatSidebarController*>("formatSidebar");
    ASSERT_TRUE(sidebar);
    auto* view = sidebar->sidebarView();
    ASSERT_TRUE(view) << "the window hands its hub to the format sidebar";
    auto state = document->shared()->pivoraState();
    // The window's canvas builds the new document's scene with one catalogue device.
    ASSERT_TRUE(testing::runUntil([&] { return view->deviceList() && view->deviceList()->rows().size() == 1; }));

    // Select the device from the list and edit its colour and position in its page.
    view->deviceList()->rows().front()->selectButton()->click();
    ASSERT_EQ(view->page(), FormatSidebarView::Page::selectedDevice);
    auto device = firstDevice(*state);
    auto* page = view->deviceEditor();
    page->section("appearance")->setExpanded(true);
    page->section("transform")->setExpanded(true);
    testing::drainMainQueue();
    // Colours are stored as hex text: one that hex writes exactly.
    const Color teal = Color::srgb(0, 128 / 255.0, 128 / 255.0);
    page->caseColorWell()->chooseColor(teal);
    const double nodeY = device->rootNodeTransform()->position[1];
    auto* x = page->transformEditor()->field(SelectedDeviceEditor::Component::positionX);
    x->spinBox()->findChild<QLineEdit*>()->setText("10+5");
    x->spinBox()->interpretText();
    EXPECT_DOUBLE_EQ(device->deviceNodeTransform.get().position.x, 15);

    // Back on the main page, the environment becomes a gradient preset.
    view->header()->backButton()->click();
    view->panel("environment")->setExpanded(true);
    testing::drainMainQueue();
    ASSERT_TRUE(view->environmentEditor()->popup()->choose(int(MaterialContents::ContentType::gradientPreset)));
    testing::drainMainQueue();
    EXPECT_TRUE(document->isDocumentEdited());
    const std::string deviceID = device->id();

    auto reopened = testing::saveCloseAndReopen(*delegate, document, folder, "Sidebar");
    ASSERT_TRUE(reopened);
    testing::drainMainQueue();
    auto again = reopened->shared()->pivoraState();
    EXPECT_EQ(again->values().environmentContents.contentType, MaterialContents::ContentType::gradientPreset);
    ASSERT_TRUE(testing::runUntil([&] { return firstDevice(*again) != nullptr; }));
    auto back = firstDevice(*again);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->id(), deviceID);
    const auto color = again->deviceCaseColor(*back);
    ASSERT_TRUE(color);
    EXPECT_NEAR(color->green, teal.green, 1e-9);
    EXPECT_NEAR(color->red, 0, 1e-9);
    // The device's place is kept by its node in the saved scene.
    const auto placed = back->rootNodeTransform();
    ASSERT_TRUE(placed);
    EXPECT_NEAR(placed->position[0], 15, 1e-6);
    EXPECT_NEAR(placed->position[1], nodeY, 1e-6) << "the other components stay where they were";

    while (!DocumentController::shared().documents().empty()) {
        DocumentController::shared().documents().front()->close();
        testing::drainMainQueue();
    }
    delegate.reset();
    testing::drainMainQueue();
}

void typeInto(InspectorField* field, const QString& text) {
    field->spinBox()->findChild<QLineEdit*>()->setText(text);
    field->spinBox()->interpretText();
}

class FormatSidebarWindowTest : public testing::AppWindowTest {};

TEST_F(FormatSidebarWindowTest, EachSidebarEditIsOneUndoStepAndRedrawsTheCanvas) {
    auto document = newAssembledDocument();
    ASSERT_TRUE(document);
    auto* controller = testing::windowOf(document);
    ASSERT_TRUE(controller);
    auto* view = controller->window()->findChild<FormatSidebarController*>("formatSidebar")->sidebarView();
    ASSERT_TRUE(view);
    auto canvas = testing::canvasOf(document);
    ASSERT_TRUE(canvas);
    auto state = document->shared()->pivoraState();

    // A laptop beside the new document's device, for its lid; its page shows its sections open.
    ASSERT_TRUE(view->addDevice("laptop"));
    ASSERT_TRUE(testing::runUntil([&] { return state->values().shownDevices.size() == 2; }));
    auto laptop = std::dynamic_pointer_cast<Device>(state->values().shownDevices.back());
    ASSERT_TRUE(laptop);
    state->setSelectedDevice(laptop);
    testing::drainMainQueue();
    auto* page = view->deviceEditor();
    ASSERT_TRUE(page);
    for (const char* section : {"appearance", "transform", "lidRotation"}) {
        ASSERT_TRUE(page->section(section)) << section;
        page->section(section)->setExpanded(true);
    }
    testing::drainMainQueue();

    auto frame = [&] {
        auto image = canvas->renderSnapshot(320, 200, 1);
        return image ? image->bytes : std::vector<uint8_t>{};
    };
    struct Edit {
        const char* name;
        std::function<void()> apply;
        const char* undoName;
    };
    const std::vector<Edit> edits{
        {"case colour", [&] { page->caseColorWell()->chooseColor(Color::srgb(0.9, 0.1, 0.1)); }, nullptr},
        {"position X", [&] { typeInto(page->transformEditor()->field(SelectedDeviceEditor::Component::positionX), "10+5"); },
         "Move Device"},
        {"lid angle", [&] { typeInto(page->lidRotationField(), "0.5+0.25"); }, "Change Rotation"},
        {"environment",
         [&] {
             view->header()->backButton()->click();
             testing::drainMainQueue();
             view->panel("environment")->setExpanded(true);
             testing::drainMainQueue();
             ASSERT_TRUE(view->environmentEditor()->popup()->choose(int(MaterialContents::ContentType::gradientPreset)));
         },
         nullptr},
        {"background",
         [&] {
             view->panel("background")->setExpanded(true);
             testing::drainMainQueue();
             ASSERT_TRUE(view->backgroundEditor());
             view->backgroundEditor()->transparentSwitch()->click();
         },
         "Change Scene Background"},
    };
    for (const auto& edit : edits) {
        SCOPED_TRACE(edit.name);
        testing::drainMainQueue();
        const auto before = frame();
        ASSERT_FALSE(before.empty());
        const size_t steps = state->undoManager()->undoCount();
        edit.apply();
        testing::drainMainQueue();
        EXPECT_EQ(state->undoManager()->undoCount(), steps + 1) << "one undo step";
        if (edit.undoName) {
            EXPECT_EQ(state->undoManager()->undoActionName(), edit.undoName);
        }
        EXPECT_NE(frame(), before) << "the canvas draws the change";
    }
    EXPECT_DOUBLE_EQ(laptop->deviceNodeTransform.get().position.x, 15);
}

}  // namespace
}  // namespace pivora
