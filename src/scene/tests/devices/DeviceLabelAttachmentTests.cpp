#include "scene/devices/Device.h"

#include "platform/scenegraph/Node.h"
#include "platform/scenegraph/Shapes.h"

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

using namespace pivora;

namespace {

const std::string kPrefix = "Device Labels Attachment ";

// A small device: a "Device" node with a box body and a shadow plane, under a transform node.
struct SmallDevice {
    std::shared_ptr<Node> world = Node::make("world");
    std::shared_ptr<Node> transform = Node::make("transform");
    std::shared_ptr<Node> deviceNode = Node::make("Device");
    std::shared_ptr<Node> body = Node::make(BoxGeometry::make(2, 4, 0.5), "Body");
    std::shared_ptr<Node> shadow = Node::make(PlaneGeometry::make(50, 50), "fauxShadowPlane");
    std::shared_ptr<Device> device = Device::make();

    explicit SmallDevice(bool placed = true) {
        deviceNode->addChildNode(body);
        deviceNode->addChildNode(shadow);
        if (placed) {
            world->addChildNode(transform);
            transform->addChildNode(deviceNode);
            transform->setPosition({10, 0, 0});
        }
        device->attach(deviceNode, std::make_shared<DeviceModel>());
    }
};

bool sameMatrix(const glm::mat4& a, const glm::mat4& b) {
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            if (std::abs(a[c][r] - b[c][r]) > 1e-5f) return false;
    return true;
}

}  // namespace

TEST(DeviceLabelAttachment, ContainerHangsBesideTheDeviceNodeAndFollowsItsParent) {
    SmallDevice d;
    auto labels = d.device->labelContainer(nullptr);
    ASSERT_TRUE(labels);
    auto root = labels->parent();
    ASSERT_TRUE(root);
    EXPECT_EQ(root->name(), kPrefix + d.device->id());
    EXPECT_EQ(root->parent(), d.transform);
    EXPECT_EQ(labels->name(), "Labels");
    EXPECT_TRUE(sameMatrix(root->transform(), glm::mat4(1.0f)));
    EXPECT_EQ(d.device->labelContainer(nullptr), labels);
    EXPECT_EQ(d.transform->childNodes().size(), 2u);

    // The labels move with the placement but not with the device node's own turn.
    const glm::mat4 before = labels->worldTransform();
    d.deviceNode->setEulerAngles({0, 0, 1.2f});
    EXPECT_TRUE(sameMatrix(labels->worldTransform(), before));
    d.transform->setPosition({0, 3, 0});
    EXPECT_FLOAT_EQ(labels->worldPosition().y, 3);
    EXPECT_FLOAT_EQ(labels->worldPosition().x, 0);
}

TEST(DeviceLabelAttachment, NothingWithoutAParent) {
    SmallDevice d(false);
    EXPECT_FALSE(d.device->labelContainer(nullptr));
    EXPECT_FALSE(d.device->labelAttachmentRoot());
    EXPECT_TRUE(d.deviceNode->childNodes().size() == 2u);
}

TEST(DeviceLabelAttachment, AdoptsAnotherDevicesRootAndRenamesIt) {
    SmallDevice d;
    auto root = Node::make(kPrefix + "OTHER");
    auto labels = Node::make("Labels");
    root->addChildNode(labels);
    d.transform->addChildNode(root);
    d.device->adoptExistingLabelAttachment();
    EXPECT_EQ(d.device->labelAttachmentRoot(), root);
    EXPECT_EQ(d.device->labelContainerNode(), labels);
    EXPECT_EQ(root->name(), kPrefix + d.device->id());
}

TEST(DeviceLabelAttachment, LooseLabelsMoveUnderANewRootKeepingTheirPlace) {
    SmallDevice d;
    auto holder = Node::make("holder");
    holder->setPosition({0, 0, 5});
    holder->setEulerAngles({0, 0.4f, 0});
    auto labels = Node::make("Labels");
    labels->setPosition({1, 2, 3});
    holder->addChildNode(labels);
    d.body->addChildNode(holder);
    const glm::mat4 before = labels->worldTransform();

    d.device->adoptExistingLabelAttachment();
    EXPECT_EQ(d.device->labelContainerNode(), labels);
    ASSERT_TRUE(d.device->labelAttachmentRoot());
    EXPECT_EQ(labels->parent(), d.device->labelAttachmentRoot());
    EXPECT_EQ(labels->parent()->parent(), d.transform);
    EXPECT_TRUE(sameMatrix(labels->worldTransform(), before));
}

TEST(DeviceLabelAttachment, RootWithoutDirectContainerGetsANewOne) {
    SmallDevice d;
    auto root = Node::make(kPrefix + d.device->id());
    auto deeper = Node::make("group");
    deeper->addChildNode(Node::make("Labels"));
    root->addChildNode(deeper);
    d.transform->addChildNode(root);
    d.device->adoptExistingLabelAttachment();
    EXPECT_EQ(d.device->labelAttachmentRoot(), root);
    EXPECT_FALSE(d.device->labelContainerNode());
    auto made = d.device->labelContainer(nullptr);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->parent(), root);
}

TEST(DeviceLabelAttachment, AttachingTheCurrentContainerOnlyRenames) {
    SmallDevice d;
    auto labels = d.device->labelContainer(nullptr);
    labels->setName("renamed");
    d.device->labelAttachmentRoot()->setName("x");
    d.device->attachLabelContainer(labels, nullptr);
    EXPECT_EQ(labels->name(), "Labels");
    EXPECT_EQ(d.device->labelAttachmentRoot()->name(), kPrefix + d.device->id());
    EXPECT_EQ(d.device->labelAttachmentRoot()->childNodes().size(), 1u);
}

TEST(DeviceLabelBounds, BoxOfVisibleGeometryInTheParentSpace) {
    SmallDevice d;
    d.deviceNode->setPosition({0, 1, 0});
    auto box = d.device->labelLayoutBounds();
    ASSERT_TRUE(box);
    // The shadow plane (50 wide) is left out; the box body is 2 × 4 × 0.5 around (0, 1, 0).
    EXPECT_NEAR(box->min.x, -1, 1e-6);
    EXPECT_NEAR(box->max.x, 1, 1e-6);
    EXPECT_NEAR(box->min.y, -1, 1e-6);
    EXPECT_NEAR(box->max.y, 3, 1e-6);
    EXPECT_NEAR(box->max.z - box->min.z, 0.5, 1e-6);
}

TEST(DeviceLabelBounds, HiddenTransparentAndFlatGeometry) {
    {
        SmallDevice d;
        d.body->setHidden(true);
        EXPECT_FALSE(d.device->labelLayoutBounds());
        d.body->setHidden(false);
        d.body->setOpacity(0);
        EXPECT_FALSE(d.device->labelLayoutBounds());
    }
    {
        SmallDevice d;
        d.body->setGeometry(BoxGeometry::make(2, 0, 1));  // no height
        EXPECT_FALSE(d.device->labelLayoutBounds());
        d.body->setGeometry(PlaneGeometry::make(2, 3));  // no depth still counts
        auto box = d.device->labelLayoutBounds();
        ASSERT_TRUE(box);
        EXPECT_EQ(box->min.z, box->max.z);
    }
    SmallDevice unattached(false);
    EXPECT_FALSE(unattached.device->labelLayoutBounds());
    EXPECT_FALSE(LabelLayoutBox::make({0, 0, 0}, {1, std::nan(""), 1}));
}
