#include "canvas/operations/CanvasSceneAppearance.h"
#include "model/camera/CameraConfig.h"
#include "model/units/SpanUnits.h"
#include "platform/scenegraph/Camera.h"
#include "platform/scenegraph/Geometry.h"
#include "platform/scenegraph/Light.h"
#include "platform/scenegraph/Material.h"
#include "platform/scenegraph/Shapes.h"
#include "scene/tests/devices/PlacementFixture.h"

namespace pivora::test {
namespace {

using CanvasAppearanceTest = PlacementTest;

TEST_F(CanvasAppearanceTest, BackdropColourPaintsThePlanes) {
    auto scene = Scene::make();
    scene->background()->setContents(Color::srgb(1, 1, 1));
    auto planes = Node::make("planes");
    for (int i = 0; i < 2; ++i) {
        auto geometry = PlaneGeometry::make(1, 1);
        geometry->setFirstMaterial(Material::make());
        planes->addChildNode(Node::make(geometry, "plane"));
    }
    auto group = Node::make("group");
    group->addChildNode(planes);
    scene->rootNode()->addChildNode(group);
    const Color grey = Color::srgb(0.5, 0.5, 0.5);
    applyCanvasBackgroundColor(*scene, grey);
    for (const auto& plane : planes->childNodes())
        EXPECT_EQ(std::get<Color>(plane->geometry()->firstMaterial()->diffuse()->contents()), grey);
    EXPECT_EQ(std::get<Color>(scene->background()->contents()).alpha, 0) << "the scene's own background is cleared";

    auto bare = Scene::make();
    applyCanvasBackgroundColor(*bare, grey);  // no planes: only the background changes
    EXPECT_EQ(std::get<Color>(bare->background()->contents()).alpha, 0);
}

TEST_F(CanvasAppearanceTest, FocusBlurUnitsSetTheCameraUnlessPlaybackDrivesIt) {
    auto pov = Node::make("Camera");
    pov->setCamera(Camera::make());
    pov->camera()->focusDistance = 7;
    applyFocusBlurAtTime(*state, pov.get(), 0.5);
    EXPECT_EQ(pov->camera()->focusDistance, 7) << "without units the camera keeps its focus";

    struct Case {
        double blur;
        double fStop;
    };
    const Case cases[] = {{0, 2}, {50, 0.0447}, {100, 0.001}, {150, 0.000707}, {200, 0.0005}, {260, 0.0005}, {-5, 2}};
    for (const auto& c : cases) {
        FocusBlurUnit unit;
        unit.start = 0;
        unit.duration = 2;
        unit.startFocusDistance = unit.endFocusDistance = 1.25;
        unit.startBlurAmount = unit.endBlurAmount = c.blur;
        state->storeFocusBlurUnits({unit});
        applyFocusBlurAtTime(*state, pov.get(), 1);
        EXPECT_DOUBLE_EQ(pov->camera()->focusDistance, 1.25) << c.blur;
        EXPECT_NEAR(pov->camera()->fStop, c.fStop, c.fStop * 0.01) << c.blur;
        EXPECT_DOUBLE_EQ(state->values().cameraConfig.focus.focusDistance, 1.25) << "the lens settings follow";
    }
    EXPECT_FALSE(hub->undo->canUndo()) << "following the units is no edit of the user's";

    pov->camera()->fStop = 9;
    state->mutableValues().animSubState.animationsShouldBeActive = true;
    state->setAnimationState(PivoraState::AnimationStates::playback);
    applyFocusBlurAtTime(*state, pov.get(), 1);
    EXPECT_EQ(pov->camera()->fStop, 9) << "during playback the players drive the camera";
}

TEST_F(CanvasAppearanceTest, ClayDevicesSwitchToSimpleLightingAndGiveTheEnvironmentBack) {
    auto scene = Scene::make();
    auto lighting = Node::make("lighting");
    scene->rootNode()->addChildNode(lighting);
    auto camera = Node::make("Camera");
    camera->setCamera(Camera::make());
    scene->rootNode()->addChildNode(camera);
    PlacedDevice phone("phone", state, scene->rootNode());
    PlacedDevice tablet("tablet", state, scene->rootNode());
    show({phone.device, tablet.device});
    MaterialContents environment = state->values().environmentContents;
    environment.contentType = MaterialContents::ContentType::gradientPreset;
    state->mutableValues().environmentContents = environment;
    state->mutableValues().environmentReflectionRotationDegrees = 90;

    CanvasLightingRules rules;
    rules.applyClayLightingRules(*state, *scene);
    EXPECT_TRUE(scene->rootNode()->childNode(kEnvironmentRotationNodeName, false)) << "90 degrees turn the reflections";

    phone.device->setClay(true);
    rules.applyClayLightingRules(*state, *scene);
    rules.applyClayLightingRules(*state, *scene);  // the environment is saved once
    EXPECT_TRUE(state->values().simpleLighting);
    EXPECT_EQ(state->values().environmentContents.contentType, MaterialContents::ContentType::transparent);
    EXPECT_TRUE(lighting->isHidden());
    EXPECT_TRUE(camera->childNode("Simple Lighting", false));
    EXPECT_FALSE(scene->rootNode()->childNode(kEnvironmentRotationNodeName, false)) << "no environment, no probe";

    phone.device->setClay(false);
    rules.applyClayLightingRules(*state, *scene);
    EXPECT_EQ(state->values().environmentContents.contentType, MaterialContents::ContentType::gradientPreset)
        << "the environment saved first comes back, not the transparent one";
    EXPECT_TRUE(state->values().simpleLighting) << "simple lighting stays on";
    EXPECT_FALSE(camera->childNode("Simple Lighting", false));
    EXPECT_FALSE(rules.environmentBackup());

    rules.applyEnvironmentLighting(*state, *scene, 360);
    EXPECT_FALSE(scene->rootNode()->childNode(kEnvironmentRotationNodeName, false)) << "a whole turn is no turn";
}

}  // namespace
}  // namespace pivora::test
