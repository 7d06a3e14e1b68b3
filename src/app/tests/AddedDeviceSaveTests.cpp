// Devices the user adds to a document after it was made (Add Device, Duplicate, a dragged copy) come
// back from a saved file as whole as the document's first device: model, metadata, screen, picture
// and place.
#include <filesystem>
#include <functional>

#include <QImage>
#include <gtest/gtest.h>

#include "app/tests/WindowTestSupport.h"
#include "canvas/view/CanvasDeviceDelegate.h"
#include "platform/scenegraph/Node.h"
#include "scene/assembly/CustomScene.h"
#include "scene/devices/Device.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"

namespace pivora::testing {
namespace {

namespace fs = std::filesystem;

std::vector<std::shared_ptr<Device>> devicesOf(const PivoraState& state) {
    std::vector<std::shared_ptr<Device>> devices;
    for (const auto& shown : state.values().shownDevices)
        if (auto device = std::dynamic_pointer_cast<Device>(shown)) devices.push_back(device);
    return devices;
}

// What a reopened device must bring back of itself.
struct DeviceLook {
    std::string id;
    std::optional<std::string> model;
    std::optional<Size> screenSize;
    glm::vec3 position{};
    bool hasPicture = false;
};

DeviceLook lookOf(const Device& device) {
    DeviceLook look{device.id(), device.metadata().model, device.metadata().screenSize};
    if (device.deviceNode()) look.position = device.deviceNode()->worldPosition();
    if (const auto* image = device.screenContents().asImage(); image && image->image)
        look.hasPicture = image->image->pixelColor(image->image->width() / 2, image->image->height() / 2) == QColor(0, 200, 0);
    return look;
}

class AddedDeviceSaveTest : public AppWindowTest {};

struct AddRoad {
    const char* name;
    // The file is written as the application wrote it before added devices kept their models: the
    // document's scene left as the added scene alone.
    bool oldFile;
    // Adds one device to the document through the road the user takes; the added device.
    std::function<std::shared_ptr<Device>(CanvasDeviceDelegate&, const std::shared_ptr<Device>& first)> add;
};

TEST_F(AddedDeviceSaveTest, AnAddedDeviceKeepsItsModelScreenAndPictureThroughSaveAndReopen) {
    const fs::path folder = freshFolder("addeddevicesave");
    const std::string picture = (folder / "green.png").string();
    QImage shot(64, 40, QImage::Format_RGBA8888);
    shot.fill(QColor(0, 200, 0));
    ASSERT_TRUE(shot.save(QString::fromStdString(picture)));

    const AddRoad roads[] = {
        {"add device", false,
         [](CanvasDeviceDelegate& delegate, const std::shared_ptr<Device>&) -> std::shared_ptr<Device> {
             delegate.addDeviceScene("laptop");
             return nullptr;
         }},
        {"duplicate", false,
         [](CanvasDeviceDelegate& delegate, const std::shared_ptr<Device>& first) -> std::shared_ptr<Device> {
             std::shared_ptr<Device> copy;
             bool done = false;
             delegate.duplicateDeviceUnlessBusy(first, DuplicateMode::right, [&](const std::shared_ptr<Device>& made) {
                 copy = made;
                 done = true;
             });
             runUntil([&] { return done; });
             return copy;
         }},
        {"add device, older file", true,
         [](CanvasDeviceDelegate& delegate, const std::shared_ptr<Device>&) -> std::shared_ptr<Device> {
             delegate.addDeviceScene("laptop");
             return nullptr;
         }},
    };
    for (const auto& road : roads) {
        SCOPED_TRACE(road.name);
        auto document = newAssembledDocument();
        ASSERT_TRUE(document);
        auto canvas = canvasOf(document);
        ASSERT_TRUE(canvas);
        auto state = document->shared()->pivoraState();
        const auto first = devicesOf(*state).front();
        auto deviceDelegate = std::dynamic_pointer_cast<CanvasDeviceDelegate>(canvas->deviceDelegate());
        ASSERT_TRUE(deviceDelegate);
        road.add(*deviceDelegate, first);
        drainMainQueue();
        auto devices = devicesOf(*state);
        ASSERT_EQ(devices.size(), 2u);
        auto added = devices.back();
        ASSERT_TRUE(runUntil([&] { return added->isConnected(); }));
        added->setMediaFiles({picture}, 0, true, true, false, "drag and drop");
        drainMainQueue();

        std::vector<DeviceLook> before;
        for (const auto& device : devicesOf(*state)) before.push_back(lookOf(*device));
        ASSERT_TRUE(before.back().hasPicture) << "the picture is on the added device's screen";
        ASSERT_TRUE(before.back().model && before.back().screenSize) << "the added device has its metadata";

        if (road.oldFile) {
            auto custom = std::dynamic_pointer_cast<CustomScene>(state->values().customScene);
            ASSERT_TRUE(custom);
            custom->setCanvas({});
            custom->clearArchiveSnapshot();
        }
        auto reopened = saveCloseAndReopen(*delegate, document, folder, road.name);
        ASSERT_TRUE(reopened);
        ASSERT_TRUE(runUntil([&] { return assembled(reopened); }));
        auto restored = reopened->shared()->pivoraState();
        const auto back = devicesOf(*restored);
        ASSERT_EQ(back.size(), before.size());
        for (size_t i = 0; i < back.size(); ++i) {
            SCOPED_TRACE("device " + std::to_string(i));
            const auto& device = *back[i];
            EXPECT_TRUE(device.isConnected());
            ASSERT_TRUE(device.deviceModel()) << "the model is attached";
            EXPECT_TRUE(device.deviceModel()->nodes->screen);
            EXPECT_TRUE(device.screenMaterial()) << "the screen has its material";
            const auto look = lookOf(device);
            EXPECT_EQ(look.id, before[i].id);
            EXPECT_EQ(look.model, before[i].model);
            EXPECT_EQ(look.screenSize, before[i].screenSize);
            EXPECT_EQ(look.hasPicture, before[i].hasPicture);
            // An older file kept no place for its devices' models.
            if (!road.oldFile) {
                EXPECT_NEAR(glm::distance(look.position, before[i].position), 0.f, 1e-3f);
            }
        }
        reopened->close();
        drainMainQueue();
    }
}

}  // namespace
}  // namespace pivora::testing
