// The camera bar's "Desktop" shortcut from the application's start-up: it shows for the selected
// device (or the only one shown) when that device has a computer screen, makes room and then fades
// in, and a click opens that device's desktop settings in the format sidebar.
#include <QPushButton>
#include <gtest/gtest.h>

#include "app/WindowController.h"
#include "app/tests/WindowTestSupport.h"
#include "canvas/view/CanvasViewController.h"
#include "document/Document.h"
#include "document/Shared.h"
#include "document/tests/TestSupport.h"
#include "scene/assembly/SceneAssembler.h"
#include "scene/devices/Device.h"
#include "scene/devices/DeviceDelegate.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"
#include "ui/camera/CameraOverlays.h"
#include "ui/format/FormatSidebarController.h"
#include "ui/shell/PivoraWindow.h"
#include "ui/shell/SidebarColumn.h"

#include <QElapsedTimer>

namespace pivora {
namespace {

using testing::canvasOf;
using testing::drainMainQueue;
using testing::runUntil;
using testing::windowOf;

// Runs the main loop for at least a while (the shortcut's appearance runs on timers).
void wait(int milliseconds) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < milliseconds) drainMainQueue();
}

class DesktopShortcutWindowTest : public testing::AppWindowTest {};

TEST_F(DesktopShortcutWindowTest, TheShortcutOpensTheChosenDevicesDesktopSettings) {
    auto document = newAssembledDocument();
    ASSERT_TRUE(document);
    auto* window = windowOf(document);
    auto canvas = canvasOf(document);
    auto state = document->shared()->pivoraState();
    auto* control = window->window()->findChild<CameraControlView*>();
    ASSERT_TRUE(control);
    QPushButton* button = control->desktopButton();
    ASSERT_TRUE(button);
    auto first = shownDevicesOf(*state).front();
    ASSERT_FALSE(deviceNameSupportsDesktopScreen(first->metadata().model)) << "the new document's device has no desktop";

    // A laptop joins: two devices and none selected, no shortcut.
    canvas->deviceDelegate()->loadDeviceScene("laptop");
    ASSERT_TRUE(runUntil([&] { return shownDevicesOf(*state).size() == 2 && canvas->isSceneAssembled(); }));
    auto laptop = shownDevicesOf(*state).back();
    ASSERT_TRUE(deviceNameSupportsDesktopScreen(laptop->metadata().model));
    canvas->clearDeviceSelection();
    wait(900);
    EXPECT_FALSE(control->desktopShortcutReservesSpace());

    // Selecting the laptop: the bar makes room 300 ms later, the button fades in 450 ms after that
    // and takes no click before (timers never fire early, so these are lower bounds).
    QElapsedTimer clock;
    clock.start();
    canvas->selectDevice(laptop, DeviceSelectionSource::canvas);
    qint64 reservedAt = -1, visibleAt = -1;
    ASSERT_TRUE(runUntil([&] {
        if (reservedAt < 0 && control->desktopShortcutReservesSpace()) {
            reservedAt = clock.elapsed();
            if (!control->desktopShortcutIsVisible()) {
                EXPECT_FALSE(button->isEnabled()) << "room made, not yet shown";
            }
        }
        if (!control->desktopShortcutIsVisible()) return false;
        visibleAt = clock.elapsed();
        return true;
    }));
    EXPECT_GE(reservedAt, 300);
    EXPECT_GE(visibleAt, 750);
    EXPECT_TRUE(button->isEnabled());
    EXPECT_EQ(button->text(), "Desktop");

    // A click expands the inspector column, shows the format sidebar and opens the laptop's
    // desktop settings there.
    window->selectInspectorTab(1);
    window->inspectorSidebar()->collapseColumn();
    button->click();
    drainMainQueue();
    EXPECT_FALSE(window->inspectorSidebar()->isColumnCollapsed());
    EXPECT_EQ(window->selectedInspectorTab(), 0);
    auto* format = window->window()->findChild<FormatSidebarController*>("formatSidebar");
    ASSERT_TRUE(format && format->sidebarView());
    const auto& target = format->sidebarView()->desktopEditorTarget();
    ASSERT_TRUE(target);
    EXPECT_EQ(target->deviceID, laptop->id());
    EXPECT_EQ(target->screenID, laptop->validSelectedScreenID());

    // Choosing the device without a desktop takes the shortcut away at once.
    canvas->selectDevice(first, DeviceSelectionSource::canvas);
    drainMainQueue();
    EXPECT_FALSE(control->desktopShortcutReservesSpace());
    EXPECT_FALSE(button->isEnabled());
}

}  // namespace
}  // namespace pivora
