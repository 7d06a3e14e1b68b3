#include "scene/tests/devices/PlacementFixture.h"

#include "platform/scenegraph/Material.h"
#include "platform/scenegraph/Shapes.h"

using namespace pivora;
using namespace pivora::test;

namespace {

std::shared_ptr<Node> planeNode(const std::string& name, double w, double h) {
    auto plane = PlaneGeometry::make(w, h);
    auto material = Material::make();
    material->setName(name);
    plane->setMaterials({material});
    return Node::make(plane, name);
}

// A generic screen: "Screen", a frame plane, a box body and the shadow plane, without glass.
struct UniversalDevice {
    std::shared_ptr<Node> transform = Node::make("transform");
    std::shared_ptr<Node> deviceNode = Node::make("Device");
    std::shared_ptr<Node> screen = planeNode("Screen", 7, 14);
    std::shared_ptr<Node> frame = planeNode("Frame", 7, 14);
    std::shared_ptr<Node> body = Node::make(BoxGeometry::make(1, 1, 1), "Body");
    std::shared_ptr<Node> shadow = planeNode("fauxShadowPlane", 9, 16);
    std::shared_ptr<Device> device = Device::make();

    explicit UniversalDevice(const std::shared_ptr<PivoraState>& state) {
        for (const auto& n : {screen, frame, body, shadow}) deviceNode->addChildNode(n);
        transform->addChildNode(deviceNode);
        device->publishedMetadata.modify([](DeviceMetadata& m) {
            m.isUniversal = true;
            m.screenSize.reset();
        });
        device->attach(deviceNode, std::make_shared<DeviceModel>(), state);
    }
    double width(const std::shared_ptr<Node>& n) const {
        return std::static_pointer_cast<PlaneGeometry>(n->geometry())->width();
    }
    double height(const std::shared_ptr<Node>& n) const {
        return std::static_pointer_cast<PlaneGeometry>(n->geometry())->height();
    }
};

bool contains(const std::vector<DeviceUniversalSceneGeometry::Node>& list, const std::shared_ptr<Node>& node) {
    return std::any_of(list.begin(), list.end(), [&](const auto& entry) { return entry.value.lock() == node; });
}

}  // namespace

TEST_F(PlacementTest, UniversalScreenSizeFallsBackAndTurnsWithPoses) {
    UniversalDevice u(state);
    EXPECT_EQ(u.device->currentUniversalScreenSize(), (Size{700, 1400}));
    u.device->publishedMetadata.modify([](DeviceMetadata& m) { m.screenSize = Size{1080, 1920}; });
    EXPECT_EQ(u.device->currentUniversalScreenSize(), (Size{1080, 1920}));
    u.device->universalScreenSize = Size{1600, 900};
    EXPECT_EQ(u.device->currentUniversalScreenSize(), (Size{1600, 900}));
    u.device->universalScreenSize = Size{0, 900};
    EXPECT_EQ(u.device->currentUniversalScreenSize(), (Size{700, 1400}));

    u.device->universalScreenSize = Size{1600, 900};
    DeviceState posed = state->currentDeviceState(u.device->id());
    posed.usesExplicitPoses = true;
    posed.screenQuarterTurns[DeviceState::primaryScreenKey] = 1;
    state->storeDeviceState(posed);
    EXPECT_EQ(u.device->currentUniversalScreenSize(), (Size{900, 1600}));

    auto phone = Device::make();
    phone->publishedMetadata.modify([](DeviceMetadata& m) { m.screenSize = Size{1170, 2532}; });
    EXPECT_EQ(phone->currentUniversalScreenSize(), (Size{1170, 2532}));
    phone->publishedMetadata.modify([](DeviceMetadata& m) { m.screenSize.reset(); });
    EXPECT_EQ(phone->currentUniversalScreenSize(), (Size{0, 0}));
}

TEST_F(PlacementTest, UniversalGeometryListsPlanesAndBodyAndIsReused) {
    UniversalDevice u(state);
    auto geometry = u.device->universalSceneGeometry();
    ASSERT_TRUE(geometry);
    EXPECT_EQ(geometry->root.lock(), u.deviceNode);
    EXPECT_EQ(geometry->screen.lock(), u.screen);
    EXPECT_EQ(geometry->surface.lock(), u.screen);  // no glass node
    EXPECT_EQ(geometry->shadow.lock(), u.shadow);
    EXPECT_TRUE(contains(geometry->planes, u.screen));
    EXPECT_TRUE(contains(geometry->planes, u.frame));
    EXPECT_FALSE(contains(geometry->planes, u.shadow));
    EXPECT_TRUE(contains(geometry->body, u.frame));
    EXPECT_TRUE(contains(geometry->body, u.body));
    EXPECT_FALSE(contains(geometry->body, u.screen));
    EXPECT_EQ(geometry->snapshot().fallbackSize, (Size{700, 1400}));
    EXPECT_EQ(u.device->universalSceneGeometry(), geometry);
    const auto registered = DeviceUniversalSceneGeometry::registeredGeometries();
    EXPECT_NE(std::find(registered.begin(), registered.end(), geometry), registered.end());

    u.device->universalScreenSize = Size{1600, 900};
    EXPECT_EQ(u.device->universalSceneGeometry()->snapshot().fallbackSize, (Size{1600, 900}));

    auto notUniversal = Device::make();
    EXPECT_FALSE(notUniversal->universalSceneGeometry());
}

TEST_F(PlacementTest, UniversalResizeShapesPlanesForContentAspects) {
    struct Case {
        Size content;
        double width, height;
    };
    // Small contents keep the shadow pictures (one pixel per point, blurred) quick to make.
    const Case cases[] = {{{108, 192}, 7.875, 14}, {{192, 108}, 14, 7.875}, {{100, 100}, 14, 14}};
    UniversalDevice u(state);
    for (const auto& c : cases) {
        u.device->resizeUniversalScreen(c.content.width, c.content.height);
        EXPECT_EQ(u.device->universalScreenSize.get(), c.content);
        EXPECT_NEAR(u.width(u.screen), c.width, 1e-9);
        EXPECT_NEAR(u.height(u.screen), c.height, 1e-9);
        EXPECT_NEAR(u.width(u.frame), c.width, 1e-9);
        EXPECT_NEAR(u.width(u.shadow), c.width + 2, 1e-9);
        EXPECT_NEAR(u.height(u.shadow), c.height + 2, 1e-9);
    }
    // The shadow got a picture the size of the content.
    const auto shadowContents = u.shadow->geometry()->materials().front()->diffuse()->contents();
    const auto* picture = std::get_if<std::shared_ptr<const ImageData>>(&shadowContents);
    ASSERT_TRUE(picture && *picture);

    // The same size again changes nothing: no published change, no new shadow picture.
    int changes = 0;
    auto watch = u.device->universalScreenSize.sinkChanges([&](const auto&) { ++changes; });
    u.device->resizeUniversalScreen(100, 100);
    EXPECT_EQ(changes, 0);
    const auto again = u.shadow->geometry()->materials().front()->diffuse()->contents();
    EXPECT_EQ(*std::get_if<std::shared_ptr<const ImageData>>(&again), *picture);

    for (const auto& bad : {Size{0, 100}, Size{std::numeric_limits<double>::infinity(), 100}, Size{-5, 100}}) {
        u.device->resizeUniversalScreen(bad.width, bad.height);
        EXPECT_EQ(changes, 0);
    }
    EXPECT_EQ(u.device->universalScreenSize.get(), (Size{100, 100}));
}
