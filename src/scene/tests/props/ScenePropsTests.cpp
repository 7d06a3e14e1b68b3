// Floor and box props: their nodes, surfaces, sizes and the undoable add, surface and resize steps
// on an assembled document.
#include "scene/props/SceneProps.h"
#include "scene/contact/DetachedAnimationScene.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "../assembly/AssemblyTestSupport.h"
#include "platform/foundation/UndoManager.h"
#include "platform/scenegraph/ImageData.h"
#include "platform/scenegraph/Material.h"
#include "platform/scenegraph/Node.h"
#include "platform/scenegraph/Scene.h"
#include "platform/scenegraph/Shapes.h"
#include "scene/assembly/DeviceScene.h"
#include "scene/assembly/DocumentSceneHost.h"
#include "scene/devices/Device.h"
#include "scene/devices/DeviceError.h"
#include "util/ColorValues.h"
#include "model/devices/DeviceModel.h"
#include "state/PivoraStateValues.h"

namespace pivora::test {
namespace {

TEST(SceneProps, NewPropNodesAndFloorConversion) {
    auto floor = makePropNode(ScenePropKind::floor);
    EXPECT_EQ(floor->name(), "Geom");
    auto floorMain = floor->childNode("Main", false);
    ASSERT_TRUE(std::dynamic_pointer_cast<FloorGeometry>(floorMain->geometry()));
    EXPECT_FALSE(floorMain->castsShadow());
    auto box = makePropNode(ScenePropKind::box);
    auto boxMain = box->childNode("Main", false);
    auto boxGeometry = std::dynamic_pointer_cast<BoxGeometry>(boxMain->geometry());
    ASSERT_TRUE(boxGeometry);
    EXPECT_EQ(boxGeometry->height(), 4);
    EXPECT_EQ(boxMain->position().y, 2);
    EXPECT_EQ(boxGeometry->materials().front()->name(), "Prop Surface");

    // A floor prop set up on a box of height 2 centred at its origin: the floor lies on the top face.
    auto authored = Node::make("root");
    auto slab = Node::make(BoxGeometry::make(4, 2, 4, 0), "slab");
    authored->addChildNode(slab);
    convertAuthoredBoxesToFloor(authored, ScenePropKind::box);
    EXPECT_TRUE(std::dynamic_pointer_cast<BoxGeometry>(slab->geometry()));
    convertAuthoredBoxesToFloor(authored, ScenePropKind::floor);
    auto converted = std::dynamic_pointer_cast<FloorGeometry>(slab->geometry());
    ASSERT_TRUE(converted);
    EXPECT_NEAR(slab->worldPosition().y, 1, 1e-6);
    EXPECT_DOUBLE_EQ(converted->reflectivity(), 1 - 0.8);
    EXPECT_FALSE(slab->castsShadow());
}

TEST(SceneProps, SurfacesSizesAndLookups) {
    struct Case {
        double reflectivity;
        double roughness;
    };
    for (const auto& c : std::vector<Case>{{1, 0.04}, {0, 1}, {0.5, 0.5}}) {
        auto node = Node::make(BoxGeometry::make(), "n");
        node->geometry()->setMaterials({Material::make()});
        applyPropSurface(*node, "#FF0000", c.reflectivity);
        const auto roughness = node->geometry()->materials().front()->roughness()->contents();
        EXPECT_DOUBLE_EQ(std::get<double>(roughness), c.roughness);
    }

    BoxGeometry box(8, 4, 8, 0);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (auto sizes : std::vector<std::array<double, 3>>{{0, 1, 1}, {1, -1, 1}, {1, 1, INFINITY}, {nan, 1, 1}}) {
        setBoxDimensions(box, sizes[0], sizes[1], sizes[2]);
        EXPECT_EQ(box.width(), 8);
    }
    setBoxDimensions(box, 2, 3, 5);
    EXPECT_EQ(box.length(), 5);

    auto root = Node::make("root");
    auto hidden = Node::make("hidden");
    hidden->setHidden(true);
    hidden->addChildNode(Node::make(BoxGeometry::make(), "a"));
    auto labels = Node::make("Device Labels Attachment X");
    labels->addChildNode(Node::make(BoxGeometry::make(), "b"));
    auto clear = Node::make("clear");
    clear->setOpacity(0);
    clear->addChildNode(Node::make(BoxGeometry::make(), "c"));
    auto visible = Node::make(BoxGeometry::make(), "d");
    for (const auto& n : {hidden, labels, clear, visible}) root->addChildNode(n);
    EXPECT_EQ(firstVisibleBoxNode(root), visible);
}

class PropTest : public AssemblyTest {
protected:
    template <class F>
    void step(F&& edit) {
        hub->undo->beginUndoGrouping();
        edit();
        hub->undo->endUndoGrouping();
    }
};

TEST_F(PropTest, PropsStandOnTheLowestDeviceAndBoxesOnTheFirstFloor) {
    // An empty scene: a floor goes to y = -8.
    {
        auto scene = Scene::make();
        scene->rootNode()->addChildNode(Node::make("Devices"));
        std::shared_ptr<Device> floor;
        step([&] { floor = addSceneProp(*state, *scene, ScenePropKind::floor); });
        EXPECT_FLOAT_EQ(floor->deviceNode()->parent()->position().y, -8);
        EXPECT_EQ(hub->undo->undoActionName(), "Add Floor");
        hub->undo->undo();
        EXPECT_TRUE(state->values().shownDevices.empty());
    }
    state = PivoraState::make();
    state->setDelegate(hub);
    state->setDeviceScene(makeDeviceScene("phone"));
    auto host = DocumentSceneHost::make(state);
    host->assemble();
    const auto phone = shownDevicesOf(*state).at(0);
    auto devicesNode = host->masterScene()->rootNode()->childNode("Devices", true);
    const auto phoneBox = phone->deviceNode()->worldBoundingBox();
    std::shared_ptr<Device> floor, box;
    step([&] { floor = addSceneProp(*state, *host->masterScene(), ScenePropKind::floor); });
    // The floor stands at the phone's lowest body point (the phone's bounds here, less its shadow).
    const float floorY = floor->deviceNode()->parent()->position().y;
    EXPECT_GE(floorY, phoneBox.min.y - 1e-3);
    EXPECT_LT(floorY, phoneBox.max.y);
    EXPECT_EQ(state->values().selectedDevice, floor);
    // Lift the floor: a box added now stands on it, 9 along x.
    floor->deviceNode()->parent()->setPosition({0, floorY + 3, 0});
    step([&] { box = addSceneProp(*state, *host->masterScene(), ScenePropKind::box); });
    EXPECT_FLOAT_EQ(box->deviceNode()->parent()->position().y, floorY + 3);
    EXPECT_FLOAT_EQ(box->deviceNode()->parent()->position().x, 9);
    EXPECT_EQ(box->deviceNode()->parent()->parent(), devicesNode);
    // The scene's shared hierarchy record already holds the new box for copies of the scene.
    const auto recorded = SceneHierarchySnapshot::captured(host->masterScene()->rootNode().get());
    ASSERT_TRUE(recorded);
    const auto nodes = recorded->ordered();
    EXPECT_NE(std::find(nodes.begin(), nodes.end(), box->deviceNode()), nodes.end());
    EXPECT_EQ(devicesExcludingProps(shownDevicesOf(*state)), std::vector<std::shared_ptr<Device>>{phone});

    // A first floor without its floor node gives no floor height, even with a later floor present.
    auto floorNode = firstFloorNode(floor->deviceNode());
    floorNode->removeFromParentNode();
    std::shared_ptr<Device> second;
    step([&] { second = addSceneProp(*state, *host->masterScene(), ScenePropKind::floor); });
    std::shared_ptr<Device> lowBox;
    step([&] { lowBox = addSceneProp(*state, *host->masterScene(), ScenePropKind::box); });
    EXPECT_FLOAT_EQ(lowBox->deviceNode()->parent()->position().y, floorY);

    auto bare = Scene::make();
    EXPECT_THROW(addSceneProp(*state, *bare, ScenePropKind::box), DeviceError);
}

TEST_F(PropTest, PropsAreAddedRestyledAndResizedWithUndo) {
    state->setDeviceScene(makeDeviceScene("phone"));
    auto host = DocumentSceneHost::make(state);
    host->assemble();
    std::shared_ptr<Device> box;
    step([&] { box = addSceneProp(*state, *host->masterScene(), ScenePropKind::box); });
    ASSERT_TRUE(box);
    EXPECT_EQ(box->metadata().model, "Box");
    EXPECT_EQ(box->deviceNode()->name(), "Geom");
    EXPECT_EQ(box->deviceNode()->parent()->name(), "Custom reference");
    ASSERT_EQ(state->values().shownDevices.size(), 2u);
    EXPECT_EQ(hub->undo->undoActionName(), "Add Box");
    EXPECT_EQ(propSurface(*state, *box), (ScenePropSurface{"#D8D8D8", 0.2}));

    step([&] { changePropSurface(*state, "#112233", box, 0.9); });
    EXPECT_EQ(propSurface(*state, *box), (ScenePropSurface{"#112233", 0.9}));
    const auto material = firstVisibleBoxNode(box->deviceNode())->geometry()->materials().front();
    EXPECT_NEAR(std::get<double>(material->roughness()->contents()), 0.1, 1e-9);
    // Out of range, or what the prop already shows: no undo step.
    for (double r : {1.5, -0.1, std::numeric_limits<double>::quiet_NaN(), 0.9})
        step([&] { changePropSurface(*state, "#112233", box, r); });
    EXPECT_EQ(propSurface(*state, *box), (ScenePropSurface{"#112233", 0.9}));
    EXPECT_EQ(hub->undo->undoActionName(), "Change Prop Surface");

    step([&] { resizeBox(*state, box, {8, 4, 8}, {2, 3, 4}); });
    // Invalid or unchanged sizes do nothing.
    step([&] { resizeBox(*state, box, {2, 3, 4}, {0, 3, 4}); });
    step([&] { resizeBox(*state, box, {2, 3, 4}, {2, INFINITY, 4}); });
    step([&] { resizeBox(*state, box, {2, 3, 4}, {2, 3, 4}); });
    auto geometry = std::dynamic_pointer_cast<BoxGeometry>(firstVisibleBoxNode(box->deviceNode())->geometry());
    EXPECT_EQ(geometry->width(), 2);
    EXPECT_EQ(hub->undo->undoActionName(), "Resize Box");

    hub->undo->undo();
    EXPECT_EQ(geometry->width(), 8);
    hub->undo->redo();
    EXPECT_EQ(geometry->width(), 2);
    hub->undo->undo();
    hub->undo->undo();
    EXPECT_EQ(propSurface(*state, *box).colorHex, "#D8D8D8");
    hub->undo->undo();
    EXPECT_EQ(state->values().shownDevices.size(), 1u);
    EXPECT_FALSE(box->deviceNode()->parent()->parent());
    hub->undo->redo();
    EXPECT_EQ(state->values().shownDevices.size(), 2u);
    EXPECT_TRUE(box->deviceNode()->parent()->parent());
    EXPECT_EQ(propSurface(*state, *box), (ScenePropSurface{"#D8D8D8", 0.2}));
}

TEST_F(PropTest, FloorSurfaceIsDerivedUntilChosenAndUndoStoresIt) {
    auto floorDevice = Device::make();
    floorDevice->publishedMetadata.modify([](DeviceMetadata& m) { m.propKind = ScenePropKind::floor; });
    auto geom = makePropNode(ScenePropKind::floor);
    auto holder = Node::make("Custom reference");
    holder->addChildNode(geom);
    floorDevice->setUp(geom, std::make_shared<CustomDeviceModel>(), nullptr, state, false);
    state->setShownDevices({floorDevice});
    auto floorGeometry = std::dynamic_pointer_cast<FloorGeometry>(firstFloorNode(geom)->geometry());
    floorGeometry->setReflectivity(0.35);
    floorGeometry->materials().front()->diffuse()->setContents(colorFromHexString("#336699"));
    EXPECT_EQ(propSurface(*state, *floorDevice), (ScenePropSurface{"#336699", 0.35}));
    floorGeometry->materials().front()->diffuse()->setContents([] {
        auto image = std::make_shared<ImageData>();
        image->width = image->height = 1;
        image->bytes = {1, 2, 3, 255};
        return std::shared_ptr<const ImageData>(image);
    }());
    EXPECT_EQ(propSurface(*state, *floorDevice).colorHex, "#D8D8D8");
    // A floor never resizes.
    step([&] { resizeBox(*state, floorDevice, {1, 1, 1}, {2, 2, 2}); });
    EXPECT_FALSE(hub->undo->canUndo());

    floorGeometry->materials().front()->diffuse()->setContents(colorFromHexString("#336699"));
    step([&] { changePropSurface(*state, "#FFFFFF", floorDevice, 0.5); });
    EXPECT_DOUBLE_EQ(floorGeometry->reflectivity(), 0.5);
    hub->undo->undo();
    // The shown surface comes back, now stored.
    ASSERT_TRUE(state->values().deviceStates.at(floorDevice->id()).propSurface);
    EXPECT_EQ(*state->values().deviceStates.at(floorDevice->id()).propSurface, (ScenePropSurface{"#336699", 0.35}));
    EXPECT_NEAR(floorGeometry->reflectivity(), 0.35, 1e-9);
}

}  // namespace
}  // namespace pivora::test
