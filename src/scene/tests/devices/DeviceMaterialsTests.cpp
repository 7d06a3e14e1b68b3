#include "scene/devices/Device.h"

#include "model/devices/BuiltInDeviceScenes.h"
#include "platform/scenegraph/Light.h"
#include "platform/scenegraph/Material.h"
#include "platform/scenegraph/Node.h"
#include "platform/scenegraph/Scene.h"
#include "platform/scenegraph/Shapes.h"

#include <gtest/gtest.h>

using namespace pivora;

namespace {

std::shared_ptr<Material> namedMaterial(const std::string& name) {
    auto m = Material::make();
    m->setName(name);
    return m;
}

// A small authored tree: a body with `clayCount` clay materials, a glass plane and a screen light.
struct ClayRig {
    std::shared_ptr<Node> root = Node::make("Device");
    std::shared_ptr<Device> device = Device::make();
    std::vector<std::shared_ptr<Material>> clay;
    std::shared_ptr<Material> glass = namedMaterial("Glass");
    std::shared_ptr<Node> lightNode = Node::make("Screen_Light");

    explicit ClayRig(int clayCount) {
        auto body = BoxGeometry::make();
        std::vector<std::shared_ptr<Material>> materials;
        for (int i = 0; i < clayCount; ++i) {
            clay.push_back(namedMaterial("Part" + std::to_string(i) + "_clayable"));
            clay.back()->diffuse()->setContents(Color::srgb(0.1 * i, 0.5, 0.5));
            clay.back()->diffuse()->setIntensity(0.25);
            clay.back()->setLightingModel(LightingModel::PhysicallyBased);
        }
        materials = clay;
        if (materials.empty()) materials.push_back(namedMaterial("Plain"));
        body->setMaterials(materials);
        root->addChildNode(Node::make(body, "Main"));
        auto glassPlane = PlaneGeometry::make();
        glassPlane->setFirstMaterial(glass);
        root->addChildNode(Node::make(glassPlane, "Glass_Screen"));
        lightNode->setLight(Light::make());
        root->addChildNode(lightNode);
        device->attach(root, deviceModelForNode(root));
    }
};

}  // namespace

TEST(DeviceMaterials, EmptyUntilConnectedAndAbsentWithoutGroups) {
    auto generated = generateBuiltInDeviceScene("phone");
    auto node = generated.scene->rootNode()->childNodes().front();
    auto device = Device::make();
    device->attach(node, deviceModelForNode(node));
    ASSERT_FALSE(device->deviceModel()->materials->colorables.empty());
    ASSERT_TRUE(device->deviceModel()->materials->screen);

    // The model holds materials, but a device that is not connected hands out none of them.
    device->connected = false;
    auto groups = device->materials();
    ASSERT_TRUE(groups);
    EXPECT_TRUE(groups->colorables.empty() && groups->bandColorables.empty() && groups->clayables.empty() &&
                groups->colorablesInClayMode.empty() && groups->entireDevice.empty() && groups->glass.empty());
    EXPECT_FALSE(groups->screen);
    EXPECT_EQ(device->primaryScreenMaterialIdentity(), nullptr);
    const auto screenBefore = device->deviceModel()->materials->screen->diffuse()->contents();
    device->setArtboardBackgroundColor(Color::srgb(1, 0, 1));
    EXPECT_EQ(device->deviceModel()->materials->screen->diffuse()->contents(), screenBefore);

    device->connected = true;
    EXPECT_EQ(device->materials()->screen, device->deviceModel()->materials->screen);
    device->setArtboardBackgroundColor(Color::srgb(1, 0, 1));
    EXPECT_EQ(std::get<Color>(device->deviceModel()->materials->screen->diffuse()->contents()), Color::srgb(1, 0, 1));

    // A connected model without groups reports none, and colour changes touch nothing.
    auto colorable = device->deviceModel()->materials->colorables.front();
    const auto authored = colorable->diffuse()->contents();
    device->deviceModel()->materials.reset();
    EXPECT_FALSE(device->materials());
    device->setCaseColor(Color::srgb(1, 0, 0));
    device->applyCaseColor();
    EXPECT_EQ(colorable->diffuse()->contents(), authored);
}

TEST(DeviceMaterials, ClayRestoresOnlyWhatWasBackedUp) {
    ClayRig rig(3);
    rig.device->enterClayMode();
    ASSERT_EQ(rig.device->deviceModel()->materialBackups.size(), 3u);
    for (const auto& m : rig.clay) {
        EXPECT_EQ(m->lightingModel(), LightingModel::Blinn);
        EXPECT_DOUBLE_EQ(m->diffuse()->intensity(), 1);
    }
    EXPECT_EQ(rig.glass->colorBufferWriteMask(), unsigned(ColorMaskNone));
    EXPECT_TRUE(rig.lightNode->isHidden());

    // Two backups for three materials, the first without an intensity.
    auto& backups = rig.device->deviceModel()->materialBackups;
    backups.pop_back();
    backups[0].diffuseIntensity.reset();
    rig.device->leaveClayMode();
    EXPECT_EQ(rig.clay[0]->lightingModel(), LightingModel::PhysicallyBased);
    EXPECT_DOUBLE_EQ(rig.clay[0]->diffuse()->intensity(), 1);
    EXPECT_EQ(rig.clay[1]->lightingModel(), LightingModel::PhysicallyBased);
    EXPECT_DOUBLE_EQ(rig.clay[1]->diffuse()->intensity(), 0.25);
    EXPECT_EQ(std::get<Color>(rig.clay[1]->diffuse()->contents()), Color::srgb(0.1, 0.5, 0.5));
    EXPECT_EQ(rig.clay[2]->lightingModel(), LightingModel::Blinn);
    EXPECT_EQ(rig.glass->colorBufferWriteMask(), unsigned(ColorMaskAll));
    EXPECT_FALSE(rig.lightNode->isHidden());
}

TEST(DeviceMaterials, ClayWithoutClayMaterialsStaysDarkAfterLeaving) {
    ClayRig rig(0);
    rig.device->enterClayMode();
    EXPECT_TRUE(rig.lightNode->isHidden());
    EXPECT_EQ(rig.glass->colorBufferWriteMask(), unsigned(ColorMaskNone));
    rig.device->leaveClayMode();  // no backups: nothing changes
    EXPECT_TRUE(rig.lightNode->isHidden());
    EXPECT_EQ(rig.glass->colorBufferWriteMask(), unsigned(ColorMaskNone));
    EXPECT_FALSE(rig.device->showGlass());
}

TEST(DeviceMaterials, UnconnectedClayEntrySwapsNothingAndLeavingIsSkipped) {
    ClayRig rig(2);
    rig.device->connected = false;
    rig.device->enterClayMode();
    EXPECT_EQ(rig.clay[0]->lightingModel(), LightingModel::PhysicallyBased);
    EXPECT_EQ(rig.glass->colorBufferWriteMask(), unsigned(ColorMaskAll));
    rig.device->connected = true;
    rig.device->enterClayMode();
    rig.device->connected = false;
    rig.device->leaveClayMode();
    EXPECT_EQ(rig.clay[0]->lightingModel(), LightingModel::Blinn);
}
