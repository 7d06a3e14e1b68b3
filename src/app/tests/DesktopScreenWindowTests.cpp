// A laptop added to a new document shows the desktop the user turns on for it, on the canvas and
// after the document is saved and opened again by the application.
#include "app/AppDelegate.h"
#include "app/tests/WindowTestSupport.h"
#include "canvas/view/CanvasViewController.h"
#include "document/Document.h"
#include "document/Shared.h"
#include "document/tests/TestSupport.h"
#include "platform/scenegraph/ImageData.h"
#include "platform/scenegraph/Material.h"
#include "scene/desktop/DesktopScreenTextureCapture.h"
#include "scene/desktop/DesktopShaderModifiers.h"
#include "scene/devices/Device.h"
#include "scene/devices/DeviceDelegate.h"
#include "scene/devices/DeviceReplacement.h"
#include "platform/foundation/Error.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"

#include <QImage>

#include <gtest/gtest.h>

#include <filesystem>

namespace pivora {
namespace {

namespace fs = std::filesystem;

class DesktopScreenWindowTest : public testing::AppWindowTest {};

std::shared_ptr<Device> laptopOf(const PivoraState& state) {
    for (const auto& shown : state.values().shownDevices)
        if (auto device = std::dynamic_pointer_cast<Device>(shown); device && deviceNameSupportsDesktopScreen(device->metadata().model))
            return device;
    return nullptr;
}

glm::ivec3 pixelAt(const ImageData& image, double x, double y) {
    const int px = std::clamp(int(x * image.width), 0, image.width - 1), py = std::clamp(int(y * image.height), 0, image.height - 1);
    const size_t i = (size_t(py) * size_t(image.width) + size_t(px)) * 4;
    return {image.bytes[i], image.bytes[i + 1], image.bytes[i + 2]};
}

TEST_F(DesktopScreenWindowTest, ALaptopKeepsItsComposedDesktopThroughSaveAndReopen) {
    const fs::path folder = testing::freshFolder("desktopscreenwindow");
    const std::string picture = (folder / "shot.png").string();
    QImage shot(300, 200, QImage::Format_RGBA8888);
    shot.fill(QColor(255, 0, 0));
    ASSERT_TRUE(shot.save(QString::fromStdString(picture)));

    auto document = newAssembledDocument();
    ASSERT_TRUE(document);
    auto canvas = testing::canvasOf(document);
    ASSERT_TRUE(canvas);
    auto state = document->shared()->pivoraState();
    // The new document's device makes way for a laptop.
    auto first = std::dynamic_pointer_cast<Device>(state->values().shownDevices.front());
    ASSERT_TRUE(first);
    replaceDevice(first, "laptop", *canvas->deviceDelegate());
    ASSERT_TRUE(testing::runUntil([&] { return laptopOf(*state) && laptopOf(*state)->isConnected(); }));
    auto laptop = laptopOf(*state);
    const std::string id = laptop->id();
    laptop->setMediaFiles({picture}, 0, true, true, false, "drag and drop");
    testing::drainMainQueue();
    ASSERT_TRUE(laptop->desktopScreenContentSize);

    DesktopScreenSettings desktop;
    desktop.wallpaperColor = DesktopWallpaperColor{0, 0, 1};
    desktop.showsBrowser = false;
    ASSERT_TRUE(state->setDesktopScreenSettings(id, std::nullopt, desktop, "Change Desktop"));
    testing::drainMainQueue();
    ASSERT_TRUE(laptop->screenMaterial() && materialHasDesktopModifier(*laptop->screenMaterial()))
        << "turning the desktop on composes it on the laptop's screen";

    DesktopScreenTextureCapture capture;
    std::shared_ptr<const ImageData> before;
    try {
        before = capture.captureDesktopImage(*laptop->screenMaterial(), 240);
    } catch (const Error& e) {
        GTEST_SKIP() << "No headless GL context could be made: " << e.what();
    }
    ASSERT_TRUE(before);
    // The screen's own texture space: the corner below the menu bar is wallpaper, the middle the picture.
    EXPECT_EQ(pixelAt(*before, 0.01, 0.1), glm::ivec3(0, 0, 255));
    const auto middle = pixelAt(*before, 0.5, 0.45);
    EXPECT_GT(middle.r, 200);
    EXPECT_LT(middle.b, 60);

    auto reopened = testing::saveCloseAndReopen(*delegate, document, folder, "Desktop Laptop");
    ASSERT_TRUE(reopened);
    ASSERT_TRUE(testing::runUntil([&] { return testing::assembled(reopened); }));
    auto restored = reopened->shared()->pivoraState();
    std::shared_ptr<Device> back;
    ASSERT_TRUE(testing::runUntil([&] {
        back = laptopOf(*restored);
        return back && back->screenMaterial() && materialHasDesktopModifier(*back->screenMaterial());
    })) << "the reopened laptop composes its desktop again";
    EXPECT_EQ(back->id(), id);
    const auto after = capture.captureDesktopImage(*back->screenMaterial(), 240);
    ASSERT_TRUE(after);
    ASSERT_EQ(after->width, before->width);
    ASSERT_EQ(after->height, before->height);
    int differing = 0;
    for (int y = 0; y < after->height; y += 3)
        for (int x = 0; x < after->width; x += 3) {
            const auto a = pixelAt(*before, (x + 0.5) / after->width, (y + 0.5) / after->height);
            const auto b = pixelAt(*after, (x + 0.5) / after->width, (y + 0.5) / after->height);
            differing += glm::any(glm::greaterThan(glm::abs(a - b), glm::ivec3(8)));
        }
    EXPECT_EQ(differing, 0) << "the same composed screen";
}

}  // namespace
}  // namespace pivora
