#include "model/devices/BuiltInDeviceScenes.h"
#include "model/devices/DeviceLid.h"
#include "model/devices/DeviceModel.h"
#include "platform/foundation/Codable.h"
#include "platform/scenegraph/Light.h"
#include "platform/scenegraph/Node.h"
#include "platform/scenegraph/Scene.h"
#include "platform/scenegraph/SceneFile.h"
#include "platform/scenegraph/Shapes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>

using namespace pivora;

namespace {

std::shared_ptr<Material> named(const std::string& name, BlendMode blend = BlendMode::Alpha) {
    auto m = Material::make();
    m->setName(name);
    m->setBlendMode(blend);
    return m;
}

std::shared_ptr<Node> meshNode(const std::string& name, std::vector<std::shared_ptr<Material>> materials) {
    auto geometry = BoxGeometry::make(1, 1, 1);
    geometry->setMaterials(std::move(materials));
    return Node::make(geometry, name);
}

bool has(const DeviceModel::MaterialList& list, const std::shared_ptr<Material>& m) {
    return std::find(list.begin(), list.end(), m) != list.end();
}

std::shared_ptr<Node> deviceNodeOf(const BuiltInDeviceScene& scene) { return scene.scene->rootNode()->childNodes().front(); }

}  // namespace

TEST(DeviceModelBasics, NewModelsAndTypes) {
    DeviceModel base;
    ASSERT_TRUE(base.nodes && base.materials);
    EXPECT_FALSE(base.nodes->main || base.nodes->screen || base.materials->screen);
    EXPECT_TRUE(base.nodes->entireDevice.empty() && base.materials->colorables.empty());
    EXPECT_EQ(base.nodeNames.main, "Device");
    EXPECT_EQ(base.nodeNames.shadow, "fauxShadowPlane");
    EXPECT_NE(DeviceModel().uuid, DeviceModel().uuid);

    CustomDeviceModel custom;
    EXPECT_EQ(custom.name, "Custom");
    EXPECT_EQ(custom.deviceModelType, DeviceModelType::custom);
    EXPECT_EQ(custom.nodeNames.main, "Main");
    EXPECT_EQ(custom.nodeNames.shadow, "Shadow");
    EXPECT_EQ(custom.nodeNames.entireDevice, std::vector<std::string>{"Main"});
    EXPECT_EQ(custom.materialNames.glass, std::vector<std::string>{"Glass_Screen"});
    EXPECT_EQ(custom.materialNames.screen, "Screen");

    EXPECT_EQ(deviceModelTypeFromRawValue("iPhone X"), DeviceModelType::iPhoneX);
    EXPECT_FALSE(deviceModelTypeFromRawValue("iphone x"));
    EXPECT_FALSE(deviceModelTypeFromRawValue("iPhone X "));
    EXPECT_EQ(deviceModelTypeFromRawValue(rawValue(DeviceModelType::universal)), DeviceModelType::universal);

    DeviceModelStore store;
    ASSERT_EQ(store.allDevices.size(), 1u);
    EXPECT_EQ(store.modelType(*Node::make("Custom reference")), DeviceModelType::custom);
    EXPECT_EQ(store.modelType(*Node::make("Custom")), DeviceModelType::custom);

    auto lidless = Node::make("Device");
    EXPECT_FALSE(std::dynamic_pointer_cast<CustomDeviceModelWithLid>(deviceModelForNode(lidless)));
    EXPECT_TRUE(std::dynamic_pointer_cast<CustomDeviceModel>(deviceModelForNode(lidless)));
    auto a = Node::make("a"), b = Node::make("b");
    lidless->addChildNode(a);
    a->addChildNode(b);
    b->addChildNode(Node::make("Hinge"));
    EXPECT_TRUE(std::dynamic_pointer_cast<CustomDeviceModelWithLid>(deviceModelForNode(lidless)));
}

TEST(DeviceModelSetUp, ClassifiesMaterialsByMarkers) {
    auto root = Node::make("Device");
    auto clayNoColor = named("Back_clayablenocolor");
    auto clayBand = named("Strap_clayable_band_colorable");
    auto colorable = named("Frame_colorable");
    auto clayColor = named("Shell_colorable_clayable");
    auto glassOnGlassNode = named("Glass_Screen");
    auto additiveGlass = named("Lens_Glass", BlendMode::Add);
    auto solidGlass = named("Trackpad_Glass");
    solidGlass->setWritesToDepthBuffer(false);
    solidGlass->setColorBufferWriteMask(ColorMaskNone);
    auto screenOnScreen = named("Screen");
    auto screenOnMain = named("Screen");
    auto main = meshNode("Main", {clayNoColor, clayBand, colorable, clayColor, screenOnMain, named("")});
    root->addChildNode(main);
    main->addChildNode(meshNode("Screen", {screenOnScreen}));
    main->addChildNode(meshNode("Glass_Screen_Front", {glassOnGlassNode}));
    main->addChildNode(meshNode("Camera", {additiveGlass, solidGlass}));
    auto plane = PlaneGeometry::make(1, 1);
    main->addChildNode(Node::make(plane, "Bezel_cornerAdjustable"));
    main->addChildNode(meshNode("Box_cornerAdjustable", {}));

    CustomDeviceModel lidless;
    lidless.setUp(root);
    const auto& m = *lidless.materials;
    EXPECT_TRUE(has(m.clayables, clayNoColor) && !has(m.colorablesInClayMode, clayNoColor) && !has(m.colorables, clayNoColor));
    EXPECT_TRUE(has(m.clayables, clayBand) && has(m.bandColorables, clayBand));
    EXPECT_FALSE(has(m.colorablesInClayMode, clayBand) || has(m.colorables, clayBand));
    EXPECT_TRUE(has(m.colorables, colorable) && !has(m.clayables, colorable));
    EXPECT_TRUE(has(m.colorablesInClayMode, clayColor) && has(m.colorables, clayColor));
    EXPECT_EQ(m.screen, screenOnMain);
    EXPECT_TRUE(has(m.glass, glassOnGlassNode) && !glassOnGlassNode->writesToDepthBuffer());
    EXPECT_TRUE(has(m.glass, additiveGlass));
    EXPECT_FALSE(has(m.glass, solidGlass));
    EXPECT_FALSE(solidGlass->writesToDepthBuffer());  // left alone without a hinge
    ASSERT_EQ(lidless.nodes->cornerAdjustables.size(), 1u);
    EXPECT_EQ(lidless.nodes->cornerAdjustables[0], plane);
    // No placeholder node: the glass node stands in, and "Glass_Screen_Front" only begins with the name.
    EXPECT_EQ(lidless.nodes->artboardPlaceholder, lidless.nodes->screen);

    main->addChildNode(Node::make("Hinge"));
    CustomDeviceModelWithLid lidded;
    lidded.setUp(root);
    EXPECT_TRUE(solidGlass->writesToDepthBuffer());
    EXPECT_EQ(solidGlass->colorBufferWriteMask(), unsigned(ColorMaskAll));
}

TEST(DeviceModelSetUp, FallsBackForMissingNodes) {
    auto root = Node::make("Device");
    auto first = Node::make("ScreenA"), second = Node::make("ScreenB");
    root->addChildNode(first);
    first->addChildNode(second);
    auto last = Node::make("Screen2");
    root->addChildNode(last);
    CustomDeviceModel model;
    model.setUp(root);
    EXPECT_FALSE(model.nodes->main);
    EXPECT_EQ(model.nodes->screen, last);  // the walk's last match
    EXPECT_EQ(model.nodes->artboardPlaceholder, last);
    EXPECT_FALSE(model.materials->screen);
}

TEST(BuiltInDeviceScenesTest, SetUpFindsEveryConventionalName) {
    for (const auto& name : builtInDeviceSceneNames()) {
        SCOPED_TRACE(name);
        auto generated = generateBuiltInDeviceScene(name);
        auto deviceNode = deviceNodeOf(generated);
        auto model = deviceModelForNode(deviceNode);
        model->setUp(deviceNode);
        const auto& n = *model->nodes;
        const auto& m = *model->materials;
        ASSERT_TRUE(n.main && n.screen && n.shadow && n.glass && n.screenLight && n.artboardPlaceholder);
        EXPECT_EQ(n.artboardPlaceholder->name(), "artboardPlaceholder");
        EXPECT_EQ(n.entireDevice.size(), 1u);
        ASSERT_TRUE(m.screen);
        EXPECT_EQ(m.screen->name(), "Screen");
        EXPECT_FALSE(m.colorables.empty());
        EXPECT_FALSE(m.clayables.empty());
        EXPECT_FALSE(m.colorablesInClayMode.empty());
        EXPECT_FALSE(m.glass.empty());
        EXPECT_FALSE(n.cornerAdjustables.empty());
        EXPECT_EQ(authoredDeviceRoot(deviceNode), deviceNode);
        EXPECT_EQ(n.hinge != nullptr, name == "laptop" || name == "foldable");
        EXPECT_EQ(!m.bandColorables.empty(), name == "watch");

        // The screen plane has the metadata's proportions and corner radius (for the share of the
        // picture it shows: a foldable's main panel shows half of its inner screen).
        auto screenPlane = std::dynamic_pointer_cast<PlaneGeometry>(n.screen->geometry());
        ASSERT_TRUE(screenPlane);
        const Size pixels = *generated.metadata.screenSize;
        const double share = screenPlane->textureEndU() - screenPlane->textureStartU();
        EXPECT_EQ(share < 1, name == "foldable");
        EXPECT_NEAR(screenPlane->width(), pixels.width * share * generated.metresPerPixel, 1e-9);
        EXPECT_NEAR(screenPlane->height(), pixels.height * generated.metresPerPixel, 1e-9);
        EXPECT_NEAR(screenPlane->cornerRadius(), generated.screenCornerRadiusPixels * generated.metresPerPixel, 1e-9);

        // Every additional display of the metadata is where its node path says.
        for (const auto& screen : generated.metadata.screens.value_or(std::vector<DeviceScreenMetadata>{})) {
            auto node = nodeAtPath(screen.nodePath, deviceNode);
            ASSERT_TRUE(node) << screen.id;
            ASSERT_TRUE(node->geometry());
            EXPECT_TRUE(node->geometry()->material(screen.materialName));
            EXPECT_TRUE(nodeAtPath(*screen.glassNodePath, deviceNode));
        }
        // The metadata the generator writes beside the scene reads back.
        EXPECT_EQ(toJSON(fromJSON<DeviceMetadata>(toJSON(generated.metadata))), toJSON(generated.metadata));
    }
    EXPECT_THROW(generateBuiltInDeviceScene("toaster"), Error);
}

TEST(BuiltInDeviceScenesTest, GltfRoundTripKeepsTheNames) {
    auto generated = generateBuiltInDeviceScene("laptop");
    const auto folder = std::filesystem::temp_directory_path() / ("pivora-devices-" + Uuid::random().uuidString());
    std::filesystem::create_directories(folder);
    const auto path = (folder / "laptop.glb").string();
    writeScene(*generated.scene, path);
    auto loaded = loadScene(path);
    std::filesystem::remove_all(folder);

    auto deviceNode = loaded->rootNode()->childNode("Device", false);
    ASSERT_TRUE(deviceNode);
    auto model = deviceModelForNode(deviceNode);
    ASSERT_TRUE(std::dynamic_pointer_cast<CustomDeviceModelWithLid>(model));
    model->setUp(deviceNode);
    EXPECT_TRUE(model->nodes->main && model->nodes->screen && model->nodes->hinge && model->nodes->shadow &&
                model->nodes->glass && model->nodes->artboardPlaceholder);
    EXPECT_TRUE(model->materials->screen);
    EXPECT_FALSE(model->materials->colorables.empty());
    EXPECT_FALSE(model->materials->clayables.empty());
    auto joints = resolveLidJoints(generated.metadata, deviceNode, model->nodes->hinge);
    ASSERT_TRUE(joints);
    EXPECT_EQ(joints->size(), 1u);
}

// MARK: - Lid

namespace {

struct LidRig {
    std::shared_ptr<Node> device = Node::make("Device");
    std::shared_ptr<Node> hinge = Node::make("Hinge");
    std::shared_ptr<Node> cover = Node::make("Cover");
    std::shared_ptr<Node> arm = Node::make("Arm");
    CustomDeviceModelWithLid model;
    DeviceMetadata metadata;

    LidRig() {
        device->addChildNode(hinge);
        device->addChildNode(cover);
        cover->addChildNode(arm);
        cover->setEulerAngles({0.3f, 0.2f, 0.1f});
        model.setUp(device);
        metadata.lidConfig = RotatableLidSettings{};
    }
    void joints(std::vector<LidJointBinding> bindings) { metadata.lidConfig->joints = std::move(bindings); }
};

}  // namespace

TEST(DeviceLid, NodePathsMustBeUnambiguous) {
    auto root = Node::make("root");
    auto a1 = Node::make("a"), a2 = Node::make("a"), b = Node::make("b");
    root->addChildNode(a1);
    root->addChildNode(a2);
    a1->addChildNode(b);
    EXPECT_FALSE(nodeAtPath({"a", "b"}, root));
    EXPECT_FALSE(nodeAtPath({}, root));
    a2->setName("c");
    EXPECT_EQ(nodeAtPath({"a", "b"}, root), b);
    EXPECT_FALSE(nodeAtPath({"b"}, root));  // children only, not descendants
}

TEST(DeviceLid, JointFollowsTheLidLinearly) {
    LidRig rig;
    rig.joints({{{"Cover"}, LidJointBinding::Axis::y, 0.5, 0.1}});
    applyLidRotation(1.0, rig.metadata, rig.device, &rig.model);
    EXPECT_FLOAT_EQ(rig.hinge->eulerAngles().x, 1.0f);
    EXPECT_FLOAT_EQ(rig.cover->eulerAngles().y, 0.6f);
    EXPECT_FLOAT_EQ(rig.cover->eulerAngles().x, 0.3f);
    EXPECT_FLOAT_EQ(rig.cover->eulerAngles().z, 0.1f);
    applyLidRotation(0.0, rig.metadata, rig.device, &rig.model);
    EXPECT_FLOAT_EQ(rig.cover->eulerAngles().y, 0.1f);

    for (double bad : {std::numeric_limits<double>::infinity(), std::nan("")}) {
        applyLidRotation(bad, rig.metadata, rig.device, &rig.model);
        EXPECT_FLOAT_EQ(rig.hinge->eulerAngles().x, 0.0f);
    }
    EXPECT_EQ(lidSettings(rig.metadata, rig.device, &rig.model), rig.metadata.lidConfig);
}

TEST(DeviceLid, BadBindingsTurnNothing) {
    struct Case {
        const char* what;
        std::vector<LidJointBinding> joints;
    };
    using A = LidJointBinding::Axis;
    const Case cases[] = {
        {"same node twice", {{{"Cover"}, A::x, 1, 0}, {{"Cover"}, A::z, 2, 0}}},
        {"the hinge itself", {{{"Hinge"}, A::y, 1, 0}}},
        {"missing node", {{{"Cover", "Nothing"}, A::x, 1, 0}}},
        {"empty path", {{{}, A::x, 1, 0}}},
        {"non-finite multiplier", {{{"Cover"}, A::x, std::numeric_limits<double>::infinity(), 0}}},
        {"one good, one bad", {{{"Cover", "Arm"}, A::x, 1, 0}, {{"Gone"}, A::x, 1, 0}}},
    };
    for (const auto& c : cases) {
        LidRig rig;
        rig.joints(c.joints);
        applyLidRotation(0.8, rig.metadata, rig.device, &rig.model);
        EXPECT_FLOAT_EQ(rig.hinge->eulerAngles().x, 0.0f) << c.what;
        EXPECT_FLOAT_EQ(rig.arm->eulerAngles().x, 0.0f) << c.what;
        EXPECT_FALSE(lidSettings(rig.metadata, rig.device, &rig.model)) << c.what;
    }

    LidRig twoRoots;
    twoRoots.joints({{{"Cover"}, A::x, 1, 0}});
    twoRoots.arm->addChildNode(Node::make("Device"));
    EXPECT_FALSE(authoredDeviceRoot(twoRoots.device));
    applyLidRotation(0.8, twoRoots.metadata, twoRoots.device, &twoRoots.model);
    EXPECT_FLOAT_EQ(twoRoots.hinge->eulerAngles().x, 0.0f);

    LidRig noJoints;
    applyLidRotation(0.8, noJoints.metadata, noJoints.device, &noJoints.model);
    EXPECT_FLOAT_EQ(noJoints.hinge->eulerAngles().x, 0.8f);
    EXPECT_FLOAT_EQ(noJoints.cover->eulerAngles().x, 0.3f);

    CustomDeviceModel hingeless;
    hingeless.setUp(Node::make("Device"));
    EXPECT_FALSE(lidSettings(noJoints.metadata, noJoints.device, &hingeless));
}
