#include "../devices/PlacementFixture.h"

#include "platform/scenegraph/SceneMath.h"
#include "scene/poses/DevicePoseActions.h"
#include "state/DeviceState.h"
#include "state/spans/SpanStateTypes.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace pivora;
using namespace pivora::test;

namespace {

constexpr double kPi = 3.14159265358979323846;

std::optional<DevicePoseDefinition> poseNamed(const Device& device, const std::string& id) {
    for (const auto& pose : devicePoseDefinitions(device))
        if (pose.id == id) return pose;
    return std::nullopt;
}

class DevicePoseTest : public PlacementTest {
protected:
    void SetUp() override {
        PlacementTest::SetUp();
        saved = SpanSceneAccess::shared().keyframeWritingModeIsAutomatic;
        setAutomatic(false);
    }
    void TearDown() override { SpanSceneAccess::shared().keyframeWritingModeIsAutomatic = saved; }
    void setAutomatic(bool automatic) {
        SpanSceneAccess::shared().keyframeWritingModeIsAutomatic = [automatic] { return automatic; };
    }
    // A catalogue laptop: the generated design carrying the catalogue name as its model.
    std::unique_ptr<PlacedDevice> laptop() {
        auto placed = std::make_unique<PlacedDevice>("laptop", state);
        auto metadata = placed->device->metadata();
        metadata.model = "MacBook Neo";
        placed->device->publishedMetadata = metadata;
        placed->device->syncNodeTransformFromScene();
        show({placed->device});
        return placed;
    }
    const DeviceState* deviceState(const Device& device) const {
        auto it = state->values().deviceStates.find(device.id());
        return it == state->values().deviceStates.end() ? nullptr : &it->second;
    }
    std::function<bool()> saved;
};

}  // namespace

TEST_F(DevicePoseTest, CatalogueLaptopOffersItsLidPoses) {
    auto placed = laptop();
    const auto profile = devicePoseProfile(*placed->device);
    ASSERT_TRUE(profile);
    EXPECT_EQ(profile->family, DevicePoseProfile::Family::laptop);
    EXPECT_NEAR(*profile->closedHingeRotation, kPi / 2, 1e-12);
    EXPECT_EQ(profile->hingeDirection, -1.0);
    const auto poses = devicePoseDefinitions(*placed->device);
    ASSERT_EQ(poses.size(), 4u);
    EXPECT_NEAR(*poses[1].articulation, 0, 1e-12) << "right angle: the lid stands upright";

    // The same device under a name the catalogue does not know is no laptop.
    auto metadata = placed->device->metadata();
    metadata.model = "Toaster";
    placed->device->publishedMetadata = metadata;
    EXPECT_FALSE(devicePoseProfile(*placed->device));
}

TEST_F(DevicePoseTest, ApplyingAPoseIsOneUndoableChange) {
    auto placed = laptop();
    auto& device = *placed->device;
    const auto before = placed->transform->worldTransform();
    const auto closed = poseNamed(device, "closed");
    ASSERT_TRUE(closed);
    EXPECT_FALSE(validatePoseTarget(device, *closed)) << "no lid units: nothing to select";
    const size_t steps = hub->undo->undoCount();

    step([&] { applyPose(device, *closed); });
    const DeviceState* written = deviceState(device);
    ASSERT_TRUE(written);
    EXPECT_NEAR(*written->baseLidRotation, kPi / 2, 1e-9);
    EXPECT_EQ(written->usesExplicitPoses, true);
    EXPECT_EQ(written->screenQuarterTurns.at("primary"), 0);
    EXPECT_TRUE(state->values().devicesHaveBeenUserTransformed);
    EXPECT_EQ(hub->undo->undoCount(), steps + 1);
    EXPECT_EQ(hub->undo->undoActionName(), "Change Device Pose");
    EXPECT_NEAR(device.hingeEulerAngles()->x, kPi / 2, 1e-5) << "the lid is shut";
    ASSERT_TRUE(matchingPose(device));
    EXPECT_EQ(matchingPose(device)->id, "closed");

    // Already in the pose: nothing more is registered.
    step([&] { applyPose(device, *closed); });
    EXPECT_EQ(hub->undo->undoCount(), steps + 1);

    hub->undo->undo();
    written = deviceState(device);
    ASSERT_TRUE(written);
    EXPECT_FALSE(written->baseLidRotation.has_value());
    EXPECT_NE(written->usesExplicitPoses, true);
    EXPECT_EQ(placed->transform->worldTransform(), before);
    EXPECT_NEAR(device.hingeEulerAngles()->x, *device.metadata().lidConfig->defaultRotation, 1e-5)
        << "the lid shows its default again";
    EXPECT_FALSE(matchingPose(device).has_value() && matchingPose(device)->id == "closed");

    hub->undo->redo();
    written = deviceState(device);
    EXPECT_NEAR(*written->baseLidRotation, kPi / 2, 1e-9);
    EXPECT_EQ(matchingPose(device)->id, "closed");
}

TEST_F(DevicePoseTest, LidAnglesMatchTheirPoseOrReadCustom) {
    auto placed = laptop();
    auto& device = *placed->device;
    struct Case {
        double lidDegrees;  // 0 is upright, 90 shut over the keyboard
        const char* title;
    } cases[] = {
        {90, "Closed"},           {0, "Right angle"},   {-20, "Working angle"}, {45, "Half closed"},
        {30, "Custom"},           {0.01, "Custom"},     {-20.004, "Working angle"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lidDegrees);
        device.applyLidRotation(c.lidDegrees * kPi / 180);
        EXPECT_EQ(currentPoseTitle(device), c.title);
    }
    // The document's lid rotation wins over the hinge the scene shows.
    state->mutableValues().deviceStates[device.id()] = state->makeDeviceState(device.id(), &device.metadata(), nullptr);
    state->mutableValues().deviceStates[device.id()].baseLidRotation = kPi / 2;
    EXPECT_EQ(currentPoseTitle(device), "Closed");
    // Turned off the upright body orientation, no pose matches whatever the lid.
    placed->transform->setEulerAngles({0, 0.2f, 0});
    EXPECT_EQ(currentPoseTitle(device), "Custom");
}

TEST_F(DevicePoseTest, PhonePosesTurnTheBodyAndTheScreen) {
    PlacedDevice phone("phone-island", state);
    phone.device->syncNodeTransformFromScene();
    show({phone.device});
    const auto landscape = poseNamed(*phone.device, "landscape");
    ASSERT_TRUE(landscape);
    EXPECT_EQ(matchingPose(*phone.device)->id, "portrait");
    step([&] { applyPose(*phone.device, *landscape); });
    EXPECT_NEAR(phone.transform->eulerAngles().z, kPi / 2, 1e-5);
    EXPECT_EQ(deviceState(*phone.device)->screenQuarterTurns.at("primary"), 1);
    EXPECT_EQ(matchingPose(*phone.device)->id, "landscape");
    // Turned by a hair, it is in no pose; turned back exactly, it is again.
    const auto exact = phone.transform->eulerAngles();
    phone.transform->setEulerAngles(exact + glm::vec3(0.001f, 0, 0));
    EXPECT_FALSE(matchingPose(*phone.device));
    phone.transform->setEulerAngles(exact);
    EXPECT_EQ(matchingPose(*phone.device)->id, "landscape");
}

TEST_F(DevicePoseTest, ValidationNamesWhyALidPoseCannotApply) {
    auto placed = laptop();
    auto& device = *placed->device;
    step([&] { ASSERT_TRUE(state->addLidRotationUnit(device.id(), 0.0, 0.0, -0.3, 1.0)); });
    const auto closed = *poseNamed(device, "closed");
    EXPECT_EQ(validatePoseTarget(device, closed), std::string(kSelectLidKeyframeMessage));

    setAutomatic(true);
    auto beyond = closed;
    beyond.articulation = 3.0;  // past the closed lid
    EXPECT_EQ(validatePoseTarget(device, beyond), std::string(kFoldLimitsMessage));
    // A refused pose changes nothing and registers nothing.
    const size_t steps = hub->undo->undoCount();
    step([&] { applyPose(device, beyond); });
    EXPECT_EQ(hub->undo->undoCount(), steps);

    // Without a hub every pose validates.
    state->setDelegate(nullptr);
    EXPECT_FALSE(validatePoseTarget(device, beyond));
}

// The generated foldable folds for real: its right panel turns about the fold line with the hinge.
TEST_F(DevicePoseTest, TheFoldablesPosesFoldItsPanelsAndWriteTheFoldKeyframes) {
    PlacedDevice placed("foldable", state);
    auto& device = *placed.device;
    device.syncNodeTransformFromScene();
    show({placed.device});
    ASSERT_TRUE(device.hasHingeNode());
    ASSERT_TRUE(device.resolvedLidJoints());
    const auto profile = devicePoseProfile(device);
    ASSERT_TRUE(profile);
    EXPECT_EQ(profile->family, DevicePoseProfile::Family::duo);
    EXPECT_EQ(matchingPose(device)->id, "landscape") << "it starts unfolded";
    EXPECT_EQ(device.deviceScreens().size(), 1u) << "the cover screen binds on the turning panel";

    auto left = device.deviceNode()->childNode("Main", false);
    auto right = device.deviceNode()->childNode("RightHalf", true);
    ASSERT_TRUE(left && right);
    auto centre = [](const Node& node) { return node.worldBoundingBox().center(); };
    const float panelWidth = left->boundingBox().size().x;
    EXPECT_NEAR(centre(*right).x - centre(*left).x, panelWidth, 1e-3) << "side by side while flat";
    // The two halves of the inner screen meet at the fold with no bezel between them.
    auto leftScreen = left->childNode("Screen", false), rightScreen = right->childNode("Screen_Right", false);
    ASSERT_TRUE(leftScreen && rightScreen);
    EXPECT_NEAR(leftScreen->worldBoundingBox().max.x, rightScreen->worldBoundingBox().min.x, 1e-4);

    // Closed: the right panel lies on the left one, in front of its screen; one undo step.
    const auto closed = *poseNamed(device, "closed");
    step([&] { applyPose(device, closed); });
    EXPECT_NEAR(device.hingeEulerAngles()->x, -kPi, 1e-5);
    EXPECT_NEAR(centre(*right).x, centre(*left).x, 1e-3);
    EXPECT_GT(centre(*right).z, centre(*left).z);
    EXPECT_FALSE(right->worldBoundingBox().min.z < left->worldBoundingBox().max.z - 1e-4f) << "no interpenetration";
    EXPECT_EQ(matchingPose(device)->id, "closed");
    EXPECT_EQ(hub->undo->undoActionName(), "Change Device Pose");
    hub->undo->undo();
    EXPECT_NEAR(device.hingeEulerAngles()->x, 0, 1e-5);
    EXPECT_NEAR(centre(*right).x - centre(*left).x, panelWidth, 1e-3);

    // With fold keyframes the pose is written into the keyframe at the playhead.
    setAutomatic(true);
    step([&] { ASSERT_TRUE(state->addLidRotationUnit(device.id(), 0.0, 0.0, 0.0, 1.0)); });
    const auto book = *poseNamed(device, "book");
    ASSERT_TRUE(book.articulation);
    EXPECT_NEAR(*book.articulation, -kPi + 130 * kPi / 180, 1e-9);
    step([&] { applyPose(device, book); });
    const auto units = state->lidRotationUnits(device.id());
    ASSERT_EQ(units.size(), 1u);
    EXPECT_NEAR(units[0].startRotation, *book.articulation, 1e-6);
    EXPECT_NEAR(device.hingeEulerAngles()->x, *book.articulation, 1e-3);
}
