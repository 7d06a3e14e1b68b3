// The desktop editors in a document window made by the application's start-up wiring: a laptop's
// desktop is configured on the sidebar's Desktop page (preset name, wallpaper colour, dock icons,
// menu bar, the content window's placement), saved and found again when the file is reopened.
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include "app/AppDelegate.h"
#include "app/WindowController.h"
#include "app/tests/WindowTestSupport.h"
#include "document/Document.h"
#include "document/tests/TestSupport.h"
#include "model/screens/DesktopScreenSettings.h"
#include "model/screens/DeviceScreenContentType.h"
#include "platform/graphics/ImageRef.h"
#include "scene/devices/Device.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"
#include "ui/format/DesktopConfigurationSidebar.h"
#include "ui/format/DesktopContentControls.h"
#include "ui/format/DesktopDockPicker.h"
#include "ui/format/DesktopWallpaperPicker.h"
#include "ui/editors/SelectedDeviceSidebarEditor.h"
#include "ui/format/FormatSidebarController.h"
#include "ui/shell/PivoraWindow.h"

#include <QImage>

namespace pivora {
namespace {

class DesktopEditorsWindowTest : public testing::AppWindowTest {};

TEST_F(DesktopEditorsWindowTest, ADesktopConfiguredInTheSidebarIsSavedAndReopened) {
    const auto folder = testing::freshFolder("desktop-editors");
    auto document = newAssembledDocument();
    ASSERT_TRUE(document);
    auto* view = testing::windowOf(document)->window()->findChild<FormatSidebarController*>("formatSidebar")->sidebarView();
    ASSERT_TRUE(view);
    auto state = document->shared()->pivoraState();
    ASSERT_TRUE(view->addDevice("laptop"));
    ASSERT_TRUE(testing::runUntil([&] { return state->values().shownDevices.size() == 2; }));
    auto laptop = std::dynamic_pointer_cast<Device>(state->values().shownDevices.back());
    ASSERT_TRUE(laptop);
    QImage shot(600, 900, QImage::Format_RGB32);
    shot.fill(Qt::darkGreen);
    ASSERT_TRUE(state->placeScreenContents(
        {DeviceScreenContentType::image(DeviceScreenContentType::ImageContent::make(makeImageRef(shot), "tall.png"))},
        laptop->id(), std::nullopt, 0));
    state->setSelectedDevice(laptop);
    testing::drainMainQueue();

    // The device's Desktop section starts a window desktop and opens the Desktop page.
    auto* section = view->deviceEditor()->section("desktop");
    ASSERT_TRUE(section);
    section->setExpanded(true);
    testing::drainMainQueue();
    auto* chooser = section->findChild<DesktopPresetInspector*>();
    ASSERT_TRUE(chooser);
    chooser->choosePreset(int(DesktopScreenPreset::window));
    testing::drainMainQueue();
    auto* configure = qobject_cast<QPushButton*>(chooser->configureButton());
    ASSERT_TRUE(configure && configure->isEnabled());
    configure->click();
    testing::drainMainQueue();
    ASSERT_EQ(view->page(), FormatSidebarView::Page::desktop);
    auto* page = view->pageWidget()->findChild<DesktopConfigurationSidebar*>();
    ASSERT_TRUE(page);

    page->presetNameField()->setText("Launch Day");
    emit page->presetNameField()->editingFinished();
    testing::drainMainQueue();
    page->wallpaperPicker()->chooseBlack();
    testing::drainMainQueue();
    page->menuBarToggle()->click();
    testing::drainMainQueue();
    auto* dock = page->dockPicker()->editor();
    dock->setSelection({"trash"});
    dock->removeSelectedIcons();
    testing::drainMainQueue();
    ASSERT_TRUE(page->contentInspector() && page->contentInspector()->activeUnit());
    page->contentInspector()->setPlacementComponent(0, 0.5);
    testing::drainMainQueue();

    const auto edited = storedDesktopScreenSettings(*state, laptop->id(), std::nullopt);
    ASSERT_TRUE(edited);
    EXPECT_EQ(edited->wallpaperColor, (DesktopWallpaperColor{0, 0, 0}));
    EXPECT_FALSE(edited->showsMenuBar);
    EXPECT_EQ(edited->dockIcons.size(), 20u);
    ASSERT_EQ(state->values().desktopPresets.size(), 1u);
    EXPECT_EQ(state->values().desktopPresets.front().name, "Launch Day");
    const std::string id = laptop->id();

    auto reopened = testing::saveCloseAndReopen(*delegate, document, folder, "Desktop");
    ASSERT_TRUE(reopened);
    testing::drainMainQueue();
    auto again = reopened->shared()->pivoraState();
    const auto back = storedDesktopScreenSettings(*again, id, std::nullopt);
    ASSERT_TRUE(back) << "the laptop's desktop comes back";
    EXPECT_EQ(*back, *edited);
    EXPECT_EQ(again->values().desktopPresets, state->values().desktopPresets);
    const auto clip = again->screenContentUnits(id, std::nullopt);
    ASSERT_EQ(clip.size(), 1u);
    ASSERT_TRUE(clip.front().desktopPresentation);
    EXPECT_DOUBLE_EQ(clip.front().desktopPresentation->placement.scale, 0.5);
}

}  // namespace
}  // namespace pivora
