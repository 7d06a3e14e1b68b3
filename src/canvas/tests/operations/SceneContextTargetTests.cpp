#include "canvas/operations/SceneContextTarget.h"
#include "model/devices/DeviceModel.h"
#include "platform/scenegraph/Geometry.h"
#include "platform/scenegraph/ImageData.h"
#include "platform/scenegraph/Material.h"
#include "platform/scenegraph/Shapes.h"
#include "scene/tests/devices/PlacementFixture.h"

namespace pivora::test {
namespace {

std::shared_ptr<Node> visiblePlane(const std::string& name, MaterialPropertyContents diffuse) {
    auto geometry = PlaneGeometry::make(1, 1);
    auto material = Material::make();
    material->diffuse()->setContents(std::move(diffuse));
    geometry->setFirstMaterial(material);
    return Node::make(geometry, name);
}

HitTestResult hitOn(const std::shared_ptr<Node>& node, glm::vec2 uv = {0.5f, 0.5f}) {
    HitTestResult hit;
    hit.node = node;
    hit.textureCoordinates = uv;
    return hit;
}

class SceneContextTargetTest : public PlacementTest {
protected:
    void SetUp() override {
        PlacementTest::SetUp();
        devicesGroup = Node::make("Devices");
        root->addChildNode(devicesGroup);
        phone = std::make_unique<PlacedDevice>("phone", state, devicesGroup);
        devices = {phone->device};
    }
    std::shared_ptr<Node> root = Node::make("root");
    std::shared_ptr<Node> devicesGroup;
    std::unique_ptr<PlacedDevice> phone;
    std::vector<std::shared_ptr<Device>> devices;
};

TEST_F(SceneContextTargetTest, RealObjectsWinOverShadowsAndInvisibleShadowsAreLookedThrough) {
    const auto body = phone->device->deviceModel()->nodes->screen;
    ASSERT_TRUE(body);
    auto floorShadow = visiblePlane("floor_shadow", Color::white(0, 0.5));
    root->addChildNode(floorShadow);

    // The device's body in front of the floor shadow.
    auto target = resolveSceneContextTarget({hitOn(body), hitOn(floorShadow)}, devices, nullptr);
    ASSERT_TRUE(std::holds_alternative<SceneContextTarget::DeviceTarget>(target.value));
    EXPECT_EQ(std::get<SceneContextTarget::DeviceTarget>(target.value).device, phone->device);

    // A visible shadow belonging to no device.
    target = resolveSceneContextTarget({hitOn(floorShadow)}, devices, nullptr);
    ASSERT_TRUE(std::holds_alternative<SceneContextTarget::Shadow>(target.value));
    EXPECT_FALSE(std::get<SceneContextTarget::Shadow>(target.value).device);

    // A baked shadow texture that is clear where the pointer is: nothing there.
    std::vector<uint8_t> pixels = {0, 0, 0, 0, 0, 0, 0, 255};  // 2 × 1: clear left, opaque right
    auto baked = visiblePlane("Shadows", ImageData::rgba8(2, 1, pixels));
    root->addChildNode(baked);
    target = resolveSceneContextTarget({hitOn(baked, {0.2f, 0.5f})}, devices, nullptr);
    EXPECT_TRUE(std::holds_alternative<SceneContextTarget::Background>(target.value));
    target = resolveSceneContextTarget({hitOn(baked, {0.9f, 0.5f})}, devices, nullptr);
    EXPECT_TRUE(std::holds_alternative<SceneContextTarget::Shadow>(target.value));

    // The device's own shadow plane names the device.
    auto deviceShadow = visiblePlane("contact_shadow", Color::white(0, 0.8));
    phone->transform->addChildNode(deviceShadow);
    target = resolveSceneContextTarget({hitOn(deviceShadow)}, devices, nullptr);
    ASSERT_TRUE(std::holds_alternative<SceneContextTarget::Shadow>(target.value));
    EXPECT_EQ(std::get<SceneContextTarget::Shadow>(target.value).device, phone->device);

    EXPECT_TRUE(std::holds_alternative<SceneContextTarget::Background>(resolveSceneContextTarget({}, devices, nullptr).value));
}

TEST_F(SceneContextTargetTest, LabelsAndOverlaysAreTheirOwnTargets) {
    auto labels = Node::make("Labels");
    auto top = Node::make("top");
    auto text = visiblePlane("text", Color::white(1));
    top->addChildNode(text);
    labels->addChildNode(top);
    phone->deviceNode->addChildNode(labels);
    auto target = resolveSceneContextTarget({hitOn(text)}, devices, nullptr);
    ASSERT_TRUE(std::holds_alternative<SceneContextTarget::Label3D>(target.value));
    EXPECT_EQ(std::get<SceneContextTarget::Label3D>(target.value).position, "top");

    const Uuid id = Uuid::random();
    auto overlay = Node::make("Overlay3D:" + id.uuidString());
    auto card = visiblePlane("card", Color::white(1));
    overlay->addChildNode(card);
    root->addChildNode(overlay);
    target = resolveSceneContextTarget({hitOn(card), hitOn(phone->device->deviceModel()->nodes->screen)}, devices, nullptr);
    ASSERT_TRUE(std::holds_alternative<SceneContextTarget::Overlay3D>(target.value));
    EXPECT_EQ(std::get<SceneContextTarget::Overlay3D>(target.value).overlayID, id);
}

TEST(SceneContextBitmap, TextureEdgesMapToTheLastPixels) {
    std::vector<uint8_t> pixels(3 * 2 * 4, 0);
    pixels[(1 * 3 + 2) * 4 + 3] = 255;  // bottom right is opaque
    const auto image = ImageData::rgba8(3, 2, pixels);
    EXPECT_DOUBLE_EQ(bitmapAlpha(*image, 1.0, 0.0), 1.0) << "u 1 is the last column, v 0 the last row";
    EXPECT_DOUBLE_EQ(bitmapAlpha(*image, 0.0, 1.0), 0.0);
    EXPECT_DOUBLE_EQ(bitmapAlpha(*image, std::nan(""), 0.5), 0.0);
}

}  // namespace
}  // namespace pivora::test
