// Shadow looks: the real shadow's receiver, light, casters, anchors and fade; the baked planes of a
// device scene; and the coordinator that switches between them. The rendered checks draw a device
// standing on the floor offscreen.
#include "LightingTestSupport.h"

#include "../devices/PlacementFixture.h"
#include "platform/foundation/Log.h"
#include "platform/scenegraph/Light.h"
#include "scene/assembly/DeviceScene.h"
#include "scene/lighting/MultiShadowsController.h"
#include "scene/lighting/RealShadowController.h"
#include "scene/lighting/SceneLighting.h"
#include "scene/lighting/SceneShadowCoordinator.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"

#include <glm/mat4x4.hpp>

#include <gtest/gtest.h>

using namespace pivora;
using namespace pivora::test;

namespace {

std::shared_ptr<Material> constantWhite() {
    auto m = Material::make();
    m->setLightingModel(LightingModel::Constant);
    m->diffuse()->setContents(Color::white(1));
    return m;
}

// A scene with a "Devices" group whose roots each hold one box; boxes stand on y = 0.
struct DeviceRow {
    std::shared_ptr<Scene> scene = Scene::make();
    std::shared_ptr<Node> devices = Node::make("Devices");
    std::vector<std::shared_ptr<Node>> roots;

    explicit DeviceRow(int count, float spacing = 1.5f) {
        scene->rootNode()->addChildNode(devices);
        for (int i = 0; i < count; ++i) {
            auto root = Node::make("device " + std::to_string(i));
            root->setPosition({(float(i) - float(count - 1) / 2) * spacing, 0, 0});
            auto box = BoxGeometry::make(0.8, 1.2, 0.2);
            box->setFirstMaterial(constantWhite());
            auto body = Node::make(box, "body");
            body->setPosition({0, 0.6f, 0});
            root->addChildNode(body);
            devices->addChildNode(root);
            roots.push_back(root);
        }
    }
};

RealShadowSettings floorShadow(double fadeDistance = 0) {
    auto s = RealShadowSettings::placementDefaults(RealShadowSettings::Placement::bottom);
    s.opacity = 1;
    s.softness = 2;
    s.verticalAngle = -30;  // towards the camera: the shadow falls in front of the device
    s.horizontalAngle = 0;
    s.fadeDistance = fadeDistance;
    return s;
}

struct ShadowPicture {
    std::shared_ptr<const ImageData> image;
    glm::vec2 deviceCentre;  // where the device's centre lands, in pixels
    float deviceLeft, deviceRight;
};

ShadowPicture renderDeviceOnFloor(ShadowAppearance::Mode mode) {
    DeviceRow row(1);
    row.scene->background()->setContents(Color::srgb(0.7, 0.7, 0.7));
    auto camera = addCamera(*row.scene, {0, 2.2f, 4.5f}, {0, 0.4f, 0}, 45);
    auto state = PivoraState::make();
    ShadowAppearance appearance;
    appearance.mode = mode;
    appearance.customSettings = floorShadow();
    state->mutableValues().shadowAppearance = appearance;
    state->mutableValues().environmentContents.contentType = MaterialContents::ContentType::transparent;
    SceneShadowCoordinator coordinator;
    applySceneLighting(row.scene, *state, coordinator);
    const int size = 96;
    auto image = lightingRenderer().snapshot(row.scene, camera, 0, size, size);
    row.scene->updateAtTime(0);
    const glm::mat4 view = glm::inverse(camera->worldTransform());
    const glm::mat4 projection = camera->camera()->projectionTransform(1.0);
    auto project = [&](glm::vec3 p) {
        glm::vec4 c = projection * view * glm::vec4(p, 1);
        c /= c.w;
        return glm::vec2((c.x * 0.5f + 0.5f) * size, (0.5f - c.y * 0.5f) * size);
    };
    return {image, project({0, 0.6f, 0}), project({-0.4f, 0, 0.1f}).x, project({0.4f, 0, 0.1f}).x};
}

}  // namespace

TEST(RealShadow, ADeviceOnTheFloorCastsItsShadowBelowItAndNoneWhenShadowsAreOff) {
    const auto lit = renderDeviceOnFloor(ShadowAppearance::Mode::custom);
    const auto& image = *lit.image;
    // The darkest pixels: the shadow, since the device is white and the floor light grey.
    float darkest = 255;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) darkest = std::min(darkest, SphereLook::luma({image.bytes[(y * image.width + x) * 4],
                                                                                          image.bytes[(y * image.width + x) * 4 + 1],
                                                                                          image.bytes[(y * image.width + x) * 4 + 2]}));
    EXPECT_LT(darkest, 60);
    glm::vec2 centre{0};
    int count = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const std::size_t i = std::size_t(y * image.width + x) * 4;
            if (SphereLook::luma({image.bytes[i], image.bytes[i + 1], image.bytes[i + 2]}) > darkest + 20) continue;
            centre += glm::vec2(x, y);
            ++count;
        }
    ASSERT_GT(count, 0);
    centre /= float(count);
    EXPECT_GT(centre.y, lit.deviceCentre.y + 5);  // below the device in the picture
    EXPECT_GT(centre.x, lit.deviceLeft);
    EXPECT_LT(centre.x, lit.deviceRight);

    const auto off = renderDeviceOnFloor(ShadowAppearance::Mode::none);
    float offDarkest = 255;
    for (std::size_t i = 0; i < off.image->bytes.size(); i += 4)
        offDarkest = std::min(offDarkest, SphereLook::luma({off.image->bytes[i], off.image->bytes[i + 1], off.image->bytes[i + 2]}));
    EXPECT_GT(offDarkest, 170);  // only the light grey floor (178) and the white device
}

TEST(RealShadow, FadeGivesOneRectanglePerDeviceUpToSixtyFour) {
    struct Case {
        int devices;
        int rectangles;  // 0: no fade at all
        double fadeDistance;
    };
    const Case cases[] = {{1, 1, 0.5}, {3, 3, 0.5}, {64, 64, 0.5}, {65, 0, 0.5}, {3, 0, 0}, {3, 0, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.devices) + " devices, fade " + std::to_string(c.fadeDistance));
        DeviceRow row(c.devices);
        auto controller = RealShadowController::make(row.scene);
        controller->apply(floorShadow(c.fadeDistance), 0, -0.05);
        const auto material = controller->receiverNode()->geometry()->firstMaterial();
        const auto& light = *controller->lightNode()->light();
        EXPECT_EQ(controller->receiverNode()->constraints().size(), c.fadeDistance > 0 ? 1u : 0u);
        if (c.rectangles == 0) {
            EXPECT_TRUE(material->shaderHooks().empty());
            EXPECT_EQ(light.shadowSampleCount, 32);
            continue;
        }
        EXPECT_EQ(material->shaderHooks().size(), 2u);
        EXPECT_EQ(light.shadowSampleCount, 128);
        EXPECT_EQ(std::get<int>(*material->shaderArgument("shadowFadeCount")), c.rectangles);
        EXPECT_EQ(std::get<int>(*material->shaderArgument("shadowFadeFloor")), 1);
        const auto rects = std::get<std::vector<glm::vec4>>(*material->shaderArgument("shadowFadeRectangles"));
        ASSERT_EQ(rects.size(), 64u);
        // The floor's rectangles span x and z of each box: 0.8 wide, 0.2 deep, one per device.
        EXPECT_NEAR(rects[0].z - rects[0].x, 0.8f, 1e-4f);
        EXPECT_NEAR(rects[0].w - rects[0].y, 0.2f, 1e-4f);
        if (c.rectangles < 64) {
            EXPECT_EQ(rects[std::size_t(c.rectangles)], glm::vec4(0));
        }
    }
}

TEST(RealShadow, TwoMeshesOfOneDeviceShareARectangleAndAWallUsesHeight) {
    DeviceRow row(1);
    auto second = Node::make(BoxGeometry::make(0.2, 0.2, 0.2), "camera bump");
    second->setPosition({1.0f, 2.0f, 0});
    row.roots[0]->addChildNode(second);
    auto controller = RealShadowController::make(row.scene);
    auto settings = floorShadow(1);
    settings.placement = RealShadowSettings::Placement::behind;
    controller->apply(settings, -0.2, 0);
    const auto material = controller->receiverNode()->geometry()->firstMaterial();
    EXPECT_EQ(std::get<int>(*material->shaderArgument("shadowFadeCount")), 1);
    EXPECT_EQ(std::get<int>(*material->shaderArgument("shadowFadeFloor")), 0);
    const auto rect = std::get<std::vector<glm::vec4>>(*material->shaderArgument("shadowFadeRectangles"))[0];
    EXPECT_NEAR(rect.x, -0.4f, 1e-4f);
    EXPECT_NEAR(rect.y, 0.0f, 1e-4f);
    EXPECT_NEAR(rect.z, 1.1f, 1e-4f);
    EXPECT_NEAR(rect.w, 2.1f, 1e-4f);
    EXPECT_EQ(controller->receiverNode()->position(), glm::vec3(0, 0, -0.2f));
}

TEST(RealShadow, SettingsSetColourRadiusAndPlaces) {
    DeviceRow row(1);
    auto controller = RealShadowController::make(row.scene);
    struct Case {
        double opacity, softness, alpha, radius;
    };
    for (const auto& c : {Case{1.7, -3, 1, 0}, Case{-0.2, 5, 0, 5}, Case{0.4, 0, 0.4, 0}}) {
        auto s = floorShadow();
        s.opacity = c.opacity;
        s.softness = c.softness;
        s.bottomPlaneYOffset = 0.25;
        controller->apply(s, 0, -0.05);
        const auto& light = *controller->lightNode()->light();
        EXPECT_NEAR(light.shadowColor.alpha, c.alpha, 1e-9);
        EXPECT_EQ(light.shadowColor.red, 0);
        EXPECT_EQ(light.shadowRadius, c.radius);
        EXPECT_NEAR(controller->receiverNode()->position().y, 0.2f, 1e-6f);
    }
    EXPECT_EQ(controller->lightNode()->light()->categoryBitMask, 13u);
    EXPECT_EQ(controller->receiverNode()->categoryBitMask(), 8u);
}

TEST(RealShadow, NonCastersAreSwitchedOffAndRestored) {
    DeviceRow row(1);
    auto labels = Node::make(BoxGeometry::make(), "Labels");
    auto label = Node::make(BoxGeometry::make(), "a label");
    labels->addChildNode(label);
    auto quiet = Node::make(BoxGeometry::make(), "already off");
    quiet->setCastsShadow(false);
    labels->addChildNode(quiet);
    auto three = Node::make(BoxGeometry::make(), "category three");
    three->setCategoryBitMask(3);
    auto two = Node::make(BoxGeometry::make(), "category two");
    two->setCategoryBitMask(2);
    auto tag = Node::make(BoxGeometry::make(), "sceneLabelTop");
    for (const auto& n : {labels, three, two, tag}) row.roots[0]->addChildNode(n);

    auto controller = RealShadowController::make(row.scene);
    controller->excludeNonCasters(*row.scene, {});
    EXPECT_FALSE(labels->castsShadow());
    EXPECT_FALSE(label->castsShadow());
    EXPECT_FALSE(two->castsShadow());
    EXPECT_FALSE(tag->castsShadow());
    EXPECT_TRUE(three->castsShadow());
    EXPECT_TRUE(row.roots[0]->childNode("body", false)->castsShadow());
    // Excluded nodes are no caster meshes.
    for (const auto& mesh : RealShadowController::casterMeshes(*row.scene)) EXPECT_NE(mesh.node, label);

    controller->restoreExcludedCasters();
    EXPECT_TRUE(labels->castsShadow());
    EXPECT_TRUE(label->castsShadow());
    EXPECT_FALSE(quiet->castsShadow());

    // Releasing the controller takes its nodes away.
    controller->excludeNonCasters(*row.scene, {});
    controller.reset();
    EXPECT_TRUE(label->castsShadow());
    EXPECT_FALSE(row.scene->rootNode()->childNode("Custom Shadow Receiver", true));
    EXPECT_FALSE(row.scene->rootNode()->childNode("Custom Shadow Light", true));
}

TEST(RealShadow, AnchorsSitJustBehindAndBelowTheCasters) {
    DeviceRow row(0);
    auto root = Node::make("device");
    row.devices->addChildNode(root);
    auto box = Node::make(BoxGeometry::make(1, 0.4, 0.5), "body");
    box->setPosition({0, 0.3f, -0.05f});
    root->addChildNode(box);
    const auto anchors = RealShadowController::computePlaneAnchors(RealShadowController::casterMeshes(*row.scene));
    ASSERT_TRUE(anchors);
    EXPECT_NEAR(anchors->bottomY, 0.05, 1e-6);
    EXPECT_NEAR(anchors->rearZ, -0.35, 1e-6);
    box->setHidden(true);
    EXPECT_FALSE(RealShadowController::computePlaneAnchors(RealShadowController::casterMeshes(*row.scene)));
}

TEST(MultiShadows, NamesDefaultsSelectionMovesAndScales) {
    auto root = Node::make("Shadows");
    for (const char* name : {"soft_shadow", "long_and_smooth_shadow", "hard_shadow"}) {
        auto plane = Node::make(PlaneGeometry::make(1, 1), name);
        plane->setEulerAngles({-float(M_PI) / 2, 0, 0});  // lying in the xz plane
        plane->setPosition({0, 0.01f, 0});
        root->addChildNode(plane);
    }
    MultiShadowsController controller({root});
    EXPECT_EQ(controller.shadowNames(), (std::vector<std::string>{"Hard", "Long And Smooth", "Soft"}));
    EXPECT_EQ(controller.visibleShadowName(), "Long And Smooth");

    for (const char* name : {"SOFT", "soft_shadow"}) {
        controller.showShadow(name);
        EXPECT_EQ(controller.visibleShadowName(), "Soft");
        EXPECT_TRUE(root->childNodes()[1]->isHidden());
    }
    controller.showShadow("nothing");
    EXPECT_EQ(controller.visibleShadowName(), std::nullopt);

    const auto soft = root->childNodes()[0];
    controller.moveShadow("Soft", {0.1f, 0, -0.2f});
    controller.moveShadow("Soft", {0.1f, 0, -0.2f});
    EXPECT_NEAR(soft->worldPosition().x, 0.1f, 1e-6f);
    EXPECT_NEAR(soft->worldPosition().z, -0.2f, 1e-6f);

    // A flat plane's own axes are x and y; the node's rotation lays it in the xz plane.
    const auto axes = MultiShadowsController::planeAxes(*soft);
    EXPECT_EQ(axes.first, MultiShadowsController::PlaneAxis::x);
    EXPECT_EQ(axes.second, MultiShadowsController::PlaneAxis::y);
    controller.scaleShadow("Soft", 2, 0.5);
    EXPECT_EQ(soft->scale(), glm::vec3(2, 0.5f, 1));
    EXPECT_EQ(MultiShadowsController::planeAxes(*Node::make()), std::make_pair(MultiShadowsController::PlaneAxis::x, MultiShadowsController::PlaneAxis::z));
    EXPECT_EQ(MultiShadowsController::displayName("long_and_smooth_shadow"), "Long And Smooth");
}

TEST(MultiShadows, WithoutTheDefaultTheFirstPlaneShowsAndTwinsMoveTogether) {
    std::vector<std::string> log;
    ConsoleLogger::setMinimumLevel(LogLevel::debug);
    auto previous = ConsoleLogger::setSink([&](const LogRecord& record) { log.push_back(record.message); });
    auto first = Node::make("Shadows"), second = Node::make("Shadows");
    auto a = Node::make(PlaneGeometry::make(), "wide_shadow");
    auto b = Node::make(PlaneGeometry::make(), "wide_shadow");
    b->setPosition({5, 0, 0});
    first->addChildNode(a);
    second->addChildNode(b);
    MultiShadowsController controller({first, second});
    ConsoleLogger::setSink(previous);
    ConsoleLogger::setMinimumLevel(std::nullopt);
    EXPECT_NE(std::find_if(log.begin(), log.end(), [](const std::string& line) { return line.find("no default") != std::string::npos; }),
              log.end());
    EXPECT_FALSE(a->isHidden());
    controller.moveShadow("Wide", {0, 1, 0});
    // Both planes take the base recorded for the first of the name.
    EXPECT_EQ(a->worldPosition(), glm::vec3(0, 1, 0));
    EXPECT_EQ(b->worldPosition(), glm::vec3(0, 1, 0));
}

// Three devices, each with its own "Shadows" group of three styles: choosing a style shows one plane
// under every device, drawn at that style's size, and nothing of the other styles.
TEST(MultiShadows, EachDeviceShowsOnePlaneOfTheChosenStyle) {
    DeviceRow row(3);
    row.scene->background()->setContents(Color::white(1));
    auto black = constantWhite();
    black->diffuse()->setContents(Color::srgb(0, 0, 0));
    struct Style {
        const char* node;
        const char* name;
        double width, height;  // scene units
    };
    const Style styles[] = {{"hard_shadow", "Hard", 0.5, 0.3}, {"soft_shadow", "Soft", 1.0, 0.6},
                            {"long_and_smooth_shadow", "Long And Smooth", 1.3, 0.9}};
    std::vector<std::shared_ptr<Node>> groups;
    for (const auto& root : row.roots) {
        root->childNode("body", false)->setHidden(true);  // seen from the front, planes only
        auto group = Node::make("Shadows");
        for (const auto& style : styles) {
            auto plane = PlaneGeometry::make(style.width, style.height);
            plane->setFirstMaterial(black);
            group->addChildNode(Node::make(plane, style.node));
        }
        root->addChildNode(group);
        groups.push_back(group);
    }
    auto camera = Node::make("camera");
    camera->setCamera(Camera::make());
    camera->camera()->usesOrthographicProjection = true;
    camera->camera()->orthographicScale = 1;  // two units high, six wide at 3 : 1
    camera->setPosition({0, 0, 5});
    row.scene->rootNode()->addChildNode(camera);
    constexpr int W = 240, H = 80;
    constexpr double pixelsPerUnit = H / 2.0;

    MultiShadowsController controller(groups);
    for (const auto& style : styles) {
        SCOPED_TRACE(style.name);
        controller.showShadow(style.name);
        for (const auto& group : groups) {
            int shown = 0;
            for (const auto& plane : group->childNodes()) shown += !plane->isHidden();
            EXPECT_EQ(shown, 1);
        }
        const auto image = lightingRenderer().snapshot(row.scene, camera, 0, W, H);
        ASSERT_TRUE(image);
        // The dark pixels around each device (60 pixels apart): one box of the style's size.
        int darkPixels = 0;
        for (std::size_t i = 0; i < image->bytes.size(); i += 4) darkPixels += image->bytes[i] < 60;
        int boxedPixels = 0;
        for (int device = 0; device < 3; ++device) {
            const int centre = W / 2 + (device - 1) * int(1.5 * pixelsPerUnit);
            int left = W, right = -1, top = H, bottom = -1;
            for (int y = 0; y < H; ++y)
                for (int x = centre - 30; x < centre + 30; ++x)
                    if (image->bytes[std::size_t(y * W + x) * 4] < 60) {
                        left = std::min(left, x), right = std::max(right, x);
                        top = std::min(top, y), bottom = std::max(bottom, y);
                        ++boxedPixels;
                    }
            ASSERT_GE(right, left) << "device " << device << " shows no plane";
            EXPECT_NEAR(right - left + 1, style.width * pixelsPerUnit, 2) << "device " << device;
            EXPECT_NEAR(bottom - top + 1, style.height * pixelsPerUnit, 2) << "device " << device;
            EXPECT_NEAR((left + right + 1) / 2.0, centre, 2) << "device " << device;
        }
        EXPECT_EQ(boxedPixels, darkPixels) << "no plane anywhere else";
    }
}

TEST(ShadowCoordinator, SwitchesLooksAndMovesToANewScene) {
    ensureApplication();
    DeviceRow row(2);
    auto shadows = Node::make("Shadows");
    for (const char* name : {"long_and_smooth_shadow", "hard_shadow"}) shadows->addChildNode(Node::make(PlaneGeometry::make(), name));
    row.scene->rootNode()->addChildNode(shadows);
    auto faux = Node::make(PlaneGeometry::make(), "fauxShadowPlane");
    row.roots[0]->addChildNode(faux);
    auto deviceScene = std::make_shared<CustomDeviceScene>();
    deviceScene->prepareToAppear(row.scene->rootNode());
    ASSERT_TRUE(deviceScene->shadowsController);
    auto state = PivoraState::make();
    state->mutableValues().deviceScene = deviceScene;
    state->mutableValues().multiShadowIntensities["Hard"] = 0.4;
    state->mutableValues().multiShadowPositions["Hard"] = {0.2};
    state->mutableValues().multiShadowScales["Hard"] = {1.5};

    SceneShadowCoordinator coordinator;
    ShadowAppearance none;
    none.mode = ShadowAppearance::Mode::none;
    coordinator.apply(none, row.scene, {}, *state, false);
    EXPECT_TRUE(shadows->isHidden());
    EXPECT_TRUE(faux->isHidden());
    EXPECT_FALSE(deviceScene->shadowsController->enabled);
    EXPECT_FALSE(coordinator.realShadowController());

    ShadowAppearance baked;
    baked.mode = ShadowAppearance::Mode::baked;
    baked.bakedName = "Hard";
    coordinator.apply(baked, row.scene, {}, *state, false);
    EXPECT_FALSE(shadows->isHidden());
    EXPECT_FALSE(faux->isHidden());
    EXPECT_EQ(deviceScene->shadowsController->visibleShadowName(), "Hard");
    EXPECT_EQ(shadows->opacity(), 0.4);
    const auto hard = shadows->childNodes()[1];
    EXPECT_NEAR(hard->worldPosition().x, 0.2f, 1e-6f);
    EXPECT_EQ(hard->scale(), glm::vec3(1.5f, 1, 1));

    ShadowAppearance custom = baked;
    custom.mode = ShadowAppearance::Mode::custom;
    custom.customSettings = floorShadow();
    coordinator.apply(custom, row.scene, {}, *state, false);
    ASSERT_TRUE(coordinator.realShadowController());
    EXPECT_TRUE(shadows->isHidden());
    EXPECT_EQ(RealShadowController::visibleCustomShadowReceiver(row.scene.get()), coordinator.realShadowController()->receiverNode());
    ASSERT_TRUE(state->values().customShadowPlaneAnchors);
    EXPECT_NEAR(state->values().customShadowPlaneAnchors->bottomY, -0.05, 1e-6);
    EXPECT_TRUE(coordinator.realShadowController()->lightNode()->light()->castsShadow);

    // Back to baked: the real shadow is switched off but stays.
    coordinator.apply(baked, row.scene, {}, *state, false);
    EXPECT_EQ(RealShadowController::visibleCustomShadowReceiver(row.scene.get()), nullptr);
    EXPECT_FALSE(coordinator.realShadowController()->lightNode()->light()->castsShadow);

    // A new scene: the old one loses the real shadow's nodes, the new one gets them.
    coordinator.apply(custom, row.scene, {}, *state, false);
    DeviceRow other(1);
    coordinator.apply(custom, other.scene, {}, *state, false);
    EXPECT_FALSE(row.scene->rootNode()->childNode("Custom Shadow Receiver", true));
    EXPECT_TRUE(RealShadowController::visibleCustomShadowReceiver(other.scene.get()));
}
