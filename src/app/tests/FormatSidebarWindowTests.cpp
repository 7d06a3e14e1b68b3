// The format sidebar in a real document window made by the application's start-up wiring: edits made
// through it reach the document, are saved and come back when the file is reopened.
#include <QApplication>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include "app/AppDelegate.h"
#include "app/ApplicationWiring.h"
#include "app/WindowController.h"
#include "app/tests/ModalDriver.h"
#include "app/tests/WindowTestSupport.h"
#include "document/Document.h"
#include "document/DocumentController.h"
#include "document/tests/TestSupport.h"
#include "platform/foundation/UserDefaults.h"
#include "scene/devices/Device.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"
#include "ui/camera/SidebarLayoutHelpers.h"
#include "ui/format/EnvironmentSidebarEditor.h"
#include "ui/format/FormatSidebarController.h"
#include "ui/format/SidebarControls.h"
#include "ui/format/SidebarDeviceList.h"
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

}  // namespace
}  // namespace pivora
