#include "canvas/animation/DeviceAnimationAdapter.h"

#include "model/devices/BuiltInDeviceScenes.h"
#include "platform/scenegraph/Material.h"
#include "platform/scenegraph/Node.h"
#include "platform/scenegraph/Scene.h"
#include "scene/devices/Device.h"
#include "scene/devices/DeviceArtboard.h"
#include "state/DeviceState.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"

#include <gtest/gtest.h>

using namespace pivora;

namespace {

struct ShownDevice {
    BuiltInDeviceScene generated;
    std::shared_ptr<PivoraState> state = PivoraState::make();
    std::shared_ptr<Device> device = Device::make();
    explicit ShownDevice(const std::string& name) : generated(generateBuiltInDeviceScene(name)) {
        auto node = generated.scene->rootNode()->childNodes().front();
        auto transform = Node::make("transform");
        generated.scene->rootNode()->addChildNode(transform);
        transform->addChildNode(node);
        device->publishedMetadata = generated.metadata;
        device->attach(node, deviceModelForNode(node), state);
        state->mutableValues().shownDevices.push_back(device);
    }
};

}  // namespace

TEST(DeviceAnimationAdapter, AnswersFromTheDeviceItWraps) {
    ShownDevice laptop("laptop");
    const auto adapters = DeviceAnimationAdapter::shownDevices(laptop.state);
    ASSERT_EQ(adapters.size(), 1u);
    const auto& adapter = *adapters.front();
    EXPECT_EQ(adapter.id(), laptop.device->id());
    EXPECT_EQ(adapter.deviceNode(), laptop.device->deviceNode());
    ASSERT_TRUE(adapter.hingeNode());
    EXPECT_EQ(adapter.hingeNode()->name(), "Hinge");
    EXPECT_EQ(adapter.hasLidConfig(), laptop.generated.metadata.lidConfig.has_value());
    const auto joints = adapter.resolvedLidJoints();
    const auto deviceJoints = laptop.device->resolvedLidJoints();
    ASSERT_EQ(joints.has_value(), deviceJoints.has_value());
    if (joints) {
        ASSERT_EQ(joints->size(), deviceJoints->size());
        for (size_t i = 0; i < joints->size(); ++i) EXPECT_EQ((*joints)[i].node, (*deviceJoints)[i].node);
    }
    EXPECT_TRUE(adapter.isConnected());
    EXPECT_EQ(adapter.screenDiffuse(), laptop.device->deviceModel()->materials->screen->diffuse());
    EXPECT_EQ(adapter.supportsScreenScroll(), laptop.generated.metadata.supportsScreenScroll);
    EXPECT_FALSE(adapter.showsVideo());
    EXPECT_FALSE(adapter.artboardScreenPlaceholder());
    EXPECT_DOUBLE_EQ(adapter.artboardLayerDepth(2, 5), 0);

    // Desktop settings of the primary screen are read from the document.
    EXPECT_FALSE(adapter.hasPrimaryDesktopScreenSettings());
    laptop.state->mutableValues().deviceStates[laptop.device->id()].desktopScreens[DeviceState::primaryScreenKey] = {};
    EXPECT_TRUE(adapter.hasPrimaryDesktopScreenSettings());

    // A disconnected device has no screen material to animate.
    laptop.device->connected = false;
    EXPECT_FALSE(adapter.isConnected());
    EXPECT_FALSE(adapter.screenDiffuse());
}

TEST(DeviceAnimationAdapter, ArtboardLayersAndAGoneDevice) {
    ShownDevice phone("phone");
    auto adapter = DeviceAnimationAdapter::make(phone.device, phone.state);
    auto artboard = DeviceArtboard::make();
    phone.device->artboard = artboard;
    phone.device->updateArtboardPlaceholder();
    ASSERT_TRUE(adapter->artboardScreenPlaceholder());
    EXPECT_EQ(adapter->artboardScreenPlaceholder(), phone.device->deviceModel()->nodes->artboardPlaceholder);
    // Layer n at level v is the artboard's depth for n × 0.2 and v × its levitation scale.
    EXPECT_DOUBLE_EQ(adapter->artboardLayerDepth(3, 20), artboard->layerDepth(0.6, 2.0));

    const std::string id = phone.device->id();
    phone.state->mutableValues().shownDevices.clear();
    phone.device.reset();
    EXPECT_EQ(adapter->id(), id);
    EXPECT_FALSE(adapter->deviceNode());
    EXPECT_FALSE(adapter->isConnected());
    EXPECT_FALSE(adapter->screenDiffuse());
    adapter->rewindVideo();  // nothing to rewind
}
