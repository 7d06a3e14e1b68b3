#include "scene/tests/devices/PlacementFixture.h"

#include "platform/graphics/ImageRef.h"
#include "platform/scenegraph/Camera.h"
#include "platform/scenegraph/Material.h"
#include "platform/scenegraph/Shapes.h"
#include "scene/contact/DetachedAnimationScene.h"
#include "scene/devices/DeviceScreenServices.h"
#include "state/DeviceState.h"

#include <QImage>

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

TEST_F(PlacementTest, UniversalSourceSizesResizeOnlyWhenUsableAndCopiesFollowClones) {
    UniversalDevice u(state);
    auto geometry = u.device->universalSceneGeometry();
    ASSERT_TRUE(geometry);
    struct Case {
        int64_t turns;
        double width, height;
    };
    for (const auto& c : {Case{0, 7.875, 14}, Case{1, 14, 7.875}, Case{3, 14, 7.875}, Case{-1, 14, 7.875}}) {
        geometry->applySourceSize(1080, 1920, c.turns);
        EXPECT_NEAR(u.width(u.screen), c.width, 1e-9) << c.turns;
        EXPECT_NEAR(u.height(u.frame), c.height, 1e-9) << c.turns;
        EXPECT_NEAR(u.width(u.shadow), c.width + 2, 1e-9) << c.turns;
    }
    // The same size again resizes no plane, but the shadow is set again.
    std::static_pointer_cast<PlaneGeometry>(u.shadow->geometry())->setWidth(1);
    EXPECT_FALSE(geometry->applySourceSize(1080, 1920, 1));
    EXPECT_NEAR(u.width(u.shadow), 16, 1e-9);
    const double nan = std::nan(""), inf = std::numeric_limits<double>::infinity();
    for (const Size bad : {Size{0, 100}, Size{-5, 100}, Size{inf, 100}, Size{nan, 100}, Size{100, 0}}) {
        std::static_pointer_cast<PlaneGeometry>(u.shadow->geometry())->setWidth(1);
        EXPECT_FALSE(geometry->applySourceSize(bad.width, bad.height, 0));
        EXPECT_EQ(u.width(u.shadow), 1) << "not even the shadow changes";
        EXPECT_NEAR(u.width(u.screen), 14, 1e-9);
    }
    // A plane taken out of the scene is skipped; the others still follow.
    auto gone = std::make_shared<DeviceUniversalSceneGeometry>();
    {
        auto removed = planeNode("Removed", 1, 1);
        gone->planes.push_back({removed});
    }
    gone->planes.push_back({u.frame});
    EXPECT_TRUE(gone->applySourceSize(100, 100, 0));
    EXPECT_NEAR(u.width(u.frame), 14, 1e-9);

    // Snapshots: equal is no change; quarter turns alone are one.
    auto snapshot = geometry->snapshot();
    EXPECT_FALSE(geometry->updateSnapshot(snapshot));
    snapshot.quarterTurns = 1;
    EXPECT_TRUE(geometry->updateSnapshot(snapshot));

    // A copy for cloned nodes keeps what the table maps and drops the rest (here the shadow and frame).
    auto screenClone = planeNode("Screen", 1, 1), rootClone = Node::make("Device");
    const std::map<const Node*, std::shared_ptr<Node>> clones{{u.deviceNode.get(), rootClone}, {u.screen.get(), screenClone}};
    auto copy = DeviceUniversalSceneGeometry::remapped(*geometry, clones);
    EXPECT_EQ(copy->root.lock(), rootClone);
    EXPECT_FALSE(copy->shadow.lock());
    ASSERT_EQ(copy->planes.size(), 1u);
    EXPECT_EQ(copy->planes[0].value.lock(), screenClone);
    EXPECT_EQ(copy->snapshot(), geometry->snapshot());
    const auto registered = DeviceUniversalSceneGeometry::registeredGeometries();
    EXPECT_EQ(std::find(registered.begin(), registered.end(), copy), registered.end());
}

TEST_F(PlacementTest, OutlineHighlightKeepsFormerMasksAndLeavesShadowAndScreenAlone) {
    UniversalDevice u(state);
    auto shadows = Node::make("Shadows");
    auto shadowChild = planeNode("contact", 1, 1);
    shadows->addChildNode(shadowChild);
    u.deviceNode->addChildNode(shadows);
    auto light = planeNode("Screen_Light", 1, 1);
    u.deviceNode->addChildNode(light);
    auto onScreen = planeNode("notch", 1, 1);
    u.screen->addChildNode(onScreen);
    u.body->setCategoryBitMask(2);
    u.frame->setCategoryBitMask(4);  // already in the outline category before any highlight
    auto stray = Node::make(BoxGeometry::make(1, 1, 1), "stray");
    u.deviceNode->addChildNode(stray);
    stray->setCategoryBitMask(4);  // put there by someone else, never backed up

    // Twice on, then off: the masks from before the first time come back.
    stray->setCategoryBitMask(1);
    u.device->applyOutlineCategoryMasks(true);
    u.device->applyOutlineCategoryMasks(true);
    for (const auto& node : {u.body, u.frame, stray}) EXPECT_EQ(node->categoryBitMask(), 4u) << node->name();
    for (const auto& node : {u.screen, u.shadow, shadowChild, light, onScreen})
        EXPECT_NE(node->categoryBitMask(), 4u) << node->name() << " is never outlined";
    u.device->applyOutlineCategoryMasks(false);
    EXPECT_EQ(u.body->categoryBitMask(), 2u);
    EXPECT_EQ(u.frame->categoryBitMask(), 4u) << "its own 4 comes back from the backup";
    EXPECT_EQ(stray->categoryBitMask(), 1u);

    // A 4 that was never backed up becomes the plain category.
    stray->setCategoryBitMask(4);
    u.frame->setCategoryBitMask(3);
    u.device->applyOutlineCategoryMasks(false);
    EXPECT_EQ(stray->categoryBitMask(), 1u);
    EXPECT_EQ(u.frame->categoryBitMask(), 3u);

    // A device that is not connected is left alone both ways.
    u.device->connected = false;
    u.device->applyOutlineCategoryMasks(true);
    EXPECT_EQ(u.body->categoryBitMask(), 2u);
    u.device->connected = true;
    u.device->applyOutlineCategoryMasks(true);
    u.device->connected = false;
    u.device->applyOutlineCategoryMasks(false);
    EXPECT_EQ(u.body->categoryBitMask(), 4u);
}

TEST_F(PlacementTest, UniversalScreenFollowsItsContentsOverTheMovieAndInSceneCopies) {
    UniversalDevice u(state);
    auto picture = [](int w, int h) {
        QImage image(w, h, QImage::Format_ARGB32);
        image.fill(Qt::white);
        return DeviceScreenContentType::image(DeviceScreenContentType::ImageContent::make(makeImageRef(image)));
    };
    // A tall picture from 0 s to 2 s, a wide one from 2 s to 4 s, nothing after it (the movie runs 5 s).
    DeviceScreenContentUnit tall, wide;
    tall.deviceID = wide.deviceID = u.device->id();
    tall.content = picture(108, 192);
    tall.duration = 2;
    wide.content = picture(192, 108);
    wide.start = 2;
    wide.duration = 2;
    DeviceState deviceState = state->currentDeviceState(u.device->id());
    deviceState.setScreenContentUnits({wide, tall}, std::nullopt);
    state->storeDeviceState(deviceState);
    u.device->services()->reloadScreenContentTimelines(*u.device);

    const auto timeline = u.device->universalSceneGeometry()->snapshot().timeline;
    ASSERT_EQ(timeline.segments.size(), 2u);
    EXPECT_EQ(timeline.segments[0].id, tall.id) << "in timeline order";
    EXPECT_EQ(timeline.segments[0].sourceSize, (Size{108, 192}));
    EXPECT_EQ(timeline.segments[1].sourceSize, (Size{192, 108}));
    EXPECT_EQ(timeline.duration, state->totalDuration());

    struct Case {
        double time, width, height;
    };
    // After the last picture the screen keeps the latest known size.
    for (const auto& c : {Case{1, 7.875, 14}, Case{3, 14, 7.875}, Case{4.5, 14, 7.875}, Case{0.5, 7.875, 14}}) {
        u.device->services()->applyScreenContents(*u.device, c.time, DeviceScreenContentPresentationMode::previewScrubbing);
        EXPECT_NEAR(u.width(u.screen), c.width, 1e-9) << c.time;
        EXPECT_NEAR(u.height(u.screen), c.height, 1e-9) << c.time;
        EXPECT_NEAR(u.width(u.shadow), c.width + 2, 1e-9) << c.time;
    }

    // A detached copy sizes its own screen for the time it is brought to; the live screen stays.
    auto scene = Scene::make();
    scene->rootNode()->addChildNode(u.transform);
    auto camera = Node::make("camera");
    camera->setCamera(Camera::make());
    scene->rootNode()->addChildNode(camera);
    auto copy = DetachedAnimationScene::cloneScene(*scene, camera, nullptr, nullptr, 100, 100);
    ASSERT_TRUE(copy);
    auto copiedScreen = copy->copyOf(u.screen.get());
    ASSERT_TRUE(copiedScreen);
    copy->renderSnapshot(3);
    EXPECT_NEAR(u.width(copiedScreen), 14, 1e-9);
    copy->renderSnapshot(1);
    EXPECT_NEAR(u.width(copiedScreen), 7.875, 1e-9);
    EXPECT_NEAR(u.height(copiedScreen), 14, 1e-9);
    EXPECT_NEAR(u.width(u.screen), 7.875, 1e-9) << "the live screen was last set for 0.5 s";
    u.device->services()->applyScreenContents(*u.device, 3, DeviceScreenContentPresentationMode::previewScrubbing);
    copy->renderSnapshot(1);
    EXPECT_NEAR(u.width(u.screen), 14, 1e-9) << "the copy never touches the live planes";
}
