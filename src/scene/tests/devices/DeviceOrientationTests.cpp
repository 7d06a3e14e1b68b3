#include "scene/tests/devices/PlacementFixture.h"

#include "model/screens/ContentsTransformer.h"

#include <cmath>
#include <numbers>

using namespace pivora;
using namespace pivora::test;

namespace {

double zDegrees(const Device& device) { return device.deviceNode()->eulerAngles().z * 180.0 / std::numbers::pi; }

class DeviceOrientationTest : public PlacementTest {
protected:
    std::shared_ptr<Device> addPhone(std::optional<Size> screenSize = Size{1170, 2532}) {
        placed.push_back(std::make_unique<PlacedDevice>("phone", state));
        auto device = placed.back()->device;
        device->publishedMetadata.modify([&](DeviceMetadata& m) {
            m.screenSize = screenSize;
            m.orientationConfig.reset();
        });
        return device;
    }
    std::vector<std::unique_ptr<PlacedDevice>> placed;
};

}  // namespace

TEST_F(DeviceOrientationTest, AnglesFollowOrientationAndPreferredRotation) {
    struct Case {
        std::optional<double> preferred;
        Orientation orientation;
        double degrees;
    };
    const Case cases[] = {
        {std::nullopt, Orientation::landscape, -90}, {std::nullopt, Orientation::portrait, 0},
        {90.0, Orientation::landscape, -90},        {90.0, Orientation::portrait, -90},
        {12.7, Orientation::landscape, -12},        {12.7, Orientation::portrait, -12.7},
    };
    auto device = addPhone();
    for (const auto& c : cases) {
        device->deviceNode()->setEulerAngles({0.25f, -0.5f, 1.0f});
        device->preferredScreenRotation = c.preferred;
        device->setOrientation(c.orientation);
        EXPECT_NEAR(zDegrees(*device), c.degrees, 1e-4) << c.preferred.value_or(-1);
        EXPECT_FLOAT_EQ(device->deviceNode()->eulerAngles().x, 0.25f);
        EXPECT_FLOAT_EQ(device->deviceNode()->eulerAngles().y, -0.5f);
    }
}

TEST_F(DeviceOrientationTest, UnsupportedOrientationIsRefusedAndPropsAndPosesStay) {
    auto device = addPhone();
    device->publishedMetadata.modify([](DeviceMetadata& m) { m.orientationConfig = OrientationConfig{{Orientation::portrait}}; });
    LogCapture log;
    device->setOrientation(Orientation::landscape);
    EXPECT_TRUE(log.contains("land: Scene does not support landscape, will not rotate."));
    EXPECT_EQ(zDegrees(*device), 0);

    auto prop = addPhone();
    prop->publishedMetadata.modify([](DeviceMetadata& m) { m.propKind = ScenePropKind::box; });
    prop->setOrientation(Orientation::landscape);
    EXPECT_EQ(zDegrees(*prop), 0);

    auto posed = addPhone();
    DeviceState posedState = state->currentDeviceState(posed->id());
    posedState.usesExplicitPoses = true;
    state->storeDeviceState(posedState);
    EXPECT_TRUE(posed->usesExplicitPoses());
    posed->setOrientation(Orientation::landscape);
    EXPECT_EQ(zDegrees(*posed), 0);
}

TEST_F(DeviceOrientationTest, AutorotationDecisionTable) {
    struct Case {
        const char* name;
        Size content;
        std::optional<Size> screen;
        int phones;
        bool landscapeDocument;
        std::optional<double> preferred;
        // expected
        double zDegrees;
        Orientation document;
        size_t undoSteps;
        std::optional<double> rotation;
        std::optional<double> scale;
        int64_t quarterTurns;
    };
    const double fit = std::min({1.0, 1170.0 / 2160, 2532.0 / 3840});
    const Case cases[] = {
        {"wide content, one phone", {1920, 1080}, Size{1170, 2532}, 1, false, {}, -90, Orientation::landscape, 1, 90, {}, 3},
        {"wide content, two phones", {1920, 1080}, Size{1170, 2532}, 2, false, {}, 0, Orientation::portrait, 0, 90, 1.0, 3},
        {"4K content, two phones", {3840, 2160}, Size{1170, 2532}, 2, false, {}, 0, Orientation::portrait, 0, 90, fit, 3},
        {"tall content", {1080, 1920}, Size{1170, 2532}, 1, true, {}, 0, Orientation::portrait, 0, 0, {}, 0},
        {"square content", {1000, 1000}, Size{1170, 2532}, 1, false, {}, 0, Orientation::portrait, 0, 0, {}, 0},
        {"wide monitor", {1920, 1080}, Size{2560, 1440}, 1, false, {}, 0, Orientation::portrait, 0, 0, {}, 0},
        {"no screen size, landscape document", {1920, 1080}, std::nullopt, 1, true, {}, 0, Orientation::portrait, 0, 0, {}, 0},
        {"preferred rotation", {1920, 1080}, Size{1170, 2532}, 1, false, 90.0, -90, Orientation::landscape, 1, {}, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        placed.clear();
        std::vector<std::shared_ptr<Device>> devices;
        for (int i = 0; i < c.phones; ++i) devices.push_back(addPhone(c.screen));
        // A prop counts neither for the one-device rule nor for the autorotation check.
        auto prop = addPhone();
        prop->publishedMetadata.modify([](DeviceMetadata& m) {
            m.propKind = ScenePropKind::floor;
            m.orientationConfig = OrientationConfig{{Orientation::portrait}};
        });
        devices.push_back(prop);
        show(devices);
        state->mutableValues().orientation = c.landscapeDocument ? Orientation::landscape : Orientation::portrait;
        auto device = devices.front();
        device->preferredScreenRotation = c.preferred;

        step([&] { device->maybeRotateDeviceAndScreenMaterial(c.content, c.preferred); });
        runMainQueue();

        EXPECT_NEAR(zDegrees(*device), c.zDegrees, 1e-4);
        EXPECT_EQ(state->values().orientation, c.document);
        EXPECT_EQ(hub->undo->undoCount(), c.undoSteps);
        EXPECT_TRUE(hub->undo->isUndoRegistrationEnabled());
        const auto& t = *device->screenTransformer;
        EXPECT_EQ(t.rotationDegrees, c.rotation);
        EXPECT_EQ(device->legacyVideoQuarterTurns, c.quarterTurns);
        if (c.scale) {
            ASSERT_TRUE(t.scaleX && t.scaleY && t.offsetX && t.offsetY);
            EXPECT_NEAR(*t.scaleX, *c.scale, 1e-12);
            EXPECT_NEAR(*t.offsetX, (1 - *c.scale) * 0.5, 1e-12);
            EXPECT_NEAR(*t.offsetY, (1 - *c.scale) * 0.5, 1e-12);
        } else {
            EXPECT_FALSE(t.scaleX);
            EXPECT_FALSE(t.scaleY);
        }
        if (c.rotation == 90.0) {
            EXPECT_EQ(t.baseTranslateY, -1.0);
        }
    }
    EXPECT_NEAR(fit, 0.5417, 1e-4);
}

TEST_F(DeviceOrientationTest, SingleOrientationModelBlocksAutorotationForEveryDevice) {
    auto device = addPhone();
    auto monitor = addPhone();
    monitor->publishedMetadata.modify([](DeviceMetadata& m) { m.orientationConfig = OrientationConfig{{Orientation::landscape}}; });
    show({device, monitor});
    LogCapture log;
    step([&] { device->maybeRotateDeviceAndScreenMaterial({1920, 1080}, std::nullopt); });
    EXPECT_TRUE(log.contains("mayro: maybeRotateDeviceAndScreenMaterial: no autorotation allowed for scene"));
    EXPECT_FALSE(device->screenTransformer->rotationDegrees);
    EXPECT_EQ(zDegrees(*device), 0);
}

TEST_F(DeviceOrientationTest, ArtboardContentIsNeverTurned) {
    auto device = addPhone();
    show({device});
    device->currentContentType = DeviceContentType::artboard;
    step([&] { device->maybeRotateDeviceAndScreenMaterial({1920, 1080}, std::nullopt); });
    EXPECT_EQ(zDegrees(*device), 0);
    EXPECT_EQ(state->values().orientation, Orientation::portrait);
}
