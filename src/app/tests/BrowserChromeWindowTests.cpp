// A browser window added from the device catalogue in the running application: it shows its chrome
// through the application's screen services, follows its page size and appearance, and keeps both
// through saving and reopening.
#include "app/tests/WindowTestSupport.h"
#include "canvas/operations/BrowserSettingsEdits.h"
#include "platform/scenegraph/Geometry.h"
#include "platform/scenegraph/Material.h"
#include "platform/scenegraph/Node.h"
#include "scene/assembly/SceneAssembler.h"
#include "scene/browser/BrowserDevicePresentation.h"
#include "scene/devices/Device.h"
#include "scene/devices/DeviceDelegate.h"
#include "scene/devices/DeviceScreenServices.h"
#include "state/DeviceState.h"
#include "state/PivoraState.h"

#include <QTemporaryDir>

namespace pivora::testing {
namespace {

using BrowserChromeWindowTest = AppWindowTest;

std::shared_ptr<Device> browserDeviceOf(const std::shared_ptr<Document>& document) {
    for (const auto& device : shownDevicesOf(*document->shared()->pivoraState()))
        if (device->isBrowserWindowDevice()) return device;
    return nullptr;
}

double screenScaleY(const Device& device) { return device.deviceNode()->childNode("Screen", true)->scale().y; }

TEST_F(BrowserChromeWindowTest, CatalogueBrowserShowsItsChromeAndKeepsItsPageSize) {
    auto document = newAssembledDocument();
    ASSERT_TRUE(document);
    auto canvas = canvasOf(document);
    auto state = document->shared()->pivoraState();
    const auto before = shownDevicesOf(*state).size();
    canvas->deviceDelegate()->loadDeviceScene("Safari on macOS 27");
    ASSERT_TRUE(runUntil([&] { return shownDevicesOf(*state).size() == before + 1 && canvas->isSceneAssembled(); }));
    auto device = browserDeviceOf(document);
    ASSERT_TRUE(device);
    // The application's own services know the chrome.
    EXPECT_TRUE(DeviceScreenServices::shared()->hasBrowserPresentation(*device));
    ASSERT_TRUE(browserPresentation(*device));
    // Set up for the default page of 1440 × 808 points.
    EXPECT_NEAR(screenScaleY(*device), 1, 1e-4);

    // A tall manual page in dark appearance.
    BrowserDeviceSettings settings;
    settings.autoSize = false;
    settings.width = 1000;
    settings.height = 2500;
    settings.appearance = DesktopAppearance::dark;
    settings.address = "https://example.org/tall";
    DeviceState deviceState = state->currentDeviceState(device->id());
    deviceState.browser = settings;
    state->storeDeviceState(deviceState);
    device->refreshBrowserPresentation();
    const double tall = (2500 * 11.94 / 1000) / (808 * 11.94 / 1440);
    EXPECT_NEAR(screenScaleY(*device), tall, 1e-4);
    auto toolbar = device->deviceNode()->childNode("BrowserToolbar", true)->geometry()->firstMaterial();
    const auto contents = toolbar->diffuse()->contents();
    ASSERT_TRUE(std::holds_alternative<Color>(contents));
    EXPECT_LT(std::get<Color>(contents).red, 0.25);

    // A value being dragged shows on the chrome at once and is stored only when the drag ends.
    BrowserDeviceSettings dragged = settings;
    dragged.height = 808 * 1000 / 1440.0;
    previewBrowserSettings(*state, dragged, device->id());
    EXPECT_NEAR(screenScaleY(*device), 1, 1e-3) << "the chrome follows the preview";
    EXPECT_EQ(effectiveBrowserSettings(*device), settings) << "nothing stored while dragging";
    applyBrowserSettings(*state, settings, device->id(), false);
    EXPECT_NEAR(screenScaleY(*device), tall, 1e-4) << "the drag ends on the stored value";

    // The browser alone is saved: the document's first device goes.
    const auto first = shownDevicesOf(*state).front();
    ASSERT_NE(first, device);
    first->deleteFromMultiScene("test");
    ASSERT_TRUE(runUntil([&] { return shownDevicesOf(*state).size() == before; }));

    QTemporaryDir folder;
    auto reopened = saveCloseAndReopen(*delegate, document, folder.path().toStdString(), "Browser");
    ASSERT_TRUE(reopened);
    ASSERT_TRUE(runUntil([&] { return assembled(reopened); }));
    auto back = browserDeviceOf(reopened);
    ASSERT_TRUE(back);
    ASSERT_TRUE(browserPresentation(*back));
    EXPECT_EQ(effectiveBrowserSettings(*back), settings);
    EXPECT_NEAR(screenScaleY(*back), tall, 1e-4);
    // The relief was rebuilt once over the archived one: one upper layer and one ink group per capsule.
    auto address = back->deviceNode()->childNode("BrowserAddress", true);
    int reliefChildren = 0;
    for (const auto& child : address->childNodes()) reliefChildren += child->name().rfind("BrowserRelief_", 0) == 0;
    EXPECT_EQ(reliefChildren, 2);
}

}  // namespace
}  // namespace pivora::testing
